#pragma once
// A date picker in a dialog, from 1 January 2000 to 1 January 2100; nullopt when
// cancelled.
#include <QCoro/QCoroTask>
#include <QDate>
#include <optional>

class QWidget;

QCoro::Task<std::optional<QDate>> scegliDataContabile(QWidget *da, QDate iniziale);
