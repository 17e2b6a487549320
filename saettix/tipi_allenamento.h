#pragma once
// Official round types, their macro categories and the colour of any type name.
// Constant data and pure functions; shared by the training, scoring, competition
// and instructor screens.
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

namespace TipiAllenamento {

// The 23 round types in the order the pickers show them ("18 m" first).
const QStringList &tipiGaraUfficiali();
// The six macro categories in the order the trend chart offers them.
const QStringList &macroCategorie();

// Macro category of a round type, always one of `macroCategorie()`. Case-sensitive,
// on the untrimmed text.
QString getMacroCategoria(const QString &tipoGara);

// Macro category part of a training's `tipo` ("Indoor, V.40cm" -> "Indoor"):
// the text before the first comma, trimmed.
QString macroCategoriaDiTipo(const QString &tipo);

inline constexpr std::array<QRgb, 15> paletteTipi = {
    0xFF607D8B, 0xFF8EC73E, 0xFFE91E63, 0xFF2196F3, 0xFFF44336,
    0xFF9C27B0, 0xFFFFEB3B, 0xFFCDDC39, 0xFFFF9800, 0xFF00BCD4,
    0xFF3F51B5, 0xFF009688, 0xFF795548, 0xFFFF5722, 0xFF673AB7,
};

// Standard CRC-32 (zip/PNG) of the UTF-8 bytes of `testo`.
quint32 crc32(const QString &testo);

// Colour of a round type, macro category or competition type name:
// paletteTipi[crc32(name) % 15], with "Indoor" coloured as "18 m".
QColor getColorePerTipo(const QString &nome);

// The colours of `nomi` shown side by side (one chart): each name's getColorePerTipo,
// except that a name whose colour an earlier one already has takes the next palette
// colour still free, so that no two names share one (up to the palette's 15).
QList<QColor> coloriDistinti(const QStringList &nomi);

} // namespace TipiAllenamento
