// Every command handler through the real dispatcher and rights check, on a logged-in
// session of one of the demo club's roles (or none): the input's first byte chooses the
// role, the rest is a list of commands separated by NUL bytes, sent in one write. The
// sessions stay open from one input to the next (a closed or refused one logs in again;
// an account the input deleted or changed is put back). Checks: one reply per command,
// in order, unless the server closes the connection; the server keeps running; no reply
// holds a password hash, and no reply to a session without staff roles (none, or the
// athlete) holds another archer's notification token, unless an input ever wrote one.
#include "banco.h"

#include <array>

namespace {

std::unique_ptr<ClientProva> &sessione(int ruolo)
{
    static std::array<std::unique_ptr<ClientProva>, 16> sessioni;
    return sessioni[size_t(ruolo)];
}

ClientProva &pronta(fuzz::Banco &b, int ruolo)
{
    std::unique_ptr<ClientProva> &c = sessione(ruolo);
    if (c && fuzz::connesso(*c))
        return *c;
    c = b.ambiente->client();
    fuzz::esigi(fuzz::connesso(*c), "connessione TLS non riuscita", c->socket->errorString().toUtf8());
    if (ruolo == 0)
        return *c;
    const srv::AccountDemo &a = b.account[ruolo - 1];
    if (!c->login(a.tessera, a.password)) {
        // Deleted, or its password or roles changed by an earlier input: put back.
        b.ambiente->server.aggiungiArciere(a.tessera, a.password, a.ruoli, "{}");
        c = b.ambiente->client();
        fuzz::esigi(c->login(a.tessera, a.password), "login non riuscito dopo il ripristino", a.tessera.toUtf8());
    }
    return *c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    if (n < 2)
        return 0;
    fuzz::Banco &b = fuzz::banco();
    const int ruolo = dati[0] % (b.account.size() + 1);
    QList<QByteArray> comandi = QByteArray(reinterpret_cast<const char *>(dati + 1), qsizetype(n - 1)).split('\0');
    comandi.removeIf([](const QByteArray &c) { return c.isEmpty(); });
    if (comandi.size() > 16)
        comandi.resize(16);
    if (comandi.isEmpty())
        return 0;
    ClientProva &c = pronta(b, ruolo);
    static bool scritti = false;   // an input wrote such a text: replies may echo it
    const QByteArray tutto(reinterpret_cast<const char *>(dati), qsizetype(n));
    scritti = scritti || tutto.contains("pbkdf2") || tutto.contains("demo-token-") || tutto.contains("demo+tok/");
    const QList<QByteArray> risposte = fuzz::inviaInFila(c, comandi);
    fuzz::esigi(risposte.size() == comandi.size() || !fuzz::connesso(c), "risposte mancanti");
    if (scritti)
        return 0;
    const QString propria = ruolo > 0 ? b.account[ruolo - 1].tessera : QString();
    for (qsizetype i = 0; i < risposte.size(); ++i) {
        fuzz::esigi(!risposte[i].contains("pbkdf2"), "una risposta contiene l'hash di una password", comandi[i]);
        if (ruolo > 1)
            continue;
        for (const srv::AccountDemo &a : b.account)
            if (a.tessera != propria)
                fuzz::esigi(!risposte[i].contains(("demo-token-" + a.tessera).toUtf8())
                                && !risposte[i].contains(("demo+tok/" + a.tessera).toUtf8()),
                            "una risposta a chi non è dello staff contiene il token di un altro arciere", comandi[i]);
    }
    return 0;
}
