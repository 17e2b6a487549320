#pragma once
// The cards the three detail pages of a training share (the athlete's own, the
// instructor's assigned one and the shared one): the head card with the date and
// the kind, and a sheet's card. The page connects the sheet card's `cliccata`.
//
//     col->addWidget(cartaDataTipo(json::testo(a, "data"), AA::etichettaTipo(a)));
//     auto *card = cartaScore(i, {.icona = "check_circle", .colore = t.barraSuccesso, .totale = 287, .destra = occhio});
#include "json.h"

#include <QColor>
#include <QString>

#include <optional>

class QHBoxLayout;
class QWidget;

namespace tk {
class Card;
}

// The heading "Score Registrati" (one line) and, with sheets, "Tot: " + the sum of
// their totals ("totaleScore") at its end.
QHBoxLayout *testataScore(const Json &score);

// A calendar icon with `data` in bold ("dataAllenamento"), a divider, a category
// icon with `tipo` ("tipoAllenamento"), each on one line.
tk::Card *cartaDataTipo(const QString &data, const QString &tipo);

struct OpzioniCartaScore
{
    QString icona;                // the sheet's icon, 26 px
    QColor colore;
    std::optional<int> totale;    // the line under the title: "In corso..." below 1, else "Punteggio: N"
    QWidget *destra = nullptr;    // at the row's end (an eye, a menu); ownership passes
};

// The clickable card of sheet `indice` ("cardScore", property "indice"): the icon,
// "Score " + (indice + 1) in bold ("titoloScore"), the line under it ("sottotitoloScore").
tk::Card *cartaScore(int indice, const OpzioniCartaScore &opzioni);
