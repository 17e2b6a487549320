#include "Contabilita/visualizza_movimento_page.h"

#include "Contabilita/anno_contabile.h"
#include "Contabilita/importo.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"
#include "visualizzatori_allegati.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QColor verde(0x38, 0x8E, 0x3C), rosso(0xD3, 0x2F, 0x2F);

// `tessera_arciere` as a card; none for absent, null and the text "null".
std::optional<QString> tesseraDi(const Json &m)
{
    if (!m.contains("tessera_arciere") || m["tessera_arciere"].is_null())
        return std::nullopt;
    const QString t = json::qstr(m["tessera_arciere"]);
    if (t.isEmpty() || t == QLatin1String("null"))
        return std::nullopt;
    return t;
}

QString testoDi(const Json &m, const char *k)
{
    return m.contains(k) && !m[k].is_null() ? json::qstr(m[k]) : QString();
}

QWidget *rigaInfo(const QString &etichetta, const QString &valore)
{
    auto *w = new QWidget;
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 8);
    auto *e = tk::etichetta(etichetta, {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
    e->setFixedWidth(100);
    r->addWidget(e, 0, Qt::AlignTop);
    auto *v = tk::etichetta(valore, {.aCapo = true});
    v->setObjectName(QStringLiteral("valore") + etichetta.chopped(1));
    r->addWidget(v, 1);
    return w;
}

} // namespace

VisualizzaMovimentoPage::VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                                                 QWidget *genitore)
    : tk::Pagina(genitore), m_movimento(std::move(movimento)), _movData(m_movimento ? *m_movimento : Json::object()),
      _nomeArciere(std::move(nomeArciere))
{
    setObjectName(QStringLiteral("VisualizzaMovimentoPage"));
    impostaRisultato(false);
}

void VisualizzaMovimentoPage::impostazione()
{
    _scaricaImmagini();
    _caricaSupporto();
}

bool VisualizzaMovimentoPage::richiestaIndietro()
{
    if (_inCaricamento) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Attendi il completamento del caricamento..."),
                                          .tipo = tk::TipoMessaggio::Avviso, .durata = 2s});
        return false;
    }
    impostaRisultato(_modificato);
    return true;
}

void VisualizzaMovimentoPage::costruisci(QWidget *area)
{
    const bool entrata = testoDi(_movData, "tipo_movimento") == QLatin1String("Entrata");
    const QColor colore = entrata ? verde : rosso;
    auto *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio Movimento"));
    b->impostaSfondo(colore);
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Testo/Importo"),
                       .azione = [this] { _apriModificaDatiBase(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    auto *card = new tk::Card;
    const QString categoria = testoDi(_movData, "nome_categoria");
    card->colonna()->addWidget(tk::etichetta(categoria.isEmpty() ? QStringLiteral("Categoria") : categoria,
                                             {.stile = tk::StileTesto::Titolo, .dimensione = 22}));
    auto *importo = tk::etichetta(Importo::daJson(_movData, "importo").dettaglio(entrata),
                                  {.stile = tk::StileTesto::Grande, .dimensione = 32, .coloreDato = colore});
    importo->setObjectName(QStringLiteral("importoMovimento"));
    card->colonna()->addWidget(importo);
    auto *riga = new QFrame;
    riga->setFrameShape(QFrame::HLine);
    card->colonna()->addWidget(riga);
    const QString data = testoDi(_movData, "data_movimento");
    card->colonna()->addWidget(rigaInfo(QStringLiteral("Data:"), data.section(QLatin1Char(' '), 0, 0)));
    card->colonna()->addWidget(rigaInfo(QStringLiteral("Metodo:"), testoDi(_movData, "metodo_pagamento")));
    const QString descr = testoDi(_movData, "descrizione");
    card->colonna()->addWidget(rigaInfo(QStringLiteral("Descrizione:"), descr.isEmpty() ? QStringLiteral("-") : descr));
    if (const std::optional<QString> t = tesseraDi(_movData))
        card->colonna()->addWidget(rigaInfo(QStringLiteral("Quota Arciere:"), _nomeArciere.value_or(*t)));
    col->addWidget(card);

    QList<VoceAllegati> voci;
    for (int i = 0; i < _allegati.size(); ++i) {
        const VoceAllegato &v = _allegati[i];
        const QString path = v.path;
        VoceAllegati voce{.nome = TrasferimentoAPacchetti::nomeVisualizzato(v.nome), .b64 = v.b64};
        if (_gestioneFile)
            voce.badge = [this, path] { _eliminaFoto(path); };
        else
            voce.tocco = [this, i] { _apriAllegato(i); };
        voci.append(std::move(voce));
    }
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
         .gestione = GestioneAllegati{
             .attiva = _gestioneFile,
             .testo = QStringLiteral("Gestisci File"),
             .nome = QStringLiteral("gestisciFile"),
             .cambia = [this] {
                 _gestioneFile = !_gestioneFile;
                 ricostruisci();
             },
             .comandi = {{QStringLiteral("Scatta Foto"), QStringLiteral("photo_camera"), QStringLiteral("scattaNuovaFoto"),
                          [this] { _scattaNuovaFoto(); }},
                         {QStringLiteral("Allega File"), QStringLiteral("upload"), QStringLiteral("allegaFile"),
                          [this] { _aggiungiNuoviFile(); }}},
             .altezzaComandi = 50},
         .inCorso = _inCaricamento,
         .stato = _statoCaricamento,
         .progresso = _progresso,
         .voci = voci,
         .tessereCard = true,
         .lato = 160,
         .iconaBadge = QStringLiteral("delete"),
         .testoVuoto = QStringLiteral("Nessun file allegato a questo movimento."),
         .nomeVuoto = QStringLiteral("nessunAllegato"),
         .stileVuoto = tk::StileTesto::Piccolo});
    col->addStretch();
}

// ---- loading ------------------------------------------------------------------------

QCoro::Task<> VisualizzaMovimentoPage::_scaricaImmagini()
{
    tk::Guardia g(this);
    _inCaricamento = true;
    _statoCaricamento.clear();
    ricostruisci();
    auto elenco = TrasferimentoAPacchetti::elencaAllegati(testoDi(_movData, "paths_allegati"));
    QList<VoceAllegato> a = co_await elenco;
    TK_ESCI_SE_CHIUSA(g);
    _allegati = std::move(a);
    _inCaricamento = false;
    ricostruisci();
}

QCoro::Task<> VisualizzaMovimentoPage::_caricaSupporto()
{
    tk::Guardia g(this);
    auto caricamento = SupportoMovimento::carica(this);
    SupportoMovimento supporto = co_await caricamento;
    TK_ESCI_SE_CHIUSA(g);
    m_supporto = std::move(supporto);
}

// ---- attachments ----------------------------------------------------------------------

QCoro::Task<> VisualizzaMovimentoPage::_apriAllegato(int indice)
{
    tk::Guardia g(this);
    if (indice < 0 || indice >= _allegati.size())
        co_return;
    if (!_allegati[indice].isDownloaded) {
        auto scarico = TrasferimentoAPacchetti::scaricaFile(this, _allegati[indice]);
        const std::optional<QString> b64 = co_await scarico;
        TK_ESCI_SE_CHIUSA(g);
        if (!b64 || indice >= _allegati.size())
            co_return;
        _allegati[indice].b64 = *b64;
        _allegati[indice].isDownloaded = true;
    }
    VoceAllegato v = _allegati[indice];
    v.nome = TrasferimentoAPacchetti::nomeVisualizzato(v.nome);
    auto apertura = apriAllegato(this, v, {.nessunaApp = QStringLiteral("Impossibile aprire: Installa un'app compatibile con "),
                                          .erroreApertura = QStringLiteral("Errore durante l'apertura.")});
    co_await apertura;
}

void VisualizzaMovimentoPage::fine(const QString &console, const QString &errore)
{
    tk::console(console + errore);
    _inCaricamento = false;
    _statoCaricamento.clear();
    ricostruisci();
}

QCoro::Task<bool> VisualizzaMovimentoPage::carica(QList<FileDaCaricare> file, bool foto)
{
    tk::Guardia g(this);
    const qint64 id = _movData.value("id_movimento", Json()).is_number_integer()
                          ? _movData["id_movimento"].get<qint64>() : 0;
    const qint64 anno = _movData.value("id_anno", Json()).is_number_integer() ? _movData["id_anno"].get<qint64>() : 0;
    if (id < 1) {
        fine(foto ? QStringLiteral("Errore fotocamera: ") : QStringLiteral("Errore aggiunta nuovi file: "),
             QStringLiteral("id_movimento non valido"));
        co_return false;
    }
    const QString testa = QStringLiteral("carica_file_chunk||%1||%2||").arg(id).arg(anno);
    for (int k = 0; k < file.size(); ++k) {
        const int n = int(file.size());
        auto invio = TrasferimentoAPacchetti::caricaFile(
            testa, TrasferimentoAPacchetti::nomeMemorizzato(file[k].nome), file[k].b64,
            [this, k, n, foto](int i, int t) {
                _statoCaricamento = foto ? QStringLiteral("Caricamento foto...\n(Pacchetto %1 di %2)").arg(i).arg(t)
                                         : TrasferimentoAPacchetti::testoProgressoCaricamento(k + 1, n, i, t);
                _progresso = t > 0 ? double(i) / t : 0;
                ricostruisci();
            },
            [] { return false; });
        const tk::Esito<> r = co_await invio;
        if (!g)
            co_return false;
        if (!r) {
            fine(foto ? QStringLiteral("Errore fotocamera: ") : QStringLiteral("Errore aggiunta nuovi file: "), r.errore());
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<> VisualizzaMovimentoPage::aggiorna(QString messaggio)
{
    tk::Guardia g(this);
    const QString comando = QStringLiteral("get_movimenti_contabili||%1").arg(testoDi(_movData, "id_anno"));
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (r && *r != QLatin1String("no") && !r->isEmpty())
        if (auto lista = json::leggi(*r, json::Atteso::Lista))
            for (const Json &m : *lista)
                if (m.is_object() && m.value("id_movimento", Json()) == _movData.value("id_movimento", Json())
                    && m.contains("paths_allegati"))
                    _movData["paths_allegati"] = m["paths_allegati"];
    auto elenco = _scaricaImmagini();
    co_await elenco;
    TK_ESCI_SE_CHIUSA(g);
    _modificato = true;
    _gestioneFile = false;
    ricostruisci();
    tk::BarraMessaggio::mostra(this, {.testo = messaggio, .durata = 4s});
}

QCoro::Task<> VisualizzaMovimentoPage::_aggiungiNuoviFile()
{
    tk::Guardia g(this);
    auto scelta = TrasferimentoAPacchetti::scegliFile();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    auto aggiunta = aggiungiPercorsi(percorsi);
    co_await aggiunta;
}

QCoro::Task<> VisualizzaMovimentoPage::aggiungiPercorsi(QStringList percorsi)
{
    tk::Guardia g(this);
    _inCaricamento = true;
    _statoCaricamento = QStringLiteral("Elaborazione file...");
    ricostruisci();
    QList<FileDaCaricare> file;
    auto lettura = leggiPercorsi(
        this, std::move(percorsi),
        {.testoTroppoGrande = QStringLiteral("Il file %1 supera 20MB e non è stato aggiunto."),
         .illeggibile = [this](const QString &p) {
             fine(QStringLiteral("Errore aggiunta nuovi file: "),
                  TrasferimentoAPacchetti::nomeBase(p) + QStringLiteral(" illeggibile"));
         },
         .fermaSeIlleggibile = true},
        [&file](FileDaCaricare f) -> QCoro::Task<bool> {
            file.append(std::move(f));
            co_return true;
        });
    const EsitoLettura letti = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (letti != EsitoLettura::Finita)
        co_return;
    if (file.isEmpty()) {
        _inCaricamento = false;
        _statoCaricamento.clear();
        ricostruisci();
        co_return;
    }
    auto invio = carica(file, false);
    const bool ok = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!ok)
        co_return;
    auto rinfresco = aggiorna(QStringLiteral("File aggiunti con successo!"));
    co_await rinfresco;
}

QCoro::Task<> VisualizzaMovimentoPage::_scattaNuovaFoto()
{
    tk::Guardia g(this);
    auto scatto = fotoScattata(this, QStringLiteral("Foto_Scattata_%1.jpg"), [this] {
        _inCaricamento = true;
        _statoCaricamento = QStringLiteral("Elaborazione foto...");
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    auto invio = carica({std::move(*foto)}, true);
    const bool ok = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!ok)
        co_return;
    auto rinfresco = aggiorna(QStringLiteral("Foto scattata e aggiunta!"));
    co_await rinfresco;
}

QCoro::Task<> VisualizzaMovimentoPage::_eliminaFoto(QString path)
{
    tk::Guardia g(this);
    _inCaricamento = true;
    ricostruisci();
    const QString comando = QStringLiteral("elimina_foto_movimento||%1||%2").arg(testoDi(_movData, "id_movimento"), path);
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        fine(QStringLiteral("Errore eliminazione allegato: "), r.errore());
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore di connessione."), .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    Json lista = Json::array();
    if (auto l = json::leggi(testoDi(_movData, "paths_allegati").isEmpty() ? QStringLiteral("[]")
                                                                            : testoDi(_movData, "paths_allegati"),
                             json::Atteso::Lista))
        lista = std::move(*l);
    for (auto it = lista.begin(); it != lista.end(); ++it)
        if (it->is_string() && json::qstr(*it) == path) {
            lista.erase(it);
            break;
        }
    _movData["paths_allegati"] = lista.dump();
    auto elenco = _scaricaImmagini();
    co_await elenco;
    TK_ESCI_SE_CHIUSA(g);
    _modificato = true;
    ricostruisci();
}

// ---- edit dialog --------------------------------------------------------------------------

QCoro::Task<> VisualizzaMovimentoPage::_apriModificaDatiBase()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Movimento")});
    d->setObjectName(QStringLiteral("dialogoModificaMovimento"));
    auto *modulo = new ModuloMovimento(ModuloMovimento::Forma::Dialogo);
    modulo->impostaSupporto(m_supporto);
    modulo->impostaMovimento(_movData, _nomeArciere);
    d->contenuto()->addWidget(modulo);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    QPointer<tk::Dialogo> dialogo = d;
    auto salva = std::make_shared<QPointer<QPushButton>>();
    *salva = d->aggiungiAzione(QStringLiteral("Salva Modifiche"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        DatiMovimento m = modulo->dati();
        // An amount that does not read is refused, never sent as zero.
        if (!m.importo) {
            tk::BarraMessaggio::mostra(this, {.testo = Importo::testoNonValido(), .tipo = tk::TipoMessaggio::Avviso});
            return;
        }
        inviaModifica(std::move(m), dialogo, *salva);
    });
    (*salva)->setObjectName(QStringLiteral("salvaModifiche"));
    co_await d->mostra(this);
}

QCoro::Task<> VisualizzaMovimentoPage::inviaModifica(DatiMovimento m, QPointer<tk::Dialogo> dialogo,
                                                    QPointer<QPushButton> pulsante)
{
    tk::Guardia g(this);
    const QString comando = QStringLiteral("modifica_dettagli_movimento||") + testoDi(_movData, "id_movimento")
                            + QStringLiteral("||") + m.campi().join(QStringLiteral("||"));
    if (pulsante)
        pulsante->setEnabled(false);
    auto invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("modifica movimento")});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (pulsante)
        pulsante->setEnabled(true);
    if (!r)
        co_return;
    _movData["importo"] = double(m.importo->centesimi()) / 100.0;
    _movData["descrizione"] = m.descrizione.toStdString();
    _movData["nome_categoria"] = m.categoria.toStdString();
    _movData["data_movimento"] = m.giorno.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    _movData["tipo_movimento"] = m.tipo.toStdString();
    _movData["metodo_pagamento"] = m.metodo.toStdString();
    _movData["tessera_arciere"] = m.tessera ? Json(m.tessera->toStdString()) : Json(nullptr);
    _nomeArciere = m.tessera ? std::optional<QString>(m.etichetta.isEmpty() ? *m.tessera : m.etichetta) : std::nullopt;
    _modificato = true;
    ricostruisci();
    if (dialogo) {
        dialogo->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Movimento aggiornato!"),
                                          .tipo = tk::TipoMessaggio::Successo, .durata = 4s});
    }
}
