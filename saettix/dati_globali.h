#pragma once
// The state of the logged-in session, for the whole process: static members only,
// read and written on the UI thread.
#include "comando.h"
#include "connessione.h"
#include "contatore_osservabile.h"
#include "json.h"
#include "saettix_versione.h"

#include "toolkit/esito.h"

#include <QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

enum class Sincronizzazione { GiaAggiornato, Aggiornato };
enum class Assistenza { Attiva, Rifiutata, Fallita };
// The parts of the archer record that this device writes whole: `vet` (set_vet),
// `Archi` (set_archi) and the personal data `mano`, `data_di_nascita`, `agg` (set_dp).
enum class ParteRecord { Vet, Archi, DatiPersonali };

class DatiGlobali
{
public:
    DatiGlobali() = delete;

    // The archer record (`get_all`), edited in place by the screens.
    static inline Json arciere = Json::object();
    // Shared: a caller keeps a copy across a co_await, so replacing the session's
    // channel never destroys one that a request still uses.
    static inline std::shared_ptr<Connessione> connessione;
    // The record's stamp as last received; the initial text never equals a server stamp.
    static inline QString ultimaModifica = QStringLiteral("mai_sincronizzato");
    static inline std::optional<QString> tesseraUtente;
    static inline QString ruoliUtente;
    // The administrator's own card number while assisting another archer.
    static inline std::optional<QString> tesseraAdminAssistenza;
    static inline std::optional<Json> messaggioServer;

    // Changes not acknowledged by the server. `copiaServer` holds the parts written
    // whole as the server holds them, as far as this device knows: taken from every
    // record received and from every store the server acknowledged. A part of `arciere`
    // that differs from it is pending: kept with the local copy ("arciere_server_json"
    // holds the server's side of the pending parts), sent at start, after every
    // reconnection and after every reload, and merged onto every record received
    // (FusioneRecord::fondi) before that record replaces `arciere`. A record of another
    // card keeps them on the device for their card ("modifiche_altre_tessere"): they are
    // merged and sent at that card's next login here.
    static inline Json copiaServer = Json::object();
    // A store of `parte` starts: the part is pending while it differs from
    // `copiaServer`, until the server acknowledges it (the count follows at the next
    // local save, so a store on its way shows no mark).
    static void segnaNonInviato(ParteRecord parte);
    // The number of pending parts (0 to 3), recounted after every local save and reload:
    // the unsent-changes mark listens to it.
    static ContatoreOsservabile nonInviate;
    // While something is pending after a channel failure (not a refusal), how often a
    // store is tried again (tests shorten it).
    static inline std::chrono::milliseconds intervalloRiprova = std::chrono::seconds(30);
    static bool inSospeso(ParteRecord parte);
    // The keys of `parte` present in `record` (a copy).
    static Json valoreParte(ParteRecord parte, const Json &record = arciere);
    // A store of `valore` (a `valoreParte`) leaves: until a reply or a record comes, the
    // server may or may not hold it, and a record received that holds it as sent is not
    // merged with it a second time (FusioneRecord::baseDopoInvio).
    static void invioPartito(ParteRecord parte, const Json &valore);
    // The server acknowledged a store of `valore` (a `valoreParte` taken when it was sent).
    static void confermaInvio(ParteRecord parte, const Json &valore);
    // Some part is pending now.
    static bool haModificheInSospeso();
    // Tells the user something the session did to their data (a training they removed
    // that another device brought back); the home shell shows it. May be empty.
    static inline std::function<void(const QString &testo)> avvisaUtente;
    // Stores every pending part through its own road (salvaVet, ArchivioRecord), one
    // round at a time; a call during a round asks for one more. Never throws.
    static QCoro::Task<> inviaInSospeso();
    static inline const QString versioneApp = QStringLiteral(SAETTIX_VERSIONE);

    // "Today" for the date rules; tests replace it.
    static inline std::function<QDate()> oggi = [] { return QDate::currentDate(); };
    // "Now" for the periods of the trend chart; tests replace it.
    static inline std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTime(); };

    // Stores "arciere_json" then "ultima_modifica" in the preferences and writes the
    // console line "Dati arciere salvati in locale!"; in assistance mode it writes
    // nothing and returns true. A store failure returns false
    // with its message in `errore` (nothing is written to the console then).
    static bool salvaDatiLocale(QString *errore = nullptr);
    // Reads both keys back; an absent key leaves its member as it was. A stored
    // record that is not a JSON object returns false with the decoding error and
    // leaves both members as they were. The pending parts come back with the record
    // (a file without "arciere_server_json" has none).
    static bool caricaDatiLocale(QString *errore = nullptr);

    // The session road, for the login, a push, a resume and a reconnection alike:
    // "get_data"; unless `forza`, a stamp equal to `ultimaModifica` with a record of
    // `tessera` ends it (GiaAggiornato). Otherwise "get_all", read as a JSON object whose
    // "tessera" is `tessera`, merged with the pending changes of that archer (those in
    // memory, or in the local copy when memory holds another archer's record) becomes
    // `arciere` with the stamp, is saved locally and `Cambiamenti::record` goes up
    // (Aggiornato); the open pages follow their trainings through the merge
    // (ArchivioAllenamenti::registraRicarica). Either way, what is still pending is then
    // sent without waiting (`inviaInSospeso`). The channel is also told to run this road
    // after each of its reconnections.
    // Fails, changing nothing, on a "no" or empty reply, a record that is not
    // JSON, not an object or of another card, a channel failure, or when
    // `connessione` is replaced meanwhile; the caller writes the one console line.
    // A local save that fails only writes "Dati arciere non salvati in locale: "
    // + the cause: the session goes on with the record received.
    // Writes the console lines "Dati già aggiornati, uso la memoria locale." or
    // "Dati obsoleti o utente cambiato. Scarico il JSON completo...". Never throws.
    static QCoro::Task<tk::Esito<Sincronizzazione>> sincronizzaArciere(std::shared_ptr<Connessione> canale,
                                                                       QString tessera, bool forza = false);

    // Assistance, the administrator acting for `tessera` on `canale`: "login_admin||" +
    // `tessera` (a "no" is Rifiutata, nothing changed), then the record the session road
    // reads ("get_data", "get_all" of that card); only then does the session switch
    // (`tesseraAdminAssistenza` = the administrator's card, the card, its roles, record and
    // stamp, never saved locally) and "set_ultimo_aggiornamento_del_client||" + the stamp
    // follows. Any other failure writes "Errore accesso temporaneo: " + the cause (none for
    // a record refused with "no" or ""), leaves or puts the session back as it was and
    // starts, without waiting for it, the channel's "login||" back to the administrator.
    // `Cambiamenti::record` fires once the session is switched. Never throws.
    static QCoro::Task<Assistenza> entraAssistenza(std::shared_ptr<Connessione> canale, QString tessera);
    // Back from assistance on the session's channel: "login||" + the administrator's card
    // and the channel's password; a reply "no" or one holding "Troppi" leaves assistance in
    // force and is no error. Then the administrator's record through `sincronizzaArciere`
    // (when it fails, the session is the administrator's on the local copy) and
    // "set_ultimo_aggiornamento_del_client||" + the stamp; only after both does assistance
    // end, with the local save and `Cambiamenti::record`. The cause of a failure is the
    // caller's to write. Stops, changing nothing more, when `connessione` is replaced
    // meanwhile. Never throws.
    static QCoro::Task<tk::Esito<>> esciAssistenza();
    // Assistance lost by the channel (its automatic re-login acts for the administrator
    // again; `ruoli` is that login's reply): the session is the administrator's at once,
    // on the local copy, then the administrator's record through `sincronizzaArciere`;
    // when that fails, the console line "Dati amministratore non ricaricati, uso la copia
    // locale: " + the cause and `Cambiamenti::record`. Nothing outside assistance; stops
    // when `connessione` is replaced meanwhile. Never throws.
    static QCoro::Task<> assistenzaPersa(QString ruoli);

    // `chiedi` on the session's channel, but the command is made by `comando` only when
    // the channel is free, right before it goes: a store then carries the record as it is
    // at its turn, never as it was before a reload that went first. No command then
    // (nullopt): nothing is sent, and the failure returned says nothing of the channel.
    static QCoro::Task<tk::Esito<QString>> inviaAlTurno(std::function<std::optional<Comando>()> comando);

    // The Christmas logo from 8 December to 6 January, else the plain one.
    static QString percorsoLogo();
    // Whether today has the day and month of the record's "data_di_nascita".
    static bool isCompleanno();

    // Role tokens of `ruoliUtente`, tested by case-sensitive substring.
    static inline const QStringList tokenRuoli = {
        QStringLiteral("A_"),  QStringLiteral("Am_"), QStringLiteral("Gg_"), QStringLiteral("Ga_"),
        QStringLiteral("Gb_"), QStringLiteral("Gm_"), QStringLiteral("C_")};
    static bool haRuolo(const QString &token) { return ruoliUtente.contains(token); }
    static bool haQualcheRuolo();
};
