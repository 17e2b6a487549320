#include "dettaglio_messaggio_utente_page.h"

#include "card_messaggio_bacheca.h"
#include "preparazione_immagini.h"
#include "tessera_allegato.h"
#include "visualizzatori_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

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
    QCoro::Task<QList<VoceAllegato>> elenco = TrasferimentoAPacchetti::elencaAllegati(json::testo(_msgData, "paths_allegati"));
    QList<VoceAllegato> voci = co_await elenco;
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
        QCoro::Task<QImage> decodifica = immagini::decodificaPerTessera(std::move(byte), lato);
        QImage img = co_await decodifica;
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
        QCoro::Task<std::optional<QString>> scarico = TrasferimentoAPacchetti::scaricaFile(this, voce);
        std::optional<QString> b64 = co_await scarico;
        TK_ESCI_SE_CHIUSA(g);
        if (!b64)
            co_return;
        voce.b64 = *b64;
        voce.isDownloaded = true;
        if (indice < _allegati.size() && _allegati[indice].path == voce.path)
            _allegati[indice] = voce;
    }
    QCoro::Task<> apertura = apriAllegato(this, voce);
    co_await apertura;
}

QWidget *DettaglioMessaggioUtentePage::tessera(int indice)
{
    return new TesseraAllegato(TrasferimentoAPacchetti::nomeVisualizzato(_allegati[indice].nome), m_anteprime.value(indice),
                               latoTessera, [this, indice] { _apriAllegato(indice); });
}

void DettaglioMessaggioUtentePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Comunicazione"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(cardMessaggioBacheca(_msgData));

    if (_inCaricamento) {
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignHCenter);
    } else if (!_allegati.isEmpty()) {
        auto *intestazione = tk::etichetta(QStringLiteral("Allegati:"), tk::StileTesto::Grassetto);
        intestazione->setObjectName(QStringLiteral("intestazioneAllegati"));
        col->addWidget(intestazione);
        // The grid reflows its columns on resize by itself.
        auto *griglia = new GrigliaTessere(latoTessera);
        for (int i = 0; i < _allegati.size(); ++i)
            griglia->aggiungi(tessera(i));
        col->addWidget(griglia);
    }
    col->addStretch();
}
