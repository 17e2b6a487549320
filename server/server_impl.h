#pragma once
// Internals shared by the sources of the server library (not installed, not public).
#include "archivio.h"
#include "creati.h"
#include "json_server.h"
#include "server_comandi.h"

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

template<typename T>
class QPromise;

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
    // Room taken from the budget of frames being received, and whether the header of
    // `lunghezzaAttesa` waits for room.
    qint64 riservati = 0;
    bool attendeMemoria = false;
    // Requests waiting for their turn (one reply per request, in order).
    std::deque<std::optional<QByteArray>> richieste;   // UTF-8; nullopt: payload was not valid UTF-8
    bool rispostaInRitardo = false;
    // Output: chunks written in order; `pausa` entries hold the rest back for a moment.
    struct Pezzo { QByteArray dati; bool pausa = false; };
    std::deque<Pezzo> uscita;
    bool uscitaInPausa = false;
    // Short frames of this turn of the event loop after its first one, written together.
    QByteArray raccolti;
    bool frameNelGiro = false;
    bool chiudiQuandoScritto = false;
    bool chiusa = false;
    // Reading stopped while the replies not yet sent exceed the bound; a resumption queued.
    bool fermaPerUscita = false;
    bool ripresaInCoda = false;
    // Who logged in on this connection, and whose data it acts on (differs in assistance).
    QString tesseraLogin, ruoliLogin, tesseraAttiva;
    bool autenticata() const { return !tesseraLogin.isEmpty(); }
    // Hashing queued for this connection: dropped with it, so that a flood of logins
    // that go away costs nothing more.
    std::function<void()> annullaLavoro;
};

enum class Accesso { Libero, Login };

// The fields after a command's name; they and the reply are UTF-8, so that large JSON
// arguments are never widened.
using Argomenti = QList<QByteArray>;
using Gestore = std::function<QByteArray(Sessione &, const Argomenti &)>;

struct Comando {
    int campi = 0;                    // number of arguments; the last one takes the rest
    Accesso accesso = Accesso::Login;
    QStringList ruoli;                // role tokens of the login, any one suffices (empty = none)
    QList<int> segreti;               // argument positions masked in logs
    Gestore gestore = {};
    // Creates something (a message, an attachment, a movement...): a copy resent on a
    // new connection after the first one dropped gets the first reply and runs nothing.
    bool crea = false;
    // Instead of `gestore`: a reply computed off the server thread, completed on it.
    std::function<QFuture<QByteArray>(Sessione &, const Argomenti &)> differito = {};
};

// One line of an area's command table: the name, the member function of the area that
// answers it (`differito` for a reply that comes later) and its rules (a `Comando`
// without handlers). A line with `instrada` adds no command: it answers the calls of the
// command `nome`, registered earlier by another area, whose first field starts with
// that prefix.
template<typename Area>
struct VoceComando {
    const char *nome;
    QByteArray (Area::*gestore)(Sessione &, const Argomenti &) = nullptr;
    Comando regole = {};
    QFuture<QByteArray> (Area::*differito)(Sessione &, const Argomenti &) = nullptr;
    const char *instrada = nullptr;
};

// A reply now, or one that comes later (the connection's next requests wait for it).
struct Risposta {
    QByteArray testo;
    std::optional<QFuture<QByteArray>> differita = std::nullopt;
};

// Longer card numbers are refused at login (the federation's are short whole numbers).
inline constexpr qsizetype tesseraMassima = 16;

// Frames up to this size are read without taking room from the shared budget.
inline constexpr qint64 frameLibero = 64 * 1024;
// After a reply this large, the memory freed is given back to the system once the
// output has drained (`restituzione`).
inline constexpr qsizetype rispostaGrande = qsizetype(1) << 20;
// SQLite's memory statistics off, before the archive's first connection (lettori.cpp).
void senzaStatisticheSqlite();

struct Server::Impl {
    Server *q;
    Opzioni opzioni;
    Archivio archivio;
    QSslConfiguration confTls;
    class AscoltoTls *serverComandi = nullptr;
    // The web server lives on a thread of its own; it reads the configuration only
    // through `corpoConfigurazione` under `muteWeb`.
    QThread *filoWeb = nullptr;
    QHttpServer *web = nullptr;
    mutable QMutex muteWeb;
    QByteArray corpoConfigurazione;
    int statoConfigurazione = 200;
    quint16 portaWebEffettiva = 0;
    std::map<quint64, std::unique_ptr<Sessione>> sessioni;
    quint64 prossimoId = 1;
    QHash<QByteArray, Comando> comandi;
    RegistroCreati creati;

    // Test hooks (agganci_prova.cpp)
    QHash<QByteArray, int> ritardi;
    QHash<QByteArray, int> chiusure;
    QHash<QByteArray, int> chiusureDopoEsecuzione;
    int divisione = 0;
    struct RispostaFissa { QByteArray testo; int chiamateMancanti = 0; };   // calls still answered normally
    QHash<QByteArray, RispostaFissa> risposteFisse;
    QList<QByteArray> ricevuti;   // masked, UTF-8
    std::function<qint64()> orologio;
    // Refused logins per card, oldest first (bounded: `tessereTracciateMassime` cards of
    // at most `tesseraMassima` characters, `tentativiMassimi` times each).
    QHash<QString, QList<qint64>> tentativi;
    // Logins of one card being checked, and those waiting for their turn.
    struct CorsieLogin {
        int inVolo = 0;
        std::deque<std::function<void()>> inCoda;
    };
    QHash<QString, CorsieLogin> corsieLogin;
    QTimer potatura;   // drops expired throttle entries now and then
    QTimer restituzione;   // gives freed memory back after large replies
    qint64 ultimoStampMs = 0;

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
    void inviaFrame(Sessione &s, const QByteArray &payload);
    void pompaUscita(Sessione &s);
    void scaricaRaccolti(Sessione &s);
    qint64 inUscita(const Sessione &s) const;
    bool frameCompleto(const Sessione &s) const;   // a whole frame waits in the buffer
    void riprendiInCoda(Sessione &s);
    // Room for the frame announced on `s` in `frameInCorsoMassimi`; false: it waits in
    // `inAttesaDiMemoria` until a frame gives its room back (`restituisci`).
    bool riserva(Sessione &s);
    void restituisci(Sessione &s);
    qint64 frameInCorso = 0;
    std::deque<quint64> inAttesaDiMemoria;

    // Reader threads (lettori.cpp): reads served off this thread (`comandiInLettura`),
    // answered like a deferred reply.
    void avviaLettori();
    void fermaLettori();
    bool inLettura(const QByteArray &nome) const;
    QFuture<QByteArray> leggiInParallelo(const Sessione &s, QByteArray testo);
    std::unique_ptr<QThreadPool> filiLettura;

    // Sessions and pushes (sessioni.cpp)
    Sessione *sessione(quint64 id);
    // Roles of every logged-in session as stored now (after a command that changes them).
    void rileggiRuoli();
    void chiudiSessione(Sessione &s);
    void rimuovi(quint64 id);
    void push(const QString &testo, const std::function<bool(const Sessione &)> &filtro);
    void avvisaArciere(const QString &tessera, quint64 escludi);

    // Log, clock and stamps (server_comandi.cpp)
    void registra(const QString &riga) const;
    bool registroAttivo() const;
    QString nuovoStamp();
    qint64 adesso() const;

    // Login and its throttle (accesso.cpp)
    void registraComandiAccesso();
    void verificaLogin(quint64 id, const QString &tessera, const QString &password,
                       std::shared_ptr<std::atomic_bool> annullato, std::shared_ptr<QPromise<QByteArray>> promessa);
    void fineLogin(const QString &tessera);
    qsizetype fallimenti(const QString &tessera) const;   // refusals in the window; adds no entry
    // The throttle's list of one card, after dropping expired entries; the table is
    // pruned and capped as it grows.
    QList<qint64> &tentativiDi(const QString &tessera, qint64 ora);
    void potaTentativi(qint64 ora);

    // Commands: the one list of the areas' tables (comandi.cpp), each registered by
    // its `registraComandi<Area>` with `aggiungiComandi`.
    void registraComandi();
    // Adds the commands of `tabella`, answered by the member functions of `area`, which
    // the commands keep alive. Reads on reader threads call them from several threads.
    template<typename Area>
    void aggiungiComandi(std::shared_ptr<Area> area, std::initializer_list<VoceComando<Area>> tabella);
    // Calls of `nome` whose first field starts with `prefisso` go to `gestore`.
    void instrada(const QByteArray &nome, const QByteArray &prefisso, Gestore gestore);
    void registraComandiArciere();   // the archer's own record (comandi.cpp)
    void registraComandiBacheca();   // bacheca.cpp
    void seminaDemoBacheca();
    void registraComandiProfilo();   // profilo.cpp
    QByteArray mascherato(const QByteArray &testo) const;
    // A received command for the log: secrets (every field of an unknown command)
    // masked, long fields cut.
    QString testoRegistro(const QByteArray &testo) const;
    Risposta rispondi(Sessione &s, const QByteArray &testo);
    void consegna(Sessione &s, QByteArray risposta, int ritardo);

    // Training attachments (allegati.cpp)
    void registraComandiAllegati();
    bool puoVedereAllegato(const Sessione &s, qint64 id) const;

    // Instructor area (istruttore.cpp); the demo's drill sheet returns "id,".
    void registraComandiIstruttore();
    QString seminaDemoIstruttore();

    // Web (web.cpp)
    bool avviaWeb(QString *errore);
    void fermaWeb();
    void creaWeb(QObject *radice);

    // Competitions (gare.cpp)
    void registraComandiGare();
    QByteArray iscrittiGare() const;
    // The demo's national calendar (the followed competitions `seguite` among a few
    // hundred others) and the chart replies of the demo cards.
    void seminaDemoGare(const Json &seguite, const QStringList &tessere);
    // Custom fields, club calendar and registration answers (gare_admin.cpp).
    void registraComandiGareAdmin();
    QByteArray iscrizioniPerGara() const;
    void allineaCampiPersonali(const Json &prima, const Json &dopo);
    void seminaDemoGareAdmin();

    QByteArray configurazioneJson() const;
    void pubblicaConfigurazione();

    // Club administration (comandi_admin.cpp): pending generated passwords, hashed,
    // keyed by the administrator's card so that a re-login keeps the pairing.
    QHash<QString, QString> passwordInAttesa;
    void registraComandiAdmin();
    Json altreChiaviRuoli() const;   // role-map keys the server does not use

    // Demo (demo.cpp, comandi_admin.cpp)
    void seminaDemo();
    // Hashes these (card, password) pairs at once on the hashing workers, for the
    // `aggiungiArciere` calls that follow.
    void preparaHash(const QList<std::pair<QString, QString>> &accessi);
    QHash<QString, QString> hashPronti;   // card + '\n' + password -> hash
    void seminaDemoAdmin();

    // Accounting (contabilita.cpp; its SQL archivio_contabilita.cpp, its demo
    // demo_contabilita.cpp, with one archer's fees after it).
    void registraComandiContabilita();
    void avvisaContabilita(quint64 escludi);
    void seminaDemoContabilita();
    void seminaDemoQuote(const QString &tessera);
    void seminaDemoProfilo(const QList<QString> &tessere);   // profilo.cpp

    // Warehouse inventory and loans (magazzino.cpp; the SQL of the warehouse
    // archivio_magazzino.cpp).
    void registraComandiMagazzino();
    void seminaDemoMagazzino(const QList<QString> &tessere);
    // Warehouse items and their photos (magazzino_articoli.cpp); the demo's photos last.
    void registraComandiMagazzinoArticoli();
    void seminaDemoFotoMagazzino();
};

template<typename Area>
void Server::Impl::aggiungiComandi(std::shared_ptr<Area> area, std::initializer_list<VoceComando<Area>> tabella)
{
    for (const VoceComando<Area> &v : tabella) {
        Gestore gestore;
        if (v.gestore)
            gestore = [area, m = v.gestore](Sessione &s, const Argomenti &a) { return (area.get()->*m)(s, a); };
        if (v.instrada) {
            instrada(v.nome, v.instrada, std::move(gestore));
            continue;
        }
        Comando c = v.regole;
        c.gestore = std::move(gestore);
        if (v.differito)
            c.differito = [area, m = v.differito](Sessione &s, const Argomenti &a) { return (area.get()->*m)(s, a); };
        comandi.insert(v.nome, std::move(c));
    }
}

// Web pages of the archer's profile (profilo.cpp); they read `fileDatabase` through
// a connection of their own.
void aggiungiPagineProfilo(QHttpServer &web, const QString &fileDatabase);
// Web pages and images of the competitions and their organisers (gare.cpp), the same way.
void aggiungiPagineGare(QHttpServer &web, const QString &fileDatabase);
// The federation's archer-status page (federazione.cpp); `prova` gives the test hook.
void aggiungiPaginaFederazione(QHttpServer &web, std::function<std::optional<Server::ProvaFederazione>()> prova);

// Runs `f` on a database connection of its own (nullptr when it does not open), on the
// thread that serves the request.
template<typename F>
auto conArchivio(const QString &file, F &&f)
{
    Archivio a;
    QString errore;
    const bool aperto = a.apri(file, &errore);
    return f(aperto ? &a : nullptr);
}
// A page of paragraphs (plain texts, escaped), light or dark (web.cpp).
QByteArray paginaHtml(const QString &titolo, const QStringList &paragrafi, bool scuro);

// Name of a command text: the part before the first "||".
QByteArray nomeComando(const QByteArray &testo);
// Received text for the log, cut when long (comandi.cpp).
QString perRegistro(QByteArrayView campo);
QString perRegistro(const QString &campo);
bool utf8Valido(QByteArrayView b);
// A page of the web server: the title and the paragraphs, escaped (web.cpp).
QByteArray paginaHtml(const QString &titolo, const QStringList &paragrafi, bool scuro);

// Roles text helpers (comandi.cpp).
QString normalizzaRuoli(const QString &ruoli);   // canonical token order, unknown tokens dropped
QString testoRuoli(const QString &ruoli);        // login reply: the tokens, or `ruoliAtleta`
Json recordBasePredefinito();                    // SchedaBase with the four bow templates

} // namespace srv
