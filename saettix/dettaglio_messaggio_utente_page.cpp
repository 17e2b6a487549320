#include "dettaglio_messaggio_utente_page.h"

#include "preparazione_immagini.h"
#include "tessera_allegato.h"
#include "visualizzatori_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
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
    return new TesseraAllegato(TrasferimentoAPacchetti::nomeVisualizzato(_allegati[indice].nome), m_anteprime.value(indice),
                               latoTessera, [this, indice] { _apriAllegato(indice); });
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
        // The grid reflows its columns on resize by itself.
        auto *griglia = new GrigliaTessere(latoTessera);
        for (int i = 0; i < _allegati.size(); ++i)
            griglia->aggiungi(tessera(i));
        col->addWidget(griglia);
    }
    col->addStretch();
}
