// The test hooks of the Server (they act only while `Opzioni::agganciProva` is on) and
// the counters tests read.
#include "server_impl.h"

#include <QDateTime>
#include <QMutexLocker>

namespace srv {

// A delay in milliseconds is kept per command, keyed by the UTF-8 bytes of its name as the command
// table is; zero or a negative value removes it.
void Server::ritardaRisposta(const QString &comando, int ms)
{
    if (ms > 0)
        d->ritardi[comando.toUtf8()] = ms;
    else
        d->ritardi.remove(comando.toUtf8());
}

// Stores how many times to close after receiving the command; zero or a negative count removes the
// entry.
void Server::chiudiDopoRicezione(const QString &comando, int volte)
{
    if (volte > 0)
        d->chiusure[comando.toUtf8()] = volte;
    else
        d->chiusure.remove(comando.toUtf8());
}

// Stores how many times to close after executing the command; zero or a negative count removes the
// entry.
void Server::chiudiDopoEsecuzione(const QString &comando, int volte)
{
    if (volte > 0)
        d->chiusureDopoEsecuzione[comando.toUtf8()] = volte;
    else
        d->chiusureDopoEsecuzione.remove(comando.toUtf8());
}

// The counter lives in the stored lambda, so registering the name again starts it over. The first
// call replies "creato 1", the second "creato 2". The final `true` is the `crea` flag that
// `comandiCreanti` reads.
void Server::comandoCreanteDiProva(const QString &nome)
{
    // One argument; the reply counts the executions of this command.
    d->comandi[nome.toUtf8()] = {1, Accesso::Login, {}, {},
                                 [n = 0](Sessione &, const Argomenti &) mutable -> QByteArray {
                                     return "creato " + QByteArray::number(++n);
                                 },
                                 true};
}

// Lists only the commands whose `crea` flag is set.
QStringList Server::comandiCreanti() const
{
    QStringList nomi;
    for (auto it = d->comandi.constBegin(); it != d->comandi.constEnd(); ++it)
        if (it->crea)
            nomi.append(QString::fromUtf8(it.key()));
    // Sorting gives a fixed order whatever the hash order of `comandi` is.
    nomi.sort();
    return nomi;
}

// A negative size is clamped to zero.
void Server::dividiRisposte(int byte) { d->divisione = std::max(byte, 0); }

void Server::inviaPush(const QString &tessera, const QString &testo)
{
    // An empty card matches every session; any other card matches only the sessions whose active
    // card it is.
    d->push(testo, [&](const Sessione &s) { return tessera.isEmpty() || s.tesseraAttiva == tessera; });
}

void Server::inviaFrameGrezzo(const QByteArray &payload)
{
    // The ids are copied first and each session is looked up again. A session that is no longer
    // found when its turn comes is skipped.
    std::vector<quint64> ids;
    for (auto &[id, s] : d->sessioni)
        ids.push_back(id);
    for (quint64 id : ids)
        if (Sessione *s = d->sessione(id))
            d->inviaFrame(*s, payload);
}

// The call number is stored as a count of calls to let pass. For example, 3 stores 2, while 1, 0
// or a negative number store 0. An empty `risposta` removes the entry.
void Server::rispostaFissa(const QString &comando, std::optional<QString> risposta, int dallaChiamata)
{
    if (risposta)
        d->risposteFisse[comando.toUtf8()] = {risposta->toUtf8(), std::max(dallaChiamata, 1) - 1};
    else
        d->risposteFisse.remove(comando.toUtf8());
}

QStringList Server::comandiRicevuti() const
{
    QStringList l;
    l.reserve(d->ricevuti.size());
    for (const QByteArray &t : d->ricevuti)
        l.append(QString::fromUtf8(t));
    return l;
}
void Server::svuotaComandiRicevuti() { d->ricevuti.clear(); }
int Server::sessioniAperte() const { return int(d->sessioni.size()); }
// A negative delay is clamped to zero.
void Server::ritardaHash(int ms) { d->ritardoHashMs = std::max(ms, 0); }
int Server::hashCalcolati() const { return *d->hashCalcolati; }

qint64 Server::uscitaInAttesa() const
{
    // Sums the pending output over every open session.
    qint64 n = 0;
    for (const auto &[id, s] : d->sessioni)
        n += d->inUscita(*s);
    return n;
}

int Server::tessereTracciate() const { return d->freno.tessere(); }

// The raw body and status are stored before `pubblicaConfigurazione` is called, so they are in
// place when it runs.
void Server::configurazioneGrezza(std::optional<QByteArray> corpo, int stato)
{
    d->configGrezza = std::move(corpo);
    d->statoConfigGrezza = stato;
    d->pubblicaConfigurazione();
}

void Server::provaFederazione(std::optional<ProvaFederazione> prova)
{
    // Writes to `federazione` are made while holding `muteWeb`.
    QMutexLocker blocco(&d->muteWeb);
    d->federazione = std::move(prova);
}

void Server::impostaOrologio(std::function<qint64()> msDaEpoca)
{
    // An empty function puts back the wall clock in milliseconds since the epoch.
    d->orologio = msDaEpoca ? std::move(msDaEpoca) : [] { return QDateTime::currentMSecsSinceEpoch(); };
}

} // namespace srv
