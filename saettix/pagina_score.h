#pragma once
// How a training's score sheet opens, and the one rule that picks its page: the
// target-face page (`NativeVisualScorePage`) for a visual link
// (`LinkScore::isVisuale`), the table page (`NativeTableScorePage`) otherwise.
//
//     tk::Attesa<QVariant> chiusa = nav->push(paginaScore(link, {.indiceScore = i, .accesso = AccessoScore::SolaLettura}));
#include "json.h"
#include "opzioni_score.h"
#include "toolkit/attesa.h"

#include <QString>
#include <QVariant>

namespace tk {
class Pagina;
}

// A new page for the sheet `link` of the record.
tk::Pagina *paginaScore(const QString &link, const OpzioniScore &opzioni);
// The same for sheet `opzioni.indiceScore` of `allenamento`'s "score" list; nullptr when
// the list has no such sheet.
tk::Pagina *paginaScore(const Json &allenamento, const OpzioniScore &opzioni);
// Pushes the read-only page of sheet `indice` of `allenamento` (a training another
// archer owns) on the navigator of `da`; nothing when it has none, or the training no such
// sheet. The wait ends when that page closes.
tk::Attesa<QVariant> apriScoreInLettura(tk::Pagina *da, const Json &allenamento, int indice);
