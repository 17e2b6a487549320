// The frame decoder of the command port, on a new connection per input, with a login
// first when the input's first byte is odd. The rest goes as raw bytes in one write.
// Read on their own: the whole frames before the first header that is incomplete or
// over the bound. Checks: the server answers each of those frames, one reply each in
// order (it may close the connection, never leave one without a reply), and closes the
// connection at a header over the largest frame a login allows.
#include "banco.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    if (n == 0)
        return 0;
    fuzz::Banco &b = fuzz::banco();
    auto c = b.ambiente->client();
    fuzz::esigi(fuzz::connesso(*c), "connessione TLS non riuscita", c->socket->errorString().toUtf8());
    if (dati[0] & 1) {
        const srv::AccountDemo &a = b.account.value((dati[0] >> 1) % b.account.size());
        fuzz::esigi(c->login(a.tessera, a.password), "login non riuscito", a.tessera.toUtf8());
    }
    const QByteArray grezzi(reinterpret_cast<const char *>(dati + 1), qsizetype(n - 1));
    const srv::Opzioni o;
    qsizetype p = 0, interi = 0;
    bool oltre = false;
    while (grezzi.size() - p >= 4) {
        const quint32 lunghezza = qFromBigEndian<quint32>(grezzi.constData() + p);
        if (lunghezza > o.frameMassimo) {
            oltre = true;
            break;
        }
        if (grezzi.size() - p - 4 < qsizetype(lunghezza))
            break;
        ++interi;
        p += 4 + lunghezza;
    }
    c->inviaGrezzo(grezzi);
    qsizetype risposte = 0;
    while (risposte < interi) {
        if (!fuzz::risposta(*c)) {
            fuzz::esigi(!fuzz::connesso(*c), "una richiesta resta senza risposta", grezzi.left(200).toHex());
            break;
        }
        ++risposte;
    }
    if (risposte == interi && fuzz::connesso(*c)) {
        // Nothing else may come; an oversized header closes the connection.
        if (oltre)
            fuzz::esigi(fuzz::attendi(*c->socket, [&c] { return !fuzz::connesso(*c); }, 20000),
                        "intestazione oltre il limite senza chiusura");
        QCoreApplication::processEvents();
        const bool altre = std::any_of(c->frames.begin(), c->frames.end(), [](const QByteArray &f) { return !fuzz::spinta(f); });
        fuzz::esigi(!altre, "una risposta in più", c->frames.empty() ? QByteArray() : c->frames.front());
    }
    c->socket->abort();
    QCoreApplication::processEvents();
    return 0;
}
