#pragma once
// Dates as the club's pages show them (money: Contabilita/importo.h), and the order of
// names and codes that hold numbers.
//
//     formattaDataIt(json::qstr(voce["data_scadenza"]));    // "30/06/2024" or "Nessuna"
//     confrontoNaturale("MAG-9", "MAG-10") < 0              // 9 before 10
#include "json.h"

#include <QDate>
#include <QString>
#include <optional>

// A loan date (read by leggiDataIso): null, "", "None" or "null" give "Nessuna"; an ISO date or
// date-time gives "dd/MM/" + the year; any other text comes back as it is.
QString formattaDataIt(const QString &testo);
// Whether a loan date means "no date" (the four texts above).
bool dataAssente(const QString &testo);

// Natural order: runs of digits compare as numbers (0, 1, 10, 100, 1000; "007" equals "7"
// there), the rest letter by letter, case aside. Names equal so are then ordered as plain
// texts, so the order is total. Negative, 0 or positive, as QString::compare.
int confrontoNaturale(const QString &a, const QString &b);
