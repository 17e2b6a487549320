// Showing a PDF document held in memory.
//   crea {contenuto: bytes} -> QObject* of a QWidget (a QPdfView over a QPdfDocument read
//                              from a QBuffer); the caller owns it
#include "plugins/registrazione.h"
#include "toolkit/engine.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfView>

namespace {

QCoro::Task<tk::RisultatoCanale> gestisci(const QString &metodo, const QVariantMap &argomenti)
{
    if (metodo != QLatin1String("crea"))
        co_return tk::RisultatoCanale::fallimento(QStringLiteral("Metodo non supportato: ") + metodo);
    auto *vista = new QPdfView;
    // Not a child of the view: the document signals the view while it is destroyed.
    auto *documento = new QPdfDocument;
    QObject::connect(vista, &QObject::destroyed, documento, &QObject::deleteLater);
    // The document reads from the buffer until it goes: the buffer is its child.
    auto *buffer = new QBuffer(documento);
    buffer->setData(argomenti.value(QStringLiteral("contenuto")).toByteArray());
    buffer->open(QIODevice::ReadOnly);
    documento->load(buffer);
    vista->setDocument(documento);
    vista->setPageMode(QPdfView::PageMode::MultiPage);
    vista->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    co_return tk::RisultatoCanale::successo(QVariant::fromValue<QObject *>(vista));
}

} // namespace

extern "C" void SxPdfViewerPluginRegister(SxPluginRegistrarRef registrar)
{
    if (tk::RegistrarPlugin *r = tk::registrarDa(registrar))
        r->impostaGestore(QStringLiteral("saettix/pdf_viewer"), gestisci);
}
