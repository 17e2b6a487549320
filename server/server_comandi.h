#pragma once
// The club command server (TLS, length-prefixed text frames) and the maker's web
// server (HTTPS) in one object, used in-process by tests and by the local demo.
// Connections, writes and every command but the plain reads run on the thread that owns
// the Server; the reads run on reader threads, each with its own database connection;
// hashes run on the hashing workers. Their replies come back to the owning thread.
#include "opzioni_server.h"

#include <QHostAddress>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace srv {

class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    // Opens the database, listens on both ports and (with `demo`) seeds the demo club.
    // False with the reason in `errore` when anything fails; then nothing listens.
    bool avvia(const Opzioni &o, QString *errore = nullptr);
    void ferma();
    // The orderly stop (the program's SIGTERM and SIGINT): neither port takes a new
    // connection and no new request is read; the requests already read are answered;
    // then each session is told ("Sessione_chiusa||server_fermato") and closed with its
    // last bytes sent, and once every connection has gone (at the latest after `entroMs`)
    // the server stops as `ferma` does, its archive closed, and emits `fermato`.
    void arresta(int entroMs);
    quint16 portaComandi() const;
    quint16 portaHttps() const;
    QHostAddress indirizzo() const;

    // Data set-up for tests. `ruoli` is a roles text ("A_Am_", "" for an athlete);
    // `recordJson` the SchedaArciere (its `tessera` is added when missing).
    void aggiungiArciere(const QString &tessera, const QString &password, const QString &ruoli,
                         const std::string &recordJson);
    std::string record(const QString &tessera) const;   // current record JSON text ("" if unknown)
    // The club's base record (custom fields, bow templates, calendar in vet[0]).
    void impostaBase(const std::string &recordJson);
    std::string base() const;
    QString stamp(const QString &tessera) const;        // current stamp ("" if unknown)
    // Adds a notice-board message (newest first in `get_messaggi_bacheca`); returns its id.
    qint64 aggiungiMessaggioBacheca(const QString &titolo, const QString &testo,
                                    const QString &pathsAllegatiJson = "[]");
    // Adds a training attachment with its images (each at version "1"); returns its id.
    qint64 aggiungiAllegato(const QString &proprietario, const QString &titolo, const QString &descrizione,
                            const QList<QByteArray> &immagini);
    bool sostituisciImmagineAllegato(qint64 id, int posizione, const QString &versione, const QByteArray &dati);
    // Accounting data for tests and the demo: amounts in cents; a null text is SQL NULL.
    qint64 aggiungiMovimentoContabile(qint64 anno, const QString &data, const QString &tipo, const QString &metodo,
                                      qint64 centesimi, const QString &categoria = {},
                                      const QString &descrizione = {}, const QString &tessera = {});
    qint64 aggiungiQuotaArciere(qint64 anno, const QString &tessera, const QString &nome, qint64 centesimi);
    QString percorsoDatabase() const;
    // A competition of the national calendar (organiser "" = unknown).
    void aggiungiGaraCalendario(const QString &codice, const QString &data, const QString &luogo, const QString &tipo,
                                const QString &organizzatore, const QString &regione = {}, int idTipo = 0,
                                const QString &classe = {});
    // Empties the national calendar (tests then add their fixture).
    void svuotaCalendario();
    // The body "/GraficoMieGareJson.php" serves for that card ("" = the default reply).
    void impostaGraficoGare(const QString &tessera, const QString &risposta);
    // The stored `notifi` texts, oldest first: login card, acting card, text.
    QList<QStringList> notifiche() const;

    // Test hooks: they act only while `Opzioni::agganciProva` is on.
    void ritardaRisposta(const QString &comando, int ms);          // 0 clears
    void chiudiDopoRicezione(const QString &comando, int volte = 1);
    void chiudiDopoEsecuzione(const QString &comando, int volte = 1);   // runs it, then drops
    // Registers `nome||x`, a creating command that replies "creato N" (its N-th run).
    void comandoCreanteDiProva(const QString &nome);
    // The names of the table's creating commands (`Regole::crea`), sorted.
    QStringList comandiCreanti() const;
    void dividiRisposte(int byte);                                  // 0 = off
    void inviaPush(const QString &tessera, const QString &testo);   // "" = every session
    void inviaFrameGrezzo(const QByteArray &payload);
    // From the `dallaChiamata`-th call of `comando` on, replies `risposta` (nullopt clears).
    void rispostaFissa(const QString &comando, std::optional<QString> risposta, int dallaChiamata = 1);
    QStringList comandiRicevuti() const;                            // secrets masked as "***"
    void svuotaComandiRicevuti();
    int sessioniAperte() const;
    void ritardaHash(int ms);          // each login's hash waits this long first (0 = off)
    int hashCalcolati() const;         // login hashes worked out so far
    qint64 uscitaInAttesa() const;     // reply bytes queued and not yet sent, all sessions
    int tessereTracciate() const;      // card numbers in the login throttle's table
    // ConfigurazioneApp at run time; false (and nothing changed) when `messaggioJson`
    // is neither empty nor a JSON object.
    bool impostaConfigurazione(const QString &hostComandi, const QString &versioneMinima,
                               bool manutenzione = false, const QString &messaggioJson = {});
    // Serves this body and status at /app_config.json instead of the configuration
    // (nullopt returns to the configuration).
    void configurazioneGrezza(std::optional<QByteArray> corpo, int stato = 200);
    // Replaces the clock of the login throttle (milliseconds since the epoch).
    void impostaOrologio(std::function<qint64()> msDaEpoca);
    // The federation's archer-status page ("/arcieri/situazione.php?Codice=N") as tests
    // want it: the status, a wait before answering, a body in place of the page of N
    // (nullopt: that page) and the declared charset ("" declares none, the page of N is
    // then Latin-1). nullopt returns to the normal page.
    struct ProvaFederazione {
        int stato = 200;
        int ritardoMs = 0;
        std::optional<QByteArray> corpo;
        QByteArray charset = "ISO-8859-1";
    };
    void provaFederazione(std::optional<ProvaFederazione> prova);

    // Who hears a change notice among the logged-in sessions: with `tutti` every one;
    // otherwise those whose login may run one of the commands `letture` (the roles on its
    // table line) and those acting on one of `tessere`. Never `escludi` (a session id, 0 =
    // none), the one that made the change and reloads by itself.
    struct FiltroPush {
        bool tutti = false;
        QList<QByteArray> letture;
        QStringList tessere;
        quint64 escludi = 0;
    };
    // Pushes "modifica_dati||" + `token` to the sessions `filtro` picks.
    void push(const QString &token, const FiltroPush &filtro);

signals:
    void fermato();
    // With `agganciProva`: each received command (secrets masked) and each log line.
    void comandoRicevuto(const QString &testo);
    void rigaRegistro(const QString &riga);

public:
    // The library's internals (server_impl.h), named by its command areas.
    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend struct Impl;
};

// The demo club's accounts (card number, password, roles text, name); --demo seeds them.
struct AccountDemo {
    QString tessera, password, ruoli, nome;
};
QList<AccountDemo> accountDemo();
// The demo's `messaggio` (JSON object text, five lines) when --messaggio is not given.
QString messaggioServerDemo();

// Push tokens (after "modifica_dati||"). A change notice names what changed after "||"
// (`avvisoDi`): the board its message's id; the accounting the year's id, or
// `soggettoAnni` (a year made or deleted) or `soggettoListino` (the price list); the
// warehouse the item's id; an athlete's record (to the staff who read registrations or
// trainings) and the archers' list the card.
inline constexpr const char *tokenBacheca = "Aggiornamento_bacheca";
inline constexpr const char *tokenContabilita = "Aggiornamento_contabilita";
inline constexpr const char *tokenMagazzino = "Aggiornamento_magazzino";
inline constexpr const char *tokenAtleta = "Aggiornamento_atleta";
inline constexpr const char *tokenArcieri = "Aggiornamento_arcieri";
inline constexpr const char *soggettoAnni = "anni";
inline constexpr const char *soggettoListino = "listino";
// The session's own record changed elsewhere: it reads it again (no subject).
inline constexpr const char *tokenDatiArciere = "Aggiornamento_dati";
// Followed by "||" and the session's roles text, as the login reply gives it.
inline constexpr const char *tokenAvvisoRuoli = "Aggiornamento_ruoli";
// Followed by "||" and why: the session is ended right after it (the card deleted, its
// password changed or reset elsewhere, its place taken by a newer login of the card, the
// server stopping).
inline constexpr const char *tokenSessioneChiusa = "Sessione_chiusa";
inline constexpr const char *motivoTesseraEliminata = "tessera_eliminata";
inline constexpr const char *motivoPasswordCambiata = "password_cambiata";
inline constexpr const char *motivoTroppiDispositivi = "troppi_dispositivi";
inline constexpr const char *motivoServerFermato = "server_fermato";
// "<token>||<soggetto>".
inline QString avvisoDi(const char *token, const QString &soggetto)
{
    return QLatin1String(token) + QStringLiteral("||") + soggetto;
}
inline QString avvisoDi(const char *token, qint64 id) { return avvisoDi(token, QString::number(id)); }

// Roles text of an archer without staff roles (a successful login).
inline constexpr const char *ruoliAtleta = "Atleta";

} // namespace srv
