// Sessions of the command port: lookup, close and removal, the roles read again after
// a change, and the pushes to the sessions a filter picks.
#include "server_impl.h"

#include <QPointer>
#include <QStringEncoder>
#include <QTimer>
#include <QVarLengthArray>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace srv {

Sessione *Server::Impl::sessione(quint64 id)
{
    auto it = sessioni.find(id);
    return it == sessioni.end() ? nullptr : it->second.get();
}

void Server::Impl::impostaTessere(Sessione &s, const QString &login, const QString &attiva)
{
    togliDaPerTessera(s);
    s.tesseraLogin = login;
    s.tesseraAttiva = attiva;
    for (const QString *t : {&s.tesseraLogin, &s.tesseraAttiva}) {
        if (t->isEmpty())
            continue;
        std::vector<quint64> &ids = perTessera[*t];
        const auto at = std::lower_bound(ids.begin(), ids.end(), s.id);
        if (at == ids.end() || *at != s.id)
            ids.insert(at, s.id);
    }
}

const std::vector<quint64> &Server::Impl::sessioniDi(const QString &tessera) const
{
    static const std::vector<quint64> nessuna;
    const auto it = perTessera.constFind(tessera);
    return it == perTessera.constEnd() ? nessuna : *it;
}

void Server::Impl::togliDaPerTessera(const Sessione &s)
{
    for (const QString *t : {&s.tesseraLogin, &s.tesseraAttiva}) {
        const auto it = perTessera.find(*t);
        if (it == perTessera.end())
            continue;
        std::erase(*it, s.id);
        if (it->empty())
            perTessera.erase(it);
    }
}

void Server::Impl::rileggiRuoli()
{
    QHash<QString, QString> letti;
    std::vector<quint64> cambiati;
    for (auto &[id, s] : sessioni) {
        if (!s->autenticata())
            continue;
        auto it = letti.find(s->tesseraLogin);
        if (it == letti.end()) {
            const auto r = archivio.arciere(s->tesseraLogin);
            it = letti.insert(s->tesseraLogin, r ? r->ruoli : QString());   // removed: no role left
        }
        if (std::exchange(s->ruoliLogin, *it) != *it)
            cambiati.push_back(id);
    }
    // A push may close its session (its output bound): told after the loop.
    for (quint64 id : cambiati)
        if (const Sessione *s = sessione(id))
            avvisaRuoli(*s);
}

// Nothing of the connection's replies is left to write (the creating mark's "delivered").
bool Server::Impl::tuttoScritto(const Sessione &s) const
{
    return !s.rispostaInRitardo && s.uscita.empty() && s.raccolti.isEmpty() && s.socket
           && s.socket->bytesToWrite() == 0 && s.socket->encryptedBytesToWrite() == 0;
}

void Server::Impl::chiudiSessioniDi(const QString &tessera, quint64 tranne, bool assistenze)
{
    std::vector<quint64> ids;
    for (quint64 id : sessioniDi(tessera))
        if (const Sessione *s = sessione(id); s && id != tranne && s->autenticata()
            && (s->tesseraLogin == tessera || (assistenze && s->tesseraAttiva == tessera)))
            ids.push_back(id);
    for (quint64 id : ids)
        if (Sessione *s = sessione(id)) {
            registra(QString("#%1 sessione di %2 chiusa").arg(id).arg(tessera));
            chiudiSessione(*s);
        }
}

void Server::Impl::facciLargo(const QString &tessera, quint64 nuova)
{
    QVarLengthArray<Sessione *, 16> aperte;
    for (quint64 id : sessioniDi(tessera))
        if (Sessione *s = sessione(id); s && id != nuova && !s->chiusa && s->tesseraLogin == tessera)
            aperte.push_back(s);
    const qsizetype troppe = aperte.size() - std::max(0, opzioni.sessioniPerTessera - 1);
    if (troppe <= 0)
        return;
    // The ones used least recently give way, told why first.
    std::sort(aperte.begin(), aperte.end(), [](const Sessione *a, const Sessione *b) { return a->uso < b->uso; });
    QVarLengthArray<quint64, 16> via;
    for (qsizetype i = 0; i < troppe; ++i)
        via.push_back(aperte[i]->id);
    const QString avviso = QLatin1String(tokenSessioneChiusa) + QStringLiteral("||") + QLatin1String(motivoTroppiDispositivi);
    for (quint64 id : via) {
        pushA(avviso, {&id, 1});
        if (Sessione *s = sessione(id); s && !s->chiusa) {
            registra(QString("#%1 lascia il posto a una sessione più recente di %2").arg(id).arg(tessera));
            chiudiSessione(*s);
        }
    }
}

void Server::Impl::avvisaRuoli(const Sessione &s)
{
    const quint64 id = s.id;
    push(QLatin1String(tokenAvvisoRuoli) + QStringLiteral("||") + testoRuoli(s.ruoliLogin),
         [id](const Sessione &x) { return x.id == id; });
}

void Server::Impl::chiudiSessione(Sessione &s, Chiusura come)
{
    if (s.chiusa)
        return;
    s.chiusa = true;
    if (s.annullaLavoro)
        s.annullaLavoro();
    creati.chiusa(s.id, adesso(), tuttoScritto(s));   // a resend may come before `disconnected`
    s.richieste.clear();
    s.uscita.clear();
    restituisci(s);
    const quint64 id = s.id;
    const QPointer<QSslSocket> sock = s.socket;
    if (come == Chiusura::Ordinata && sock && sock->state() == QAbstractSocket::ConnectedState) {
        if (!s.raccolti.isEmpty())
            sock->write(std::exchange(s.raccolti, QByteArray()));   // flushed by the close
        // Flushes what was written. `disconnected` may come at once and remove the session:
        // only the id and the socket's guard are read after it.
        sock->disconnectFromHost();
        if (sessione(id) && sock && sock->state() != QAbstractSocket::UnconnectedState) {
            // A peer that does not take the last bytes does not keep them here.
            QTimer::singleShot(opzioni.attesaChiusuraMs, sock, [this, id] {
                registra(QString("#%1 ultimi byte non ritirati entro %2 ms").arg(id).arg(opzioni.attesaChiusuraMs));
                rimuovi(id);
            });
            return;
        }
    }
    rimuovi(id);
}

void Server::Impl::rimuovi(quint64 id)
{
    auto it = sessioni.find(id);
    if (it == sessioni.end())
        return;
    std::unique_ptr<Sessione> s = std::move(it->second);
    sessioni.erase(it);
    s->chiusa = true;
    togliDaPerTessera(*s);
    restituisci(*s);
    if (!restituzione.isActive())
        restituzione.start();   // its buffers too
    if (s->annullaLavoro)
        s->annullaLavoro();
    creati.chiusa(id, adesso(), tuttoScritto(*s));
    registra(QString("#%1 connessione chiusa").arg(id));
    if (QSslSocket *sock = s->socket) {
        QObject::disconnect(sock, nullptr, q, nullptr);
        sock->abort();
        sock->deleteLater();
    }
    // Whoever called may still hold it (a handler of the socket's signal, a loop over
    // sessions): it goes after the current event.
    s->uscita.clear();
    s->buffer = QByteArray();
    if (daLiberare.empty())
        QMetaObject::invokeMethod(q, [this] { liberaRimosse(); }, Qt::QueuedConnection);
    daLiberare.push_back(std::move(s));
}

void Server::Impl::liberaRimosse()
{
    std::vector<std::unique_ptr<Sessione>> via;
    via.swap(daLiberare);
}

void Server::Impl::push(const QString &testo, const std::function<bool(const Sessione &)> &filtro)
{
    QVarLengthArray<quint64, 16> ids;
    for (auto &[id, s] : sessioni)
        if (!s->chiusa && filtro(*s))
            ids.push_back(id);
    pushA(testo, ids);
}

void Server::Impl::pushA(const QString &testo, std::span<const quint64> ids)
{
    static constexpr QByteArrayView prefisso("modifica_dati||");
    QStringEncoder utf8(QStringEncoder::Utf8);
    const qsizetype massimo = prefisso.size() + utf8.requiredSpace(testo.size());
    // Encodes the payload at `inizio` of `out`, after `testa` bytes for its header.
    const auto scrivi = [&](QByteArray &out, qsizetype testa) {
        const qsizetype inizio = out.size();
        out.resize(inizio + testa + massimo);
        char *p = out.data() + inizio + testa;
        std::memcpy(p, prefisso.data(), size_t(prefisso.size()));
        char *fine = utf8.appendToBuffer(p + prefisso.size(), testo);
        if (testa)
            qToBigEndian(quint32(fine - p), p - 4);
        out.resize(fine - out.constData());
    };
    // A burst of pushes to one connection that gathers this turn's frames: each frame is
    // encoded in place, as `inviaFrame` would append it.
    if (ids.size() == 1 && massimo < frameLibero && !(opzioni.agganciProva && divisione > 0)) {
        Sessione *s = sessione(ids.front());
        if (s && !s->chiusa && s->socket && s->frameNelGiro && s->uscita.empty() && !s->uscitaInPausa) {
            const qsizetype prima = s->raccolti.size();
            scrivi(s->raccolti, 4);
            // Within this turn nothing else changes the output unweighed: only a frame that
            // could pass a bound or call for a weighing weighs it all again.
            s->margineRaccolti -= s->raccolti.size() - prima;
            if (s->margineRaccolti < 0)
                pesaUscita(*s);
            return;
        }
    }
    if (ids.empty())
        return;
    QByteArray payload;
    scrivi(payload, 0);
    for (quint64 id : ids)
        if (Sessione *s = sessione(id); s && !s->chiusa)
            inviaFrame(*s, payload);
}

void Server::Impl::avvisaArciere(const QString &tessera, quint64 escludi)
{
    QVarLengthArray<quint64, 16> ids;
    for (quint64 id : sessioniDi(tessera))
        if (const Sessione *s = sessione(id); s && id != escludi && !s->chiusa && s->autenticata() && s->tesseraAttiva == tessera)
            ids.push_back(id);
    pushA(tokenDatiArciere, ids);
}

void Server::Impl::avvisaStaff(const QString &tessera, quint64 autore)
{
    push(avvisoDi(tokenAtleta, tessera), {.letture = {"get_vet_iscritti_gare", "get_allenamenti"}, .escludi = autore});
}

void Server::Impl::avvisaChiusura(const QString &tessera, const char *motivo, quint64 tranne)
{
    push(QLatin1String(tokenSessioneChiusa) + QStringLiteral("||") + QLatin1String(motivo), [&](const Sessione &s) {
        return s.id != tranne && s.autenticata() && s.tesseraLogin == tessera;
    });
}

void Server::Impl::push(const QString &testo, const Server::FiltroPush &f)
{
    QVarLengthArray<decltype(comandi.constEnd()), 2> letture;
    for (const QByteArray &nome : f.letture)
        if (const auto it = comandi.constFind(nome); it != comandi.constEnd())
            letture.push_back(it);
    push(testo, [&](const Sessione &s) {
        return s.id != f.escludi && s.autenticata()
               && (f.tutti || (!s.tesseraAttiva.isEmpty() && f.tessere.contains(s.tesseraAttiva))
                   || std::any_of(letture.cbegin(), letture.cend(), [&](auto l) { return !senzaRuolo(s, *l); }));
    });
}

void Server::push(const QString &token, const FiltroPush &filtro) { d->push(token, filtro); }

} // namespace srv
