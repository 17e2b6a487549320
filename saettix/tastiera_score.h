#pragma once
// The table page's on-screen keyboard: the arrows around "Freccia N di M", then the
// keys of the sheet's kind, coloured as the target rings, and the red cancel key,
// in centred rows that wrap at the width. It lies on the theme's surface with a
// shadow above; a press on its background does nothing (so it is not a press
// outside the keyboard). The keys never take the focus: the page keeps the keyboard.
//
//     auto *tastiera = new PannelloTastiera(tipo, cursore, frecce, {.inserisci = ..., .cancella = ..., .sposta = ...});
#include "link_score.h"

#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

// One key of a kind: its value and its colours.
struct Tasto
{
    QString valore;
    QRgb sfondo;
    QRgb testo;
    bool contorno = false;
};

// The keys of `tipo`, in keyboard order (the cancel key not included).
std::vector<Tasto> tastiPer(TipoTabella tipo);

class PannelloTastiera : public QWidget
{
public:
    struct Azioni
    {
        std::function<void(const QString &valore)> inserisci;   // a value key
        std::function<void()> cancella;                        // the cancel key
        std::function<void(int passo)> sposta;                 // the arrows: -1, +1
    };

    // `cursore` is the arrow shown as "Freccia cursore+1 di frecce".
    PannelloTastiera(TipoTabella tipo, int cursore, int frecce, Azioni azioni, QWidget *genitore = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
};
