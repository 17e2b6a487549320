#pragma once
// The login throttle: refused logins per card within the window of
// `Opzioni::finestraTentativiSecondi`, oldest first. The table is bounded: a new card
// prunes the expired entries once `tessereTracciateMassime` cards are kept and, still
// full, forgets the card refused longest ago. Logins (accesso.cpp) and the password
// change (profilo.cpp) count here; the hub prunes now and then.
#include "opzioni_server.h"

#include <QHash>
#include <QList>
#include <QString>

namespace srv {

class FrenoAccessi {
public:
    explicit FrenoAccessi(const Opzioni &opzioni) : m_opzioni(opzioni) {}

    // The card's list, after dropping its expired entries (the caller adds its refusal).
    QList<qint64> &tentativiDi(const QString &tessera, qint64 ora);
    // Refusals of the card within the window; adds no entry.
    qsizetype fallimenti(const QString &tessera, qint64 ora) const;
    void dimentica(const QString &tessera) { m_tentativi.remove(tessera); }
    void pota(qint64 ora);   // drops the cards with no refusal left in the window
    int tessere() const { return int(m_tentativi.size()); }

private:
    qint64 finestra() const { return qint64(m_opzioni.finestraTentativiSecondi) * 1000; }

    const Opzioni &m_opzioni;
    QHash<QString, QList<qint64>> m_tentativi;
};

} // namespace srv
