/*
 * Scores a sheet arrow by arrow on a drawn target face. The constructor reads the sheet from the
 * opening link into `m_scheda`, builds the five views on it and routes each view's signals to a
 * page method. Each such method changes `m_scheda`, rebuilds the current view and asks
 * `m_salvataggio` for a save: `salvaDopo` for a debounced one, `salvaOra` for an immediate one.
 * The save calls `scriviNelRecord`, which may adopt a merged sheet. `seguiRecord` runs after
 * global reloads and after each save, and it adopts the record's sheet only while `m_scritto`
 * still matches the sheet in memory. `m_chiusa`, set on close, stops any adoption once the page is
 * going away.
 */
#include "native_visual_score_page.h"

#include "cambiamenti.h"
#include "contese_score.h"
#include "dati_globali.h"
#include "segno_non_inviato.h"
#include "visual_score_impostazioni.h"
#include "visual_score_posizionamento.h"
#include "visual_score_scelta_bersaglio.h"
#include "visual_score_scorecard.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"

#include <QResizeEvent>

#include <chrono>

using namespace std::chrono_literals;
using namespace visual_score;

// `m_riferimento` and `m_scheda` read `m_linkScore`. It is declared before them, so it is already
// built from the moved parameter when they are; declaring it after them would hand them an
// unconstructed string. `m_vista` opens a started sheet on the scorecard and a fresh one on the
// settings.
NativeVisualScorePage::NativeVisualScorePage(QString linkScore, const OpzioniScore &opzioni, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_linkScore(std::move(linkScore))
    , m_solaLettura(opzioni.accesso == AccessoScore::SolaLettura)
    // The sheet's state is read from the link at once, complete before the page is
    // first shown; its place is remembered as opened.
    , m_riferimento(ArchivioAllenamenti::RiferimentoScore::apri(opzioni.indiceLista, opzioni.indiceAllenamento,
                                                                opzioni.indiceScore, m_linkScore))
    , m_scheda(m_linkScore)
    , m_vista(m_scheda.scheda().iniziata ? ViewState::score : ViewState::setup)
    // Into the record at once; the network and the device follow in the background.
    , m_salvataggio([this] { return scriviNelRecord(); })
{
    // This is the baseline for change detection. The sheet as read is serialized through the same
    // `scriviVisuale` used later, so `seguiRecord` sees a difference only after a real edit here.
    m_scritto = LinkScore::scriviVisuale(m_linkScore, m_scheda.scheda());
    // A read-only page registers no listeners, so reloads and saves never reach `seguiRecord` for
    // it.
    if (!m_solaLettura) {
        SegnoNonInviato::segui(this);
        m_ascoltoRecord = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { seguiRecord(); });
        // Re-checking the record after each save picks up another device's change that arrived
        // while this page had a save pending.
        connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] { seguiRecord(); });
    }
    setObjectName(QStringLiteral("NativeVisualScorePage"));
    // All five views are built on the same `m_scheda`, so a change made through one view is seen
    // by the others at their next build.
    m_impostazioni = new Impostazioni(m_scheda, this);
    m_scorecard = new Scorecard(m_scheda, this, m_solaLettura);
    m_sceltaBersaglio = new SceltaBersaglio(m_scheda, this);
    m_posizionamento = new Posizionamento(m_scheda, this, m_solaLettura);
    m_rosata = new Rosata(m_scheda, this);
    collegaViste();
    // A theme change redraws whichever view is current.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
}

NativeVisualScorePage::~NativeVisualScorePage()
{
    // Members are destroyed in reverse order, so `m_salvataggio` goes first. Its flush calls
    // `scriviNelRecord`, which skips `adotta` while `m_chiusa` is true and so never rebuilds a
    // dying page.
    m_chiusa = true;   // the flush of the saving helper, destroyed next, shows nothing
}

void NativeVisualScorePage::collegaViste()
{
    connect(m_impostazioni, &Impostazioni::frecceScelte, this, &NativeVisualScorePage::impostaFrecceVolee);
    connect(m_impostazioni, &Impostazioni::bersagliScelti, this, &NativeVisualScorePage::impostaBersagliVolee);
    connect(m_impostazioni, &Impostazioni::compoundScelto, this, &NativeVisualScorePage::impostaArcoCompound);
    connect(m_impostazioni, &Impostazioni::iniziaScelto, this, &NativeVisualScorePage::iniziaScore);

    connect(m_scorecard, &Scorecard::voleeScelta, this, &NativeVisualScorePage::apriVolee);
    connect(m_scorecard, &Scorecard::rosataScelta, this, &NativeVisualScorePage::apriRosata);
    connect(m_scorecard, &Scorecard::aggiuntaScelta, this, &NativeVisualScorePage::aggiungiVoleeDaScorecard);

    connect(m_sceltaBersaglio, &SceltaBersaglio::bersaglioScelto, this, &NativeVisualScorePage::scegliBersaglio);
    connect(m_sceltaBersaglio, &SceltaBersaglio::voleePrecedenteScelta, this, &NativeVisualScorePage::voleePrecedente);
    connect(m_sceltaBersaglio, &SceltaBersaglio::voleeSuccessivaScelta, this, &NativeVisualScorePage::voleeSuccessiva);
    connect(m_sceltaBersaglio, &SceltaBersaglio::nuovaVoleeScelta, this, &NativeVisualScorePage::nuovaVoleeDaSelezione);
    connect(m_sceltaBersaglio, &SceltaBersaglio::indietroScelto, this, [this] { mostraVista(ViewState::score); });

    connect(m_posizionamento, &Posizionamento::frecciaScelta, this, &NativeVisualScorePage::scegliFreccia);
    connect(m_posizionamento, &Posizionamento::eliminazioneScelta, this,
            &NativeVisualScorePage::eliminaFrecciaSelezionata);
    connect(m_posizionamento, &Posizionamento::bersaglioPrecedenteScelto, this,
            &NativeVisualScorePage::bersaglioPrecedente);
    connect(m_posizionamento, &Posizionamento::bersaglioSuccessivoScelto, this,
            &NativeVisualScorePage::bersaglioSuccessivo);
    connect(m_posizionamento, &Posizionamento::frecciaPosata, this, &NativeVisualScorePage::posaFreccia);
    // With one target per end there is no target selection, so back goes straight to the
    // scorecard.
    connect(m_posizionamento, &Posizionamento::indietroScelto, this, [this] {
        mostraVista(m_scheda.scheda().bersagli == 1 ? ViewState::score : ViewState::targetSelection);
    });

    connect(m_rosata, &Rosata::indietroScelto, this, [this] { mostraVista(ViewState::score); });
}

void NativeVisualScorePage::eliminazione()
{
    // `m_chiusa` is set before the flush below, so a write made during close adopts nothing.
    // Removing the listener stops reloads from reaching `seguiRecord`.
    m_chiusa = true;
    ContatoreOsservabile::rimuoviAscoltatore(m_ascoltoRecord);
    if (!m_solaLettura)
        m_salvataggio.eliminazione();
}

void NativeVisualScorePage::resizeEvent(QResizeEvent *e)
{
    tk::Pagina::resizeEvent(e);
    // The page rebuilds only when the scorecard reports that the new width needs a different
    // layout, not on every resize event.
    if (m_vista == ViewState::score && m_scorecard->daRiadattare(width()))
        ricostruisci();
}

bool NativeVisualScorePage::richiestaIndietro()
{
    // Back leaves the page from the settings and the scorecard; from an inner view it returns to
    // the scorecard and consumes the back action.
    if (m_vista == ViewState::setup || m_vista == ViewState::score)
        return true;
    mostraVista(ViewState::score);
    return false;
}

void NativeVisualScorePage::costruisci(QWidget *area)
{
    // The placement and rosette views keep their areas across rebuilds, so they are hidden
    // explicitly whenever they are not the view being built.
    if (m_vista != ViewState::target)
        m_posizionamento->nascondi();
    if (m_vista != ViewState::rosette)
        m_rosata->nascondi();
    impostaPulsanteFlottanteVisibile(false);
    auto *barra = barraTitolo();
    barra->impostaAzioni({});
    barra->impostaTitolo(QString());
    // The title bar's back button is shown only on the outer views; the inner views go back
    // through their own `indietroScelto` signals.
    const bool esterna = m_vista == ViewState::setup || m_vista == ViewState::score;
    barra->impostaIndietro(esterna ? tk::BarraTitolo::Indietro::Auto : tk::BarraTitolo::Indietro::Mai);
    switch (m_vista) {
    case ViewState::setup:
        m_impostazioni->_buildSetupView(area);
        break;
    case ViewState::score:
        m_scorecard->_buildScoreView(area);
        break;
    case ViewState::targetSelection:
        m_sceltaBersaglio->_buildTargetSelectionView(area);
        break;
    case ViewState::target:
        m_posizionamento->_buildTargetView(area);
        break;
    case ViewState::rosette:
        m_rosata->_buildRosetteView(area);
        break;
    }
}

// ---- State of the views ----------------------------------------------------------

bool NativeVisualScorePage::inPosizionamento() const { return m_posizionamento->inPosizionamento(); }
std::optional<QPointF> NativeVisualScorePage::puntoTocco() const { return m_posizionamento->puntoTocco(); }
VisualScoreTargetArea *NativeVisualScorePage::areaBersaglio() const { return m_posizionamento->area(); }
VisualScoreRosetteView *NativeVisualScorePage::areaRosata() const { return m_rosata->area(); }
QList<Freccia> NativeVisualScorePage::frecceRosata() const { return m_rosata->frecce(); }
QString NativeVisualScorePage::titoloRosata() const { return m_rosata->titolo(); }
QString NativeVisualScorePage::sottotitoloRosata() const { return m_rosata->sottotitolo(); }

// ---- The views' choices ------------------------------------------------------------

void NativeVisualScorePage::bersaglioSuccessivo()
{
    // A refused move still shows a notice, rebuilds and asks for a save.
    if (!m_scheda.bersaglioSuccessivo())
        avvisaLimite(QStringLiteral("Raggiunto il limite massimo di 20 volée."));
    ricostruisci();
    salvaDopo();
}

void NativeVisualScorePage::bersaglioPrecedente()
{
    m_scheda.bersaglioPrecedente();
    ricostruisci();
}

void NativeVisualScorePage::scegliFreccia(int numero)
{
    m_scheda.scegliFreccia(numero);
    ricostruisci();
    salvaDopo();
}

void NativeVisualScorePage::eliminaFrecciaSelezionata()
{
    m_scheda.eliminaFrecciaSelezionata();
    ricostruisci();
    salvaDopo();
}

void NativeVisualScorePage::posaFreccia(QPointF raggi)
{
    // `Fuori` refreshes only the drawing area and saves nothing. `BersagliPieni` switches to the
    // target selection and then falls through to the refresh, rebuild and save, like `Posata`.
    switch (m_scheda.posa(raggi)) {
    case SchedaInCorso::Posa::Fuori:
        m_posizionamento->aggiornaArea();
        return;
    case SchedaInCorso::Posa::BersagliPieni:
        mostraVista(ViewState::targetSelection);
        break;
    case SchedaInCorso::Posa::Posata:
        break;
    }
    m_posizionamento->aggiornaArea();
    ricostruisci();
    salvaDopo();
}

void NativeVisualScorePage::nuovaVoleeDaSelezione()
{
    // When the new end is refused, nothing is rebuilt or saved.
    if (!m_scheda.nuovaVolee()) {
        avvisaLimite(QStringLiteral("Limite massimo di 20 volée."));
        return;
    }
    ricostruisci();
    // A new end is written at once rather than after the debounce.
    salvaOra();
}

void NativeVisualScorePage::voleeSuccessiva()
{
    // Moving between ends only navigates: the view rebuilds when the move happened, and nothing is
    // saved.
    if (m_scheda.voleeSuccessiva())
        ricostruisci();
}

void NativeVisualScorePage::voleePrecedente()
{
    if (m_scheda.voleePrecedente())
        ricostruisci();
}

void NativeVisualScorePage::aggiungiVoleeDaScorecard()
{
    // A read-only page adds no end from the scorecard.
    if (m_solaLettura || !m_scheda.aggiungiVolee())
        return;
    ricostruisci();
    salvaOra();
}

void NativeVisualScorePage::apriVolee(int indice)
{
    if (!m_scheda.apriVolee(indice))
        return;
    // With one target per end the page goes straight to placement; otherwise it goes through
    // target selection first.
    mostraVista(m_scheda.scheda().bersagli == 1 ? ViewState::target : ViewState::targetSelection);
}

void NativeVisualScorePage::scegliBersaglio(int indice)
{
    if (!m_scheda.scegliBersaglio(indice))
        return;
    mostraVista(ViewState::target);
}

void NativeVisualScorePage::iniziaScore()
{
    // Starting the sheet is saved at once. Before this, the settings changes below are never
    // saved.
    m_scheda.inizia();
    mostraVista(ViewState::score);
    salvaOra();
}

void NativeVisualScorePage::impostaFrecceVolee(int n)
{
    m_scheda.impostaFrecce(n);
    ricostruisci();
}

void NativeVisualScorePage::impostaBersagliVolee(int n)
{
    m_scheda.impostaBersagli(n);
    ricostruisci();
}

void NativeVisualScorePage::impostaArcoCompound(bool si)
{
    m_scheda.impostaCompound(si);
    ricostruisci();
}

void NativeVisualScorePage::apriRosata(ModoRosata modo, int indice)
{
    // The rosette is configured before the switch, so the rebuild that `mostraVista` triggers
    // already draws the chosen mode.
    m_rosata->apri(modo, indice);
    mostraVista(ViewState::rosette);
}

void NativeVisualScorePage::mostraVista(ViewState vista)
{
    // The scorecard's faces (a volée's target, a rosette) give the focus back to the
    // control that opened them when the scorecard comes back.
    if (m_vista == ViewState::score && vista != ViewState::score)
        m_ritornoScorecard = tk::RitornoFuoco::qui(this, this);
    else if (vista == ViewState::score && m_vista != ViewState::score && m_vista != ViewState::setup)
        ripristinaFuocoDopoRicostruzione(std::exchange(m_ritornoScorecard, tk::RitornoFuoco()));
    // `m_vista` must change before `ricostruisci`, because `costruisci` switches on it.
    m_vista = vista;
    ricostruisci();
}

void NativeVisualScorePage::avvisaLimite(const QString &testo)
{
    // The notice stays for two seconds.
    tk::BarraMessaggio::mostra(this, {.testo = testo, .durata = 2s});
}

// ---- Saving ---------------------------------------------------------------------

bool NativeVisualScorePage::salvataggioInAttesa() const
{
    return m_salvataggio.inAttesa();
}

void NativeVisualScorePage::salvaDopo()
{
    // A read-only page never schedules a save.
    if (!m_solaLettura)
        m_salvataggio.modificato();
}

void NativeVisualScorePage::salvaOra()
{
    if (!m_solaLettura)
        m_salvataggio.modificato(SalvataggioScheda::Quando::Subito);
}

SalvataggioScheda::Scrittura NativeVisualScorePage::scriviNelRecord()
{
    // The link is rebuilt from the opening link combined with the current sheet.
    const QString link = LinkScore::scriviVisuale(m_linkScore, m_scheda.scheda());
    // When the write fails, `m_scritto` keeps its old value, so `seguiRecord` goes on treating the
    // sheet as changed here.
    if (!m_riferimento.scrivi(link))
        return SalvataggioScheda::Scrittura::Assente;   // gone from the record (told on the console)
    // Recording what was written lets `seguiRecord` follow later reloads again.
    m_scritto = link;
    // Merged with another device's ends: the page shows what was stored.
    if (m_riferimento.linkAtteso != link && !m_chiusa)
        adotta(m_riferimento.linkAtteso, m_riferimento.fusione.dove, m_riferimento.fusione.contese);
    return SalvataggioScheda::Scrittura::NelRecord;
}

void NativeVisualScorePage::seguiRecord()
{
    // Not while a change here is not written yet: its save merges the two.
    if (m_chiusa || m_solaLettura || m_salvataggio.inAttesa() || inPosizionamento()
        || LinkScore::scriviVisuale(m_linkScore, m_scheda.scheda()) != m_scritto)
        return;
    // Only a link returned by `aggiorna` is adopted; no merge or contest information comes with
    // it.
    if (const std::optional<QString> link = m_riferimento.aggiorna())
        adotta(*link, {}, {});
}

void NativeVisualScorePage::adotta(const QString &link, const QList<int> &dove, const QList<int> &contese)
{
    // `m_scritto` is recomputed from the replaced sheet, so the adopted state counts as unchanged
    // here.
    m_scheda.sostituisci(link, dove);
    m_scritto = LinkScore::scriviVisuale(m_linkScore, m_scheda.scheda());
    // If another device started the sheet while this page was on the settings, the page moves to
    // the scorecard.
    if (m_vista == ViewState::setup && m_scheda.scheda().iniziata)
        m_vista = ViewState::score;
    ricostruisci();
    // The contested ends are reported after the rebuild, so the notice appears over the updated
    // view.
    avvisaContese(this, contese);
}
