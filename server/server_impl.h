#pragma once
// Internals shared by the sources of the server library (not installed, not public): a
// connection's session, a command's rules and the lines of an area's table, the
// interface every area implements, and the hub `Server::Impl`, which keeps the
// transport, the sessions, the command table and the list of areas.
#include "accesso.h"
#include "archivio.h"
#include "argomenti.h"
#include "creati.h"
#include "flusso_risposta.h"
#include "json_server.h"
#include "server_comandi.h"
#include "una_volta.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QMutex>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThreadPool>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QHttpServer;
class QThread;

namespace srv {

struct Sessione {
    quint64 id = 0;
    QPointer<QSslSocket> socket;
    QString peer;
    // Receive buffer: bytes before `inizio` are already consumed.
    QByteArray buffer;
    qsizetype inizio = 0;
    std::optional<quint32> lunghezzaAttesa;
    // Room taken from the budget of frames being received: the bytes of the frame of
    // `lunghezzaAttesa` held (or about to be read), since when, in whose share, and
    // whether anonymous. Reading waits for room (`attendeMemoria`) for `vuole` bytes,
    // since `attesaDaMs`. `crescitaMs`: when the frame last grew by a step
    // (`crescitaByte` held then), the measure of a sender that has stopped.
    qint64 riservati = 0;
    qint64 riservatiDaMs = 0;
    QString riservatiPer;   // whose share holds them (`chiaveFrame` when taken)
    bool riservatiAnonimi = false;
    bool attendeMemoria = false;
    qint64 vuole = 0;
    qint64 attesaDaMs = 0;
    qint64 crescitaMs = 0;
    qint64 crescitaByte = 0;
    bool tenutaDalServer = false;   // reading held back here since the last read
    // Requests waiting for their turn (one reply per request, in order).
    std::deque<std::optional<QByteArray>> richieste;   // UTF-8; nullopt: payload was not valid UTF-8
    bool rispostaInRitardo = false;
    // Set by a handler whose reply is written as it is made (its text then empty).
    std::shared_ptr<FlussoRisposta> flusso;
    // Output: chunks written in order; `pausa` entries hold the rest back for a moment.
    // A large chunk goes to the socket a slice at a time: `scritti` bytes already have.
    // A reply made as it is written (`flusso`) counts in full until its bytes are made.
    struct Pezzo {
        QByteArray dati;
        bool pausa = false;
        qsizetype scritti = 0;
        std::shared_ptr<FlussoRisposta> flusso = {};
        qsizetype resto() const { return (flusso ? flusso->lunghezza() : dati.size()) - scritti; }
    };
    std::deque<Pezzo> uscita;
    QByteArray fetta;   // the slice of a reply being made (`Pezzo::flusso`)
    bool uscitaInPausa = false;
    // Short frames of this turn of the event loop after its first one, written together.
    QByteArray raccolti;
    bool frameNelGiro = false;
    bool chiudiQuandoScritto = false;
    bool chiusa = false;
    // The login limit ran out while a reply was being computed (a login waiting for its
    // hash): that reply goes out first, then the connection closes unless logged in.
    bool loginScaduto = false;
    // Unsent output when the replies of all connections were last weighed (`pesaUscita`).
    qint64 uscitaPesata = 0;
    // How much this turn's gathered frames may still grow before `pesaUscita` could find
    // anything (a bound passed, or a weighing due): a burst of pushes weighs once.
    qint64 margineRaccolti = 0;
    // Reading stopped while the replies not yet sent exceed the bound; a resumption queued.
    bool fermaPerUscita = false;
    bool ripresaInCoda = false;
    // Who logged in on this connection, and whose data it acts on (differs in assistance):
    // set through `Server::Impl::impostaTessere`, which keeps the index by card.
    QString tesseraLogin, ruoliLogin, tesseraAttiva;
    bool autenticata() const { return !tesseraLogin.isEmpty(); }
    // When its last request came (`Server::Impl::usi`): the card's least used gives way.
    quint64 uso = 0;
    // Hashing queued for this connection: dropped with it, so that a flood of logins
    // that go away costs nothing more.
    std::function<void()> annullaLavoro;
};

enum class Accesso { Libero, Login };

using Gestore = std::function<QByteArray(Sessione &, const Argomenti &)>;

struct Regole {
    int campi = 0;                    // number of arguments; the last one takes the rest
    Accesso accesso = Accesso::Login;
    QStringList ruoli;                // role tokens of the login, any one suffices (empty = none)
    QList<int> segreti;               // argument positions masked in logs
    Gestore gestore = {};
    // Creates something (a message, an attachment, a movement...): a copy resent on a
    // new connection after the first one dropped gets the first reply and runs nothing.
    bool crea = false;
    // Only reads the archive and nothing else of the server: may run on a reader thread,
    // on a connection of its own, while the serving thread goes on.
    bool lettura = false;
    // May change stored roles: every open session reads its roles again after it.
    bool cambiaRuoli = false;
    // Instead of `gestore`: a reply computed off the server thread, completed on it.
    std::function<QFuture<QByteArray>(Sessione &, const Argomenti &)> differito = {};
};

// One line of an area's command table: the name, the member function of the area that
// answers it (`differito` for a reply that comes later) and its rules (a `Regole`
// without handlers). A line with `instrada` adds no command: it answers the calls of the
// command `nome`, registered earlier by another area, whose first field starts with
// that prefix.
template<typename A>
struct VoceComando {
    const char *nome;
    QByteArray (A::*gestore)(Sessione &, const Argomenti &) = nullptr;
    Regole regole = {};
    QFuture<QByteArray> (A::*differito)(Sessione &, const Argomenti &) = nullptr;
    const char *instrada = nullptr;
};

// A reply now, or one that comes later (the connection's next requests wait for it).
struct Risposta {
    QByteArray testo;
    std::optional<QFuture<QByteArray>> differita = std::nullopt;
};

// Frames up to this size are read without taking room from the shared budget.
inline constexpr qint64 frameLibero = 64 * 1024;
// After a reply this large, the memory freed is given back to the system once the
// output has drained (`restituzione`).
inline constexpr qsizetype rispostaGrande = qsizetype(1) << 20;
// SQLite's memory statistics off, before the archive's first connection (lettori.cpp).
void senzaStatisticheSqlite();

// The demo club as the areas seed it: the cards of the role accounts and their followed
// competitions (demo.cpp).
struct ClubDemo {
    QStringList tessere;
    Json gareSeguite;
};

// One area of the server (the archer's own record, the logins, the board, the
// accounting, ...), made once by its own file (`aree.h`) on the hub it works with. It
// adds its table of commands with `Server::Impl::aggiungiComandi` and seeds its rows of
// the demo club; its helpers and its state stay private in its file. Its handlers run on
// the serving thread, the plain reads also on the reader threads.
class Area {
public:
    virtual ~Area() = default;
    virtual void registra() = 0;
    // The area's own tables (archivio_<area>.cpp), made on the open archive before any
    // command runs; the first failure goes to `errore`.
    virtual bool creaSchema(const QSqlDatabase &, QString *) { return true; }
    // After the club's archers and what their records name (demo.cpp), in the list's order.
    virtual void seminaDemo(const ClubDemo &) {}
};

// Whether the session's login holds one of `ruoli` (tokens as on a table line, "A_");
// an empty list: any login.
bool haRuolo(const Sessione &s, const QStringList &ruoli);

struct Server::Impl {
    Server *q;
    Opzioni opzioni;
    Archivio archivio;
    QSslConfiguration confTls;
    QByteArray pemCertificato;   // the certificate file as served now
    class AscoltoTls *serverComandi = nullptr;
    class AscoltoTls *ascoltoWeb = nullptr;   // lives on `filoWeb`
    // Reads the certificate files again (after renewing our own ones) and gives a
    // changed certificate to both ports.
    QTimer controlloCertificato;
    bool controlloInCorso = false;
    void controllaCertificato();
    // The web server lives on a thread of its own; it reads the configuration only
    // through `corpoConfigurazione` under `muteWeb`.
    QThread *filoWeb = nullptr;
    QHttpServer *web = nullptr;
    mutable QMutex muteWeb;
    QByteArray corpoConfigurazione;
    int statoConfigurazione = 200;
    quint16 portaWebEffettiva = 0;
    std::map<quint64, std::unique_ptr<Sessione>> sessioni;
    // Sessions removed from `sessioni` during this event, freed once it has returned: a
    // socket's call (a close, a flush) may emit the signal that removes the session
    // whose handler is still running.
    std::vector<std::unique_ptr<Sessione>> daLiberare;
    // Card -> ids, in arrival order, of the sessions logged in with it or acting for it
    // (`impostaTessere`; `rimuovi` drops them).
    QHash<QString, std::vector<quint64>> perTessera;
    quint64 prossimoId = 1;
    // The areas, in the order they register (comandi.cpp); the table's handlers call them.
    std::vector<std::unique_ptr<Area>> aree;
    QHash<QByteArray, Regole> comandi;
    RegistroCreati creati;
    FrenoAccessi freno{opzioni};
    QTimer potatura;   // drops expired throttle entries now and then
    QTimer restituzione;   // gives freed memory back after large replies
    qint64 ultimoStampMs = 0;
    std::function<qint64()> orologio;

    // Test hooks (agganci_prova.cpp)
    QHash<QByteArray, int> ritardi;
    QHash<QByteArray, int> chiusure;
    QHash<QByteArray, int> chiusureDopoEsecuzione;
    int divisione = 0;
    struct RispostaFissa { QByteArray testo; int chiamateMancanti = 0; };   // calls still answered normally
    QHash<QByteArray, RispostaFissa> risposteFisse;
    QList<QByteArray> ricevuti;   // masked, UTF-8
    // A wait before each login's hash, and the hashes made (counted by the workers).
    int ritardoHashMs = 0;
    std::shared_ptr<std::atomic<int>> hashCalcolati = std::make_shared<std::atomic<int>>(0);

    // ConfigurazioneApp
    std::optional<Json> messaggio;
    std::optional<QByteArray> configGrezza;
    int statoConfigGrezza = 200;
    // The federation's status page hook, read by the web thread under `muteWeb`.
    std::optional<Server::ProvaFederazione> federazione;

    explicit Impl(Server *s);

    // Connections, frames and replies (trasporto.cpp)
    void nuovaConnessione();
    void datiRicevuti(Sessione &s);
    void elabora(Sessione &s);
    // With `flusso`, the payload is its bytes, made as the socket drains.
    void inviaFrame(Sessione &s, const QByteArray &payload, std::shared_ptr<FlussoRisposta> flusso = {});
    void pompaUscita(Sessione &s);
    void scaricaRaccolti(Sessione &s);
    qint64 inUscita(const Sessione &s) const;
    bool frameCompleto(const Sessione &s) const;   // a whole frame waits in the buffer
    void riprendiInCoda(Sessione &s);
    // The budget of large frames being received (`frameInCorsoMassimi`) counts the bytes
    // held, never those only announced. `riserva` takes room for the frame in progress on
    // `s` to hold `voluti` bytes before more is read; false: its reading waits in
    // `inAttesaDiMemoria` until a frame gives its room back (`restituisci`) or a holder is
    // made to (`liberaMemoria`). A card (an address, for connections not logged in) holds
    // at most `quotaFrame()`, the connections not logged in together a quarter of the
    // budget, and the last eighth (`riservaPiccoli`) is kept for logged-in frames of up
    // to `frameMassimoAnonimo`, which a member sending nothing else can always use. Of the
    // frames a bound holds back, the one that began first reads on past it (by one frame
    // at most): partial frames filling the budget cannot wait on each other.
    enum class Ostacolo { Nessuno, Quota, Anonimi, Totale };
    Ostacolo ostacolo(const Sessione &s, qint64 voluti) const;
    bool riserva(Sessione &s, qint64 voluti);
    void prendi(Sessione &s, qint64 byte);
    void restituisci(Sessione &s);
    void risveglia();   // the waiting frames that fit read on
    void liberaMemoria();
    // The frame in progress on `s` is read as fast as it comes and has not grown for a while.
    bool lento(const Sessione &s, qint64 ora) const;
    QString chiaveFrame(const Sessione &s) const;
    qint64 quotaFrame() const;
    qint64 riservaPiccoli() const { return opzioni.frameInCorsoMassimi / 8; }
    qint64 frameInCorso = 0;
    qint64 frameAnonimi = 0;
    QHash<QString, qint64> frameInCorsoPer;
    std::deque<quint64> inAttesaDiMemoria;
    QTimer scadenzaMemoria;
    // Sends a reply held back (computed later or delayed by a test) and goes on with the
    // connection's next requests.
    void consegna(Sessione &s, QByteArray risposta, int ritardo, std::shared_ptr<FlussoRisposta> flusso = {});
    // After output was queued on `s`: past `uscitaPerConnessioneMassima` (besides its largest
    // reply) it closes, and when
    // it has grown by a slice since last weighed, all connections' unsent replies are
    // summed: past `uscitaTotaleMassima`, those holding most close. False: `s` closed.
    bool pesaUscita(Sessione &s);

    // Reader threads (lettori.cpp): reads served off this thread (`.lettura` commands),
    // answered like a deferred reply. The reads of one turn of the event loop are handed
    // over together (`spedisciLetture`); each reader takes the next read waiting until none
    // is left, and the replies come back together (`consegnaLetture`).
    void avviaLettori();
    void fermaLettori();
    bool inLettura(const QByteArray &nome) const;
    void leggiInParallelo(Sessione &s, QByteArray testo);
    void spedisciLetture();
    void consegnaLetture();
    void serviLetture();   // a reader's loop
    std::unique_ptr<QThreadPool> filiLettura;
    struct Lettura {
        std::unique_ptr<Sessione> chi;   // who asks (a copy: the connection stays here)
        QByteArray testo, risposta;
        std::shared_ptr<FlussoRisposta> flusso = {};
    };
    std::vector<Lettura> lettureDelGiro;   // this thread's, not yet handed over
    struct CodaLetture {
        QMutex mutex;
        std::deque<Lettura> daFare;
        std::vector<Lettura> fatte;
        int lettoriAttivi = 0;
    } coda;

    // Sessions and pushes (sessioni.cpp)
    Sessione *sessione(quint64 id);
    // Who logged in on `s` and whose data it acts on (differs in assistance).
    void impostaTessere(Sessione &s, const QString &login, const QString &attiva);
    void togliDaPerTessera(const Sessione &s);
    const std::vector<quint64> &sessioniDi(const QString &tessera) const;   // from `perTessera`
    // Roles of every logged-in session as stored now (after a command that changes them);
    // a session whose roles changed hears of it (`avvisaRuoli`).
    void rileggiRuoli();
    // Ends every logged-in session of `tessera` but `tranne` (a card deleted, a password
    // changed); with `assistenze`, also the sessions assisting it (a card deleted).
    void chiudiSessioniDi(const QString &tessera, quint64 tranne = 0, bool assistenze = false);
    // Before `chiudiSessioniDi`: the sessions logged in as `tessera` (but `tranne`) are
    // told why they end ("Sessione_chiusa||" + `motivo`).
    void avvisaChiusura(const QString &tessera, const char *motivo, quint64 tranne = 0);
    bool tuttoScritto(const Sessione &s) const;
    // Pushes the session's roles text ("Aggiornamento_ruoli||" + roles): after a change,
    // and before the refusal of a command whose role the session lacks, so that a client
    // that missed the change shows the areas it now has.
    void avvisaRuoli(const Sessione &s);
    bool senzaRuolo(const Sessione &s, const Regole &c) const;
    bool cambiaRuoli(const QByteArray &nome) const;
    bool senzaRuolo(const Sessione &s, const QByteArray &nome) const;
    // Ends the session: `Ordinata` sends what was written first (for at most
    // `attesaChiusuraMs`), `Brusca` drops it. The session leaves `sessioni` when its
    // socket is closed, and is freed after the current event (`rimuovi`).
    enum class Chiusura { Ordinata, Brusca };
    void chiudiSessione(Sessione &s, Chiusura come = Chiusura::Ordinata);
    // Before a login of `tessera` on `nuova`: its sessions used least recently are told
    // why ("Sessione_chiusa||troppi_dispositivi") and close, so that with the new one it
    // keeps at most `sessioniPerTessera`.
    void facciLargo(const QString &tessera, quint64 nuova);
    quint64 usi = 0;   // requests taken so far, on all connections (`Sessione::uso`)
    void rimuovi(quint64 id);
    void liberaRimosse();
    // The orderly stop (`Server::arresta`): each session whose requests are all answered
    // and sent is told and closed; with none left, or past `fineArresto`, the server stops.
    bool inArresto = false;
    qint64 fineArresto = 0;
    int avvisateInArresto = 0;
    QTimer passoArresto;
    void proseguiArresto();
    void push(const QString &testo, const std::function<bool(const Sessione &)> &filtro);
    void push(const QString &testo, const Server::FiltroPush &filtro);
    // Pushes `testo` to the open sessions of `ids`, in their order.
    void pushA(const QString &testo, std::span<const quint64> ids);
    void avvisaArciere(const QString &tessera, quint64 escludi);
    // An athlete's `vet` changed (registrations, trainings): "Aggiornamento_atleta||<tessera>"
    // to the staff who read them, but `autore` (the session that changed it).
    void avvisaStaff(const QString &tessera, quint64 autore);

    // Log, clock and stamps (server_comandi.cpp)
    void registra(const QString &riga) const;
    bool registroAttivo() const;
    QString nuovoStamp();
    qint64 adesso() const;

    // Commands (comandi.cpp): the one list of the areas, each adding its table.
    void registraComandi();
    // Adds the commands of `tabella`, answered by the member functions of `area` (one of
    // `aree`). Reads on reader threads call them from several threads.
    template<typename A>
    void aggiungiComandi(A *area, std::initializer_list<VoceComando<A>> tabella);
    // Calls of `nome` whose first field starts with `prefisso` go to `gestore`.
    void instrada(const QByteArray &nome, const QByteArray &prefisso, Gestore gestore);
    QByteArray mascherato(const QByteArray &testo) const;
    // A received command for the log: secrets (every field of an unknown command)
    // masked, long fields cut.
    QString testoRegistro(const QByteArray &testo) const;
    // `marca`: the command came under that mark ("una_volta"): a creating command's kept
    // reply answers a copy of it (`rispostaUnaVolta`); any other command is refused.
    Risposta rispondi(Sessione &s, const QByteArray &testo, const QByteArray *marca = nullptr);

    // Web (web.cpp)
    bool avviaWeb(QString *errore);
    void fermaWeb();
    void creaWeb(QObject *radice);
    QByteArray configurazioneJson() const;
    void pubblicaConfigurazione();

    // Demo (demo.cpp): the club's archers, then every area's rows.
    void seminaDemo();
    // Hashes these (card, password) pairs at once on the hashing workers, for the
    // `aggiungiArciere` calls that follow.
    void preparaHash(const QList<std::pair<QString, QString>> &accessi);
    QHash<QString, QString> hashPronti;   // card + '\n' + password -> hash
};

template<typename A>
void Server::Impl::aggiungiComandi(A *area, std::initializer_list<VoceComando<A>> tabella)
{
    for (const VoceComando<A> &v : tabella) {
        Gestore gestore;
        if (v.gestore)
            gestore = [area, m = v.gestore](Sessione &s, const Argomenti &a) { return (area->*m)(s, a); };
        if (v.instrada) {
            instrada(v.nome, v.instrada, std::move(gestore));
            continue;
        }
        Regole c = v.regole;
        c.gestore = std::move(gestore);
        if (v.differito)
            c.differito = [area, m = v.differito](Sessione &s, const Argomenti &a) { return (area->*m)(s, a); };
        comandi.insert(v.nome, std::move(c));
    }
}

// Name of a command text: the part before the first "||".
QByteArray nomeComando(const QByteArray &testo);
// Received text for the log, cut when long (comandi.cpp).
QString perRegistro(QByteArrayView campo);
QString perRegistro(const QString &campo);
bool utf8Valido(QByteArrayView b);

// Roles text helpers (comandi.cpp).
QString normalizzaRuoli(const QString &ruoli);   // canonical token order, unknown tokens dropped
QString testoRuoli(const QString &ruoli);        // login reply: the tokens, or `ruoliAtleta`

// The base record (SchedaBase) a new archive starts with: the four bow templates (demo.cpp).
Json recordBasePredefinito();

} // namespace srv
