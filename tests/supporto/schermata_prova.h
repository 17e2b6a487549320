#pragma once
// Screenshots of a page test, to look at: with SAETTIX_SCHERMATE set to a folder,
// `prova::schermata(finestra, "nome")` saves the window in the light and the dark
// theme as <folder>/nome_chiaro.png and nome_scuro.png, then goes back to the
// light theme. Without the variable it does nothing at all (no wait either).
//
//     prova::schermata(s.finestra.get(), "editor_uscita");
//     prova::schermata(w, "campi", {.dimensioni = true, .pronta = [w] { return !tk::SpinnerModale::di(w); }});
//
// `.dimensioni` also grabs at 800 x 600 and 1900 x 1000 (nome_800_chiaro.png ...)
// and gives the window its size back. The first grab waits until no animation of the
// window runs (a page's slide, a dialog's fade), then for `.pronta`.
#include "toolkit/tema.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>

namespace prova {

struct OpzioniSchermata
{
    bool dimensioni = false;
    std::chrono::milliseconds attesa{50};   // after each theme change, for what repaints late
    std::function<bool()> pronta;           // waited for before the first grab
};

// Whether every animation under `w` that ends has ended (endless ones, a spinner's, run on).
inline bool animazioniFerme(const QObject *w)
{
    for (const QAbstractAnimation *a : w->findChildren<QAbstractAnimation *>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() >= 0)
            return false;
    return true;
}

inline void schermata(QWidget *finestra, const QString &nome, const OpzioniSchermata &o = {})
{
    const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
    if (cartella.isEmpty())
        return;
    QVERIFY(QDir().mkpath(cartella));
    QTRY_VERIFY(animazioniFerme(finestra));
    if (o.pronta)
        QTRY_VERIFY(o.pronta());
    const QSize prima = finestra->size();
    QList<QSize> dimensioni{prima};
    if (o.dimensioni)
        dimensioni << QSize(800, 600) << QSize(1900, 1000);
    for (const QSize &d : dimensioni) {
        finestra->resize(d);
        if (d != prima)
            QTest::qWait(150);   // a list lays out 100 ms after a resize
        const QString suffisso = d == prima ? QString() : QStringLiteral("_%1").arg(d.width());
        for (bool scuro : {false, true}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
            QTest::qWait(int(o.attesa.count()));
            const QString file = cartella + QLatin1Char('/') + nome + suffisso
                                 + (scuro ? QStringLiteral("_scuro.png") : QStringLiteral("_chiaro.png"));
            QVERIFY2(finestra->grab().save(file), qPrintable(file));
        }
    }
    if (finestra->size() != prima) {
        finestra->resize(prima);
        QTest::qWait(150);
    }
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
}

} // namespace prova
