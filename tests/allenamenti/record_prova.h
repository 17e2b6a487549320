/*
 * Builds the JSON archer records the trainings tests give to the fixture and server. `linkTot`
 * makes a score-sheet link, `allenamento` one training entry whose `score` array holds those links
 * as strings, and `record` puts personal trainings, assigned trainings and a note into the `vet`
 * array.
 */
#pragma once
// Building blocks of archer records for the trainings tests.
#include "json.h"

#include <QString>
#include <QStringList>

namespace prova {

// A table sheet whose `tot` is `tot` (no `tot` when negative).
inline QString linkTot(int tot, const QString &pagina = QStringLiteral("score18.php"))
{
    QString l = QStringLiteral("https://web.test/") + pagina + QStringLiteral("?nome=Rossi%20Mario&tessera=4242&giorno=01-01-2026");
    // A negative `tot` leaves the parameter out, so `linkTot(-1)` ends at `giorno=01-01-2026`.
    if (tot >= 0)
        l += QStringLiteral("&tot=") + QString::number(tot);
    return l;
}

inline Json allenamento(const QString &data, const QString &tipo, const QStringList &score = {},
                        const QString &tipoGara = QStringLiteral("18 m"), const QString &cose = {})
{
    Json s = Json::array();
    for (const QString &l : score)
        s.push_back(json::stringa(l));
    return Json{{"data", data.toStdString()},   {"cose_da_fare", cose.toStdString()}, {"descrizione", ""},
                {"tipo", tipo.toStdString()},   {"tipo_gara_ufficiale", tipoGara.toStdString()},
                {"allenamento_privato", false}, {"score", s}};
}

// `vet` has four slots: slot 0 is always an empty array, then `personali`, `assegnati` and `nota`,
// in that order.
inline Json record(Json personali, Json assegnati = Json::array(), Json nota = "")
{
    return Json{{"nome", "Maria Luisa"}, {"cognome", "Rossi"}, {"tessera", "4242"},
                {"vet", Json::array({Json::array(), std::move(personali), std::move(assegnati), std::move(nota)})}};
}

} // namespace prova
