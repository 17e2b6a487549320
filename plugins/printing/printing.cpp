// Printing a PDF document held in memory through the print preview.
//   anteprima {byte: bytes, nome: text} -> nothing; completes when the preview closes.
// The pages are rendered from the document onto the printer, A4 portrait whatever the
// printer's own settings; `nome` is the document name, also the file name offered when
// printing to a file.
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPageSize>
#include <QPdfDocument>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace {

// Rendering resolution: the printer's, at most 300 dpi (an A4 page is then ~35 MB).
constexpr int kDpiMassimi = 300;

void disegnaPagine(QPdfDocument &documento, QPrinter *stampante)
{
    QPainter p;
    if (!p.begin(stampante))
        return;
    const QRectF foglio = stampante->paperRect(QPrinter::DevicePixel);
    const int dpi = std::min(stampante->resolution(), kDpiMassimi);
    for (int i = 0; i < documento.pageCount(); ++i) {
        if (i > 0)
            stampante->newPage();
        const QSizeF punti = documento.pagePointSize(i);
        const QSize pixel = (punti * dpi / 72.0).toSize();
        const QImage pagina = documento.render(i, pixel);
        p.fillRect(foglio, Qt::white);
        p.drawImage(foglio, pagina);
    }
    p.end();
}

QCoro::Task<tk::RisultatoCanale> anteprima(const QVariantMap &argomenti)
{
    const QByteArray byte = argomenti.value(QStringLiteral("byte")).toByteArray();
    const QString nome = argomenti.value(QStringLiteral("nome")).toString();
    auto documento = std::make_shared<QPdfDocument>();
    auto *buffer = new QBuffer(documento.get());
    buffer->setData(byte);
    buffer->open(QIODevice::ReadOnly);
    documento->load(buffer);
    if (documento->status() != QPdfDocument::Status::Ready || documento->pageCount() == 0)
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Documento PDF non leggibile"));

    auto stampante = std::make_shared<QPrinter>(QPrinter::HighResolution);
    stampante->setDocName(nome);
    stampante->setPageSize(QPageSize(QPageSize::A4));
    stampante->setPageOrientation(QPageLayout::Portrait);
    stampante->setFullPage(true);   // the document has its own margins

    auto *dialogo = new QPrintPreviewDialog(stampante.get(), QApplication::activeWindow());
    dialogo->setObjectName(QStringLiteral("anteprimaStampa"));
    dialogo->setWindowTitle(nome);
    QObject::connect(dialogo, &QPrintPreviewDialog::paintRequested, dialogo,
                     [documento](QPrinter *s) { disegnaPagine(*documento, s); });
    dialogo->open();
    // Deleted only after the wait: the awaiter resumes through the dialog.
    co_await qCoro(dialogo, &QDialog::finished);
    dialogo->deleteLater();
    co_return tk::RisultatoCanale::successo();
}

QCoro::Task<tk::RisultatoCanale> gestisci(const QString &metodo, const QVariantMap &argomenti)
{
    if (metodo != QLatin1String("anteprima"))
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Metodo non supportato: ") + metodo);
    QCoro::Task<tk::RisultatoCanale> lavoro = anteprima(argomenti);
    co_return co_await std::move(lavoro);
}

} // namespace

extern "C" void SxPrintingPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/printing"), gestisci);
}
