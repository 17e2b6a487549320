#pragma once
// The login throttle: refused logins of a card, kept per address, within the window of
// `Opzioni::finestraTentativiSecondi`, oldest first. An address that failed waits before
// each further attempt of that card, longer after each refusal, and past
// `tentativiMassimi` refusals it is refused for the rest of the window; the card's
// refusals from all addresses together only slow its logins, and while the other
// addresses hold that many, an address is refused after its first. So an address that
// never failed always gets its login checked, and each address keeps today's number of
// guesses (fewer while the card is guessed at from elsewhere).
// The table is bounded: a new card prunes the expired entries once
// `tessereTracciateMassime` cards are kept and, still full, forgets the card refused
// longest ago; a card keeps `indirizziPerTessera` addresses, forgetting the one refused
// longest ago. Logins (accesso.cpp) and the password change (profilo.cpp) count here;
// the hub prunes now and then.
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
    // A login from the address got in: its refusals go, those of other addresses stay.
    void dimentica(const QString &tessera, const QString &indirizzo);
    void pota(qint64 ora);   // drops the entries with no refusal left in the window
    int tessere() const { return int(m_tentativi.size()); }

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

    const Opzioni &m_opzioni;
    QHash<QString, Indirizzi> m_tentativi;
};

} // namespace srv
