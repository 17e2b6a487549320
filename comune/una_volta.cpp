/*
 * Builds and parses the wire form of a run-once command: avvolgi joins the command name, a mark
 * and the text with "||", and dividi splits a received text back apart, checking the mark. creante
 * looks a name up in the fixed list that creanti keeps.
 */
#include "una_volta.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace unaVolta {

const QStringList &creanti()
{
    static const QStringList nomi{
        QStringLiteral("aggiungi_movimento"),
        QStringLiteral("crea_anno_contabile"),
        QStringLiteral("imposta_quota_arciere"),
        QStringLiteral("importa_quote_anno_precedente"),
        QStringLiteral("aggiungi_voce_listino"),
        QStringLiteral("crea_prestito"),
        QStringLiteral("aggiungi_articolo_magazzino"),
        QStringLiteral("aggiungi_messaggio_bacheca"),
        QStringLiteral("carica_file_chunk_bacheca"),
        QStringLiteral("notifi"),
        QStringLiteral("new_arciere"),
        QStringLiteral("reset_password"),
        QStringLiteral("aggiungi_allegato_allenamento"),
        QStringLiteral("set_allenamenti"),
        QStringLiteral("set_gare_from_arciere"),
        QStringLiteral("aggiungi_gara"),
        QStringLiteral("update_campi"),
    };
    return nomi;
}

bool creante(QStringView nome)
{
    const QStringList &nomi = creanti();
    return std::any_of(nomi.begin(), nomi.end(), [nome](const QString &n) { return n == nome; });
}

QString nuovaMarca()
{
    QRandomGenerator *g = QRandomGenerator::system();
    // Each of the two 64-bit values is padded to 16 hex digits, so the mark is always 32
    // characters long; for example, 255 becomes 00000000000000ff.
    return QStringLiteral("%1%2").arg(g->generate64(), 16, 16, QLatin1Char('0')).arg(g->generate64(), 16, 16, QLatin1Char('0'));
}

QString avvolgi(const QString &marca, const QString &testo)
{
    return QLatin1String(nomeComando) + QLatin1String("||") + marca + QLatin1String("||") + testo;
}

std::optional<Avvolto> dividi(const QByteArray &testo)
{
    static const QByteArray prefisso = QByteArray(nomeComando) + "||";
    if (!testo.startsWith(prefisso))
        return std::nullopt;
    const qsizetype da = prefisso.size();
    // The search starts past the prefix, so the first later "||" ends the mark: a mark never holds
    // "||", while the text may.
    const qsizetype fine = testo.indexOf("||", da);
    // A prefix without a second separator still counts as a run-once text and gives an empty mark,
    // not nullopt.
    if (fine < 0)
        return Avvolto{};
    QByteArray marca = testo.mid(da, fine - da);
    const bool buona = marca.size() >= 16 && marca.size() <= 64
                       && std::all_of(marca.begin(), marca.end(), [](char c) {
                              return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                                     || c == '-' || c == '_';
                          });
    if (!buona)
        return Avvolto{};
    return Avvolto{std::move(marca), testo.mid(fine + 2)};
}

} // namespace unaVolta
