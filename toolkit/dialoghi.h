#pragma once
// Modal dialogs in the window's overlay, awaitable.
//
//     int i = co_await tk::avviso(this, {.titolo = "Errore", .testo = "Impossibile salvare."});
//     bool ok = co_await tk::conferma(this, {.titolo = "Eliminare l'arco?",
//                                            .testo = "L'operazione non si può annullare.",
//                                            .conferma = "Elimina", .distruttiva = true});
//
// Custom content (e.g. the change-password dialog, which stays open on errors):
//
//     auto *d = new tk::Dialogo({.titolo = "Cambia Password", .chiudibileFuori = false});
//     d->contenuto()->addWidget(campoVecchia);                  // any widgets
//     d->aggiungiAzione("Annulla");                             // closes with its index (0)
//     auto *salva = d->aggiungiAzione("Salva", tk::Dialogo::Ruolo::Primaria,
//                                     [=] { salvaPassword(d); }); // stays open
//     QVariant r = co_await d->mostra(this);   // d->chiudi(true) ends it
//
// Keyboard: Return presses the main button (the last Primaria or Distruttiva
// action, else the last action) when it is enabled; Esc presses the cancel
// action ("Annulla", or the one given to `impostaAzioneAnnulla`) when there is
// one, even when `chiudibileIndietro` is false, and does nothing while it is
// disabled (a dialog busy saving).
//
// Results: an action without callback closes with its index (int); a
// dismissal (outside click when allowed, Esc when allowed, window gone) gives
// an invalid QVariant; avviso() gives -1 then and conferma() false. The dialog
// deletes itself after closing: keep a tk::Guardia(d) across awaits.
#include "overlay.h"

#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

namespace tk {

class Dialogo : public Modale
{
    Q_OBJECT
public:
    enum class Ruolo { Normale, Primaria, Distruttiva };
    struct Opzioni
    {
        QString titolo;
        QString testo;                     // plain text under the title (optional)
        bool chiudibileFuori = true;       // click on the scrim dismisses
        bool chiudibileIndietro = true;    // Esc dismisses
        bool titoloCentrato = false;
        bool titoloDistruttivo = false;    // title in the error colour
        int larghezzaMassima = 560;
    };

    explicit Dialogo(Opzioni opzioni);

    QVBoxLayout *contenuto() const { return m_contenuto; }
    // Adds a text button at the bottom right. No callback: closes with the index.
    QPushButton *aggiungiAzione(const QString &testo, Ruolo ruolo = Ruolo::Normale,
                                std::function<void()> azione = {});
    QList<QPushButton *> azioni() const { return m_pulsanti; }
    void impostaAzioniAbilitate(bool si);
    QLabel *etichettaTitolo() const { return m_titolo; }
    // The action Esc presses ("Annulla" is found by itself).
    void impostaAzioneAnnulla(QPushButton *b) { m_annulla = b; }
    QPushButton *azioneAnnulla() const { return m_annulla; }

    QAbstractButton *pulsantePrincipale() const override;
    bool richiestaIndietro() override;

protected:
    QRect geometriaPannello(const QRect &area, double t) const override;

private:
    QLabel *m_titolo = nullptr;
    QVBoxLayout *m_contenuto = nullptr;
    QHBoxLayout *m_rigaAzioni = nullptr;
    QList<QPushButton *> m_pulsanti;
    QList<Ruolo> m_ruoli;
    QPushButton *m_annulla = nullptr;
    int m_larghezzaMassima;
};

struct OpzioniAvviso
{
    QString titolo;
    QString testo;
    QStringList pulsanti = {QStringLiteral("OK")};   // the last one is primary
    bool chiudibileFuori = true;
};
// Index of the pressed button; -1 when dismissed.
Attesa<int> avviso(QWidget *da, OpzioniAvviso opzioni);

struct OpzioniConferma
{
    QString titolo;
    QString testo;
    QString conferma = QStringLiteral("Conferma");
    QString annulla = QStringLiteral("Annulla");
    bool distruttiva = false;      // red confirm button (and red title with titoloDistruttivo)
    bool titoloDistruttivo = false;
    bool chiudibileFuori = true;
};
// true only when the confirm button was pressed.
Attesa<bool> conferma(QWidget *da, OpzioniConferma opzioni);

} // namespace tk
