#include "Contabilita/filtri_movimenti.h"

#include <algorithm>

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

std::vector<int> movimentiFiltrati(const std::vector<MovimentoContabile> &movimenti, const FiltriMovimenti &f)
{
    std::vector<int> out;
    out.reserve(movimenti.size());
    const bool perTipo = f.tipo != QLatin1String("Tutti");
    const bool perMetodo = f.metodo != QLatin1String("Tutti");
    const QString cerca = f.ricerca.toLower();
    for (int i = 0; i < int(movimenti.size()); ++i) {
        const MovimentoContabile &m = movimenti[size_t(i)];
        if (perTipo && m.tipo != f.tipo)
            continue;
        if (perMetodo && m.metodo != f.metodo)
            continue;
        if (f.dal && m.data < *f.dal)
            continue;
        if (f.al && m.data > *f.al)
            continue;
        if (!cerca.isEmpty() && !m.categoria.contains(cerca, Qt::CaseInsensitive)
            && !m.descrizione.contains(cerca, Qt::CaseInsensitive))
            continue;
        out.push_back(i);
    }
    const auto prima = [&](int a, int b) {
        const MovimentoContabile &x = movimenti[size_t(a)], &y = movimenti[size_t(b)];
        const int c = QString::compare(x.testoData, y.testoData, Qt::CaseSensitive);
        return c != 0 ? c < 0 : x.id < y.id;
    };
    if (f.piuRecentiInAlto)
        std::sort(out.begin(), out.end(), [&](int a, int b) { return prima(b, a); });
    else
        std::sort(out.begin(), out.end(), prima);
    return out;
}

QString dataBreve(const QDate &d)
{
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}
