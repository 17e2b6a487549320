// Every command handler through the real dispatcher and rights check, on a logged-in
// session of one of the demo club's roles (or none): the input's first byte chooses the
// role, the rest is a list of commands separated by NUL bytes, sent in one write. The
// sessions stay open from one input to the next (a closed or refused one logs in again;
// an account the input deleted or changed is put back). Checks: one reply per command,
// in order, unless the server closes the connection; the server keeps running; no reply
// holds a password hash, and no reply to a session without staff roles (none, or the
// athlete) holds another archer's notification token, record or the club's movements,
// unless an input ever wrote one; a notice about a card's record or sessions reaches
// another card's session only when the input named that card.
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

// The notices the input made, each session's up to a frame sent to all of them after the
// replies: a notice about one card's record or sessions ("Aggiornamento_dati",
// "Sessione_chiusa") reaches another session only when the input named its card (or
// changed the personal fields of every record); a session without a login gets none.
void avvisiAttesi(fuzz::Banco &b, int ruolo, const QByteArray &tutto)
{
    const QByteArray fine = "fine-degli-avvisi";
    b.ambiente->server.inviaFrameGrezzo(fine);
    for (int k = 0; k <= int(b.account.size()); ++k) {
        std::unique_ptr<ClientProva> &s = sessione(k);
        if (!s || !fuzz::connesso(*s))
            continue;
        for (;;) {
            fuzz::attendi(*s->socket, [&s] { return !s->frames.empty() || !fuzz::connesso(*s); }, 20000);
            if (s->frames.empty())
                break;   // closed
            const QByteArray f = std::move(s->frames.front());
            s->frames.pop_front();
            if (f == fine)
                break;
            if (k == ruolo)
                continue;
            fuzz::esigi(k > 0 || !fuzz::spinta(f), "una sessione senza accesso riceve un avviso", f + "\n" + tutto);
            const bool perTessera = f.startsWith("modifica_dati||Aggiornamento_dati") || f.startsWith("modifica_dati||Sessione_chiusa");
            const bool nominata = k > 0 && tutto.contains(b.account[k - 1].tessera.toUtf8());
            fuzz::esigi(!perTessera || nominata || tutto.contains("update_campi"),
                        "un avviso su una tessera raggiunge la sessione di un'altra", f + "\n" + tutto);
        }
    }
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
    avvisiAttesi(b, ruolo, tutto);
    // Assistance lives in the session: the next input starts outside it.
    if (tutto.contains("login_admin"))
        sessione(ruolo).reset();
    scritti = scritti || tutto.contains("333 000 ") || tutto.contains("Bolletta") || tutto.contains("Palestra comunale")
              || tutto.contains("Contributo sponsor");
    if (scritti)
        return 0;
    const QString propria = ruolo > 0 ? b.account[ruolo - 1].tessera : QString();
    for (qsizetype i = 0; i < risposte.size(); ++i) {
        fuzz::esigi(!risposte[i].contains("pbkdf2"), "una risposta contiene l'hash di una password", comandi[i]);
        if (ruolo > 1)
            continue;
        for (const srv::AccountDemo &a : b.account)
            if (a.tessera != propria) {
                fuzz::esigi(!risposte[i].contains(("demo-token-" + a.tessera).toUtf8())
                                && !risposte[i].contains(("demo+tok/" + a.tessera).toUtf8()),
                            "una risposta a chi non è dello staff contiene il token di un altro arciere", comandi[i]);
                fuzz::esigi(!risposte[i].contains(("333 000 " + a.tessera.mid(3)).toUtf8()),
                            "una risposta a chi non è dello staff contiene il record di un altro arciere", comandi[i]);
            }
        for (const char *movimento : {"Bolletta elettrica", "Palestra comunale", "Contributo sponsor"})
            fuzz::esigi(!risposte[i].contains(movimento),
                        "una risposta a chi non è dello staff contiene i movimenti della società", comandi[i]);
    }
    return 0;
}
