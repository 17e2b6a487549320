#pragma once
// Statistics of one training, worked out from its score-sheet links alone.
//
// These rules are the statistics' own and differ on purpose from the sheets'
// scoring: ends of a table sheet are its filled cells / 3 (whatever its kind),
// every drawn face except the field face is read with the full ten-ring limits,
// and the compound flag is ignored.
#include "esito.h"
#include "json.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <string_view>
#include <utility>
#include <vector>

// Plain accumulator; `distribuzione` keeps insertion order and starts with the
// 13 known zones ("11", "X", "10" ... "1", "M") at 0; unknown zones go at its end.
struct DatiStatisticiAllenamento
{
    DatiStatisticiAllenamento();

    int puntiTotali = 0;
    int frecceTotali = 0;
    int voleeTotali = 0;
    std::vector<std::pair<QString, int>> distribuzione;

    // Adds one arrow by its zone text (trimmed, case-insensitive; "0" counts as "M").
    void aggiungiPunteggio(QStringView zona);
    void aggiungiPunteggio(std::string_view zonaUtf8);
    // Count of a zone, 0 when it is not in the map.
    int conteggio(const QString &zona) const;

private:
    friend class CalcolatoreStatistiche;
    void aggiungiZonaNota(int indice);
};

class CalcolatoreStatistiche
{
public:
    CalcolatoreStatistiche() = delete;

    // Never throws; a link that cannot be read writes one console line and
    // keeps what it added before the failure.
    static DatiStatisticiAllenamento calcola(const QStringList &elencoScore);
    // Same, over the `score` list of a training (each entry used by its text form).
    static DatiStatisticiAllenamento calcola(const Json &elencoScore);

    // Zone of a drawn arrow at (x, y) in face radii; "HF" in the link selects the
    // field-face limits.
    static QString calcolaPunteggioDaCoordinate(const QString &link, double x, double y);

private:
    static void aggiungiLink(DatiStatisticiAllenamento &dati, const QString &link);
    // A table sheet's "data" / a drawn sheet's "d" parameter; what was added before a
    // fault stays.
    static tk::Esito<> aggiungiTabella(DatiStatisticiAllenamento &dati, const QString &data);
    static tk::Esito<> aggiungiVisuale(DatiStatisticiAllenamento &dati, const QString &d, bool campagna);
};
