#pragma once
// The settings drawer of the two homes (the club's and Lite), built into the drawer's
// panel: a title over a divider, then what the home adds in order (entries, dividers,
// the theme selector under its caption, small notes) in a scrolling list; at the
// bottom, past a divider, the home's own footer content above the credits (product
// name, version, "Creato da:" and the group), below the last entry when they scroll.
//
//     CassettoImpostazioni c(this, pannello, {.nome = "drawerImpostazioni", .titolo = "Impostazioni",
//                                             .nomePiede = "piedeDrawer", .prodotto = "Saettix Divur"});
//     c.voce(QStringLiteral("Cambia Password"), QStringLiteral("lock_reset"), QStringLiteral("voceCambiaPassword"),
//            [this] { _mostraCambiaPasswordDialog(); });
//     c.divisore();
//     c.sceltaTema();
//     c.piede()->addWidget(pulsante);   // above the credits
//
// An entry first closes the drawer of `pagina`, then runs its action. Open it with
// `tk::Drawer::apri(this, CassettoImpostazioni::apertura(), ...)`.
#include "toolkit/drawer.h"
#include "toolkit/pulsanti.h"

#include <QString>

#include <functional>

class QPushButton;
class QVBoxLayout;
class QWidget;

class CassettoImpostazioni
{
public:
    struct Opzioni
    {
        QString nome;        // of the panel
        QString titolo;
        QString nomePiede;   // of the footer
        QString prodotto;    // the first line of the credits
    };
    CassettoImpostazioni(QWidget *pagina, QWidget *pannello, const Opzioni &o);

    // How both homes open it: from the right, 85 % of the window, never wider
    // than 85 % of a 1280-pixel window.
    static tk::Drawer::Opzioni apertura();

    QPushButton *voce(const QString &testo, const QString &icona, const QString &nome, std::function<void()> azione,
                      tk::TipoPulsante tipo = tk::TipoPulsante::Voce);
    void divisore();
    void sceltaTema();   // "Tema dell'applicazione" and the selector
    void nota(const QString &testo);
    QVBoxLayout *piede() const { return m_piede; }

private:
    QWidget *m_pagina;
    QVBoxLayout *m_lista;
    QVBoxLayout *m_piede;
};
