#pragma once
// Buttons in the Material-like styles of the theme (the application style
// sheet draws them; they follow theme changes by themselves).
//
//     auto *login = tk::pulsante("Login", tk::TipoPulsante::Pieno);
//     login->setMinimumHeight(50);
//     auto *admin = tk::pulsante("Pannello Amministratore", tk::TipoPulsante::Contorno, "admin_panel_settings");
//     auto *info  = tk::pulsante("Info Privacy e Termini", tk::TipoPulsante::Testo);
//     auto *esci  = tk::pulsante("Esci", tk::TipoPulsante::Pericolo, "logout");
//     auto *occhio = tk::pulsanteIcona("visibility", "Mostra password");
//
// Buttons take focus by keyboard only (Tab), show the theme's focus ring then,
// and are pressed by Space or Return.
// `impostaOccupato(b, true)` shows a small white spinner in place of the label
// and disables the button (the login button, "Salva" while saving).
#include <QPushButton>
#include <QMenu>
#include <QToolButton>

namespace tk {

enum class TipoPulsante {
    Pieno,      // filled orange, white text (main action)
    Contorno,   // orange outline
    Testo,      // orange text only (dialog actions, links)
    Pericolo,   // filled red ("Esci", delete)
    Successo,   // filled green (a chosen income)
    Tonale,     // light orange fill
    Voce,       // a full-width list entry: icon + text in the text colour, left aligned
};

QPushButton *pulsante(const QString &testo, TipoPulsante tipo = TipoPulsante::Pieno,
                      const QString &icona = {}, QWidget *genitore = nullptr);
QToolButton *pulsanteIcona(const QString &icona, const QString &suggerimento = {},
                           QWidget *genitore = nullptr, QColor colore = {});
void impostaOccupato(QPushButton *b, bool occupato);
// An icon button that pops `menu` (which it takes as a child) under itself on a
// click, without the drop-down arrow: the three-dots entry menu of a row. The
// menu stays inside the window (tk::apriMenuPresso); a tk::Menu draws its
// destructive entries in red.
QToolButton *pulsanteMenu(QMenu *menu, const QString &icona = QStringLiteral("more_vert"),
                          const QString &suggerimento = QStringLiteral("Altre azioni"));
// Changes the style of a button made by pulsante() (a selected segment).
void impostaTipoPulsante(QPushButton *b, TipoPulsante tipo);
// Return and Enter press `b` as Space does (a button outside a dialog takes
// Space only): the toolkit's own buttons and a screen's painted button.
void invioPreme(QAbstractButton *b);

} // namespace tk
