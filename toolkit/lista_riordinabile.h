#pragma once
// tk::ListaRiordinabile: a vertical list of widgets that a long press drags to
// another place (no separate handles).
//
//     auto *lista = new tk::ListaRiordinabile;
//     for (...) lista->aggiungi(card);
//     connect(lista, &tk::ListaRiordinabile::spostato, this, [this](int da, int a) { ... });
//
// The dragged item is drawn 1.03 times its size on a transparent surface that
// follows the pointer (200 ms growth). On release the list reports the old
// position and the new one counted in the list WITHOUT the dragged item; a drop
// back on the old position reports nothing. The list reorders nothing itself:
// the owner moves its data and rebuilds. A press on a child that takes clicks
// (a button) is the child's and starts no drag.
#include "toolkit/animazione.h"

#include <QPointer>
#include <QWidget>
#include <chrono>

#include <QLabel>
class QTimer;
class QVBoxLayout;

namespace tk {

class ListaRiordinabile : public QWidget
{
    Q_OBJECT
public:
    explicit ListaRiordinabile(QWidget *genitore = nullptr);

    void aggiungi(QWidget *elemento);
    int conteggio() const { return int(m_elementi.size()); }
    QWidget *elemento(int i) const { return m_elementi.value(i); }
    bool trascinamentoInCorso() const { return m_trascinato >= 0; }
    // The surface drawn while dragging (tests look at its size).
    QLabel *superficie() const { return m_superficie; }

    static constexpr std::chrono::milliseconds pressioneLunga{500};
    static constexpr double scala = 1.03;

signals:
    void spostato(int da, int a);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void inizia(int indice);
    void muovi(QPoint globale);
    void rilascia(QPoint globale);
    void annulla();
    int destinazione(QPoint globale) const;

    QVBoxLayout *m_colonna;
    QList<QWidget *> m_elementi;
    QTimer *m_timer;
    int m_premuto = -1;
    int m_trascinato = -1;
    QPoint m_inizioGlobale;
    QPoint m_presa;   // pointer position inside the dragged item
    QPointer<QLabel> m_superficie;
    QPixmap m_immagine;
    Animazione m_crescita;
    double m_fattore = 1.0;
};

} // namespace tk
