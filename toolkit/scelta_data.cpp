/*
 * Builds the date pickers on a Dialogo. `calendario` makes a clamped Italian calendar; scegliData
 * closes the dialog with the chosen QDate, and scegliIntervalloDate lets a StatoIntervallo collect
 * taps and highlight the range. Each picker returns the Attesa of a shared Promessa. That promise
 * is resolved when the dialog reports its close value, a QVariant, which is turned back into an
 * optional; a value of any other shape becomes nullopt.
 */
#include "scelta_data.h"

#include "dialoghi.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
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
    // An invalid iniziale opens on ultimo, and std::clamp needs primo not after ultimo. With the
    // range 1900-01-01 to 2000-12-31 and iniziale 2050-06-01, the calendar opens on 2000-12-31.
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
        // Only a QDate counts as a choice; any other close value, as from a cancel, resolves to
        // nullopt.
        if (v.typeId() == QMetaType::QDate)
            promessa->risolvi(v.toDate());
        else
            promessa->risolvi(std::nullopt);
    });
    return a;
}

namespace {

// The days of the range and the taps that change them.
class StatoIntervallo : public QObject
{
public:
    StatoIntervallo(QCalendarWidget *c, QDate dal, QDate al) : QObject(c), m_c(c), m_dal(dal), m_al(al)
    {
        evidenzia();
        connect(c, &QCalendarWidget::clicked, this, [this](QDate giorno) { tocca(giorno); });
    }

    void tocca(QDate giorno)
    {
        // A tap with no first day yet, or with a full range already, starts again. With dal 10 and
        // al 14, a tap on 3 gives dal 3 and no al; a tap on 1 then gives al 1, swapped to dal 1
        // and al 3.
        if (!m_dal.isValid() || m_al.isValid()) {
            m_dal = giorno;
            m_al = QDate();
        } else {
            m_al = giorno;
            if (m_al < m_dal)
                std::swap(m_dal, m_al);
        }
        evidenzia();
    }

    std::optional<IntervalloDate> intervallo() const
    {
        if (!m_dal.isValid())
            return std::nullopt;
        // A lone first day is a one-day range: dal 7 with no al gives (7, 7).
        return IntervalloDate{m_dal, m_al.isValid() ? m_al : m_dal};
    }

private:
    void evidenzia()
    {
        // A null date clears every day's format, so the previous range leaves no trace before the
        // new one is painted.
        m_c->setDateTextFormat(QDate(), QTextCharFormat());
        if (!m_dal.isValid())
            return;
        QTextCharFormat f;
        const QPalette p = m_c->palette();
        // On a light base (lightness above 128) the highlight is lightened (factor 160); on a dark
        // one it is darkened (factor 70), so the inner days stay readable on either.
        f.setBackground(p.color(QPalette::Highlight).lighter(m_c->palette().color(QPalette::Base).lightness() > 128 ? 160 : 70));
        QTextCharFormat estremo;
        estremo.setBackground(p.color(QPalette::Highlight));
        estremo.setForeground(p.color(QPalette::HighlightedText));
        estremo.setFontWeight(QFont::Bold);
        const QDate fine = m_al.isValid() ? m_al : m_dal;
        for (QDate d = m_dal; d <= fine; d = d.addDays(1))
            m_c->setDateTextFormat(d, d == m_dal || d == fine ? estremo : f);
    }

    QCalendarWidget *m_c;
    QDate m_dal, m_al;
};

} // namespace

Attesa<std::optional<IntervalloDate>> scegliIntervalloDate(QWidget *da, OpzioniIntervallo o)
{
    auto *d = new Dialogo({.titolo = o.titolo, .larghezzaMassima = 420});
    // Each end is clamped on its own and then put in order, so a reversed range or one reaching
    // outside [primo, ultimo] still opens valid.
    QDate dal = o.dal.isValid() ? std::clamp(o.dal, o.primo, o.ultimo) : QDate();
    QDate al = o.al.isValid() ? std::clamp(o.al, o.primo, o.ultimo) : QDate();
    if (dal.isValid() && al.isValid() && al < dal)
        std::swap(dal, al);
    QCalendarWidget *c = calendario({.iniziale = dal, .primo = o.primo, .ultimo = o.ultimo}, d);
    c->setObjectName(QStringLiteral("calendarioIntervallo"));
    auto *stato = new StatoIntervallo(c, dal, al);
    d->contenuto()->addWidget(c);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Conferma"), Dialogo::Ruolo::Primaria, [d, stato] {
        const std::optional<IntervalloDate> r = stato->intervallo();
        // The range travels as a two-date list. With no day tapped a plain string is sent instead,
        // which is not a two-item list and so gives nullopt below.
        d->chiudi(r ? QVariant(QVariantList{r->first, r->second}) : QVariant(QStringLiteral("nessuno")));
    });

    auto promessa = std::make_shared<Promessa<std::optional<IntervalloDate>>>(std::nullopt);
    Attesa<std::optional<IntervalloDate>> a = promessa->attesa();
    d->mostra(da).poi(qApp, [promessa](const QVariant &v) {
        const QVariantList l = v.toList();
        if (l.size() == 2)
            promessa->risolvi(IntervalloDate{l[0].toDate(), l[1].toDate()});
        else
            promessa->risolvi(std::nullopt);
    });
    return a;
}

} // namespace tk
