#include "dettaglio_messaggio_bacheca_page.h"

#include "allenamenti_archivio.h"
#include "card_messaggio_bacheca.h"
#include "dati_globali.h"
#include "elenco_messaggi_bacheca.h"
#include "preparazione_immagini.h"
#include "sezione_allegati.h"
#include "visualizzatori_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using T = TrasferimentoAPacchetti;

DettaglioMessaggioBachecaPage::DettaglioMessaggioBachecaPage(Json dati, QWidget *genitore)
    : tk::Pagina(genitore), datiMessaggio(std::move(dati)), _msgData(datiMessaggio)
{
    impostaRisultato(false);
}

void DettaglioMessaggioBachecaPage::impostazione()
{
    _scaricaInfoImmagini();
}

bool DettaglioMessaggioBachecaPage::richiestaIndietro()
{
    impostaRisultato(_modificato);
    return true;
}

void DettaglioMessaggioBachecaPage::segnaModificato()
{
    _modificato = true;
    impostaRisultato(true);
}

void DettaglioMessaggioBachecaPage::impostaGestioneFile(bool si)
{
    _gestioneFile = si;
    ricostruisci();
}

QCoro::Task<> DettaglioMessaggioBachecaPage::_scaricaInfoImmagini()
{
    tk::Guardia g(this);
    _inCaricamento = true;
    _statoCaricamento.clear();
    ricostruisci();
    QCoro::Task<QList<VoceAllegato>> elenco = T::elencaAllegati(json::testo(_msgData, "paths_allegati"));
    QList<VoceAllegato> voci = co_await elenco;
    TK_ESCI_SE_CHIUSA(g);
    _allegati = voci;
    _inCaricamento = false;
    ricostruisci();
    const int lato = qCeil(latoTessera * devicePixelRatioF());
    for (const VoceAllegato &v : voci) {
        if (!T::isImmagine(T::estensione(T::nomeVisualizzato(v.nome))) || m_anteprime.contains(v.path))
            continue;
        QByteArray byte = QByteArray::fromBase64(v.b64.toLatin1());
        QCoro::Task<QImage> decodifica = immagini::decodificaPerTessera(std::move(byte), lato);
        QImage img = co_await decodifica;
        TK_ESCI_SE_CHIUSA(g);
        img.setDevicePixelRatio(devicePixelRatioF());
        m_anteprime.insert(v.path, img);
        ricostruisci();
    }
}

QCoro::Task<> DettaglioMessaggioBachecaPage::_apriAllegato(int indice)
{
    tk::Guardia g(this);
    if (indice < 0 || indice >= _allegati.size())
        co_return;
    VoceAllegato voce = _allegati[indice];
    if (!voce.isDownloaded) {
        QCoro::Task<std::optional<QString>> scarico = T::scaricaFile(this, voce);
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

QCoro::Task<> DettaglioMessaggioBachecaPage::_apriModificaTesto()
{
    tk::Guardia g(this);
    auto *titolo = new QLineEdit(json::testo(_msgData, "titolo"));
    titolo->setObjectName(QStringLiteral("modificaTitolo"));
    auto *testo = new QPlainTextEdit(json::testo(_msgData, "testo"));
    testo->setObjectName(QStringLiteral("modificaTesto"));
    testo->setTabChangesFocus(true);
    testo->setFixedHeight(testo->fontMetrics().lineSpacing() * 6 + 2 * int(testo->document()->documentMargin()) + 6);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Messaggio"), .chiudibileFuori = false});
    d->setObjectName(QStringLiteral("dialogoModifica"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Titolo"), tk::StileTesto::Grassetto));
    d->contenuto()->addWidget(titolo);
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Testo"), tk::StileTesto::Grassetto));
    d->contenuto()->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    QPointer<DettaglioMessaggioBachecaPage> pagina(this);
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [pagina, d, titolo, testo] {
        if (!pagina)
            return;
        [](QPointer<DettaglioMessaggioBachecaPage> p, tk::Dialogo *d, QString t, QString x) -> QCoro::Task<> {
            tk::Guardia gd(d);
            d->impostaAzioniAbilitate(false);
            const QString comando = QStringLiteral("modifica_messaggio_bacheca||%1||%2||%3")
                                        .arg(idMessaggio(p->_msgData)).arg(t, x);
            QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
            const tk::Esito<QString> r = co_await invio;
            if (!gd || !p)
                co_return;
            d->impostaAzioniAbilitate(true);
            if (!r || *r == QLatin1String("no"))
                co_return;   // the dialog stays open, nothing changes
            p->_msgData["titolo"] = t.toStdString();
            p->_msgData["testo"] = x.toStdString();
            p->segnaModificato();
            p->ricostruisci();
            d->chiudi(true);
        }(pagina, d, ArchivioAllenamenti::argomentoTesto(titolo->text()), ArchivioAllenamenti::argomentoTesto(testo->toPlainText()));
    });
    tk::Attesa<QVariant> chiusura = d->mostra(this);
    co_await chiusura;
}

QCoro::Task<> DettaglioMessaggioBachecaPage::_eliminaAllegato(QString path)
{
    tk::Guardia g(this);
    _inCaricamento = true;
    _statoCaricamento.clear();
    ricostruisci();
    const QString comando = QStringLiteral("elimina_allegato_bacheca||%1||").arg(idMessaggio(_msgData)) + path;
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
    const tk::Esito<QString> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!r || *r == QLatin1String("no")) {
        _inCaricamento = false;
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante l'eliminazione dell'allegato."),
                                          .tipo = tk::TipoMessaggio::Errore});
        ricostruisci();
        co_return;
    }
    const QString testo = json::testo(_msgData, "paths_allegati");
    tk::Esito<Json> lista = json::leggi(testo.isEmpty() ? QStringLiteral("[]") : testo, json::Atteso::Lista);
    Json paths = lista ? *lista : Json::array();
    for (auto it = paths.begin(); it != paths.end(); ++it)
        if (it->is_string() && json::qstr(*it) == path) {
            paths.erase(it);
            break;
        }
    _msgData["paths_allegati"] = paths.dump();
    m_anteprime.remove(path);
    segnaModificato();
    _scaricaInfoImmagini();
}

QCoro::Task<bool> DettaglioMessaggioBachecaPage::inviaERileggi(QList<FileDaCaricare> file, bool foto)
{
    tk::Guardia g(this);
    const qint64 id = idMessaggio(_msgData);
    const QString testa = QStringLiteral("carica_file_chunk_bacheca||%1||").arg(id);
    QPointer<DettaglioMessaggioBachecaPage> pagina(this);
    // What an earlier upload left goes first.
    file = m_nonInviati + file;
    m_nonInviati.clear();
    foto = foto && file.size() == 1;
    const auto fallito = [this, &file](int k) {
        m_nonInviati = file.mid(k);
        if (k > 0)
            segnaModificato();   // files reached the message: the list reloads
        _inCaricamento = false;
        ricostruisci();
        QPointer<DettaglioMessaggioBachecaPage> p(this);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il caricamento degli allegati."),
                                          .tipo = tk::TipoMessaggio::Errore,
                                          .azione = QStringLiteral("Riprova"),
                                          .suAzione = [p] {
                                              if (p)
                                                  p->riprovaCaricamento();
                                          }});
    };
    for (int k = 0; k < file.size(); ++k) {
        const int n = int(file.size());
        auto progresso = [pagina, k, n, foto](int i, int t) {
            if (!pagina)
                return;
            pagina->_statoCaricamento = foto ? QStringLiteral("Caricamento foto...\n(Pacchetto %1 di %2)").arg(i).arg(t)
                                             : T::testoProgressoCaricamento(k + 1, n, i, t);
            pagina->_progresso = t > 0 ? double(i) / t : 0;
            pagina->ricostruisci();
        };
        QCoro::Task<tk::Esito<>> invio = T::caricaFile(testa, T::nomeMemorizzato(file[k].nome), file[k].b64, progresso, {});
        const tk::Esito<> r = co_await invio;
        if (!g)
            co_return false;
        if (!r.ok()) {
            tk::console(QStringLiteral("Errore caricamento allegati: ") + r.errore());
            fallito(k);
            co_return false;
        }
    }
    segnaModificato();
    QCoro::Task<tk::Esito<QString>> rilettura = DatiGlobali::invia(QStringLiteral("get_messaggi_bacheca||200||0||None"));
    const tk::Esito<QString> r = co_await rilettura;
    if (!g)
        co_return false;
    if (!r) {
        // The files are on the server; the list is read again when the screen opens.
        _inCaricamento = false;
        _gestioneFile = false;
        ricostruisci();
        co_return false;
    }
    if (*r != QLatin1String("no") && !r->isEmpty() && *r != QLatin1String("[]")) {
        if (tk::Esito<Json> lista = json::leggi(*r, json::Atteso::Lista)) {
            for (const Json &m : *lista)
                if (idMessaggio(m) == id) {
                    if (const auto p = m.find("paths_allegati"); p != m.end())
                        _msgData["paths_allegati"] = *p;
                    break;
                }
        }
    }
    segnaModificato();
    _gestioneFile = false;
    _scaricaInfoImmagini();
    co_return true;
}

QCoro::Task<> DettaglioMessaggioBachecaPage::riprovaCaricamento()
{
    tk::Guardia g(this);
    if (m_nonInviati.isEmpty() || _inCaricamento)
        co_return;
    _inCaricamento = true;
    _progresso = 0;
    _statoCaricamento = QStringLiteral("Elaborazione file...");
    ricostruisci();
    QCoro::Task<bool> invio = inviaERileggi({}, false);
    co_await invio;
}

QCoro::Task<> DettaglioMessaggioBachecaPage::_aggiungiNuoviFile()
{
    tk::Guardia g(this);
    if (_allegati.size() >= massimoAllegati) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Massimo 10 file ammessi.")});
        co_return;
    }
    QCoro::Task<QStringList> scelta = T::scegliFile();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    _inCaricamento = true;
    _progresso = 0;
    _statoCaricamento = QStringLiteral("Elaborazione file...");
    ricostruisci();
    // Too large or unreadable files are skipped without a message here.
    QList<FileDaCaricare> presi;
    auto lettura = leggiPercorsi(
        this, percorsi,
        {.posti = [this, &presi] { return massimoAllegati - int(_allegati.size() + m_nonInviati.size() + presi.size()); }},
        [&presi](FileDaCaricare f) -> QCoro::Task<bool> {
            presi.append(std::move(f));
            co_return true;
        });
    co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (presi.isEmpty() && m_nonInviati.isEmpty()) {
        _inCaricamento = false;
        ricostruisci();
        co_return;
    }
    QCoro::Task<bool> invio = inviaERileggi(std::move(presi), false);
    co_await invio;
}

QCoro::Task<> DettaglioMessaggioBachecaPage::_scattaNuovaFoto()
{
    tk::Guardia g(this);
    if (_allegati.size() >= massimoAllegati) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Massimo 10 file ammessi.")});
        co_return;
    }
    auto scatto = fotoScattata(this, QStringLiteral("Foto_Scattata_%1.jpg"), [this] {
        _inCaricamento = true;
        _progresso = 0;
        _statoCaricamento = QStringLiteral("Elaborazione foto...");
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    QCoro::Task<bool> invio = inviaERileggi({std::move(*foto)}, true);
    const bool ok = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (ok)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Foto scattata e aggiunta!"),
                                          .tipo = tk::TipoMessaggio::Successo});
}

void DettaglioMessaggioBachecaPage::costruisci(QWidget *area)
{
    tk::BarraTitolo *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio"));
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica"),
                       .azione = [this] { _apriModificaTesto(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(cardMessaggioBacheca(_msgData));

    QList<VoceAllegati> voci;
    for (int i = 0; i < _allegati.size(); ++i) {
        const VoceAllegato &v = _allegati[i];
        const QString path = v.path;
        VoceAllegati voce{.nome = T::nomeVisualizzato(v.nome), .anteprima = m_anteprime.value(path),
                          .tocco = [this, i] { _apriAllegato(i); }};
        if (_gestioneFile)
            voce.badge = [this, path] { _eliminaAllegato(path); };
        voci.append(std::move(voce));
    }
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
         .gestione = GestioneAllegati{
             .attiva = _gestioneFile,
             .testo = QStringLiteral("Gestisci File"),
             .nome = QStringLiteral("pulsanteGestisci"),
             .cambia = [this] { impostaGestioneFile(!_gestioneFile); },
             .comandi = {{QStringLiteral("Scatta Foto"), QStringLiteral("photo_camera"), QStringLiteral("pulsanteScattaFoto"),
                          [this] { _scattaNuovaFoto(); }},
                         {QStringLiteral("Allega File"), QStringLiteral("upload"), QStringLiteral("pulsanteAllegaFile"),
                          [this] { _aggiungiNuoviFile(); }, tk::TipoPulsante::Pieno}},
             .altezzaComandi = 50},
         .inCorso = _inCaricamento,
         .nomeAnello = QStringLiteral("indicatoreAllegati"),
         .stato = _statoCaricamento,
         .progresso = _progresso,
         .voci = voci,
         .lato = latoTessera,
         .iconaBadge = QStringLiteral("delete"),
         .testoVuoto = QStringLiteral("Nessun file allegato."),
         .nomeVuoto = QStringLiteral("nessunAllegato")});
    col->addStretch();
}
