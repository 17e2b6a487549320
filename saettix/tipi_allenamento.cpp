/*
 * Holds the round-type lists and maps a type to its category. It also picks colours by hashing a
 * name into the 15-entry palette. Both lists are built once, on first use, and returned by
 * reference.
 */
#include "tipi_allenamento.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace TipiAllenamento {

const QStringList &tipiGaraUfficiali()
{
    static const QStringList tipi = {
        "18 m", "25 m", "25+18", "Outdoor 25 metri",
        "1440 Round (FITA)", "2x1440 Round", "70mt Round + O.R.", "1/2 FITA", "900 round",
        "50mt Match Round", "70/60mt Round - 50mt", "Clout", "Ski Archery", "Run Archery",
        "Coppa Italia Master", "Altro",
        "12+12", "24+24", "Fita Forest Round",
        "3D",
        "Trofeo Pinocchio Estivo", "Trofeo Pinocchio Invernale",
        "Trofeo Coni",
    };
    return tipi;
}

const QStringList &macroCategorie()
{
    static const QStringList categorie = {
        "Indoor", "Targa", "HF", "3D", "Trofeo Pinocchio", "Trofeo Coni",
    };
    return categorie;
}

QString getMacroCategoria(const QString &tipoGara)
{
    static const QStringList indoor = {"18 m", "25 m", "25+18", "Outdoor 25 metri"};
    static const QStringList hf = {"12+12", "24+24", "Fita Forest Round"};
    if (indoor.contains(tipoGara))
        return QStringLiteral("Indoor");
    if (hf.contains(tipoGara))
        return QStringLiteral("HF");
    if (tipoGara == QLatin1String("3D"))
        return QStringLiteral("3D");
    // The substring tests run only after the exact matches. Any other name, including one not in
    // the official list, falls to "Targa".
    if (tipoGara.contains(QLatin1String("Pinocchio")))
        return QStringLiteral("Trofeo Pinocchio");
    if (tipoGara.contains(QLatin1String("Coni")))
        return QStringLiteral("Trofeo Coni");
    return QStringLiteral("Targa");
}

QString macroCategoriaDiTipo(const QString &tipo)
{
    return tipo.section(QLatin1Char(','), 0, 0).trimmed();
}

quint32 crc32(const QString &testo)
{
    const QByteArray utf8 = testo.toUtf8();
    // zlib's own initial value seeds the CRC before the UTF-8 bytes are fed in.
    uLong c = ::crc32(0L, Z_NULL, 0);
    c = ::crc32(c, reinterpret_cast<const Bytef *>(utf8.constData()), uInt(utf8.size()));
    return quint32(c);
}

QColor getColorePerTipo(const QString &nome)
{
    // "Indoor" is hashed as "18 m", so the category and its first type share a colour.
    const QString chiave = nome == QLatin1String("Indoor") ? QStringLiteral("18 m") : nome;
    return QColor::fromRgba(paletteTipi[crc32(chiave) % paletteTipi.size()]);
}

QList<QColor> coloriDistinti(const QStringList &nomi)
{
    QList<QColor> colori;
    std::array<bool, paletteTipi.size()> preso{};
    for (const QString &nome : nomi) {
        const QRgb proprio = getColorePerTipo(nome).rgba();
        // The search starts at the slot of the name's own colour, which is always a palette entry.
        size_t i = size_t(std::find(paletteTipi.begin(), paletteTipi.end(), proprio) - paletteTipi.begin());
        // Walks forward with wrap to the first free slot. Once all 15 are taken, the walk comes
        // back to the start after 15 steps, so colours repeat from then on.
        for (size_t passi = 0; passi < paletteTipi.size() && preso[i]; ++passi)
            i = (i + 1) % paletteTipi.size();
        preso[i] = true;
        colori.append(QColor::fromRgba(paletteTipi[i]));
    }
    return colori;
}

} // namespace TipiAllenamento
