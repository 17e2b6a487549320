/*
 * Builds the year report. VociImporto keeps named amounts in first-seen order and sums repeated
 * names. calcolaResoconto splits the movements by direction into category groups and works out the
 * closing balances, and categorieLibere lists the categories that no group takes. A movement
 * without a category counts as "Varie".
 */
#include "Contabilita/resoconto.h"

#include "Contabilita/filtri_movimenti.h"

void VociImporto::aggiungi(const QString &nome, Importo importo)
{
    // m_indice maps a name to its place in m_voci, so a repeated name adds to its first entry and
    // the order stays that of first appearance.
    auto it = m_indice.constFind(nome);
    if (it == m_indice.constEnd()) {
        m_indice.insert(nome, int(m_voci.size()));
        m_voci.emplace_back(nome, importo);
    } else {
        m_voci[size_t(*it)].second += importo;
    }
}

std::optional<Importo> VociImporto::valore(const QString &nome) const
{
    auto it = m_indice.constFind(nome);
    return it == m_indice.constEnd() ? std::nullopt : std::optional<Importo>(m_voci[size_t(*it)].second);
}

VociImporto VociImporto::senza(const QSet<QString> &esclusi) const
{
    VociImporto r;
    // Built through aggiungi, so the copy keeps the order and gets its own index.
    for (const auto &[nome, importo] : m_voci)
        if (!esclusi.contains(nome))
            r.aggiungi(nome, importo);
    return r;
}

void impostaGruppo(GruppiAccorpati &gruppi, const QString &nome, const QStringList &categorie)
{
    // A name already present has its list replaced in place; a new name goes last.
    for (auto &g : gruppi)
        if (g.first == nome) {
            g.second = categorie;
            return;
        }
    gruppi.emplace_back(nome, categorie);
}

namespace {
const QString varie = QStringLiteral("Varie");
}

Resoconto calcolaResoconto(const Json &anno, const std::vector<MovimentoContabile> &movimenti,
                           const ParametriResoconto &p)
{
    Resoconto r;
    Importo entrateCassa, usciteCassa, entrateBanca, usciteBanca;
    // Category -> group name, resolved once per category.
    QHash<QString, QString> nomeDi;
    for (const MovimentoContabile &m : movimenti) {
        // A movement after resocontoAl counts nowhere. One before resocontoDal still moves the
        // balances, which run from the year's opening, but not the totals: with dal set, an
        // earlier cash income of 10.00 raises saldoCassa and leaves totaleEntrate unchanged.
        if (p.resocontoAl && m.data > *p.resocontoAl)
            continue;
        if (m.contanti)
            (m.entrata ? entrateCassa : usciteCassa) += m.importo;
        else
            (m.entrata ? entrateBanca : usciteBanca) += m.importo;
        if (p.resocontoDal && m.data < *p.resocontoDal)
            continue;
        const QString &categoria = m.haCategoria ? m.categoria : varie;
        auto it = nomeDi.constFind(categoria);
        if (it == nomeDi.constEnd()) {
            QString nome = categoria;
            // The first group whose list holds the category gives the name; the answer is cached
            // per category in nomeDi.
            for (const auto &[gruppo, elenco] : p.gruppiAccorpati)
                if (elenco.contains(categoria)) {
                    nome = gruppo;
                    break;
                }
            it = nomeDi.insert(categoria, nome);
        }
        if (m.entrata) {
            r.entrate.aggiungi(*it, m.importo);
            r.totaleEntrate += m.importo;
        } else {
            r.uscite.aggiungi(*it, m.importo);
            r.totaleUscite += m.importo;
        }
    }
    r.risultato = r.totaleEntrate - r.totaleUscite;
    r.saldoCassa = Importo::daJson(anno, "saldo_iniziale_cassa") + entrateCassa - usciteCassa;
    r.saldoBanca = Importo::daJson(anno, "saldo_iniziale_telematico") + entrateBanca - usciteBanca;
    r.patrimonioTotale = r.saldoCassa + r.saldoBanca;
    return r;
}

QString testoPeriodo(const std::optional<QDate> &dal, const std::optional<QDate> &al)
{
    if (!dal && !al)
        return QStringLiteral("Tutto l'anno");
    // A missing end reads "Inizio" or "Fine".
    return QStringLiteral("Periodo analizzato: dal ") + (dal ? dataBreve(*dal) : QStringLiteral("Inizio"))
         + QStringLiteral(" al ") + (al ? dataBreve(*al) : QStringLiteral("Fine"));
}

QStringList categorieLibere(const std::vector<MovimentoContabile> &movimenti, const GruppiAccorpati &gruppi)
{
    QSet<QString> raggruppate, viste;
    for (const auto &g : gruppi)
        for (const QString &c : g.second)
            raggruppate.insert(c);
    QStringList out;
    // Categories appear in the order of their first movement, each once; the report's date range
    // plays no part here.
    for (const MovimentoContabile &m : movimenti) {
        const QString &c = m.haCategoria ? m.categoria : varie;
        if (raggruppate.contains(c) || viste.contains(c))
            continue;
        viste.insert(c);
        out.append(c);
    }
    return out;
}
