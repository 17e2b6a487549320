#pragma once
// The sheet the visual score page scores: its face, its data, where the entry stands
// (the end, the target and the arrow chosen) and the rules that change them. It shows,
// says and saves nothing: the page rebuilds and saves after each rule, as its result asks.
//
//     SchedaInCorso s(link);                 // a sheet not started yet has one empty end
//     if (!s.bersaglioSuccessivo()) ...      // the limit of ends: say so
//     s.posa(raggi) == SchedaInCorso::Posa::BersagliPieni   // every target full: to the selection
#include "link_score.h"

#include <QPointF>
#include <QString>

namespace visual_score {

class SchedaInCorso
{
public:
    static constexpr int massimoVolee = 20;

    explicit SchedaInCorso(const QString &link);

    const VisualeConfig &config() const { return *m_config; }
    const SchedaVisuale &scheda() const { return m_scheda; }
    int voleeCorrente() const { return m_voleeCorrente; }
    int bersaglioCorrente() const { return m_bersaglioCorrente; }
    int frecciaSelezionata() const { return m_frecciaSelezionata; }
    // The arrows of the current target; none when the cursor is off the sheet.
    BersaglioFrecce frecceBersaglio() const;

    // ---- Sums on this sheet's face and compound flag ----
    int voleeSum(int i) const;
    int cumSum(int i) const;
    int totale() const;
    QString punteggio(double x, double y) const;

    // ---- Rules ----
    bool bersaglioSuccessivo();          // false: at the limit of ends, nothing moved
    void bersaglioPrecedente();
    void scegliFreccia(int numero);      // taken off its target and chosen
    void eliminaFrecciaSelezionata();
    // The chosen arrow placed on the current target at `raggi` (face radii).
    enum class Posa { Fuori, Posata, BersagliPieni };
    Posa posa(QPointF raggi);            // Fuori: no current target; BersagliPieni: the end is done
    bool nuovaVolee();                   // an end after the others, entered; false at the limit
    bool aggiungiVolee();                // an end after the others, not entered; false at the limit
    bool voleeSuccessiva();              // false: already the last
    bool voleePrecedente();              // false: already the first
    bool apriVolee(int indice);          // one target: entered at its target; false: no such end
    bool scegliBersaglio(int indice);    // false: no such target
    void inizia();                       // started on one empty end
    // The sheet as stored elsewhere (a reload, a merge): the entry stays on its end, which
    // `dove` may have moved (end i of the old sheet -> its end now; empty: unmoved).
    void sostituisci(const QString &link, const QList<int> &dove = {});
    // Settings, before the sheet starts.
    void impostaFrecce(int n);           // 1 to 12
    void impostaBersagli(int n);         // 1 to 12
    void impostaCompound(bool si);

private:
    void selezionaPrimaFrecciaLibera();
    void rimuoviFreccia(int numero);
    VoleeFrecce _creaVoleeVota() const;

    const VisualeConfig *m_config = &VisualeConfig::config40();
    SchedaVisuale m_scheda;
    int m_voleeCorrente = 0;
    int m_bersaglioCorrente = 0;
    int m_frecciaSelezionata = 1;
};

} // namespace visual_score
