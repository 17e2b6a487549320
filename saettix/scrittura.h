#pragma once
// A staff write and what its page shows of it, the one road for every staff screen. The
// command goes out (under the modal spinner when `spinner`); a channel failure shows
// "Errore di connessione.", a refusal ("no", "", a reply other than `atteso`, or one that
// `accettata` rejects) shows `rifiuto` ("Operazione rifiutata dal server." unless the page
// has its own), a command not sendable (a field breaking the separator rule)
// `testoCampoNonValido()`, all in red with one console line "Errore <cosa>: <cause>"; a
// success shows `successo` in green. `ricarica` runs after every outcome, so the list on
// screen is what the server holds. Nothing runs once `pagina` is gone.
//
// From a dialog (`dialogo`): its actions are off while the command is out; a success
// closes it, a failure leaves it open with what was typed and its actions on again (a
// refusal closes it too with `chiudiSeRifiutata`). The bars show on the page, or the red
// texts go to `mostraErrore` (a dialog's own error line). A reply the page answers itself
// (`propria`: a card already taken, a quantity below the loans) shows nothing and keeps the
// dialog, its actions on (`Scrittura::Esito::Propria`).
//
//     auto invio = inviaScrittura(this, {.comando = c, .cosa = QStringLiteral("assegnazione quota"),
//                                        .successo = QStringLiteral("Quota salvata!"), .spinner = true,
//                                        .ricarica = [this] { caricaQuote(); }});
//     const Scrittura r = co_await invio;   // if (r) ... r.risposta
//     TK_ESCI_SE_CHIUSA(g);
#include "comando.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tk {
class Dialogo;
}

// The red texts: the channel failed; the server refused; a field cannot be sent.
QString testoErroreConnessione();
QString testoRifiuto();
QString testoCampoNonValido();

struct OpzioniScrittura
{
    Comando comando{QString()};
    QString cosa;                                     // for the console line
    QString successo;                                 // green bar; none when empty
    QString rifiuto = testoRifiuto();                 // red bar of a refusal
    bool spinner = false;                             // the modal spinner while it is out
    std::function<void()> ricarica;                   // after the reply or the failure
    QString atteso;                                   // the one success reply ("ok", "Ok"); empty: any
    std::function<bool(const QString &)> accettata;   // default: neither "no" nor ""
    QPointer<tk::Dialogo> dialogo;                    // the dialog the write comes from
    bool chiudiSeRifiutata = false;                   // a refusal closes `dialogo` too
    std::function<bool(const QString &)> propria;     // a reply the page tells itself
    std::function<void(const QString &)> mostraErrore;   // the red text, instead of a bar
};

struct Scrittura
{
    // Fallita: the channel's error; NonInviata: a field broke the separator rule;
    // Propria: a reply `propria` took (in `risposta`).
    enum class Esito { Accettata, Rifiutata, Fallita, NonInviata, Propria };
    Esito esito = Esito::Fallita;
    QString risposta;   // the reply, or the reason it is missing
    explicit operator bool() const { return esito == Esito::Accettata; }
};

QCoro::Task<Scrittura> inviaScrittura(QWidget *pagina, OpzioniScrittura o);
