/*
 * Builds and runs the Lite home face for a host page: a page view with three lazily made pages
 * (competition search, the identity home with tools and the competitions chart, the Lite trainings
 * list), a three-entry bottom bar and a title widget with logo and name. A bar tap and a page
 * change in the view both write m_paginaCorrente and ask the host page to rebuild, so the title
 * actions and the drawer follow the current page. Trainings are read and changed in the shared
 * DatiLite, and each change only emits a signal, leaving saving, reloads, backups and wiping to
 * the host. creaVista runs at the first costruisci and again after azzera drops the view.
 */
#include "home_lite.h"

#include "cassetto_impostazioni.h"
#include "dati_globali.h"
#include "dati_lite.h"
#include "file_allenamenti_lite.h"
#include "gare_italia_page.h"
#include "generic_web_view_page.h"
#include "gestore_rete.h"
#include "grafico_mie_gare.h"
#include "impostazioni.h"
#include "mantieni_stato.h"
#include "native_table_score_page.h"
#include "schermate.h"
#include "strumenti.h"

#include "toolkit/asset.h"
#include "toolkit/avatar.h"
#include "toolkit/barra_navigazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"
#include "toolkit/vista_pagine.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A training sheet type: the label shown in the type picker and the code stored as the new
// training's type and as the picker's item data.
struct TipoLite
{
    const char *etichetta;
    const char *codice;
};

// The order fixes the picker rows: indiceTipo returns a position in this array, so the default
// "score18" is row 0, and reordering changes which row is preselected.
constexpr TipoLite tipiLite[] = {
    {"Indoor", "score18"},          {"Targa", "scoreT"},           {"H+F", "scoreHF"},
    {"3D", "score3D"},              {"Trofeo Pinocchio", "scorePinocchio"}, {"Trofeo Coni", "scoreConi"},
};

// A page whose build is handed to a callback, so HomeLite can build the home and trainings pages
// from its own members while each keeps a Pagina of its own.
class SezioneLite : public tk::Pagina
{
public:
    explicit SezioneLite(std::function<void(QWidget *)> costruttore) : m_costruttore(std::move(costruttore)) {}

protected:
    // Every build of this page calls back into HomeLite with the fresh area.
    void costruisci(QWidget *area) override { m_costruttore(area); }

private:
    std::function<void(QWidget *)> m_costruttore;
};

// A value of a record as shown ("" for anything but a text).
QString campo(const Json &record, const char *chiave)
{
    // A record that is not an object, such as the null Json given for an out-of-range index,
    // yields an empty string instead of a key lookup.
    return record.is_object() ? json::testo(record, chiave) : QString();
}

// The address of "Visualizza tutte le mie gare".
QString indirizzoMieGare(const QString &tessera, bool scuro)
{
    // The card number is URI-encoded because it is a query parameter; in dark mode "&mode=dark" is
    // appended so the web page matches the app theme.
    return Impostazioni::urlWeb() + QStringLiteral("/Fitarco/MieGare.php?tessera=") + codificaComponenteUri(tessera)
           + (scuro ? QStringLiteral("&mode=dark") : QString());
}

} // namespace

// The host page is the QObject parent, so this object lives as long as the page; the bar and the
// title widget are made once here and reused by every costruisci.
HomeLite::HomeLite(tk::Pagina *pagina, DatiLite &dati)
    : QObject(pagina), m_pagina(pagina), m_dati(dati)
{
    m_barra = new tk::BarraNavigazione;
    m_barra->setObjectName(QStringLiteral("barraNavigazioneLite"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/paglione.png"))),
                      QStringLiteral("Gare"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/home.png"))),
                      QStringLiteral("Home"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/allenamento.png"))),
                      QStringLiteral("Allenamenti"));
    // Index 1 is the Home entry; the bar stays hidden until costruisci shows it, so it never
    // appears on the access face.
    m_barra->impostaIndice(m_paginaCorrente);
    m_barra->setVisible(false);
    // A tap moves the view and rebuilds the host page, whose build picks the title actions for the
    // new index; the null check covers taps while no view exists after azzera.
    connect(m_barra, &tk::BarraNavigazione::voceToccata, this, [this](int i) {
        m_paginaCorrente = i;
        if (m_controllerPagine)
            m_controllerPagine->vaiA(i);
        m_pagina->ricostruisci();
    });

    // Title of the Lite home: the logo and the name, white on the title bar.
    m_titolo = new QWidget;
    m_titolo->setObjectName(QStringLiteral("titoloLite"));
    auto *riga = new QHBoxLayout(m_titolo);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(0);
    QWidget *logo = tk::logo(DatiGlobali::percorsoLogo(), 40);
    logo->setObjectName(QStringLiteral("logo"));
    riga->addWidget(logo);
    riga->addWidget(tk::etichetta(QStringLiteral(" Saettix Lite"),
                                  {.dimensione = 20, .grassetto = true, .colore = tk::Ruolo::TestoBarraTitolo, .aCapo = false}));
    riga->addStretch();
}

// Used when the access face takes over: only the bar and the drawer go, and the view with its
// pages is kept.
void HomeLite::nascondi()
{
    m_barra->setVisible(false);
    if (tk::Drawer::aperto(m_pagina))
        tk::Drawer::chiudi(m_pagina);
}

// Only pages already made are rebuilt: the QPointers stay null until the view's factories have
// run, and turn null again once the pages are destroyed.
void HomeLite::ricostruisciPagine()
{
    if (m_paginaHome)
        m_paginaHome->ricostruisci();
    if (m_paginaAllenamenti)
        m_paginaAllenamenti->ricostruisci();
}

// The next view opens on Home again, since creaVista starts from m_paginaCorrente.
void HomeLite::azzera()
{
    m_paginaCorrente = 1;
    if (tk::Drawer::aperto(m_pagina))
        tk::Drawer::chiudi(m_pagina);
    // The Lite home is made anew for the next identity.
    if (m_controllerPagine) {
        // The pages are unmounted from the page tree before the view is hidden; deleteLater defers
        // the deletion to the event loop, so code still running inside the view finishes first.
        tk::Pagina::smontaAlbero(m_controllerPagine);
        m_controllerPagine->hide();
        m_controllerPagine->deleteLater();
        // With the pointer null, the next costruisci calls creaVista and builds every page for the
        // new identity.
        m_controllerPagine = nullptr;
    }
}

// A linear search by code; an unknown or empty code falls back to row 0, the Indoor one. Example:
// "scoreT" gives 1, "scoreXYZ" gives 0.
int HomeLite::indiceTipo(const QString &tipo)
{
    for (int i = 0; i < int(std::size(tipiLite)); ++i)
        if (tipo == QLatin1String(tipiLite[i].codice))
            return i;
    return 0;
}

void HomeLite::creaVista()
{
    // The host page keeps the view across its rebuilds, so the three pages and their state are not
    // remade each time the area is rebuilt.
    m_controllerPagine = m_pagina->conserva(new tk::VistaPagine);
    m_controllerPagine->setObjectName(QStringLiteral("controllerPagineLite"));
    m_controllerPagine->impostaDurata(250ms);
    // Factories are added in bar order (0 search, 1 home, 2 trainings), and each page is wrapped
    // in MantieniStato.
    m_controllerPagine->aggiungi([] { return new MantieniStato(new GareItaliaPage(true)); });
    m_controllerPagine->aggiungi([this] {
        auto *pagina = new SezioneLite([this](QWidget *area) { costruisciPaginaHome(area); });
        pagina->setObjectName(QStringLiteral("paginaHomeLite"));
        // The chart is made once per identity: the page keeps it across rebuilds.
        pagina->conserva(new GraficoMieGare(m_dati.tessera()));
        // Remembered so ricostruisciPagine and costruisciPaginaHome can reach this page.
        m_paginaHome = pagina;
        return new MantieniStato(pagina);
    });
    m_controllerPagine->aggiungi([this] {
        auto *pagina = new SezioneLite([this](QWidget *area) { costruisciPaginaAllenamenti(area); });
        pagina->setObjectName(QStringLiteral("paginaAllenamentiLite"));
        m_paginaAllenamenti = pagina;
        return new MantieniStato(pagina);
    });
    // The view opens without animation on the remembered index, which is 1 after azzera.
    m_controllerPagine->impostaIndice(m_paginaCorrente, tk::Animato::No);
    // A page change inside the view, such as a swipe, updates the index and rebuilds the host page
    // just as a bar tap does, minus the vaiA call.
    connect(m_controllerPagine, &tk::VistaPagine::paginaCambiata, this, [this](int i) {
        m_paginaCorrente = i;
        m_pagina->ricostruisci();
    });
}

void HomeLite::costruisci(QWidget *area)
{
    if (!m_controllerPagine)
        creaVista();
    tk::BarraTitolo *barra = m_pagina->barraTitolo();
    // The back button is never shown: this face is the root of the Lite navigation.
    barra->impostaIndietro(tk::BarraTitolo::Indietro::Mai);
    barra->impostaWidgetTitolo(m_titolo);
    std::vector<tk::AzioneBarra> azioni;
    // The menu action exists only on the home page, matching apriDrawer, which refuses any other
    // page.
    if (m_paginaCorrente == 1)
        azioni.push_back({.icona = QStringLiteral("menu"), .suggerimento = QStringLiteral("Menu"),
                          .azione = [this] { apriDrawer(); }});
    barra->impostaAzioni(std::move(azioni));
    // A drawer opened on Home is closed as soon as another page becomes current.
    if (m_paginaCorrente != 1 && tk::Drawer::aperto(m_pagina))
        tk::Drawer::chiudi(m_pagina);

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // The same kept view is placed into each fresh area, so rebuilding the host page does not
    // recreate the pages.
    col->addWidget(m_controllerPagine);
    // The bar is shown and synced here because nascondi may have hidden it and a swipe may have
    // moved the index.
    m_barra->setVisible(true);
    m_barra->impostaIndice(m_paginaCorrente);
}

// ---- Home page -----------------------------------------------------------------

void HomeLite::costruisciPaginaHome(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("homeLite"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);

    auto *identita = new tk::Card;
    identita->setObjectName(QStringLiteral("cardIdentita"));
    auto *riga = new QHBoxLayout;
    auto *testi = new QVBoxLayout;
    testi->setSpacing(4);
    auto *nome = tk::etichetta(m_dati.nome(), {.stile = tk::StileTesto::Grande});
    nome->setObjectName(QStringLiteral("nomeLite"));
    auto *societa = tk::etichetta(m_dati.societa());
    societa->setObjectName(QStringLiteral("societaLite"));
    auto *tessera = tk::etichetta(QStringLiteral("Tessera: ") + m_dati.tessera(), tk::StileTesto::Piccolo);
    tessera->setObjectName(QStringLiteral("tesseraLite"));
    testi->addWidget(nome);
    testi->addWidget(societa);
    testi->addWidget(tessera);
    riga->addLayout(testi, 1);
    riga->addWidget(new tk::Avatar(60), 0, Qt::AlignVCenter);
    identita->colonna()->addLayout(riga);
    col->addWidget(identita);

    col->addWidget(tk::etichetta(QStringLiteral("Strumenti"), tk::StileTesto::Titolo));
    // The Lite variant of the tool grid; each tool opens its address in a web page pushed on the
    // host page's navigator, and nothing happens when there is none.
    col->addWidget(new GrigliaStrumenti(
        [this](QString indirizzo) {
            if (tk::Navigatore *nav = tk::Navigatore::di(m_pagina))
                nav->push(new GenericWebViewPage(indirizzo));
        },
        nullptr, VarianteStrumenti::lite));

    auto *gare = new tk::Card;
    gare->setObjectName(QStringLiteral("cardMieGare"));
    // The chart kept on the home page is reparented into the new card at each build; before the
    // page exists the card holds only the button.
    if (m_paginaHome)
        if (auto *grafico = m_paginaHome->findChild<GraficoMieGare *>())
            gare->colonna()->addWidget(grafico);
    auto *tutte = tk::pulsante(QStringLiteral("Visualizza tutte le mie gare"), tk::TipoPulsante::Tonale,
                               QStringLiteral("track_changes"));
    tutte->setObjectName(QStringLiteral("pulsanteMieGare"));
    tutte->setMinimumHeight(tk::tema().altezzaPulsanteSecondario);
    // The theme is read at click time, so the web page follows the dark mode in force when it is
    // opened.
    connect(tutte, &QPushButton::clicked, this, [this] {
        if (tk::Navigatore *nav = tk::Navigatore::di(m_pagina))
            nav->push(new GenericWebViewPage(indirizzoMieGare(m_dati.tessera(), tk::GestoreTema::istanza().scuroEffettivo())));
    });
    gare->colonna()->addWidget(tutte);
    col->addWidget(gare);
    col->addStretch();
}

// ---- Trainings page ------------------------------------------------------------

void HomeLite::costruisciPaginaAllenamenti(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("allenamentiLite"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);
    col->addWidget(tk::etichetta(QStringLiteral("I Tuoi Allenamenti"), tk::StileTesto::Titolo));

    auto *riga = new QHBoxLayout;
    auto *tipo = new QComboBox;
    tipo->setObjectName(QStringLiteral("tipoNuovoAllenamento"));
    for (const TipoLite &tl : tipiLite)
        tipo->addItem(QString::fromUtf8(tl.etichetta), QString::fromLatin1(tl.codice));
    // The picker is rebuilt with each build, so the chosen type lives in m_tipoNuovoAllenamento
    // and is restored here; an unknown code falls back to row 0.
    tipo->setCurrentIndex(indiceTipo(m_tipoNuovoAllenamento));
    // activated fires only on a user choice; the stored value is the item's code, not its label.
    connect(tipo, &QComboBox::activated, this, [this, tipo](int i) {
        m_tipoNuovoAllenamento = tipo->itemData(i).toString();
    });
    auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi"), tk::TipoPulsante::Pieno, QStringLiteral("add"));
    aggiungi->setObjectName(QStringLiteral("pulsanteAggiungiLite"));
    connect(aggiungi, &QPushButton::clicked, this, [this] { aggiungiAllenamento(); });
    riga->addWidget(tipo, 1);
    riga->addWidget(aggiungi);
    col->addLayout(riga);

    // With no trainings the page shows only the picker and a centred notice, then stops.
    if (m_dati.allenamenti().empty()) {
        auto *vuoto = tk::etichetta(QStringLiteral("Nessun allenamento salvato."),
                                    {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunAllenamento"));
        col->addSpacing(24);
        col->addWidget(vuoto);
        col->addStretch();
        return;
    }
    // One clickable card per record, in list order; object names carry the position, e.g.
    // "allenamentoLite_0".
    for (size_t i = 0; i < m_dati.allenamenti().size(); ++i) {
        const Json &r = m_dati.allenamenti()[i];
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("allenamentoLite_%1").arg(i));
        card->impostaCliccabile(true);
        // The position is captured by value, so the card and its delete button refer to the index
        // at build time; the handlers check it again because the list may have changed since.
        const int indice = int(i);
        connect(card, &tk::Card::cliccata, this, [this, indice] { apriAllenamento(indice); });
        auto *rigaCard = new QHBoxLayout;
        rigaCard->addWidget(tk::etichettaIcona(QStringLiteral("description"), 28, t.testoPrimario));
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        // Missing date or type fields read as empty, so a bare record shows " - ".
        auto *titolo = tk::etichetta(campo(r, "date") + QStringLiteral(" - ") + campo(r, "type"), tk::StileTesto::Grassetto);
        titolo->setObjectName(QStringLiteral("titoloAllenamento"));
        const QString totale = campo(r, "total");
        // An empty total marks a training not yet finished and shows "In corso..."; a total of 540
        // shows "Totale: 540".
        auto *sottotitolo = tk::etichetta(totale.isEmpty() ? QStringLiteral("In corso...") : QStringLiteral("Totale: ") + totale,
                                          tk::StileTesto::Piccolo);
        sottotitolo->setObjectName(QStringLiteral("sottotitoloAllenamento"));
        testi->addWidget(titolo);
        testi->addWidget(sottotitolo);
        rigaCard->addLayout(testi, 1);
        auto *elimina = tk::pulsanteIcona(QStringLiteral("delete"), QStringLiteral("Elimina"), nullptr, t.barraErrore);
        elimina->setObjectName(QStringLiteral("eliminaAllenamento"));
        connect(elimina, &QToolButton::clicked, this, [this, indice] { chiediEliminazione(indice); });
        rigaCard->addWidget(elimina);
        card->colonna()->addLayout(rigaCard);
        col->addWidget(card);
    }
    col->addStretch();
}

// The new training takes the picker's type, the identity's name and card number and today's date;
// it is appended to the data and the signal lets the host save it.
void HomeLite::aggiungiAllenamento()
{
    const AllenamentoLite nuovo =
        FileAllenamentiLite::nuovo(m_tipoNuovoAllenamento, m_dati.nome(), m_dati.tessera(), DatiGlobali::oggi());
    m_dati.aggiungiAllenamento(nuovo.json());
    emit allenamentiCambiati();
}

QCoro::Task<> HomeLite::chiediEliminazione(int indice)
{
    // The guard ties this coroutine to the host page: after each await TK_ESCI_SE_CHIUSA stops it
    // if the page has been closed.
    tk::Guardia g(m_pagina);
    // The record is found again after the question: the list may have been reloaded.
    const Json &lista = m_dati.allenamenti();
    // The record is copied by value before the question, so it survives a reload of the list; an
    // out-of-range index gives a null record.
    const Json record = indice < int(lista.size()) ? lista[size_t(indice)] : Json();
    tk::Attesa<bool> domanda = tk::conferma(m_pagina, {.titolo = QStringLiteral("Elimina"),
                                                       .testo = QStringLiteral("Vuoi eliminare questo allenamento?"),
                                                       .conferma = QStringLiteral("Elimina"),
                                                       .distruttiva = true});
    const bool si = co_await std::move(domanda);
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    // Deletion goes by equal value, not by the old index: if a reload moved the record from 2 to
    // 1, index 1 is removed; if no equal record remains, nothing is.
    for (size_t i = 0; i < m_dati.allenamenti().size(); ++i)
        if (m_dati.allenamenti()[i] == record) {
            eliminaAllenamento(int(i));
            co_return;
        }
}

void HomeLite::eliminaAllenamento(int indice)
{
    // Negative or stale indices are ignored without a signal.
    if (indice < 0 || indice >= int(m_dati.allenamenti().size()))
        return;
    m_dati.rimuoviAllenamento(indice);
    emit allenamentiCambiati();
}

// Opens the score page for the record's link with its list index and the Lite archive, waits until
// it closes, then asks the host to reload the stored data that page may have changed.
QCoro::Task<> HomeLite::apriAllenamento(int indice)
{
    tk::Guardia g(m_pagina);
    tk::Navigatore *nav = tk::Navigatore::di(m_pagina);
    // Without a navigator or with a stale index nothing is opened and no reload is asked for.
    if (!nav || indice < 0 || indice >= int(m_dati.allenamenti().size()))
        co_return;
    const Json &r = m_dati.allenamenti()[size_t(indice)];
    tk::Attesa<QVariant> chiusa =
        nav->push(new NativeTableScorePage(campo(r, "link"), {.indiceAllenamento = indice}, ArchivioScore::Lite));
    co_await std::move(chiusa);
    TK_ESCI_SE_CHIUSA(g);
    emit ricaricaRichiesta();
}

// ---- Drawer --------------------------------------------------------------------

void HomeLite::apriDrawer()
{
    // The drawer belongs to the home page only, matching the menu action shown only there.
    if (m_paginaCorrente != 1)
        return;
    // The panel is built by costruisciDrawer each time the drawer opens, so its entries reflect
    // the state at that moment.
    tk::Drawer::apri(m_pagina, CassettoImpostazioni::apertura(), [this](QWidget *pannello) { costruisciDrawer(pannello); });
}

void HomeLite::costruisciDrawer(QWidget *pannello)
{
    // Entries appear in the order they are added to the builder.
    CassettoImpostazioni c(m_pagina, pannello, {.nome = QStringLiteral("drawerLite"), .titolo = QStringLiteral("Impostazioni Lite"),
                                                .nomePiede = QStringLiteral("piedeDrawerLite"),
                                                .prodotto = QStringLiteral("Saettix Divur Lite")});
    // Import and export only emit signals; the host page does the file work.
    c.voce(QStringLiteral("Importa Backup"), QStringLiteral("download"), QStringLiteral("voceImporta"), [this] { emit importaRichiesto(); });
    c.voce(QStringLiteral("Esporta Backup"), QStringLiteral("upload"), QStringLiteral("voceEsporta"),
           [this] { emit esportaRichiesto(); });
    c.divisore();
    c.sceltaTema();
    c.divisore();
    // The whole navigation stack is replaced by the login page, so there is nothing left to go
    // back to.
    c.voce(QStringLiteral("Torna al Login"), QStringLiteral("logout"), QStringLiteral("voceTornaLogin"), [this] {
        if (tk::Navigatore *nav = tk::Navigatore::di(m_pagina))
            nav->sostituisciTutto(Schermate::login()(true));
    });
    // The destructive button sits in the footer, apart from the entries, and asks for confirmation
    // before anything happens.
    auto *eliminaTutto = tk::pulsante(QStringLiteral("Elimina Tutto ed Esci"), tk::TipoPulsante::Pericolo,
                                      QStringLiteral("delete_forever"));
    eliminaTutto->setObjectName(QStringLiteral("eliminaTutto"));
    eliminaTutto->setMinimumHeight(tk::tema().altezzaPulsanteSecondario);
    connect(eliminaTutto, &QPushButton::clicked, this, [this] { chiediEliminaTutto(); });
    c.piede()->addWidget(eliminaTutto);
    c.piede()->addSpacing(8);
}

// Only a confirmed answer on a still-open page emits eliminaTuttoRichiesto; the wiping is left to
// the host, and a cancel does nothing.
QCoro::Task<> HomeLite::chiediEliminaTutto()
{
    tk::Guardia g(m_pagina);
    tk::Attesa<bool> domanda =
        tk::conferma(m_pagina, {.titolo = QStringLiteral("Attenzione"),
                                .testo = QStringLiteral("Vuoi davvero eliminare tutti i dati salvati su questo dispositivo?"),
                                .conferma = QStringLiteral("Elimina"),
                                .distruttiva = true});
    const bool si = co_await std::move(domanda);
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    emit eliminaTuttoRichiesto();
}
