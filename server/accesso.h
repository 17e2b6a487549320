#pragma once
// The login throttle: refused logins of a card, kept per address, within the window of
// `Opzioni::finestraTentativiSecondi`, oldest first. An address that failed waits before
// each further attempt of that card, longer after each refusal, and past
// `tentativiMassimi` refusals it is refused for the rest of the window; the card's
// refusals from the other addresses only slow its logins (by at most eight times
// `attesaDopoRifiutoMs`), never refuse them. So an address that never failed the card
// always gets its login checked, and each address keeps its own number of guesses.
// Beside the cards, each address's refusals whatever the card: they slow that address's
// logins the same way, and it holds `tentativiPerIndirizzo` of them, given back at
// `tentativiPerIndirizzoOra` an hour; past them its logins are refused (made-up card
// numbers never repeat, so the card's count alone would never stop them).
// The tables are bounded: a new card prunes the expired entries once
// `tessereTracciateMassime` cards are kept and, still full, forgets the card refused
// longest ago; a card keeps `indirizziPerTessera` addresses, forgetting the one refused
// longest ago; the addresses are kept up to `tessereTracciateMassime` too. Logins
// (accesso.cpp) and the password change (profilo.cpp) count here; the hub prunes now and then.
#include "opzioni_server.h"

#include <QHash>
#include <QList>
#include <QString>

namespace srv {

// The address of a connection's `peer` text ("address:port").
inline QString indirizzoDelPeer(const QString &peer) { return peer.left(peer.lastIndexOf(QLatin1Char(':'))); }

class FrenoAccessi {
public:
    static constexpr int indirizziPerTessera = 256;

    explicit FrenoAccessi(const Opzioni &opzioni) : m_opzioni(opzioni) {}

    // A login of the card from the address is refused now.
    bool bloccato(const QString &tessera, const QString &indirizzo, qint64 ora) const { return rimasti(tessera, indirizzo, ora) <= 0; }
    // Refusals the address may still take in the window (at most this many run at once).
    qsizetype rimasti(const QString &tessera, const QString &indirizzo, qint64 ora) const;
    // Milliseconds a login of the card from the address waits before it is checked.
    qint64 attesa(const QString &tessera, const QString &indirizzo, qint64 ora) const;
    // A refusal at `ora`; `ritira` takes one back (false when it is no longer kept).
    void registra(const QString &tessera, const QString &indirizzo, qint64 ora);
    bool ritira(const QString &tessera, const QString &indirizzo, qint64 ora);
    // A login from the address got in: its refusals of the card go, those of other
    // addresses and its own count whatever the card stay.
    void dimentica(const QString &tessera, const QString &indirizzo);
    void pota(qint64 ora);   // drops the entries with no refusal left in the window
    int tessere() const { return int(m_tentativi.size()); }
    int indirizzi() const { return int(m_perIndirizzo.size()); }

private:
    using Indirizzi = QHash<QString, QList<qint64>>;
    struct Conto {
        qsizetype qui = 0, altrove = 0;   // refusals in the window from the address, from the others
        qint64 ultimoQui = 0, ultimo = 0;
    };
    Conto conto(const QString &tessera, const QString &indirizzo, qint64 ora) const;
    qint64 finestra() const { return qint64(m_opzioni.finestraTentativiSecondi) * 1000; }
    // The wait after `n` refusals: none, then doubling from `attesaDopoRifiutoMs`, at most 8 times it.
    qint64 ritardo(qsizetype n) const;
    // An address's refusals whatever the card, still held at `ora` (they drain at
    // `tentativiPerIndirizzoOra` an hour), and when it was last refused.
    struct Debito {
        double refusi = 0;   // as of `da`
        qint64 da = 0;
    };
    double debito(const QString &indirizzo, qint64 ora) const;

    const Opzioni &m_opzioni;
    QHash<QString, Indirizzi> m_tentativi;
    QHash<QString, Debito> m_perIndirizzo;
};

} // namespace srv
