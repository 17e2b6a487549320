#pragma once
// Progress indicators.
//  - tk::IndicatoreProgresso: an inline spinning arc (a centred one on a page,
//    a small white one inside a button); with impostaValore(0..1) it is
//    determinate: a track and an arc of that fraction from the top, clockwise.
//  - The modal spinner: a full-window scrim with a spinner (and an optional
//    text) that the user cannot dismiss (clicks, Esc and back are swallowed).
//    Nested spinners of one window share one panel; it closes with the last.
//
//     { tk::GuardiaSpinner s(this); r = co_await invio; }             // RAII
//     // saettix/admin/gestione_arcieri_page.cpp: the task named, then awaited
//     QCoro::Task<tk::Esito<Json>> invio = tk::conSpinner(this, chiediOggetto(Comando(QStringLiteral("get_ruoli"))));
//     const tk::Esito<Json> r = co_await invio;
//     tk::GuardiaSpinner s(this, "Accesso in corso..."); s.impostaTesto("...");
//     s.chiudi();                                                      // early
//
// The guard holds only a weak reference: a window that goes away first is fine.
#include "overlay.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace tk {

class IndicatoreProgresso : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatoreProgresso(int diametro = 40, QColor colore = {}, QWidget *genitore = nullptr);
    void impostaColore(QColor c) { m_colore = c; update(); }
    // A fraction 0..1 makes it determinate; a negative value spins again.
    void impostaValore(double frazione);
    double valore() const { return m_valore; }
    bool determinato() const { return m_valore >= 0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    int m_diametro;
    QColor m_colore;
    QTimer *m_timer;
    int m_fase = 0;
    double m_valore = -1;
};

class SpinnerModale : public Modale
{
    Q_OBJECT
public:
    static SpinnerModale *di(QWidget *da);   // the window's open spinner, or nullptr
    void impostaTesto(const QString &t);
    QString testo() const;
    bool richiestaIndietro() override { return true; }   // swallowed

protected:
    QRect geometriaPannello(const QRect &area, double t) const override;

private:
    friend class GuardiaSpinner;
    SpinnerModale();
    QLabel *m_testo;
    int m_riferimenti = 0;
};

class GuardiaSpinner
{
public:
    explicit GuardiaSpinner(QWidget *da, const QString &testo = {});
    ~GuardiaSpinner();
    GuardiaSpinner(const GuardiaSpinner &) = delete;
    GuardiaSpinner &operator=(const GuardiaSpinner &) = delete;
    void impostaTesto(const QString &t);
    void chiudi();

private:
    QPointer<SpinnerModale> m_spinner;
};

// Awaits `compito` with the modal spinner shown.
template<typename T>
QCoro::Task<T> conSpinner(QWidget *da, QCoro::Task<T> compito, QString testo = {})
{
    GuardiaSpinner g(da, testo);
    co_return co_await std::move(compito);
}

} // namespace tk
