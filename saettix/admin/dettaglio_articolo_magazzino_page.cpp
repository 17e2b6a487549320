#include "admin/dettaglio_articolo_magazzino_page.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "formati.h"
#include "preparazione_immagini.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"
#include "visualizzatori_allegati.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

#include <chrono>

using namespace std::chrono_literals;
using T = TrasferimentoAPacchetti;

namespace {

constexpr int massimoFoto = 5;

QString testoDi(const Json &o, const char *k)
{
    return o.is_object() && o.contains(k) && !o[k].is_null() ? json::testoOppureValore(o, k) : QString();
}

qint64 interoDi(const Json &o, const char *k)
{
    if (!o.is_object() || !o.contains(k))
        return 0;
    if (o[k].is_number())
        return o[k].get<qint64>();
    return testoDi(o, k).toLongLong();
}

void messaggio(QWidget *da, const QString &testo, tk::TipoMessaggio tipo = tk::TipoMessaggio::Predefinito)
{
    tk::BarraMessaggio::mostra(da, {.testo = testo, .tipo = tipo, .durata = 4s});
}

QString testoPiano(const QString &t)
{
    QString s = t.trimmed();
    s.replace(QStringLiteral("||"), QStringLiteral(" "));
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return ArchivioAllenamenti::argomentoTesto(s);
}

} // namespace

DettaglioArticoloMagazzinoPage::DettaglioArticoloMagazzinoPage(Json articolo_, QWidget *genitore)
    : tk::Pagina(genitore), articolo(std::move(articolo_)), _artData(articolo.is_object() ? articolo : Json::object())
{
    setObjectName(QStringLiteral("DettaglioArticoloMagazzinoPage"));
    impostaRisultato(false);
    // The history scrolls with the page: as tall as its rows, painted where shown.
    m_elencoStorico = conserva(new tk::ElencoSchede);
    m_elencoStorico->setObjectName(QStringLiteral("elencoStorico"));
    m_elencoStorico->impostaAltezzaDalContenuto(true);
    m_elencoStorico->impostaAltezzeUniformi(true);
    m_elencoStorico->impostaMargine(0);   // the page's column has its own
    m_elencoStorico->impostaLarghezzaMassima(tk::tema().larghezzaModulo);
    m_modelloStorico = new tk::ModelloSchedeFisse(m_elencoStorico);
    m_elencoStorico->impostaModello(m_modelloStorico);
}

QString DettaglioArticoloMagazzinoPage::id() const
{
    return QString::number(interoDi(_artData, "id_articolo"));
}

void DettaglioArticoloMagazzinoPage::impostazione()
{
    _scaricaImmagini();
    _caricaStorico();
}

bool DettaglioArticoloMagazzinoPage::richiestaIndietro()
{
    impostaRisultato(_modificato);
    return true;
}

void DettaglioArticoloMagazzinoPage::costruisci(QWidget *area)
{
    auto *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio Oggetto"));
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica Articolo"),
                       .azione = [this] { _apriModificaDati(); }},
                      {.icona = QStringLiteral("delete"), .suggerimento = QStringLiteral("Elimina"),
                       .azione = [this] { _eliminaArticolo(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, tk::tema().larghezzaModulo);
    col->setSpacing(12);
    auto *card = new tk::Card;
    auto *nome = tk::etichetta(testoDi(_artData, "nome"), {.stile = tk::StileTesto::Titolo, .dimensione = 22, .aCapo = true});
    nome->setObjectName(QStringLiteral("nomeArticolo"));
    card->colonna()->addWidget(nome);
    const QString categoria = testoDi(_artData, "nome_categoria");
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Codice: %1 • Categoria: %2")
                                                 .arg(testoDi(_artData, "codice_univoco"),
                                                      categoria.isEmpty() ? QStringLiteral("N/A") : categoria),
                                             {.colore = tk::Ruolo::TestoSecondario, .aCapo = true}));
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    card->colonna()->addWidget(linea);
    const qint64 totale = interoDi(_artData, "quantita_totale");
    const qint64 liberi = totale - interoDi(_artData, "quantita_in_prestito");
    auto *riga = new QHBoxLayout;
    auto *disp = tk::etichetta(QStringLiteral("Disponibili: %1").arg(liberi),
                               {.stile = tk::StileTesto::Grassetto,
                                .colore = liberi < 1 ? tk::Ruolo::TestoErrore : tk::Ruolo::TestoSuccesso});
    disp->setObjectName(QStringLiteral("disponibili"));
    riga->addWidget(disp);
    riga->addStretch();
    auto *tot = tk::etichetta(QStringLiteral("Totale: %1").arg(totale), tk::StileTesto::Grassetto);
    tot->setObjectName(QStringLiteral("totale"));
    riga->addWidget(tot);
    card->colonna()->addLayout(riga);
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Descrizione:"),
                                             {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento}));
    const bool senza = !_artData.contains("descrizione") || _artData["descrizione"].is_null();
    auto *descr = tk::etichetta(senza ? QStringLiteral("Nessuna descrizione") : testoDi(_artData, "descrizione"), {.aCapo = true});
    descr->setObjectName(QStringLiteral("descrizione"));
    card->colonna()->addWidget(descr);
    col->addWidget(card);

    QList<VoceAllegati> voci;
    for (int i = 0; i < _immagini.size(); ++i) {
        const QString path = _immagini[i].path;
        VoceAllegati voce{.nome = QStringLiteral("foto.jpg"), .anteprima = m_anteprime.value(path)};
        if (_gestioneFoto)
            voce.badge = [this, path] { _eliminaFoto(path); };
        else
            voce.tocco = [this, i] {
                if (i >= _immagini.size() || _gestioneFoto)
                    return;
                if (const std::optional<QByteArray> byte = allegati::decodificaBase64(_immagini[i].b64))
                    navigatore()->push(new VisualizzatoreImmagine(*byte));
            };
        voci.append(std::move(voce));
    }
    costruisciSezioneAllegati(
        col, this,
        {.titolo = QStringLiteral("Foto Articolo:"),
         .gestione = GestioneAllegati{
             .attiva = _gestioneFoto,
             .testo = QStringLiteral("Gestisci Foto"),
             .nome = QStringLiteral("gestisciFoto"),
             .cambia = [this] {
                 _gestioneFoto = !_gestioneFoto;
                 ricostruisci();
             },
             .comandi = {{QStringLiteral("Scatta Foto"), QStringLiteral("photo_camera"), QStringLiteral("scattaFoto"),
                          [this] { _aggiungiNuovaFoto(); }},
                         {QStringLiteral("Sfoglia"), QStringLiteral("image"), QStringLiteral("sfoglia"),
                          [this] { _aggiungiNuoviFile(); }}}},
         .inCorso = _caricamentoFoto,
         .latoAnello = 40,
         .nomeAnello = QStringLiteral("caricamentoFoto"),
         .conStato = false,
         .voci = voci,
         .trePerRiga = true,
         .testoVuoto = QStringLiteral("Nessuna foto inserita."),
         .nomeVuoto = QStringLiteral("nessunaFoto")});

    col->addWidget(tk::etichetta(QStringLiteral("Storico Prestiti:"), tk::StileTesto::Grassetto));
    if (_caricamentoStorico) {
        col->addWidget(new tk::IndicatoreProgresso(40), 0, Qt::AlignCenter);
    } else if (_storico.empty()) {
        auto *v = tk::etichetta(QStringLiteral("L'articolo non è mai stato prestato."), {.colore = tk::Ruolo::TestoSecondario});
        v->setObjectName(QStringLiteral("nessunPrestito"));
        col->addWidget(v);
    } else {
        col->addWidget(m_elencoStorico);
    }
    col->addStretch();
}

// ---- photos ---------------------------------------------------------------------------

QCoro::Task<> DettaglioArticoloMagazzinoPage::_scaricaImmagini()
{
    tk::Guardia g(this);
    _caricamentoFoto = true;
    _immagini.clear();
    ricostruisci();
    const QString comando = QStringLiteral("get_paths_immagini_articolo||") + id();
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r)
        tk::console(QStringLiteral("Errore caricamento foto articolo: ") + r.errore());
    else if (*r != QLatin1String("no") && !r->isEmpty()) {
        const tk::Esito<Json> lista = json::leggi(*r, json::Atteso::Lista);
        if (lista) {
            for (const Json &p : *lista) {
                if (!p.is_string())
                    break;
                const QString path = json::qstr(p);
                const QString comando = QStringLiteral("scarica_allegato||") + path;
                const tk::Esito<QString> foto = co_await DatiGlobali::invia(comando);
                TK_ESCI_SE_CHIUSA(g);
                if (!foto) {
                    tk::console(QStringLiteral("Errore caricamento foto articolo: ") + foto.errore());
                    break;
                }
                if (*foto == QLatin1String("No"))
                    continue;
                _immagini.append({path, T::nomeBase(path), *foto, true});
            }
        }
    }
    _caricamentoFoto = false;
    ricostruisci();
    auto a = anteprime();
    co_await a;
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::anteprime()
{
    tk::Guardia g(this);
    const QList<VoceAllegato> voci = _immagini;
    for (const VoceAllegato &v : voci) {
        if (m_anteprime.contains(v.path))
            continue;
        QByteArray byte = QByteArray::fromBase64(v.b64.toLatin1());
        QCoro::Task<QImage> decodifica = immagini::decodificaPerTessera(std::move(byte), qCeil(160 * devicePixelRatioF()));
        QImage img = co_await decodifica;
        TK_ESCI_SE_CHIUSA(g);
        img.setDevicePixelRatio(devicePixelRatioF());
        m_anteprime.insert(v.path, img);
        ricostruisci();
    }
}

QCoro::Task<bool> DettaglioArticoloMagazzinoPage::invia(QString nomeMemorizzato, QString b64)
{
    auto invio = T::caricaFile(QStringLiteral("carica_file_chunk_magazzino||%1||").arg(id()), nomeMemorizzato, b64, {}, {});
    const tk::Esito<> r = co_await invio;
    if (!r)
        tk::console(QStringLiteral("Errore caricamento foto articolo: ") + r.errore());
    co_return bool(r);
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::_aggiungiNuoviFile()
{
    tk::Guardia g(this);
    if (_immagini.size() >= massimoFoto) {
        messaggio(this, QStringLiteral("Massimo 5 foto."));
        co_return;
    }
    auto scelta = T::scegliImmagini();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (percorsi.isEmpty())
        co_return;
    auto aggiunta = aggiungiPercorsi(percorsi);
    co_await aggiunta;
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::aggiungiPercorsi(QStringList percorsi)
{
    tk::Guardia g(this);
    _caricamentoFoto = true;
    ricostruisci();
    int inviate = 0;
    // Each photo is sent as soon as it is read.
    auto lettura = leggiPercorsi(
        this, std::move(percorsi),
        {.posti = [this, &inviate] { return massimoFoto - int(_immagini.size()) - inviate; },
         .limiteDimensione = false,
         .illeggibile = [](const QString &p) {
             tk::console(QStringLiteral("Errore aggiunta foto: ") + p + QStringLiteral(" illeggibile"));
         },
         .fermaSeIlleggibile = true},
        [this, &inviate](FileDaCaricare f) -> QCoro::Task<bool> {
            auto invio = invia(T::nomeMemorizzato(f.nome), f.b64);
            const bool ok = co_await invio;
            if (ok)
                ++inviate;
            co_return ok;
        });
    const EsitoLettura letti = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (letti == EsitoLettura::Fermata) {
        _caricamentoFoto = false;
        ricostruisci();
        co_return;
    }
    _modificato = true;
    ricostruisci();
    auto elenco = _scaricaImmagini();
    co_await elenco;
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::_aggiungiNuovaFoto()
{
    tk::Guardia g(this);
    if (_immagini.size() >= massimoFoto) {
        messaggio(this, QStringLiteral("Massimo 5 foto."));
        co_return;
    }
    auto scatto = fotoScattata(this, QStringLiteral("%1_NuovaFoto.jpg"), [this] {
        _caricamentoFoto = true;
        ricostruisci();
    });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    auto invio = invia(foto->nome, foto->b64);
    const bool ok = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!ok) {
        _caricamentoFoto = false;
        ricostruisci();
        co_return;
    }
    _modificato = true;
    auto elenco = _scaricaImmagini();
    co_await elenco;
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::_eliminaFoto(QString path)
{
    tk::Guardia g(this);
    _caricamentoFoto = true;
    ricostruisci();
    const QString comando = QStringLiteral("elimina_foto_magazzino||%1||%2").arg(id(), path);
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        // The busy state ends; the reload shows what the server kept.
        tk::console(QStringLiteral("Errore eliminazione foto articolo: ") + r.errore());
        _caricamentoFoto = false;
        ricostruisci();
        messaggio(this, QStringLiteral("Errore di connessione."), tk::TipoMessaggio::Errore);
        auto elenco = _scaricaImmagini();
        co_await elenco;
        co_return;
    }
    m_anteprime.remove(path);
    _modificato = true;
    auto elenco = _scaricaImmagini();
    co_await elenco;
}

// ---- history ----------------------------------------------------------------------------

namespace {

struct StoricoLetto
{
    Json lista = Json::array();
    std::vector<tk::Scheda> righe;
};

// The loans of the item (objects only) and their rows, made off the interface thread.
StoricoLetto leggiStorico(const QString &risposta)
{
    StoricoLetto l;
    if (risposta == QLatin1String("no") || risposta.isEmpty())
        return l;
    tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
    if (!lista)
        return l;
    for (Json &p : *lista) {
        if (!p.is_object())
            continue;
        const bool aperto = !p.contains("data_restituzione") || p["data_restituzione"].is_null();
        l.righe.push_back(
            {.chiave = int(l.righe.size()),
             .titolo = testoDi(p, "nome_arciere"),
             .righe = {{.testo = QStringLiteral("Qta: %1 | Da: %2")
                                     .arg(testoDi(p, "quantita_prestata"), formattaDataIt(testoDi(p, "data_prestito")))},
                       {.testo = aperto ? QStringLiteral("Scadenza: ") + formattaDataIt(testoDi(p, "data_scadenza"))
                                        : QStringLiteral("Restituito: ") + formattaDataIt(testoDi(p, "data_restituzione"))}},
             .icona = aperto ? QStringLiteral("timer") : QStringLiteral("done_all"),
             .forma = tk::Scheda::Forma::Icona,
             .coloreIcona = aperto ? QColor(0xF5, 0x7C, 0x00) : QColor(0x38, 0x8E, 0x3C),
             .cliccabile = false});
        l.lista.push_back(std::move(p));
    }
    return l;
}

} // namespace

QCoro::Task<> DettaglioArticoloMagazzinoPage::_caricaStorico()
{
    tk::Guardia g(this);
    const QString comando = QStringLiteral("get_storico_articolo||") + id();
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r)
        tk::console(QStringLiteral("Errore caricamento storico articolo: ") + r.errore());
    auto lavoro = tk::inBackground([t = r ? *r : QString()] { return leggiStorico(t); });
    StoricoLetto letto = co_await lavoro;
    TK_ESCI_SE_CHIUSA(g);
    _storico = std::move(letto.lista);
    m_modelloStorico->imposta(std::move(letto.righe));
    _caricamentoStorico = false;
    ricostruisci();
}

// ---- edit and delete ------------------------------------------------------------------------

void DettaglioArticoloMagazzinoPage::_apriModificaDati()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Articolo")});
    d->setObjectName(QStringLiteral("dialogoModificaArticolo"));
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome"));
    nome->setObjectName(QStringLiteral("modificaNome"));
    nome->impostaTesto(testoDi(_artData, "nome"));
    auto *categoria = new tk::CampoTesto(QStringLiteral("Categoria"));
    categoria->setObjectName(QStringLiteral("modificaCategoria"));
    categoria->impostaTesto(testoDi(_artData, "nome_categoria"));
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità Totale Massima"));
    quantita->setObjectName(QStringLiteral("modificaQuantita"));
    quantita->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    quantita->impostaTesto(testoDi(_artData, "quantita_totale"));
    auto *descrizione = new QPlainTextEdit;
    descrizione->setObjectName(QStringLiteral("modificaDescrizione"));
    descrizione->setPlaceholderText(QStringLiteral("Descrizione"));
    descrizione->setPlainText(testoDi(_artData, "descrizione"));
    descrizione->setFixedHeight(descrizione->fontMetrics().lineSpacing() * 2 + 18);
    descrizione->setTabChangesFocus(true);
    // Labelled like the single-line fields: once filled, the placeholder says nothing.
    auto *campoDescrizione = new QWidget;
    auto *colDescrizione = new QVBoxLayout(campoDescrizione);
    colDescrizione->setContentsMargins(0, 0, 0, 0);
    colDescrizione->setSpacing(4);
    auto *etichettaDescrizione = tk::etichetta(QStringLiteral("Descrizione"), tk::StileTesto::Piccolo);
    etichettaDescrizione->setObjectName(QStringLiteral("etichettaModificaDescrizione"));
    colDescrizione->addWidget(etichettaDescrizione);
    colDescrizione->addWidget(descrizione);
    for (QWidget *w : std::initializer_list<QWidget *>{nome, categoria, quantita, campoDescrizione})
        d->contenuto()->addWidget(w);
    d->aggiungiAzione(QStringLiteral("Annulla"), tk::Dialogo::Ruolo::Normale, [d] { d->chiudi(); });
    QPointer<QWidget> dialogo = d;
    auto *salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        bool numero = false;
        qint64 q = quantita->testo().trimmed().toLongLong(&numero);
        if (!numero)
            q = 1;
        inviaModifica(dialogo, testoPiano(nome->testo()), testoPiano(descrizione->toPlainText()),
                      testoPiano(categoria->testo()), q);
    });
    salva->setObjectName(QStringLiteral("salvaModifica"));
    d->mostra(this);
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::inviaModifica(QPointer<QWidget> dialogo, QString nome, QString descrizione,
                                                            QString categoria, qint64 quantita)
{
    tk::Guardia g(this);
    const QString comando = QStringList{QStringLiteral("modifica_articolo_magazzino"), id(), nome, descrizione, categoria,
                                        QString::number(quantita)}.join(QStringLiteral("||"));
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {   // the dialog stays open
        tk::console(QStringLiteral("Errore modifica articolo: ") + r.errore());
        co_return;
    }
    auto *d = qobject_cast<tk::Dialogo *>(dialogo.data());
    if (*r == QLatin1String("Errore_Quantita")) {
        if (d)
            d->chiudi();
        messaggio(this, QStringLiteral("Impossibile: la quantità totale non può essere inferiore al numero di oggetti "
                                       "attualmente in prestito."), tk::TipoMessaggio::Avviso);
        co_return;
    }
    if (rifiutata(*r)) {   // the item stays as the server kept it
        tk::console(QStringLiteral("Errore modifica articolo: risposta ") + *r);
        if (d)
            d->chiudi();
        messaggio(this, testoRifiuto(), tk::TipoMessaggio::Errore);
        co_return;
    }
    _artData["nome"] = nome.toStdString();
    _artData["nome_categoria"] = categoria.toStdString();
    _artData["descrizione"] = descrizione.toStdString();
    _artData["quantita_totale"] = quantita;
    _modificato = true;
    ricostruisci();
    if (d)
        d->chiudi();
}

void DettaglioArticoloMagazzinoPage::_eliminaArticolo()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Elimina Definitivamente"),
                               .testo = QStringLiteral("Sei sicuro? Verrà rimosso lo storico dei prestiti collegato a questo oggetto."),
                               .titoloDistruttivo = true});
    d->setObjectName(QStringLiteral("dialogoEliminaArticolo"));
    d->aggiungiAzione(QStringLiteral("Annulla"), tk::Dialogo::Ruolo::Normale, [d] { d->chiudi(); });
    QPointer<QWidget> dialogo = d;
    auto *elimina = d->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva,
                                      [this, dialogo] { inviaEliminazione(dialogo); });
    elimina->setObjectName(QStringLiteral("confermaElimina"));
    d->mostra(this);
}

QCoro::Task<> DettaglioArticoloMagazzinoPage::inviaEliminazione(QPointer<QWidget> dialogo)
{
    tk::Guardia g(this);
    const QString comando = QStringLiteral("elimina_articolo_magazzino||") + id();
    const tk::Esito<QString> r = co_await DatiGlobali::invia(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {   // the dialog stays open
        tk::console(QStringLiteral("Errore eliminazione articolo: ") + r.errore());
        co_return;
    }
    if (auto *d = qobject_cast<tk::Dialogo *>(dialogo.data()))
        d->chiudi();
    if (rifiutata(*r)) {   // still there: the page stays
        tk::console(QStringLiteral("Errore eliminazione articolo: risposta ") + *r);
        messaggio(this, testoRifiuto(), tk::TipoMessaggio::Errore);
        co_return;
    }
    chiudi(true);
}
