#pragma once
// The attachment ids an instructor's training keeps in its `cose_da_fare` text, after a
// marker the instructions never show. Text only: below the record and its stores.

#include <QString>
#include <QStringList>

#include <optional>

namespace ArchivioAllenamenti {

inline const QString marcatoreAllegati = QStringLiteral("\n\nAllegat_ijd87:");

struct CoseDaFare
{
    QString istruzioni;             // the text before the marker
    std::optional<QString> coda;    // everything after the marker, kept unchanged on edits
    QStringList idAllegati;         // non-blank pieces of the tail split at ","
};
CoseDaFare dividiCoseDaFare(const QString &valore);
// Instructions followed by the marker and "id," for each id; no marker without ids.
QString componiCoseDaFare(const QString &istruzioni, const QStringList &idAllegati);
// New instructions, keeping the marker and the old tail when there was one.
QString sostituisciIstruzioni(const QString &vecchio, const QString &nuoveIstruzioni);

} // namespace ArchivioAllenamenti
