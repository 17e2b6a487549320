#pragma once
// Reading a tk::ElencoSchede in page tests: its rows through the model, by kind,
// and the row menu of one row, as a user would open it.
#include "toolkit/elenco_schede.h"

#include <QAction>
#include <QTest>
#include <QWidget>

#include <vector>

namespace prova {

// The shown card list named `nome` under `radice` (null when none is shown).
inline tk::ElencoSchede *elenco(QWidget *radice, const QString &nome)
{
    for (tk::ElencoSchede *e : radice->findChildren<tk::ElencoSchede *>(nome))
        if (e->isVisible())
            return e;
    return nullptr;
}

// Every row, headers and loading rows too, in the order shown (none for null).
inline std::vector<tk::Scheda> tutteLeRighe(tk::ElencoSchede *e)
{
    std::vector<tk::Scheda> out;
    if (!e || !e->model())
        return out;
    for (int r = 0; r < e->model()->rowCount(); ++r)
        out.push_back(tk::DelegatoSchede::schedaDi(e->model()->index(r, 0)));
    return out;
}

// The rows of kind `tipo` (cards by default), in the order shown.
inline std::vector<tk::Scheda> righe(tk::ElencoSchede *e, tk::Scheda::Tipo tipo = tk::Scheda::Tipo::Card)
{
    std::vector<tk::Scheda> out;
    for (tk::Scheda &s : tutteLeRighe(e))
        if (s.tipo == tipo)
            out.push_back(std::move(s));
    return out;
}

inline QStringList titoli(tk::ElencoSchede *e, tk::Scheda::Tipo tipo = tk::Scheda::Tipo::Card)
{
    QStringList t;
    for (const tk::Scheda &s : righe(e, tipo))
        t << s.titolo;
    return t;
}

// The first line of each row of kind `tipo` ("" for a row without lines).
inline QStringList primeRighe(tk::ElencoSchede *e, tk::Scheda::Tipo tipo = tk::Scheda::Tipo::Card)
{
    QStringList t;
    for (const tk::Scheda &s : righe(e, tipo))
        t << (s.righe.empty() ? QString() : s.righe.front().testo);
    return t;
}

// The key of every row, as text.
inline QStringList chiavi(tk::ElencoSchede *e)
{
    QStringList t;
    for (int r = 0; e && e->model() && r < e->model()->rowCount(); ++r)
        t << e->model()->index(r, 0).data(tk::ModelloSchede::RuoloChiave).toString();
    return t;
}

// The number of rows of every kind, 0 for null.
inline int numeroRighe(tk::ElencoSchede *e)
{
    return e && e->model() ? e->model()->rowCount() : 0;
}

// The model index of the first row whose key is `chiave`.
inline QModelIndex rigaConChiave(tk::ElencoSchede *e, const QVariant &chiave)
{
    if (!e || !e->model())
        return {};
    for (int r = 0; r < e->model()->rowCount(); ++r) {
        const QModelIndex i = e->model()->index(r, 0);
        if (i.data(tk::ModelloSchede::RuoloChiave) == chiave)
            return i;
    }
    return {};
}

// Whether row `i` has a button `id` ("menu" for the row menu).
inline bool haPulsante(tk::ElencoSchede *e, const QModelIndex &i, const QString &id)
{
    return e && !e->rettangoloPulsante(i, id).isEmpty();
}

// Opens the menu of the row keyed `chiave` and gives its action named `azione`.
inline QAction *azioneMenu(tk::ElencoSchede *e, const QVariant &chiave, const QString &azione)
{
    tk::Menu *m = e ? e->apriMenu(rigaConChiave(e, chiave)) : nullptr;
    return m ? m->findChild<QAction *>(azione) : nullptr;
}

// Clicks the button `id` of row `i` (or the card itself with an empty id); fails
// the test when the row has no such button.
inline void clicca(tk::ElencoSchede *e, const QModelIndex &i, const QString &id = {})
{
    e->scrollTo(i);
    const QRect riga = e->visualRect(i);
    const QRect pulsante = id.isEmpty() ? QRect() : e->rettangoloPulsante(i, id);
    QVERIFY2(id.isEmpty() || !pulsante.isEmpty(), qPrintable(QStringLiteral("nessun pulsante ") + id));
    const QPoint p = id.isEmpty() ? QPoint(riga.left() + riga.width() / 3, riga.center().y()) : pulsante.center();
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, p);
}

} // namespace prova
