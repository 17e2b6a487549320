#pragma once
// tk::scegliData: a modal date dialog (a month calendar in Italian) whose days
// before `primo` and after `ultimo` cannot be picked.
//
//     std::optional<QDate> d = co_await tk::scegliData(this, {.iniziale = nascita,
//                                                             .primo = QDate(1900, 1, 1),
//                                                             .ultimo = QDate::currentDate()});
//     TK_ESCI_SE_CHIUSA(g);
//     if (d) usa(*d);        // nullopt: cancelled or dismissed
//
// An `iniziale` outside the range (or invalid) starts on the nearest end.
// `conferma` ("OK") and a double click on a day choose; `annulla`, Esc and a
// click outside cancel. The calendar is the widget named "calendarioData" (tests set it).
// `calendario` builds the same calendar alone, for dialogs of their own (a
// range of two days).
#include "attesa.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

class QCalendarWidget;
class QWidget;

namespace tk {

struct OpzioniData
{
    QDate iniziale;
    QDate primo = QDate(1900, 1, 1);
    QDate ultimo = QDate(2100, 12, 31);
    QString titolo = QStringLiteral("Seleziona una data");
    QString annulla = QStringLiteral("Annulla");
    QString conferma = QStringLiteral("OK");
};

Attesa<std::optional<QDate>> scegliData(QWidget *da, OpzioniData opzioni);

// tk::scegliIntervalloDate: the same calendar picking a range of days. A first tap
// sets the first day, a second the last (a reversed pair is swapped), a third
// starts again; the range is highlighted. "Conferma" gives the range (one tapped
// day alone is a range of one day), "Annulla" or a dismissal nullopt. The initial
// range is clamped into [primo, ultimo].
//
//     auto r = co_await tk::scegliIntervalloDate(this, {.dal = a, .al = b, .primo = ..., .ultimo = ...});
//     TK_ESCI_SE_CHIUSA(g);
//     if (r) usa(r->first, r->second);
struct OpzioniIntervallo
{
    QDate dal, al;
    QDate primo = QDate(1900, 1, 1);
    QDate ultimo = QDate(2100, 12, 31);
    QString titolo = QStringLiteral("Seleziona periodo");
};
using IntervalloDate = std::pair<QDate, QDate>;
Attesa<std::optional<IntervalloDate>> scegliIntervalloDate(QWidget *da, OpzioniIntervallo opzioni);

// An Italian month calendar limited to [primo, ultimo], on `iniziale` (clamped).
QCalendarWidget *calendario(const OpzioniData &opzioni, QWidget *genitore = nullptr);

} // namespace tk
