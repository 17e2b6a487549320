/*
 * Remembers the replies of creating commands so that a resent command does not create anything a
 * second time. RegistroCreati keeps these replies in memory, in a deque ordered oldest first, and
 * updates totaleByte through peso on every insertion and removal. The expected call order per
 * connection is ricevuto for each incoming command, registra after a creating command runs,
 * inviata once its reply reaches the socket, and chiusa when the connection drops; riprendi then
 * takes a matching entry out of a dropped connection. The free functions store marked replies in
 * the una_volta table, keyed by login and mark, and prune rows by age and by a per-login count.
 */
#include "creati.h"

#include "archivio.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace srv {

namespace {

// The SHA-256 digest is always 32 bytes, so an entry's weight does not grow with the length of the
// command text.
QByteArray impronta(const QByteArray &testo)
{
    return QCryptographicHash::hash(testo, QCryptographicHash::Sha256);
}

} // namespace

// Estimated memory of an entry: 64 bytes of fixed overhead, two bytes per character of chi, the
// digest and the reply; with a 6-character chi and a 100-byte reply that is 64 + 12 + 32 + 100 =
// 208.
qint64 RegistroCreati::Voce::peso() const
{
    return 64 + chi.size() * qint64(sizeof(QChar)) + impronta.size() + risposta.size();
}

// The iterator must point at an element; subtracting before erasing keeps totaleByte equal to the
// sum of peso over elenco.
void RegistroCreati::scarta(std::deque<Voce>::iterator it)
{
    totaleByte -= it->peso();
    elenco.erase(it);
}

// Entries with scadenza ≤ ora go; entries still without scadenza belong to open connections and
// always stay.
void RegistroCreati::scartaScadute(qint64 ora)
{
    for (auto it = elenco.begin(); it != elenco.end();) {
        if (it->scadenza && *it->scadenza <= ora) {
            totaleByte -= it->peso();
            it = elenco.erase(it);
        } else {
            ++it;
        }
    }
}

// conVoci lets commands on connections without entries skip the linear scan. Trace: Login inserts
// into dopoLogin, Assistenza leaves the set as it is, and the following Altro reads primo as true,
// removes the connection and returns true; a second Altro then returns false.
bool RegistroCreati::ricevuto(quint64 connessione, Tipo tipo)
{
    // The channel sends one command at a time: the one before this has been answered.
    if (conVoci.remove(connessione)) {
        for (auto it = elenco.begin(); it != elenco.end();) {
            if (it->connessione == connessione && !it->scadenza) {
                totaleByte -= it->peso();
                it = elenco.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Read before the set is updated, so the result reflects the previous command, not this one.
    const bool primo = dopoLogin.contains(connessione);
    if (tipo == Tipo::Login)
        dopoLogin.insert(connessione);
    else if (tipo == Tipo::Altro)
        dopoLogin.remove(connessione);
    return primo && tipo == Tipo::Altro;
}

void RegistroCreati::registra(quint64 connessione, const QString &chi, const QByteArray &testo,
                              const QByteArray &risposta)
{
    Voce v{connessione, chi, impronta(testo), risposta, std::nullopt};
    // An entry heavier than the whole byte bound is never kept, and non-positive limits turn
    // recording off; because of this check, the eviction loop below never removes the entry just
    // pushed.
    if (v.peso() > limiti.byte || limiti.voci <= 0 || limiti.perConnessione <= 0)
        return;
    // Only the last few of one connection: the channel resends only the command in flight.
    const auto stessa = [connessione](const Voce &x) { return x.connessione == connessione && !x.scadenza; };
    // A count at or above perConnessione (which is positive here) guarantees find_if hits, and
    // since elenco is oldest first it hits this connection's oldest open entry.
    if (std::count_if(elenco.begin(), elenco.end(), stessa) >= limiti.perConnessione)
        scarta(std::find_if(elenco.begin(), elenco.end(), stessa));
    totaleByte += v.peso();
    elenco.push_back(std::move(v));
    conVoci.insert(connessione);
    while (qsizetype(elenco.size()) > limiti.voci || totaleByte > limiti.byte)
        scarta(elenco.begin());
}

void RegistroCreati::inviata(quint64 connessione)
{
    // Only open entries are marked; entries already given a scadenza by chiusa keep their flag.
    for (Voce &v : elenco)
        if (v.connessione == connessione && !v.scadenza)
            v.inviata = true;
}

void RegistroCreati::chiusa(quint64 connessione, qint64 ora, bool scritto)
{
    dopoLogin.remove(connessione);
    conVoci.remove(connessione);
    // Pruning runs before scadenza is set, so the entries being closed now cannot be dropped by
    // this same call.
    scartaScadute(ora);
    for (auto it = elenco.begin(); it != elenco.end();) {
        if (it->connessione != connessione || it->scadenza) {
            ++it;
        } else if (scritto && it->inviata) {
            totaleByte -= it->peso();
            it = elenco.erase(it);   // delivered: a later identical command is a new one
        } else {
            // With ora 1000 and durataMs 120000 the entry expires at 121000; scartaScadute at
            // exactly 121000 already drops it, because the test is ≤.
            it->scadenza = ora + limiti.durataMs;
            ++it;
        }
    }
}

std::optional<QByteArray> RegistroCreati::riprendi(const QString &chi, const QByteArray &testo, qint64 ora)
{
    scartaScadute(ora);
    if (elenco.empty())
        return std::nullopt;
    const QByteArray cercata = impronta(testo);
    // The newest match: the copy most likely to be the one resent.
    for (auto it = elenco.end(); it != elenco.begin();) {
        --it;
        // Only entries of dropped connections match, so a copy sent while the first connection is
        // still open runs as a new command; scarta makes each kept reply usable once.
        if (it->scadenza && it->chi == chi && it->impronta == cercata) {
            const QByteArray r = it->risposta;
            scarta(it);
            return r;
        }
    }
    return std::nullopt;
}

void RegistroCreati::svuota()
{
    elenco.clear();
    dopoLogin.clear();
    conVoci.clear();
    totaleByte = 0;
}

bool creaSchemaUnaVolta(const QSqlDatabase &db, QString *errore)
{
    // The primary key (chi, marca) allows one row per login and mark; the index on quando serves
    // the age pruning.
    return creaSchema(db,
                      {"CREATE TABLE IF NOT EXISTS una_volta ("
                       " chi TEXT NOT NULL, marca TEXT NOT NULL, impronta BLOB NOT NULL, risposta BLOB NOT NULL,"
                       " quando INTEGER NOT NULL, PRIMARY KEY (chi, marca))",
                       "CREATE INDEX IF NOT EXISTS una_volta_quando ON una_volta (quando)"},
                      errore);
}

std::optional<QByteArray> rispostaUnaVolta(const QSqlDatabase &db, const QString &chi, const QByteArray &marca,
                                           const QByteArray &testo)
{
    // The digest is part of the match, so reusing a mark with a different command text finds
    // nothing.
    Preparata pq(db, "SELECT risposta FROM una_volta WHERE chi = ? AND marca = ? AND impronta = ?");
    QSqlQuery &q = *pq;
    q.addBindValue(chi);
    q.addBindValue(QString::fromLatin1(marca));
    q.addBindValue(impronta(testo));
    if (!esegui(q) || !q.next())
        return std::nullopt;
    const QByteArray r = q.value(0).toByteArray();
    // A row that is found always yields a non-null array, even if the stored reply is empty.
    return r.isNull() ? QByteArray("") : r;
}

bool conservaUnaVolta(const QSqlDatabase &db, const QString &chi, const QByteArray &marca, const QByteArray &testo,
                      const QByteArray &risposta, qint64 oraMs)
{
    {
        Preparata pq(db, "DELETE FROM una_volta WHERE quando < ?");
        (*pq).addBindValue(oraMs - qint64(giorniUnaVolta) * 24 * 3600 * 1000);
        esegui(*pq);
    }
    {
        // REPLACE overwrites an existing row with the same chi and marca, including its text
        // digest and time.
        Preparata pq(db, "INSERT OR REPLACE INTO una_volta (chi, marca, impronta, risposta, quando) VALUES (?, ?, ?, ?, ?)");
        QSqlQuery &q = *pq;
        q.addBindValue(chi);
        q.addBindValue(QString::fromLatin1(marca));
        q.addBindValue(impronta(testo));
        // A null reply is stored as an empty blob so the NOT NULL constraint holds.
        q.addBindValue(QVariant(risposta.isNull() ? QByteArray("") : risposta));
        q.addBindValue(oraMs);
        if (!esegui(q))
            return false;
    }
    // The login's oldest beyond its bound.
    Preparata pq(db, "DELETE FROM una_volta WHERE chi = ? AND rowid NOT IN"
                     " (SELECT rowid FROM una_volta WHERE chi = ? ORDER BY quando DESC, rowid DESC LIMIT ?)");
    QSqlQuery &q = *pq;
    q.addBindValue(chi);
    q.addBindValue(chi);
    q.addBindValue(perLoginUnaVolta);
    return esegui(q);
}

} // namespace srv
