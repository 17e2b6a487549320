/*
 * Holds one visual sheet being scored, with a cursor made of the current end, the current target
 * and the chosen arrow number, and applies each editing rule to them. The constructor and
 * sostituisci load the sheet through LinkScore. The rules then move the cursor or change
 * m_scheda.volee in place, and many of them end in selezionaPrimaFrecciaLibera so that the chosen
 * arrow follows the cursor. Sums go to SchedaVisuale together with the face kept in m_config.
 * Nothing here redraws or saves; the caller reads the return values and acts on them.
 */
#include "visual_score_scheda_in_corso.h"

#include <algorithm>

namespace visual_score {

SchedaInCorso::SchedaInCorso(const QString &link)
    : m_config(&LinkScore::visualePerLink(link))
{
    const SchedaVisuale letta = LinkScore::leggiVisuale(link);
    // Only a started sheet is taken as read. For one not yet started, even its settings stay at
    // m_scheda's defaults, and its ends become a single empty end.
    if (letta.iniziata) {
        m_scheda = letta;
    } else {
        m_scheda.volee = {_creaVoleeVota()};
    }
    // The cursor starts at end 0, target 0 from the member initializers, and here picks the lowest
    // arrow number that is still free there.
    selezionaPrimaFrecciaLibera();
}

void SchedaInCorso::sostituisci(const QString &link, const QList<int> &dove)
{
    const SchedaVisuale letta = LinkScore::leggiVisuale(link);
    if (!letta.iniziata && m_scheda.iniziata)
        return;   // a started sheet never goes back to its settings
    // The end index is remapped before m_scheda is replaced. For example, with dove = {0, 2, 3}
    // and current end 1, the cursor moves to end 2. A negative entry, an empty dove or an index
    // past dove leaves it unchanged.
    if (m_voleeCorrente >= 0 && m_voleeCorrente < dove.size() && dove[m_voleeCorrente] >= 0)
        m_voleeCorrente = dove[m_voleeCorrente];
    m_scheda = letta;
    if (m_scheda.volee.isEmpty())
        m_scheda.volee = {_creaVoleeVota()};
    m_voleeCorrente = std::clamp(m_voleeCorrente, 0, int(m_scheda.volee.size()) - 1);
    m_bersaglioCorrente = std::clamp(m_bersaglioCorrente, 0, m_scheda.bersagli - 1);
    selezionaPrimaFrecciaLibera();
}

VoleeFrecce SchedaInCorso::_creaVoleeVota() const
{
    // Uses the current m_scheda.bersagli, so an end created after impostaBersagli gets the new
    // target count.
    return SchedaVisuale::_creaVoleeVota(m_scheda.bersagli);
}

BersaglioFrecce SchedaInCorso::frecceBersaglio() const
{
    if (m_voleeCorrente < 0 || m_voleeCorrente >= m_scheda.volee.size())
        return {};
    const VoleeFrecce &volee = m_scheda.volee[m_voleeCorrente];
    return m_bersaglioCorrente >= 0 && m_bersaglioCorrente < volee.size() ? volee[m_bersaglioCorrente]
                                                                          : BersaglioFrecce();
}

// Gathers the arrow numbers already on any target of the current end, then picks the lowest number
// from 1 to frecce that is not among them.
void SchedaInCorso::selezionaPrimaFrecciaLibera()
{
    QList<int> usati;
    const VoleeFrecce *volee = (m_voleeCorrente >= 0 && m_voleeCorrente < m_scheda.volee.size())
                                   ? &m_scheda.volee[m_voleeCorrente]
                                   : nullptr;
    if (volee)
        for (const BersaglioFrecce &b : *volee)
            for (const Freccia &f : b)
                usati.append(f.numero);
    // This stays 1 when every number is used or frecce is below 1.
    m_frecciaSelezionata = 1;
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        if (!usati.contains(n)) {
            m_frecciaSelezionata = n;
            break;
        }
    }
    // When every number is used, the selection falls back to the first arrow of the current
    // target. For example, with frecce 3, B1 holding 1 and 2 and B2 holding 3, the cursor on B2
    // selects 3, while on B1 it keeps 1.
    if (volee && m_bersaglioCorrente >= 0 && m_bersaglioCorrente < volee->size()) {
        const BersaglioFrecce &corrente = (*volee)[m_bersaglioCorrente];
        if (!corrente.isEmpty() && usati.contains(m_frecciaSelezionata))
            m_frecciaSelezionata = corrente.first().numero;
    }
}

// Removes the number from every target of the end, so that posa, which calls this first, keeps
// each arrow number at most once per end.
void SchedaInCorso::rimuoviFreccia(int numero)
{
    if (m_voleeCorrente < 0 || m_voleeCorrente >= m_scheda.volee.size())
        return;
    for (BersaglioFrecce &b : m_scheda.volee[m_voleeCorrente])
        b.removeIf([numero](const Freccia &f) { return f.numero == numero; });
}

// ---- Sums -------------------------------------------------------------------------

int SchedaInCorso::voleeSum(int i) const
{
    return m_scheda.voleeSum(i, *m_config);
}

// Running total of ends 0 to i, stopping at the last end; a negative i gives 0. For example, end
// sums 25, 28 and 27 give cumSum(1) = 53.
int SchedaInCorso::cumSum(int i) const
{
    int somma = 0;
    for (int v = 0; v <= i && v < m_scheda.volee.size(); ++v)
        somma += voleeSum(v);
    return somma;
}

int SchedaInCorso::totale() const
{
    return m_scheda.totale(*m_config);
}

QString SchedaInCorso::punteggio(double x, double y) const
{
    return m_config->getScore(x, y, m_scheda.compound);
}

// ---- Rules ------------------------------------------------------------------------

bool SchedaInCorso::bersaglioSuccessivo()
{
    // Steps to the next target of the end. From the last target it moves to target 0 of the next
    // end, appending a new end when already on the last one, unless the list has reached
    // massimoVolee. In that case it returns false and nothing moves.
    if (m_bersaglioCorrente < m_scheda.bersagli - 1) {
        ++m_bersaglioCorrente;
        selezionaPrimaFrecciaLibera();
        return true;
    }
    if (m_voleeCorrente >= m_scheda.volee.size() - 1) {
        if (m_scheda.volee.size() >= massimoVolee)
            return false;
        m_scheda.volee.append(_creaVoleeVota());
    }
    ++m_voleeCorrente;
    m_bersaglioCorrente = 0;
    selezionaPrimaFrecciaLibera();
    return true;
}

void SchedaInCorso::bersaglioPrecedente()
{
    if (m_bersaglioCorrente >= 1) {
        --m_bersaglioCorrente;
    } else if (m_voleeCorrente > 0) {
        --m_voleeCorrente;
        // Going back from target 0 lands on the last target of the previous end (its size minus 1,
        // or 0 when it is empty). At end 0, target 0, only the arrow selection is recomputed.
        m_bersaglioCorrente = std::max(0, int(m_scheda.volee[m_voleeCorrente].size()) - 1);
    }
    selezionaPrimaFrecciaLibera();
}

void SchedaInCorso::scegliFreccia(int numero)
{
    rimuoviFreccia(numero);
    // The chosen number is no longer on any target, so the next posa places it afresh.
    m_frecciaSelezionata = numero;
}

void SchedaInCorso::eliminaFrecciaSelezionata()
{
    rimuoviFreccia(m_frecciaSelezionata);
}

SchedaInCorso::Posa SchedaInCorso::posa(QPointF raggi)
{
    // Fuori also covers a target index beyond the targets stored in the current end, not only a
    // bad end index.
    if (m_voleeCorrente < 0 || m_voleeCorrente >= m_scheda.volee.size()
        || m_bersaglioCorrente < 0 || m_bersaglioCorrente >= m_scheda.volee[m_voleeCorrente].size())
        return Posa::Fuori;
    // Removed first so the arrow moves instead of appearing twice.
    rimuoviFreccia(m_frecciaSelezionata);
    Freccia f;
    f.numero = m_frecciaSelezionata;
    f.x = raggi.x();
    f.y = raggi.y();
    BersaglioFrecce &bersaglio = m_scheda.volee[m_voleeCorrente][m_bersaglioCorrente];
    bersaglio.append(scattaMillesimi(f));
    Posa esito = Posa::Posata;
    // A single-target sheet never advances and never reports BersagliPieni. With several targets,
    // a full target advances the cursor, and the last full target reports BersagliPieni. For
    // example, with frecce 3 and bersagli 2, the third arrow on B1 moves to B2, and the third
    // arrow on B2 returns BersagliPieni.
    if (bersaglio.size() >= m_scheda.frecce && m_scheda.bersagli > 1) {
        if (m_bersaglioCorrente >= m_scheda.bersagli - 1)
            esito = Posa::BersagliPieni;
        else
            ++m_bersaglioCorrente;
    }
    selezionaPrimaFrecciaLibera();
    return esito;
}

bool SchedaInCorso::nuovaVolee()
{
    if (m_scheda.volee.size() >= massimoVolee)
        return false;
    m_scheda.volee.append(_creaVoleeVota());
    // The cursor index goes up by one; the target and the chosen arrow are left as they were.
    ++m_voleeCorrente;
    return true;
}

bool SchedaInCorso::aggiungiVolee()
{
    if (m_scheda.volee.size() >= massimoVolee)
        return false;
    // Appends without moving the cursor.
    m_scheda.volee.append(_creaVoleeVota());
    return true;
}

bool SchedaInCorso::voleeSuccessiva()
{
    // This method and voleePrecedente move only the end index; the target and the chosen arrow are
    // kept.
    if (m_voleeCorrente >= m_scheda.volee.size() - 1)
        return false;
    ++m_voleeCorrente;
    return true;
}

bool SchedaInCorso::voleePrecedente()
{
    if (m_voleeCorrente <= 0)
        return false;
    --m_voleeCorrente;
    return true;
}

bool SchedaInCorso::apriVolee(int indice)
{
    if (indice < 0 || indice >= m_scheda.volee.size())
        return false;
    m_voleeCorrente = indice;
    // With several targets, the target and the chosen arrow are left for scegliBersaglio to set.
    if (m_scheda.bersagli == 1) {
        m_bersaglioCorrente = 0;
        selezionaPrimaFrecciaLibera();
    }
    return true;
}

bool SchedaInCorso::scegliBersaglio(int indice)
{
    // Bounded by the configured target count, not by the targets stored in the end.
    if (indice < 0 || indice >= m_scheda.bersagli)
        return false;
    m_bersaglioCorrente = indice;
    selezionaPrimaFrecciaLibera();
    return true;
}

void SchedaInCorso::inizia()
{
    m_scheda.iniziata = true;
    // Any ends present are discarded; the new single end uses the current target count.
    m_scheda.volee = {_creaVoleeVota()};
    m_voleeCorrente = 0;
    m_bersaglioCorrente = 0;
    selezionaPrimaFrecciaLibera();
}

void SchedaInCorso::impostaFrecce(int n)
{
    // Both counts are clamped to 1-12, the same range as the settings sliders.
    m_scheda.frecce = std::clamp(n, 1, 12);
}

void SchedaInCorso::impostaBersagli(int n)
{
    m_scheda.bersagli = std::clamp(n, 1, 12);
}

void SchedaInCorso::impostaCompound(bool si)
{
    m_scheda.compound = si;
}

} // namespace visual_score
