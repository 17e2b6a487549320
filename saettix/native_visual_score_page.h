#pragma once
// Scoring a sheet arrow by arrow on a drawn target face.
//
// The page opens on one visual `LinkScore` of a training (`vet`[indiceLista]
// [indiceAllenamento]["score"][indiceScore]), reads the face and the arrows from
// it, and writes the sheet back after every change: edits ask for a save 300 ms
// after the last of a burst (`_salvaBackground`), a few actions save at once.
// A save rebuilds the link from the opening link, replaces the sheet in the
// archer record (checking first that the entry still is this sheet, so a reload
// of the record never writes into another training) and runs the common storing
// steps in the background, independent of the page's life.
//
// Saving runs through SalvataggioScheda: a pending save is never dropped, since
// closing the page, hiding or closing the window and quitting the application
// run it at once. Back never waits for the server.
// Read-only pages (instructors) change the sheet in memory only and never save.
//
// Views, switched by `vista()`: settings, scorecard, target selection, arrow
// placement and rosette. System back on the inner views returns to the scorecard;
// on the settings and the scorecard it leaves the page.
#include "allenamenti_archivio.h"
#include "link_score.h"
#include "salvataggio_scheda.h"
#include "target_painter.h"
#include "toolkit/pagina.h"

#include <QPointF>
#include <QPointer>
#include <optional>

class QLabel;
class VisualScoreRosetteView;
class VisualScoreTargetArea;

class NativeVisualScorePage : public tk::Pagina
{
    Q_OBJECT
public:
    enum class ViewState { setup, score, targetSelection, target, rosette };
    // What a rosette gathers: one end, one arrow number, one target, or everything.
    enum class ModoRosata { volee, arrow, target, total };
    Q_ENUM(ModoRosata)

    static constexpr int massimoVolee = 20;

    NativeVisualScorePage(QString linkScore, int indiceAllenamento, int indiceScore, int indiceLista,
                          bool solaLettura, QWidget *genitore = nullptr);
    ~NativeVisualScorePage() override;

    // ---- State ----
    ViewState vista() const { return m_vista; }
    const VisualeConfig &config() const { return *m_config; }
    int frecceVolee() const { return m_scheda.frecce; }
    int bersagliVolee() const { return m_scheda.bersagli; }
    bool arcoCompound() const { return m_scheda.compound; }
    const ElencoVolee &elencoVolee() const { return m_scheda.volee; }
    int voleeCorrente() const { return m_voleeCorrente; }
    int bersaglioCorrente() const { return m_bersaglioCorrente; }
    int frecciaSelezionata() const { return m_frecciaSelezionata; }
    bool inPosizionamento() const { return m_inPosizionamento; }
    std::optional<QPointF> puntoTocco() const { return m_puntoTocco; }
    ModoRosata modoRosata() const { return m_modoRosata; }
    int indiceRosata() const { return m_indiceRosata; }
    bool solaLettura() const { return m_solaLettura; }
    bool salvataggioInAttesa() const;

    // ---- Sums and scoring on this sheet's face and compound flag ----
    int voleeSum(int i) const;
    int cumSum(int i) const;
    int grandSum() const;
    QString getScore(double x, double y) const;
    QColor getScoreBgColor(const QString &etichetta) const;
    QColor getScoreTextColor(const QString &etichetta) const;

    // ---- Editing rules called by the views; each rebuilds the view once ----
    void bersaglioSuccessivo();          // "Succ →" / "B. Succ →", then a debounced save
    void bersaglioPrecedente();          // "← Prec" / "← B. Prec"
    void scegliFreccia(int numero);      // an arrow chip
    void eliminaFrecciaSelezionata();    // the bin
    void posizionaFreccia();             // end of a drag, from `puntoTocco`
    void nuovaVoleeDaSelezione();        // "Nuova": saves at once
    void voleeSuccessiva();              // "Succ" of the target selection
    void voleePrecedente();              // "Prec" of the target selection
    void aggiungiVoleeDaScorecard();     // "Aggiungi Volée": saves at once
    void apriVolee(int indice);          // a target cell of the scorecard
    void scegliBersaglio(int indice);    // a card of the target selection
    void iniziaScore();                  // "Inizia Score →": saves at once
    // Settings view (nothing is saved before the sheet is started).
    void impostaFrecceVolee(int n);
    void impostaBersagliVolee(int n);
    void impostaArcoCompound(bool si);
    // Rosette entries of the scorecard; `indice` < 0 keeps `indiceRosata`.
    void apriRosata(ModoRosata modo, int indice);
    void mostraVista(ViewState vista);

    // The placement view's drawing area (retained across rebuilds).
    VisualScoreTargetArea *areaBersaglio() const { return m_area; }
    VisualScoreRosetteView *areaRosata() const { return m_rosetta; }
    // Arrows the rosette view gathers, with its title and the line under it.
    QList<Freccia> frecceRosata() const;
    QString titoloRosata() const;
    QString sottotitoloRosata() const;
    // Target columns of the scorecard for a window `larghezza` pixels wide.
    static int colonneBersagli(int larghezza, int bersagli);

    bool richiestaIndietro() override;

protected:
    void costruisci(QWidget *area) override;
    void eliminazione() override;
    void resizeEvent(QResizeEvent *) override;

private:
    void _parseUrl(const QString &link);
    void _selezionaPrimaFrecciaLibera();
    void _rimuoviFreccia(int numero);
    VoleeFrecce _creaVoleeVota() const;
    void _salvaBackground();
    void _salvaOra();

    void _buildSetupView(QWidget *area);
    void _buildScoreView(QWidget *area);
    void _buildTargetSelectionView(QWidget *area);
    void _buildTargetView(QWidget *area);
    void _buildRosetteView(QWidget *area);
    void _mostraInfoSetup();
    void _mostraInfoTarget();
    void _impostaTitolo(QWidget *titolo);
    void _aggiornaArea();
    void _iniziaTrascinamento(QPointF punto);
    void _muoviTrascinamento(QPointF punto);
    void _fineTrascinamento();

    const QString m_linkScore;
    const int m_indiceAllenamento;
    const int m_indiceScore;
    const int m_indiceLista;
    const bool m_solaLettura;
    ArchivioAllenamenti::RiferimentoScore m_riferimento;

    ViewState m_vista = ViewState::score;
    const VisualeConfig *m_config = &VisualeConfig::config40();
    SchedaVisuale m_scheda;   // frecceVolee, bersagliVolee, arcoCompound, elencoVolee
    int m_voleeCorrente = 0;
    int m_bersaglioCorrente = 0;
    int m_frecciaSelezionata = 1;
    bool m_inPosizionamento = false;
    std::optional<QPointF> m_puntoTocco;
    ModoRosata m_modoRosata = ModoRosata::total;
    int m_indiceRosata = -1;

    int m_colonneCostruite = 0;  // scorecard columns of the last build
    VisualScoreTargetArea *m_area = nullptr;
    VisualScoreRosetteView *m_rosetta = nullptr;
    QPointer<QWidget> m_titolo;
    // Last: destroyed first, so that its flush still finds the sheet.
    SalvataggioScheda m_salvataggio;
};
