#pragma once
// AnnoContabile: one accounting year as the server sends it, a map shared between the
// years list and the year screen (the year screen writes changed opening balances into
// it, so the list shows them without a reload).
//
//     auto r = decodificaAnni(risposta);   // "no", "" and "[]": no years
//     // sorted by id_anno, newest first; a non-integer id_anno fails the whole list
#include "json.h"

#include <QDate>
#include <QString>
#include <memory>
#include <vector>

using AnnoContabile = std::shared_ptr<Json>;

tk::Esito<std::vector<AnnoContabile>> decodificaAnni(const QString &risposta);

// `nome_anno` in its text form, "Esercizio" when absent.
QString nomeAnno(const Json &anno);
// A year opened from zero (no `id_anno_precedente`): its opening balances are typed in.
bool annoDaZero(const Json &anno);

namespace tk { struct OpzioniData; }

// The accounting screens' date picker range: 1 January 2000 to 1 January 2100.
tk::OpzioniData opzioniDataContabile(QDate iniziale);
