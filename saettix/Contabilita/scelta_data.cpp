/*
 * Shows a calendar in a dialog and waits for it to close. The date follows the selection through a
 * shared value and is returned only when the dialog ends with result 1. Activating a day
 * (double-click or Enter) also closes the dialog with result 1.
 */
#include "Contabilita/scelta_data.h"

#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"

#include <QCalendarWidget>
#include <QVBoxLayout>
#include <memory>

QCoro::Task<std::optional<QDate>> scegliDataContabile(QWidget *da, QDate iniziale)
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Scegli una data"), .larghezzaMassima = 420});
    d->setObjectName(QStringLiteral("dialogoData"));
    auto *cal = new QCalendarWidget;
    cal->setObjectName(QStringLiteral("calendario"));
    cal->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    // An invalid starting date falls back to today, so the calendar always opens with a day
    // selected.
    cal->setSelectedDate(iniziale.isValid() ? iniziale : QDate::currentDate());
    cal->setGridVisible(false);
    d->contenuto()->addWidget(cal);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("OK"), tk::Dialogo::Ruolo::Primaria);
    // The lambda and the coroutine share this date, so the result never has to be read from the
    // calendar after the dialog has ended.
    auto scelta = std::make_shared<QDate>(cal->selectedDate());
    QObject::connect(cal, &QCalendarWidget::selectionChanged, cal, [cal, scelta] { *scelta = cal->selectedDate(); });
    QObject::connect(cal, &QCalendarWidget::activated, d, [d] { d->chiudi(1); });
    const QVariant v = co_await d->mostra(da);
    // Any other result, or an invalid variant, counts as cancelled.
    if (v.isValid() && v.toInt() == 1)
        co_return *scelta;
    co_return std::nullopt;
}
