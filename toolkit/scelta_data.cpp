#include "scelta_data.h"

#include "dialoghi.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tk {

QCalendarWidget *calendario(const OpzioniData &o, QWidget *genitore)
{
    auto *c = new QCalendarWidget(genitore);
    c->setObjectName(QStringLiteral("calendarioData"));
    c->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    c->setFirstDayOfWeek(Qt::Monday);
    c->setGridVisible(false);
    c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    c->setDateRange(o.primo, o.ultimo);
    QDate iniziale = o.iniziale.isValid() ? o.iniziale : o.ultimo;
    iniziale = std::clamp(iniziale, o.primo, o.ultimo);
    c->setSelectedDate(iniziale);
    c->setMinimumSize(280, 220);
    return c;
}

Attesa<std::optional<QDate>> scegliData(QWidget *da, OpzioniData o)
{
    auto *d = new Dialogo({.titolo = o.titolo, .larghezzaMassima = 420});
    QCalendarWidget *c = calendario(o, d);
    d->contenuto()->addWidget(c);
    d->aggiungiAzione(o.annulla);
    d->aggiungiAzione(o.conferma, Dialogo::Ruolo::Primaria, [d, c] { d->chiudi(c->selectedDate()); });
    QObject::connect(c, &QCalendarWidget::activated, d, [d](QDate giorno) { d->chiudi(giorno); });

    auto promessa = std::make_shared<Promessa<std::optional<QDate>>>(std::nullopt);
    Attesa<std::optional<QDate>> a = promessa->attesa();
    d->mostra(da).poi(qApp, [promessa](const QVariant &v) {
        if (v.typeId() == QMetaType::QDate)
            promessa->risolvi(v.toDate());
        else
            promessa->risolvi(std::nullopt);
    });
    return a;
}

} // namespace tk
