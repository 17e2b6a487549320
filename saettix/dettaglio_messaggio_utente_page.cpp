#include "dettaglio_messaggio_utente_page.h"

#include "preparazione_immagini.h"
#include "visualizzatori_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A square tile: a picture covering it with rounded corners, or an icon above a name.
class Tessera : public QWidget
{
public:
    Tessera(QImage immagine, std::function<void()> tocco) : m_immagine(std::move(immagine)), m_tocco(std::move(tocco))
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(DettaglioMessaggioUtentePage::latoTessera, DettaglioMessaggioUtentePage::latoTessera);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath forma;
        forma.addRoundedRect(QRectF(rect()), tk::tema().raggioCard, tk::tema().raggioCard);
        p.fillPath(forma, tk::tema().superficieCard);
        if (m_immagine.isNull())
            return;
        p.setClipPath(forma);
        const QSizeF s = m_immagine.deviceIndependentSize();
        const double f = qMax(width() / s.width(), height() / s.height());
        const QSizeF d = s * f;
        p.drawImage(QRectF((width() - d.width()) / 2, (height() - d.height()) / 2, d.width(), d.height()), m_immagine);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_tocco)
            m_tocco();
    }

private:
    QImage m_immagine;
    std::function<void()> m_tocco;
};

} // namespace

DettaglioMessaggioUtentePage::DettaglioMessaggioUtentePage(Json dati, QWidget *genitore)
    : tk::Pagina(genitore), datiMessaggio(std::move(dati)), _msgData(datiMessaggio)
{}

void DettaglioMessaggioUtentePage::impostazione()
{
    _scaricaInfoImmagini();
}

QCoro::Task<> DettaglioMessaggioUtentePage::_scaricaInfoImmagini()
{
    tk::Guardia g(this);
    _inCaricamento = true;
    ricostruisci();
    QList<VoceAllegato> voci = co_await TrasferimentoAPacchetti::elencaAllegati(json::testo(_msgData, "paths_allegati"));
    TK_ESCI_SE_CHIUSA(g);
    _allegati = voci;
    _inCaricamento = false;
    ricostruisci();
    const int lato = qCeil(latoTessera * devicePixelRatioF());
    for (int i = 0; i < voci.size(); ++i) {
        if (!TrasferimentoAPacchetti::isImmagine(TrasferimentoAPacchetti::estensione(
                TrasferimentoAPacchetti::nomeVisualizzato(voci[i].nome))))
            continue;
        QByteArray byte = QByteArray::fromBase64(voci[i].b64.toLatin1());
        QImage img = co_await immagini::decodificaPerTessera(std::move(byte), lato);
        TK_ESCI_SE_CHIUSA(g);
        img.setDevicePixelRatio(devicePixelRatioF());
        m_anteprime.insert(i, img);
        ricostruisci();
    }
}

QCoro::Task<> DettaglioMessaggioUtentePage::_apriAllegato(int indice)
{
    tk::Guardia g(this);
    if (indice < 0 || indice >= _allegati.size())
        co_return;
    VoceAllegato voce = _allegati[indice];
    if (!voce.isDownloaded) {
        std::optional<QString> b64 = co_await TrasferimentoAPacchetti::scaricaFile(this, voce);
        TK_ESCI_SE_CHIUSA(g);
        if (!b64)
            co_return;
        voce.b64 = *b64;
        voce.isDownloaded = true;
        if (indice < _allegati.size() && _allegati[indice].path == voce.path)
            _allegati[indice] = voce;
    }
    co_await apriAllegato(this, voce);
}

QWidget *DettaglioMessaggioUtentePage::tessera(int indice)
{
    const VoceAllegato &v = _allegati[indice];
    const QString nome = TrasferimentoAPacchetti::nomeVisualizzato(v.nome);
    const QString e = TrasferimentoAPacchetti::estensione(nome);
    auto *t = new Tessera(m_anteprime.value(indice), [this, indice] { _apriAllegato(indice); });
    t->setObjectName(QStringLiteral("tesseraAllegato"));
    if (TrasferimentoAPacchetti::isImmagine(e))
        return t;
    auto *col = new QVBoxLayout(t);
    col->setContentsMargins(8, 8, 8, 8);
    col->addStretch();
    const bool pdf = e == QLatin1String("pdf");
    col->addWidget(tk::etichettaIcona(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("insert_drive_file"), 40,
                                      pdf ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x19, 0x76, 0xD2)),
                   0, Qt::AlignHCenter);
    auto *n = tk::etichetta(nome, {.stile = tk::StileTesto::Piccolo, .grassetto = true, .colore = tk::Ruolo::Testo,
                                   .allineamento = Qt::AlignCenter, .aCapo = true});
    n->setObjectName(QStringLiteral("nomeAllegato"));
    const QFontMetrics fm(n->font());
    n->setMaximumHeight(fm.lineSpacing() * 2);
    n->setText(fm.elidedText(nome, Qt::ElideRight, 2 * (latoTessera - 16) - fm.averageCharWidth() * 2));
    col->addWidget(n);
    col->addStretch();
    return t;
}

void DettaglioMessaggioUtentePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Comunicazione"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    auto *card = new tk::Card;
    auto *titolo = tk::etichetta(json::testo(_msgData, "titolo"), {.stile = tk::StileTesto::Grande, .aCapo = true});
    titolo->setObjectName(QStringLiteral("titoloDettaglio"));
    card->colonna()->addWidget(titolo);
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Pubblicato il: ") + json::testo(_msgData, "data_creazione"),
                                             {.colore = tk::Ruolo::TestoSecondario}));
    card->colonna()->addWidget(tk::divisore());
    auto *testo = tk::etichetta(json::testo(_msgData, "testo"), {.dimensione = 16, .aCapo = true});
    testo->setObjectName(QStringLiteral("testoDettaglio"));
    card->colonna()->addWidget(testo);
    col->addWidget(card);

    if (_inCaricamento) {
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignHCenter);
    } else if (!_allegati.isEmpty()) {
        auto *intestazione = tk::etichetta(QStringLiteral("Allegati:"), tk::StileTesto::Grassetto);
        intestazione->setObjectName(QStringLiteral("intestazioneAllegati"));
        col->addWidget(intestazione);
        auto *griglia = new QWidget;
        auto *g = new QGridLayout(griglia);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(8);
        const int disponibile = qMax(latoTessera, qMin(width(), tk::tema().larghezzaColonna) - 2 * tk::tema().margine);
        const int colonne = qMax(1, (disponibile + 8) / (latoTessera + 8));
        for (int i = 0; i < _allegati.size(); ++i)
            g->addWidget(tessera(i), i / colonne, i % colonne);
        g->setColumnStretch(colonne, 1);
        col->addWidget(griglia);
    }
    col->addStretch();
}
