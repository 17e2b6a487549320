#pragma once
// Dates as the club's pages show them (money: Contabilita/importo.h).
//
//     formattaDataIt(json::qstr(voce["data_scadenza"]));    // "30/06/2024" or "Nessuna"
#include "json.h"

#include <QDate>
#include <QString>
#include <optional>

// A loan date (read by leggiDataIso): null, "", "None" or "null" give "Nessuna"; an ISO date or
// date-time gives "dd/MM/" + the year; any other text comes back as it is.
QString formattaDataIt(const QString &testo);
// Whether a loan date means "no date" (the four texts above).
bool dataAssente(const QString &testo);
