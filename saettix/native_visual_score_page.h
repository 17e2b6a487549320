#pragma once
// Scoring a sheet arrow by arrow on a drawn target face.
//
// The page opens on one visual `LinkScore` of a training (`vet`[indiceLista]
// [indiceAllenamento]["score"][indiceScore]) and coordinates the pieces of the job:
// the sheet with where the entry stands and its rules (visual_score::SchedaInCorso),
// one face per view, each filling the page's area and telling the user's choices by
// signals, and the saving. After every change it writes the sheet back: edits ask for
// a save 300 ms after the last of a burst, a few actions save at once. A save rebuilds
// the link from the opening link, replaces the sheet in the archer record (checking
// first that the entry still is this sheet, so a reload of the record never writes
// into another training) and runs the common storing steps in the background,
// independent of the page's life.
//
// The page follows the sheet in the record: when a reload brings another device's change
// and nothing here is waiting to be saved, it shows the sheet as stored; a change made
// here meanwhile is merged with the stored sheet end by end when it is written, and an
// end changed on both devices is told (the other device's, saved first, stands).
//
// Saving runs through SalvataggioScheda: a pending save is never dropped, since
// closing the page, hiding or closing the window and quitting the application
// run it at once. Back never waits for the server.
// Read-only pages (instructors) change the sheet in memory only and never save.
//
// Views, switched by `vista()`: settings (visual_score::Impostazioni), scorecard
// (visual_score::Scorecard), target selection (visual_score::SceltaBersaglio), arrow
// placement (visual_score::Posizionamento) and rosette (visual_score::Rosata). System
// back on the inner views returns to the scorecard; on the settings and the scorecard
// it leaves the page.
//
//     nav->push(new NativeVisualScorePage(link, {.indiceAllenamento = i, .indiceScore = s, .indiceLista = l}));
#include "allenamenti_archivio.h"
#include "opzioni_score.h"
#include "salvataggio_scheda.h"
#include "target_painter.h"
#include "visual_score_rosata.h"
#include "visual_score_scheda_in_corso.h"
#include "toolkit/pagina.h"

#include <QPointF>
#include <optional>

class VisualScoreRosetteView;
class VisualScoreTargetArea;
namespace visual_score {
class Impostazioni;
class Posizionamento;
class SceltaBersaglio;
class Scorecard;
}

class NativeVisualScorePage : public tk::Pagina
{
    Q_OBJECT
public:
    enum class ViewState { setup, score, targetSelection, target, rosette };
    // What a rosette gathers: one end, one arrow number, one target, or everything.
    using ModoRosata = visual_score::Rosata::Modo;

    NativeVisualScorePage(QString linkScore, const OpzioniScore &opzioni, QWidget *genitore = nullptr);
    ~NativeVisualScorePage() override;

    // ---- State ----
    ViewState vista() const { return m_vista; }
    const VisualeConfig &config() const { return m_scheda.config(); }
    int frecceVolee() const { return m_scheda.scheda().frecce; }
    int bersagliVolee() const { return m_scheda.scheda().bersagli; }
    bool arcoCompound() const { return m_scheda.scheda().compound; }
    const ElencoVolee &elencoVolee() const { return m_scheda.scheda().volee; }
    int voleeCorrente() const { return m_scheda.voleeCorrente(); }
    int bersaglioCorrente() const { return m_scheda.bersaglioCorrente(); }
    int frecciaSelezionata() const { return m_scheda.frecciaSelezionata(); }
    bool inPosizionamento() const;
    std::optional<QPointF> puntoTocco() const;
    bool solaLettura() const { return m_solaLettura; }
    bool salvataggioInAttesa() const;
    int grandSum() const { return m_scheda.totale(); }
    QString getScore(double x, double y) const { return m_scheda.punteggio(x, y); }

    // ---- What the views' buttons do; each rebuilds the view once ----
    void bersaglioSuccessivo();          // "Succ →" / "B. Succ →", then a debounced save
    void bersaglioPrecedente();          // "← Prec" / "← B. Prec"
    void voleeSuccessiva();              // "Succ" of the target selection
    void voleePrecedente();              // "Prec" of the target selection
    void apriVolee(int indice);          // a target cell of the scorecard
    void scegliBersaglio(int indice);    // a card of the target selection
    void iniziaScore();                  // "Inizia Score →": saves at once
    void impostaArcoCompound(bool si);   // settings view (nothing is saved before the sheet is started)
    // Rosette entries of the scorecard; `indice` < 0 keeps the last one.
    void apriRosata(ModoRosata modo, int indice);
    void mostraVista(ViewState vista);

    // The placement view's drawing area and the rosette view (retained across rebuilds).
    VisualScoreTargetArea *areaBersaglio() const;
    VisualScoreRosetteView *areaRosata() const;
    // Arrows the rosette view gathers, with its title and the line under it.
    QList<Freccia> frecceRosata() const;
    QString titoloRosata() const;
    QString sottotitoloRosata() const;

    bool richiestaIndietro() override;

protected:
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    void resizeEvent(QResizeEvent *) override;

private:
    void collegaViste();
    void scegliFreccia(int numero);
    void eliminaFrecciaSelezionata();
    void posaFreccia(QPointF raggi);
    void nuovaVoleeDaSelezione();
    void aggiungiVoleeDaScorecard();
    void impostaFrecceVolee(int n);
    void impostaBersagliVolee(int n);
    void avvisaLimite(const QString &testo);
    void salvaDopo();
    void salvaOra();
    SalvataggioScheda::Scrittura scriviNelRecord();
    // The record's sheet changed elsewhere: shown, unless a change here waits to be saved.
    void seguiRecord();
    void adotta(const QString &link, const QList<int> &dove, const QList<int> &contese);

    const QString m_linkScore;
    const bool m_solaLettura;
    ArchivioAllenamenti::RiferimentoScore m_riferimento;
    visual_score::SchedaInCorso m_scheda;
    ViewState m_vista = ViewState::score;
    tk::RitornoFuoco m_ritornoScorecard;

    visual_score::Impostazioni *m_impostazioni = nullptr;
    visual_score::Scorecard *m_scorecard = nullptr;
    visual_score::SceltaBersaglio *m_sceltaBersaglio = nullptr;
    visual_score::Posizionamento *m_posizionamento = nullptr;
    visual_score::Rosata *m_rosata = nullptr;
    QMetaObject::Connection m_ascoltoRecord;
    bool m_chiusa = false;
    QString m_scritto;   // the sheet as last read or written, as a link: a change here differs
    // Last: destroyed first, so that its flush still finds the sheet.
    SalvataggioScheda m_salvataggio;
};
