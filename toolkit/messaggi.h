#pragma once
// Message bars (snackbars), stacked at the bottom of the window's overlay,
// above a visible bottom navigation bar. They do not block input.
//
//     using namespace std::chrono_literals;
//     tk::BarraMessaggio::mostra(this, {.testo = "Password cambiata con successo!",
//                                       .tipo = tk::TipoMessaggio::Successo});
//     tk::BarraMessaggio::chiudiTutte(this);
//     tk::BarraMessaggio::mostra(this, {.testo = "Premi di nuovo per uscire", .durata = 2s});
//
// Kinds: Errore (red, failures), Successo (green, completed changes),
// Predefinito (dark grey, plain confirmations), Avviso (orange: cancel,
// warning, refused input). Default duration 4 s. `mostra` returns a weak
// handle (may be ignored; becomes null when the bar goes away). Text is plain.
#include "toolkit/animazione.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

class QTimer;

namespace tk {

enum class TipoMessaggio { Predefinito, Successo, Errore, Avviso };

struct OpzioniMessaggio
{
    QString testo;
    TipoMessaggio tipo = TipoMessaggio::Predefinito;
    std::chrono::milliseconds durata{4000};
    QString azione;                     // optional action label ("Riprova")
    std::function<void()> suAzione;     // runs, then the bar closes
};

class BarraMessaggio : public QWidget
{
    Q_OBJECT
public:
    static QPointer<BarraMessaggio> mostra(QWidget *da, OpzioniMessaggio opzioni);
    static void chiudiTutte(QWidget *da);

    void chiudi();
    const OpzioniMessaggio &opzioni() const { return m_op; }
    QString testo() const { return m_op.testo; }
    TipoMessaggio tipo() const { return m_op.tipo; }
    QColor colore() const;

    QSize sizeHint() const override;
    int altezzaPer(int larghezza) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    explicit BarraMessaggio(OpzioniMessaggio o, QWidget *genitore);
    QRect rettangoloAzione() const;
    OpzioniMessaggio m_op;
    QTimer *m_timer;
    double m_t = 0;     // 0..1 entry progress
    Animazione m_anim;
    bool m_chiusa = false;
};

} // namespace tk
