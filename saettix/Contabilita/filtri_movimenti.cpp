/*
 * Pure functions that turn the decoded movements into the row indices the list shows. A sorted
 * order is computed once. Each filter pass walks that order forwards or backwards and keeps the
 * indices that match the type, the method, the date range and the search text. The filter state
 * also tells whether a non-search filter is active and can return to its defaults.
 */
#include "Contabilita/filtri_movimenti.h"

#include <algorithm>
#include <numeric>

bool FiltriMovimenti::filtriAttivi() const
{
    return tipo != QLatin1String("Tutti") || metodo != QLatin1String("Tutti") || dal || al;
}

void FiltriMovimenti::resetta()
{
    tipo = metodo = QStringLiteral("Tutti");
    dal.reset();
    al.reset();
    piuRecentiInAlto = true;
}

std::vector<int> ordineMovimenti(const std::vector<MovimentoContabile> &movimenti)
{
    std::vector<int> ordine(movimenti.size());
    std::iota(ordine.begin(), ordine.end(), 0);
    // The date text is compared first, and the id breaks ties. Example: two movements with equal
    // date text and ids 7 and 3 come out 3 then 7.
    std::sort(ordine.begin(), ordine.end(), [&](int a, int b) {
        const MovimentoContabile &x = movimenti[size_t(a)], &y = movimenti[size_t(b)];
        const int c = QString::compare(x.testoData, y.testoData, Qt::CaseSensitive);
        return c != 0 ? c < 0 : x.id < y.id;
    });
    return ordine;
}

std::vector<int> movimentiFiltrati(const std::vector<MovimentoContabile> &movimenti, const FiltriMovimenti &f)
{
    return movimentiFiltrati(movimenti, ordineMovimenti(movimenti), f);
}

std::vector<int> movimentiFiltrati(const std::vector<MovimentoContabile> &movimenti, const std::vector<int> &ordine,
                                   const FiltriMovimenti &f, const std::function<bool()> &fermato)
{
    std::vector<int> out;
    out.reserve(ordine.size());
    const bool perTipo = f.tipo != QLatin1String("Tutti");
    const bool perMetodo = f.metodo != QLatin1String("Tutti");
    const QString cerca = f.ricerca.toLower();
    const size_t n = ordine.size();
    for (size_t k = 0; k < n; ++k) {
        // The stop callback is checked only at k = 0, 2048, 4096 and so on, to keep its cost
        // small; what was collected so far is returned.
        if (fermato && k % 2048 == 0 && fermato())
            break;
        // Newest first reads the same order from the end. With n = 3, k = 0 takes ordine[2].
        const int i = ordine[f.piuRecentiInAlto ? n - 1 - k : k];
        const MovimentoContabile &m = movimenti[size_t(i)];
        if (perTipo && m.tipo != f.tipo)
            continue;
        if (perMetodo && m.metodo != f.metodo)
            continue;
        if (f.dal && m.data < *f.dal)
            continue;
        if (f.al && m.data > *f.al)
            continue;
        // A match in either the category or the description keeps the movement; an empty search
        // keeps all.
        if (!cerca.isEmpty() && !m.categoria.contains(cerca, Qt::CaseInsensitive)
            && !m.descrizione.contains(cerca, Qt::CaseInsensitive))
            continue;
        out.push_back(i);
    }
    return out;
}

QString dataBreve(const QDate &d)
{
    // There is no zero padding: 5 March 2024 gives 5/3/2024.
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}
