// The command port's connections: frames read and split into requests (the budget of
// large frames being received, one batch per turn), the requests answered in order, and
// the replies written (short frames of one turn gathered, large ones a slice at a time
// as the socket drains, the output bound, split replies of the test hooks).
#include "ascolto_tls.h"
#include "server_impl.h"

#include <QMetaMethod>
#include <QSet>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <chrono>

namespace srv {

namespace {

constexpr int pausaDivisioneMs = 20;
// Requests taken from one connection in one turn of the event loop.
constexpr int lotto = 64;
// The socket's own read buffer: beyond it the kernel holds the bytes back.
constexpr qint64 bufferSocket = qint64(1) << 20;
// A large reply goes to the socket a slice of this size at a time, while the socket holds
// less than `codaSocket` not yet sent: encryption overlaps the sending, and the socket's
// and the TLS layer's buffers stay the size of a few slices, not of the reply, so they
// are small again once the reply is out.
constexpr qsizetype fettaUscita = qsizetype(256) << 10;
constexpr qint64 codaSocket = qint64(1) << 20;
// A large frame that grew by less than `passoCrescita` in `frameFermoMs` while it was read
// (a sender far below any real line's rate) gives way at once to a frame waiting for
// room; the waiting ones are looked at every `controlloLentiMs`.
constexpr qint64 passoCrescita = 16 * 1024;
constexpr int controlloLentiMs = 250;

// What the socket holds not yet handed to the system: plain text and encrypted records.
qint64 inSocket(const QSslSocket &s) { return s.bytesToWrite() + s.encryptedBytesToWrite(); }

// A text whose first word begins with "login" or "change_pass" (any case, any separator)
// may carry a password anywhere: only the word is kept, each "||" field shown as "***".
// A login as sent ("login_v2||3001||pw": a card of digits first) is left to the usual
// masking, which shows the card. nullopt for every other text.
std::optional<QByteArray> loginMalformato(const QByteArray &testo)
{
    qsizetype spazi = 0;
    while (spazi < testo.size() && std::isspace(static_cast<unsigned char>(testo[spazi])))
        ++spazi;
    const QByteArray t = testo.mid(spazi);
    const QByteArray minuscolo = t.left(11).toLower();
    if (!minuscolo.startsWith("login") && !minuscolo.startsWith("change_pass"))
        return std::nullopt;
    const QByteArray nome = nomeComando(t);
    if (spazi == 0 && (nome == "login" || nome == "login_v2" || nome == "login_admin")) {
        const qsizetype da = nome.size() + 2;
        const qsizetype fine = t.indexOf("||", da);
        const QByteArray tessera = t.mid(da, (fine < 0 ? t.size() : fine) - da);
        const bool cifre = !tessera.isEmpty() && tessera.size() <= 16
                           && std::all_of(tessera.begin(), tessera.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (cifre)
            return std::nullopt;   // the password, if any, is masked as usual
    }
    qsizetype n = 0;
    while (n < nome.size() && n < 32 && (std::isalnum(static_cast<unsigned char>(nome[n])) || nome[n] == '_'))
        ++n;
    QByteArray out = nome.left(n);
    if (!nome.mid(n).trimmed().isEmpty())
        out += "|***";
    else
        out += nome.mid(n, 8);
    const qsizetype campi = std::min<qsizetype>(t.count("||"), 8);
    for (qsizetype i = 0; i < campi; ++i)
        out += "||***";
    return out;
}

// Milliseconds of a clock that test clocks and clock changes do not move.
qint64 msMonotoni()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray intestazione(quint32 n)
{
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(n, h.data());
    return h;
}

} // namespace

void Server::Impl::nuovaConnessione()
{
    while (serverComandi->hasPendingConnections()) {
        auto *sock = qobject_cast<QSslSocket *>(serverComandi->nextPendingConnection());
        if (!sock)
            continue;
        if (sock->state() != QAbstractSocket::ConnectedState || inArresto) {   // gave way while pending
            sock->abort();
            sock->deleteLater();
            continue;
        }
        auto s = std::make_unique<Sessione>();
        s->id = prossimoId++;
        s->socket = sock;
        s->peer = sock->peerAddress().toString() + ':' + QString::number(sock->peerPort());
        const quint64 id = s->id;
        sock->setReadBufferSize(bufferSocket);
        QTimer::singleShot(opzioni.attesaLoginMs, sock, [this, id] {
            Sessione *s = sessione(id);
            if (!s || s->autenticata())
                return;
            if (s->rispostaInRitardo) {
                s->loginScaduto = true;   // a login being checked: its reply first (`consegna`)
                return;
            }
            registra(QString("#%1 nessun login entro %2 ms: connessione chiusa").arg(id).arg(opzioni.attesaLoginMs));
            chiudiSessione(*s);
        });
        QObject::connect(sock, &QSslSocket::readyRead, q, [this, id] {
            if (Sessione *s = sessione(id))
                datiRicevuti(*s);
        });
        QObject::connect(sock, &QSslSocket::bytesWritten, q, [this, id] {
            Sessione *s = sessione(id);
            if (!s)
                return;
            if (s->chiudiQuandoScritto && s->uscita.empty() && s->socket && s->socket->bytesToWrite() == 0)
                chiudiSessione(*s);
            else if (s->fermaPerUscita && inUscita(*s) < opzioni.uscitaMassima / 2)
                riprendiInCoda(*s);
        });
        QObject::connect(sock, &QSslSocket::encryptedBytesWritten, q, [this, id] {
            Sessione *s = sessione(id);
            if (s && !s->uscita.empty() && !s->uscitaInPausa)
                pompaUscita(*s);   // the next slices of a large reply
            if (s && s->fermaPerUscita && inUscita(*s) < opzioni.uscitaMassima / 2)
                riprendiInCoda(*s);
        });
        QObject::connect(sock, &QSslSocket::disconnected, q, [this, id] { rimuovi(id); });
        QObject::connect(sock, &QSslSocket::errorOccurred, q, [this, id](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError) {
                // The end of the stream is followed by `disconnected`; the peer's TLS
                // close alone (TCP still open) is not: no request can follow it.
                QMetaObject::invokeMethod(q, [this, id] {
                    Sessione *s = sessione(id);
                    if (s && s->socket && s->socket->state() == QAbstractSocket::ConnectedState) {
                        registra(QString("#%1 chiusura TLS del client").arg(id));
                        chiudiSessione(*s);
                    }
                }, Qt::QueuedConnection);
                return;
            }
            if (Sessione *s = sessione(id)) {
                registra(QString("#%1 errore: %2").arg(id).arg(s->socket ? s->socket->errorString() : QString()));
                chiudiSessione(*s);
            }
        });
        registra(QString("#%1 connessione da %2").arg(id).arg(s->peer));
        sessioni.emplace(id, std::move(s));
        if (sock->bytesAvailable() > 0)
            datiRicevuti(*sessione(id));
    }
}

void Server::Impl::datiRicevuti(Sessione &s)
{
    if (!s.socket || s.chiusa)
        return;
    // Requests still waiting, or too much unsent: read on when they are done. While the
    // server stops nothing more is read.
    if (!s.richieste.empty() || s.rispostaInRitardo || inArresto) {
        s.tenutaDalServer = true;
        return;
    }
    if (inUscita(s) >= opzioni.uscitaMassima) {
        s.fermaPerUscita = true;
        s.tenutaDalServer = true;
        return;
    }
    // A large frame in progress reads only as far as its room in the shared budget goes.
    const qint64 disponibili = s.socket->bytesAvailable();
    if (s.lunghezzaAttesa && !riserva(s, s.buffer.size() - s.inizio + disponibili)) {
        s.tenutaDalServer = true;
        return;
    }
    const qint64 ora = msMonotoni();
    if (std::exchange(s.tenutaDalServer, false))
        s.crescitaMs = ora;   // held here: not the sender's slowness
    // Read straight into the buffer: no temporary array per delivery.
    if (disponibili > 0) {
        const qsizetype vecchia = s.buffer.size();
        s.buffer.resize(vecchia + disponibili);
        const qint64 letti = s.socket->read(s.buffer.data() + vecchia, disponibili);
        s.buffer.resize(vecchia + std::max<qint64>(letti, 0));
    }
    const quint64 id = s.id;
    while (s.richieste.size() < size_t(lotto)) {
        const qsizetype disponibili = s.buffer.size() - s.inizio;
        if (!s.lunghezzaAttesa) {
            if (disponibili < 4)
                break;
            const quint32 n = qFromBigEndian<quint32>(s.buffer.constData() + s.inizio);
            s.inizio += 4;
            const qint64 limite = s.autenticata() ? opzioni.frameMassimo : opzioni.frameMassimoAnonimo;
            if (n > limite) {
                registra(QString("#%1 frame troppo grande (%2 byte): connessione chiusa").arg(id).arg(n));
                chiudiSessione(s);
                return;
            }
            s.lunghezzaAttesa = n;
            s.crescitaMs = ora;
            s.crescitaByte = 0;
            // One allocation for a large frame instead of repeated growth (its pages are
            // touched only as the bytes come).
            if (n >= frameLibero && s.buffer.capacity() < s.inizio + qsizetype(n))
                s.buffer.reserve(s.inizio + n);
            continue;
        }
        const qsizetype n = *s.lunghezzaAttesa;
        if (disponibili < n)
            break;
        QByteArray payload;
        if (n >= frameLibero && s.inizio + n == s.buffer.size()) {
            // A large frame that ends the buffer takes the buffer itself: no copy, and
            // its pages leave with it.
            s.buffer.remove(0, s.inizio);
            payload = std::exchange(s.buffer, QByteArray());
            s.inizio = 0;
        } else {
            payload = s.buffer.mid(s.inizio, n);
            s.inizio += n;
        }
        s.lunghezzaAttesa.reset();
        restituisci(s);
        s.uso = ++usi;
        if (!utf8Valido(payload)) {
            registra(QString("#%1 <- (UTF-8 non valido, %2 byte)").arg(id).arg(n));
            if (opzioni.agganciProva && opzioni.conservaComandi)
                ricevuti.append(QByteArray());
            s.richieste.push_back(std::nullopt);
            continue;
        }
        const std::optional<QByteArray> celato =
            registroAttivo() || opzioni.agganciProva ? loginMalformato(payload) : std::nullopt;
        if (registroAttivo())
            registra(QString("#%1 <- %2").arg(id).arg(celato ? QString::fromUtf8(*celato) : testoRegistro(payload)));
        const QByteArray visibile = !opzioni.agganciProva ? QByteArray() : celato ? *celato : mascherato(payload);
        if (opzioni.agganciProva && opzioni.conservaComandi)
            ricevuti.append(visibile);
        s.richieste.push_back(std::move(payload));
        if (opzioni.agganciProva && q->isSignalConnected(QMetaMethod::fromSignal(&Server::comandoRicevuto))) {
            emit q->comandoRicevuto(QString::fromUtf8(visibile));
            if (!sessione(id))
                return;   // a slot closed the server
        }
    }
    // Drop consumed bytes once per delivery; the tail is at most one batch of frames.
    if (s.inizio > 0) {
        s.buffer.remove(0, s.inizio);
        s.inizio = 0;
    }
    // What a large frame in progress holds now is counted, whatever the room (the bytes
    // read with its header came before it was known), and its growth measured.
    if (s.lunghezzaAttesa && qint64(*s.lunghezzaAttesa) >= frameLibero) {
        const qint64 tenuti = std::min<qint64>(s.buffer.size(), *s.lunghezzaAttesa);
        if (tenuti > s.riservati)
            prendi(s, tenuti - s.riservati);
        if (tenuti - s.crescitaByte >= passoCrescita) {
            s.crescitaMs = ora;
            s.crescitaByte = tenuti;
        }
    }
    elabora(s);
}

void Server::Impl::elabora(Sessione &s)
{
    const quint64 id = s.id;
    while (!s.chiusa && !s.rispostaInRitardo && !s.richieste.empty()) {
        if (inUscita(s) >= opzioni.uscitaMassima) {
            s.fermaPerUscita = true;   // `bytesWritten` resumes
            return;
        }
        std::optional<QByteArray> testo = std::move(s.richieste.front());
        s.richieste.pop_front();
        if (!testo) {
            inviaFrame(s, no);
            continue;
        }
        // A command under a mark: its own name and text from here on.
        std::optional<unaVolta::Avvolto> avvolto = unaVolta::dividi(*testo);
        if (avvolto)
            testo = std::move(avvolto->testo);
        const QByteArray nome = nomeComando(*testo);
        if (auto c = chiusure.find(nome); opzioni.agganciProva && c != chiusure.end()) {
            if (--*c <= 0)
                chiusure.erase(c);
            registra(QString("#%1 %2: connessione chiusa senza risposta").arg(id).arg(QString::fromUtf8(nome)));
            chiudiSessione(s);
            return;
        }
        if (senzaRuolo(s, nome)) {
            avvisaRuoli(s);
            if (s.chiusa)
                return;   // past its output bound
        }
        if (inLettura(nome) && !avvolto) {
            leggiInParallelo(s, std::move(*testo));   // `consegnaLetture` goes on
            return;
        }
        Risposta risposta = rispondi(s, *testo, avvolto ? &avvolto->marca : nullptr);
        testo.reset();
        if (cambiaRuoli(nome))
            rileggiRuoli();
        if (!sessione(id))
            return;
        std::shared_ptr<FlussoRisposta> flusso = std::exchange(s.flusso, nullptr);
        if (auto c = chiusureDopoEsecuzione.find(nome); opzioni.agganciProva && c != chiusureDopoEsecuzione.end()) {
            if (--*c <= 0)
                chiusureDopoEsecuzione.erase(c);
            registra(QString("#%1 %2 eseguito: connessione chiusa senza risposta").arg(id).arg(QString::fromUtf8(nome)));
            chiudiSessione(s);
            return;
        }
        const int ritardo = opzioni.agganciProva ? ritardi.value(nome) : 0;
        if (risposta.differita) {
            s.rispostaInRitardo = true;
            risposta.differita->then(q, [this, id, ritardo](const QByteArray &r) {
                if (Sessione *s = sessione(id))
                    consegna(*s, r, ritardo);
            });
            return;
        }
        if (ritardo > 0) {
            s.rispostaInRitardo = true;
            consegna(s, std::move(risposta.testo), ritardo, std::move(flusso));
            return;
        }
        inviaFrame(s, risposta.testo, std::move(flusso));
    }
    // One batch per turn: the rest of the input waits for the next one. A partial frame
    // waits for `readyRead` instead: re-queued, it would spin.
    if (!s.chiusa && !s.rispostaInRitardo && s.richieste.empty() && s.socket &&
        (frameCompleto(s) || s.socket->bytesAvailable() > 0))
        riprendiInCoda(s);
}

QString Server::Impl::chiaveFrame(const Sessione &s) const
{
    if (s.autenticata())
        return s.tesseraLogin;
    return QLatin1Char('@') + s.peer.left(s.peer.lastIndexOf(QLatin1Char(':')));
}

qint64 Server::Impl::quotaFrame() const
{
    return std::max({opzioni.frameInCorsoPerTessera, opzioni.frameMassimo, opzioni.frameMassimoAnonimo});
}

Server::Impl::Ostacolo Server::Impl::ostacolo(const Sessione &s, qint64 voluti) const
{
    const qint64 piu = voluti - s.riservati;
    const bool anonimo = s.riservati > 0 ? s.riservatiAnonimi : !s.autenticata();
    const QString chiave = s.riservati > 0 ? s.riservatiPer : chiaveFrame(s);
    // Of the frames holding room that `stessa` picks, `s` began first: it reads on past
    // that bound (by one frame at most), so that frames each holding part of a full
    // budget and each waiting for more cannot hold each other for ever.
    const auto primo = [&](const auto &stessa) {
        if (s.riservati == 0)
            return false;
        for (const auto &[id, x] : sessioni)
            if (x.get() != &s && x->riservati > 0 && !x->chiusa && stessa(*x)
                && (x->riservatiDaMs < s.riservatiDaMs || (x->riservatiDaMs == s.riservatiDaMs && id < s.id)))
                return false;
        return true;
    };
    if (frameInCorsoPer.value(chiave) + piu > quotaFrame() && !primo([&](const Sessione &x) { return x.riservatiPer == chiave; }))
        return Ostacolo::Quota;
    if (anonimo && frameAnonimi + piu > std::max(opzioni.frameInCorsoMassimi / 4, opzioni.frameMassimoAnonimo)
        && !primo([](const Sessione &x) { return x.riservatiAnonimi; }))
        return Ostacolo::Anonimi;
    const bool piccolo = !anonimo && voluti <= opzioni.frameMassimoAnonimo;
    if (frameInCorso + piu > opzioni.frameInCorsoMassimi - (piccolo ? 0 : riservaPiccoli())
        && !primo([](const Sessione &) { return true; }))
        return Ostacolo::Totale;
    return Ostacolo::Nessuno;
}

bool Server::Impl::riserva(Sessione &s, qint64 voluti)
{
    const qint64 n = s.lunghezzaAttesa ? qint64(*s.lunghezzaAttesa) : 0;
    voluti = std::min(voluti, n);
    if (n < frameLibero || voluti <= s.riservati)
        return true;
    if (ostacolo(s, voluti) != Ostacolo::Nessuno) {
        s.vuole = voluti;
        if (!s.attendeMemoria) {
            s.attendeMemoria = true;
            if (s.attesaDaMs == 0) {
                s.attesaDaMs = msMonotoni();
                registra(QString("#%1 frame di %2 byte in attesa di memoria").arg(s.id).arg(n));
            }
            inAttesaDiMemoria.push_back(s.id);
            // The slow holders give way at once, the others after `attesaFrameMs`.
            if (!scadenzaMemoria.isActive()) {
                scadenzaMemoria.start(std::min({controlloLentiMs, opzioni.attesaFrameMs, opzioni.frameFermoMs}));
                QMetaObject::invokeMethod(q, [this] { liberaMemoria(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }
    s.attendeMemoria = false;
    s.attesaDaMs = 0;
    prendi(s, voluti - s.riservati);
    return true;
}

void Server::Impl::prendi(Sessione &s, qint64 byte)
{
    if (s.riservati == 0) {
        s.riservatiDaMs = msMonotoni();
        s.riservatiPer = chiaveFrame(s);
        s.riservatiAnonimi = !s.autenticata();
    }
    s.riservati += byte;
    frameInCorso += byte;
    frameInCorsoPer[s.riservatiPer] += byte;
    if (s.riservatiAnonimi)
        frameAnonimi += byte;
}

void Server::Impl::restituisci(Sessione &s)
{
    s.attesaDaMs = 0;
    if (s.riservati == 0)
        return;
    frameInCorso -= s.riservati;
    if (s.riservatiAnonimi)
        frameAnonimi -= s.riservati;
    if (auto it = frameInCorsoPer.find(s.riservatiPer); it != frameInCorsoPer.end() && (*it -= s.riservati) <= 0)
        frameInCorsoPer.erase(it);
    s.riservati = 0;
    s.riservatiPer.clear();
    risveglia();
}

void Server::Impl::risveglia()
{
    // The waiting ones that fit now read on, those whose share holds least first (a
    // card's or an address's many frames do not take the room before another's one);
    // one that finds the room gone when it reads waits again, keeping its time.
    std::vector<Sessione *> attese;
    for (quint64 id : inAttesaDiMemoria)
        if (Sessione *w = sessione(id); w && w->attendeMemoria && !w->chiusa)
            attese.push_back(w);
    std::stable_sort(attese.begin(), attese.end(), [this](const Sessione *a, const Sessione *b) {
        return frameInCorsoPer.value(chiaveFrame(*a)) < frameInCorsoPer.value(chiaveFrame(*b));
    });
    std::deque<quint64> ancora;
    for (Sessione *w : attese) {
        if (ostacolo(*w, w->vuole) != Ostacolo::Nessuno) {
            ancora.push_back(w->id);
            continue;
        }
        w->attendeMemoria = false;
        riprendiInCoda(*w);
    }
    inAttesaDiMemoria.swap(ancora);
    if (inAttesaDiMemoria.empty())
        scadenzaMemoria.stop();
}

bool Server::Impl::lento(const Sessione &s, qint64 ora) const
{
    return s.lunghezzaAttesa && !s.attendeMemoria && !s.tenutaDalServer && !s.chiusa && s.richieste.empty()
           && !s.rispostaInRitardo && !s.fermaPerUscita && s.socket && s.socket->bytesAvailable() == 0
           && ora - s.crescitaMs >= opzioni.frameFermoMs;
}

void Server::Impl::liberaMemoria()
{
    risveglia();   // those that fit by now (a frame that began first may go past a bound)
    if (inAttesaDiMemoria.empty()) {
        scadenzaMemoria.stop();
        return;
    }
    Sessione *attende = nullptr;
    for (quint64 id : inAttesaDiMemoria)
        if (Sessione *w = sessione(id); w && (!attende || w->attesaDaMs < attende->attesaDaMs))
            attende = w;
    const quint64 idAttende = attende->id;
    const auto bloccata = [&] {
        attende = sessione(idAttende);
        return attende && attende->attendeMemoria && ostacolo(*attende, attende->vuole) != Ostacolo::Nessuno;
    };
    // Of the frames holding room, those that can make room for the oldest waiting one:
    // its card's own when its share is full, the anonymous ones when theirs is.
    const Ostacolo perche = ostacolo(*attende, attende->vuole);
    const QString chiave = chiaveFrame(*attende);
    const qint64 ora = msMonotoni();
    std::vector<std::pair<quint64, qint64>> candidati;   // id, room held
    for (auto &[id, x] : sessioni)
        if (id != idAttende && x->riservati > 0 && !x->chiusa
            && (perche != Ostacolo::Quota || x->riservatiPer == chiave)
            && (perche != Ostacolo::Anonimi || x->riservatiAnonimi))
            candidati.emplace_back(id, x->riservati);
    std::sort(candidati.begin(), candidati.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    // A sender that has stopped gives way at once, the one holding most first, as many as
    // the oldest waiting frame needs.
    for (const auto &[id, tenuti] : candidati) {
        if (!bloccata())
            break;
        Sessione *x = sessione(id);
        if (!x || !lento(*x, ora))
            continue;
        registra(QString("#%1 frame di %2 byte non completato in %3 ms, fermo da %4 ms, mentre altri attendono: "
                         "connessione chiusa")
                     .arg(id).arg(*x->lunghezzaAttesa).arg(ora - x->riservatiDaMs).arg(ora - x->crescitaMs));
        chiudiSessione(*x);   // its room goes to the waiting ones
    }
    // Once the oldest has waited `attesaFrameMs`: of the frames holding room at least as
    // long, the one least received gives way.
    if (bloccata() && ora - attende->attesaDaMs >= opzioni.attesaFrameMs) {
        Sessione *scelta = nullptr;
        double parteScelta = 2;
        for (const auto &[id, tenuti] : candidati) {
            Sessione *x = sessione(id);
            if (!x || x->chiusa || x->riservati == 0 || ora - x->riservatiDaMs < opzioni.attesaFrameMs)
                continue;
            const double parte = double(x->buffer.size() - x->inizio) / double(std::max<quint32>(*x->lunghezzaAttesa, 1));
            if (parte < parteScelta) {
                scelta = x;
                parteScelta = parte;
            }
        }
        if (scelta) {
            registra(QString("#%1 frame di %2 byte non completato in %3 ms mentre altri attendono: connessione chiusa")
                         .arg(scelta->id).arg(*scelta->lunghezzaAttesa).arg(ora - scelta->riservatiDaMs));
            chiudiSessione(*scelta);
        }
    }
    if (!inAttesaDiMemoria.empty() && !scadenzaMemoria.isActive())
        scadenzaMemoria.start(std::min({controlloLentiMs, opzioni.attesaFrameMs, opzioni.frameFermoMs}));
}

bool Server::Impl::frameCompleto(const Sessione &s) const
{
    const qsizetype disponibili = s.buffer.size() - s.inizio;
    if (s.lunghezzaAttesa)
        return disponibili >= qsizetype(*s.lunghezzaAttesa);
    return disponibili >= 4
        && disponibili - 4 >= qsizetype(qFromBigEndian<quint32>(s.buffer.constData() + s.inizio));
}

qint64 Server::Impl::inUscita(const Sessione &s) const
{
    // Plain text not yet encrypted, and records not yet handed to the system.
    qint64 n = s.raccolti.size() + (s.socket ? s.socket->bytesToWrite() + s.socket->encryptedBytesToWrite() : 0);
    for (const Sessione::Pezzo &p : s.uscita)
        n += p.resto();
    return n;
}

void Server::Impl::riprendiInCoda(Sessione &s)
{
    s.fermaPerUscita = false;
    if (s.ripresaInCoda)
        return;
    s.ripresaInCoda = true;
    const quint64 id = s.id;
    QMetaObject::invokeMethod(q, [this, id] {
        Sessione *s = sessione(id);
        if (!s)
            return;
        s->ripresaInCoda = false;
        if (!s->richieste.empty())
            elabora(*s);
        else
            datiRicevuti(*s);
    }, Qt::QueuedConnection);
}

// Sends a reply held back (computed later or delayed by a test) and goes on with the
// connection's next requests.
void Server::Impl::consegna(Sessione &s, QByteArray risposta, int ritardo, std::shared_ptr<FlussoRisposta> flusso)
{
    const quint64 id = s.id;
    if (ritardo > 0) {
        QTimer::singleShot(ritardo, Qt::PreciseTimer, q, [this, id, r = std::move(risposta), f = std::move(flusso)] {
            if (Sessione *s = sessione(id))
                consegna(*s, r, 0, f);
        });
        return;
    }
    s.rispostaInRitardo = false;
    inviaFrame(s, risposta, std::move(flusso));
    Sessione *ancora = sessione(id);
    if (ancora && ancora->loginScaduto && !ancora->autenticata()) {
        registra(QString("#%1 nessun login entro %2 ms: connessione chiusa dopo la risposta").arg(id).arg(opzioni.attesaLoginMs));
        chiudiSessione(*ancora);
        return;
    }
    if (ancora)
        elabora(*ancora);
}

void Server::Impl::inviaFrame(Sessione &s, const QByteArray &payload, std::shared_ptr<FlussoRisposta> flusso)
{
    if (s.chiusa || !s.socket)
        return;
    const qsizetype taglio = opzioni.agganciProva ? divisione : 0;
    if (flusso && taglio > 0) {
        // A test's split frame: made whole first.
        QByteArray tutto;
        inviaFrame(s, flusso->tutto(tutto) ? tutto : no);
        return;
    }
    if (flusso && (!restituzione.isActive()))
        restituzione.start();
    if (flusso) {
        s.uscita.push_back({intestazione(quint32(flusso->lunghezza()))});
        s.uscita.push_back({{}, false, 0, std::move(flusso)});
        pompaUscita(s);
        pesaUscita(s);
        return;
    }
    if (payload.size() >= rispostaGrande && !restituzione.isActive())
        restituzione.start();
    if (taglio > 0 && taglio < 4 + payload.size()) {
        const QByteArray testa = intestazione(quint32(payload.size()));
        if (taglio < 4) {
            s.uscita.push_back({testa.left(taglio)});
            s.uscita.push_back({{}, true});
            s.uscita.push_back({testa.mid(taglio)});
            if (!payload.isEmpty())
                s.uscita.push_back({payload});
        } else {
            s.uscita.push_back({testa + payload.left(taglio - 4)});
            s.uscita.push_back({{}, true});
            s.uscita.push_back({payload.mid(taglio - 4)});
        }
    } else if (s.uscita.empty() && !s.uscitaInPausa) {
        char testa[4];
        qToBigEndian(quint32(payload.size()), testa);
        // A frame goes straight into the socket's buffer, which Qt encrypts at the end of
        // the turn of the event loop. Once that buffer holds a frame not yet encrypted,
        // the short frames after it are gathered and written once (`scaricaRaccolti`):
        // a lone reply queues nothing more.
        if (payload.size() < frameLibero && (s.frameNelGiro || s.socket->bytesToWrite() > 0)) {
            s.raccolti.append(testa, 4);
            s.raccolti.append(payload);
            if (!s.frameNelGiro) {
                s.frameNelGiro = true;
                QMetaObject::invokeMethod(q, [this, id = s.id] {
                    if (Sessione *s = sessione(id)) {
                        s->frameNelGiro = false;
                        scaricaRaccolti(*s);
                    }
                }, Qt::QueuedConnection);
            }
        } else {
            scaricaRaccolti(s);
            s.socket->write(testa, 4);
            if (payload.size() > fettaUscita) {
                s.uscita.push_back({payload});   // shared, not copied: written a slice at a time
                pompaUscita(s);
                pesaUscita(s);
                return;
            }
            s.socket->write(payload);
        }
        pesaUscita(s);
        return;   // `bytesWritten` closes a session that waits for its output
    } else {
        s.uscita.push_back({intestazione(quint32(payload.size()))});
        s.uscita.push_back({payload});
    }
    pompaUscita(s);
    pesaUscita(s);
}

bool Server::Impl::pesaUscita(Sessione &s)
{
    if (s.chiusa || !s.socket)
        return false;
    const qint64 n = inUscita(s);
    // One reply however large (what the client asked for: reading waits for it), and what
    // has piled up behind it.
    qint64 grande = 0;
    for (const Sessione::Pezzo &p : s.uscita)
        grande = std::max(grande, p.resto());
    if (n - grande > opzioni.uscitaPerConnessioneMassima) {
        registra(QString("#%1 %2 byte di risposte non ritirati: connessione chiusa").arg(s.id).arg(n));
        chiudiSessione(s, Chiusura::Brusca);
        return false;
    }
    s.uscitaPesata = std::min(s.uscitaPesata, n);
    // Counted without the largest reply, which may leave the queue within the turn.
    const auto margine = [&] {
        s.margineRaccolti = std::min(opzioni.uscitaPerConnessioneMassima - n, rispostaGrande - 1 - (n - s.uscitaPesata));
    };
    if (n - s.uscitaPesata < rispostaGrande) {
        margine();
        return true;
    }
    s.uscitaPesata = n;
    qint64 totale = 0;
    for (const auto &[id, x] : sessioni)
        totale += x->chiusa ? 0 : inUscita(*x);
    while (totale > opzioni.uscitaTotaleMassima) {
        Sessione *piena = nullptr;
        qint64 massima = 0;
        for (const auto &[id, x] : sessioni)
            if (const qint64 m = x->chiusa ? 0 : inUscita(*x); m > massima) {
                piena = x.get();
                massima = m;
            }
        if (!piena)
            break;
        registra(QString("#%1 %2 byte di risposte non ritirati, %3 su tutte le connessioni: connessione chiusa")
                     .arg(piena->id).arg(massima).arg(totale));
        totale -= massima;
        chiudiSessione(*piena, Chiusura::Brusca);
    }
    if (!s.chiusa)
        margine();
    return !s.chiusa;
}

void Server::Impl::scaricaRaccolti(Sessione &s)
{
    if (s.raccolti.isEmpty() || !s.socket || s.chiusa)
        return;
    s.socket->write(std::exchange(s.raccolti, QByteArray()));
}

void Server::Impl::pompaUscita(Sessione &s)
{
    if (!s.uscita.empty())
        scaricaRaccolti(s);   // they came first
    while (!s.uscitaInPausa && !s.uscita.empty() && s.socket && !s.chiusa) {
        Sessione::Pezzo &grande = s.uscita.front();
        if (grande.flusso) {
            // Made a slice at a time, into one buffer of the session's.
            if (!grande.flusso->finito()) {
                if (inSocket(*s.socket) >= codaSocket)
                    return;
                s.fetta.resize(0);
                if (!grande.flusso->prossimi(s.fetta, fettaUscita)) {
                    registra(QString("#%1 risposta non completata: connessione chiusa").arg(s.id));
                    chiudiSessione(s, Chiusura::Brusca);
                    return;
                }
                s.socket->write(s.fetta);
                grande.scritti = grande.flusso->fatti();
                continue;
            }
            s.uscita.pop_front();   // its connection and snapshot closed here
            s.fetta = QByteArray();
            continue;
        }
        if (!grande.pausa && grande.dati.size() - grande.scritti > fettaUscita) {
            // `encryptedBytesWritten` calls again for the next slices.
            if (inSocket(*s.socket) >= codaSocket)
                return;
            s.socket->write(grande.dati.constData() + grande.scritti, fettaUscita);
            grande.scritti += fettaUscita;
            continue;
        }
        Sessione::Pezzo p = std::move(s.uscita.front());
        s.uscita.pop_front();
        if (!p.pausa) {
            if (p.scritti == 0)
                s.socket->write(p.dati);
            else
                s.socket->write(p.dati.constData() + p.scritti, p.dati.size() - p.scritti);
            continue;
        }
        // Push the first part out in its own TLS record, then hold the rest back. The
        // flush may report an error whose handler closes the session.
        const quint64 id = s.id;
        s.socket->flush();
        if (!sessione(id) || s.chiusa)
            return;
        s.uscitaInPausa = true;
        QTimer::singleShot(pausaDivisioneMs, q, [this, id] {
            if (Sessione *s = sessione(id)) {
                s->uscitaInPausa = false;
                pompaUscita(*s);
            }
        });
        return;
    }
    if (s.chiudiQuandoScritto && s.uscita.empty() && s.socket && s.socket->bytesToWrite() == 0)
        chiudiSessione(s);
}

} // namespace srv
