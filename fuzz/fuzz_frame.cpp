// The frame decoder of the command port, on a new connection per input, with a login
// first when the input's first byte is odd. The rest goes as raw bytes in one write.
// Read on their own: the whole frames before the first header that is incomplete or
// over the bound (1 MiB before a login, 32 MiB after). Checks: the server answers each
// of those frames, one reply each in order (it may close the connection, never leave one
// without a reply); it closes the connection at a header over the bound of its state;
// a logged-in connection announcing more than the anonymous bound but within its own is
// kept, waiting for the rest, while another connection is served.
// The first byte's top three bits add holders of the budget of large frames beside it:
// (bits & 3) logged-in connections of as many cards and (bits >> 2) * 2 anonymous ones,
// each announcing a large frame and sending part of it; with them, another member's
// frame of 300 kB is still answered.
#include "banco.h"

namespace {

// A connection holding part of a large frame, logged in as `account` (none: anonymous).
std::unique_ptr<ClientProva> trattiene(fuzz::Banco &b, const srv::AccountDemo *account, quint32 annunciati, qsizetype inviati)
{
    auto c = b.ambiente->client();
    fuzz::esigi(fuzz::connesso(*c), "connessione TLS non riuscita", c->socket->errorString().toUtf8());
    if (account)
        fuzz::esigi(c->login(account->tessera, account->password), "login non riuscito", account->tessera.toUtf8());
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(annunciati, h.data());
    c->inviaGrezzo(h + QByteArray(inviati, 'h'));
    return c;
}

} // namespace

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
    std::vector<std::unique_ptr<ClientProva>> trattenute;
    const int tessere = (dati[0] >> 5) & 3, anonime = (dati[0] >> 7) * 2;
    for (int i = 0; i < tessere; ++i)
        trattenute.push_back(trattiene(b, &b.account[i % b.account.size()], quint32(o.frameMassimo - i * 4096),
                                       qsizetype(256 + 64 * i) << 10));
    for (int i = 0; i < anonime; ++i)
        trattenute.push_back(trattiene(b, nullptr, quint32(o.frameMassimoAnonimo - i), qsizetype(128 + 64 * i) << 10));
    const bool login = dati[0] & 1;
    const qint64 limite = login ? o.frameMassimo : o.frameMassimoAnonimo;
    qsizetype p = 0, interi = 0;
    bool oltre = false, oltreAnonimo = false;
    while (grezzi.size() - p >= 4) {
        const quint32 lunghezza = qFromBigEndian<quint32>(grezzi.constData() + p);
        if (lunghezza > limite) {
            oltre = true;
            break;
        }
        if (lunghezza > o.frameMassimoAnonimo && grezzi.size() - p - 4 < qsizetype(lunghezza)) {
            oltreAnonimo = true;   // logged in: a large frame on its way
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
                        login ? "intestazione oltre il limite dopo il login senza chiusura"
                              : "intestazione oltre il limite prima del login senza chiusura");
        if (oltreAnonimo) {
            // Served meanwhile: another connection's round trip, then this one still open.
            auto altra = b.ambiente->client();
            fuzz::esigi(fuzz::connesso(*altra), "connessione TLS non riuscita", altra->socket->errorString().toUtf8());
            altra->invia("get_base");
            fuzz::esigi(fuzz::risposta(*altra).has_value(), "un'altra connessione non è servita");
            QCoreApplication::processEvents();
            fuzz::esigi(fuzz::connesso(*c), "un frame dopo il login entro il suo limite chiude la connessione",
                        grezzi.mid(p, 4).toHex());
        }
        QCoreApplication::processEvents();
        const bool altre = std::any_of(c->frames.begin(), c->frames.end(), [](const QByteArray &f) { return !fuzz::spinta(f); });
        fuzz::esigi(!altre, "una risposta in più", c->frames.empty() ? QByteArray() : c->frames.front());
    }
    if (!trattenute.empty()) {
        const srv::AccountDemo &a = b.account.value(((dati[0] >> 1) + 1) % b.account.size());
        auto membro = b.ambiente->client();
        fuzz::esigi(fuzz::connesso(*membro) && membro->login(a.tessera, a.password), "login del socio non riuscito");
        membro->invia("get_data||" + QString(300 * 1000, 'z'));
        fuzz::esigi(fuzz::risposta(*membro, 5000).has_value(), "il frame di un socio attende chi trattiene il budget");
        membro->socket->abort();
        for (const auto &t : trattenute)
            t->socket->abort();
    }
    c->socket->abort();
    QCoreApplication::processEvents();
    return 0;
}
