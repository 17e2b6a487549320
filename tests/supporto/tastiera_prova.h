#pragma once
// The keyboard walk of a window: the Tab stops as a user meets them, by name.
//
//     QCOMPARE(prova::giroTab().join(' '), QStringList({"tkIndietro", "cercaArcieri", "elencoArcieri", ...}).join(' '));
//     prova::tasto(Qt::Key_Escape);   // where the keyboard is, as a user presses it
#include "toolkit/barra_navigazione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/sezione_espandibile.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace prova {

// What holds the keyboard: the focus widget's object name, or its nearest named
// ancestor's for an unnamed part (a field's editor), an expandable section's header
// its section's; a list card's button adds
// "#" and the button's id, the bottom bar "#" and its item.
inline QString nomeDelFuoco()
{
    QWidget *f = QApplication::focusWidget();
    if (!f)
        return QStringLiteral("(nessuno)");
    QString nome;
    // An expandable section's header goes by the section's name.
    for (QWidget *w = f->parentWidget(); w && nome.isEmpty(); w = w->parentWidget())
        if (auto *s = qobject_cast<tk::SezioneEspandibile *>(w); s && s->intestazione() == f)
            nome = s->objectName();
    for (QWidget *w = f; w && nome.isEmpty(); w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            nome = w->objectName();
    if (auto *e = qobject_cast<tk::ElencoSchede *>(f); e && !e->pulsanteConFocus().isEmpty())
        nome += QLatin1Char('#') + e->pulsanteConFocus();
    if (auto *b = qobject_cast<tk::BarraNavigazione *>(f))
        nome += QLatin1Char('#') + QString::number(b->voceConFocus());
    return nome;
}

// A key as the window system delivers it to the active window: to the focus
// widget, or to the window itself when nothing has the focus.
inline void tasto(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QWidget *w = QApplication::activeWindow();
    if (!w) {   // a popup of an earlier step took the activation away: the window the user looks at
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->isVisible() && t->windowType() == Qt::Window)
                w = t;
        if (w)
            QApplication::setActiveWindow(w);
    }
    QVERIFY(w && w->windowHandle());
    QTest::keyClick(w->windowHandle(), k, m);
}

// Presses Tab from where the focus is until it comes back there (at most `massimo`
// presses); the names met, in order, the starting one excluded unless it is a stop.
inline QStringList giroTab(int massimo = 80)
{
    QStringList giro;
    const QString inizio = nomeDelFuoco();
    QWidget *primo = QApplication::focusWidget();
    for (int i = 0; i < massimo; ++i) {
        tasto(Qt::Key_Tab);
        const QString nome = nomeDelFuoco();
        if (QApplication::focusWidget() == primo && nome == inizio)
            break;
        if (!giro.isEmpty() && giro.front() == nome && giro.size() > 1)
            break;
        giro << nome;
    }
    return giro;
}

} // namespace prova
