#pragma once
// The session's shared state: who is logged in (card, roles, channel), the archer record and
// its stamp, assistance, the server's message, the change signal of the record; and the roads
// of the record: the sync road that replaces it with the server's (merging what is still
// pending), assistance, the local copy, the clocks of the date rules and the greetings.
// Static members only, read and written on the UI thread.
//
//     DatiGlobali::arciere["mano"] = mano.toStdString();    // edited in place, then its store:
//     QCoro::Task<EsitoSalvataggio> s = ArchivioRecord::salvaDatiPersonali();
//     QCoro::Task<tk::Esito<Sincronizzazione>> r =
//         DatiGlobali::sincronizzaArciere(DatiGlobali::connessione, *DatiGlobali::tesseraUtente);
//     if (DatiGlobali::haRuolo(QStringLiteral("A_")))   // an administrator
//
// This header lies below the channel, the commands and the stores (it names their types only);
// the roads are in `strade_arciere.cpp`. The parts pending for the server are `SessioneUtente`'s.
// Surprising: the record is replaced whole by every reload, so a pointer into it never outlives
// a co_await; and nothing here stores it on the server: each part goes through its own store,
// which this file never names (see `SessioneUtente::registraStrada`).
#include "contatore_osservabile.h"
#include "fusione_record.h"
#include "json.h"
#include "saettix_versione.h"

#include "toolkit/esito.h"

#include <QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Connessione;

enum class Sincronizzazione { GiaAggiornato, Aggiornato };
enum class Assistenza { Attiva, Rifiutata, Fallita };

class DatiGlobali
{
public:
    DatiGlobali() = delete;

    // ---- Who is logged in ------------------------------------------------------

    // The session's channel. Shared: a caller keeps a copy across a co_await, so replacing
    // it never destroys one that a request still uses.
    static inline std::shared_ptr<Connessione> connessione;
    // The card the session acts for (the assisted archer's during assistance).
    static inline std::optional<QString> tesseraUtente;
    // The roles text of that card's login.
    static inline QString ruoliUtente;
    // Role tokens of `ruoliUtente`, tested by case-sensitive substring.
    static inline const QStringList tokenRuoli = {
        QStringLiteral("A_"),  QStringLiteral("Am_"), QStringLiteral("Gg_"), QStringLiteral("Ga_"),
        QStringLiteral("Gb_"), QStringLiteral("Gm_"), QStringLiteral("C_")};
    static bool haRuolo(const QString &token) { return ruoliUtente.contains(token); }
    static bool haQualcheRuolo();

    // ---- The record ------------------------------------------------------------

    // Goes up when the archer record was reloaded or edited by a page: its pages rebuild.
    // The other kinds of change are beside it in `Cambiamenti` (cambiamenti.h).
    static inline ContatoreOsservabile triggerAggiornamento;

    // The archer record (`get_all`), edited in place by the screens.
    static inline Json arciere = Json::object();
    // The record's stamp as last received; the initial text never equals a server stamp.
    static inline QString ultimaModifica = QStringLiteral("mai_sincronizzato");
    // The administrator's own card number while assisting another archer.
    static inline std::optional<QString> tesseraAdminAssistenza;
    static inline std::optional<Json> messaggioServer;

    // Tells the user something the session did to their data (a training they removed
    // that another device brought back, a change of theirs that did not stand); the home
    // shell shows it, with `daCopiare` (their text, "" when none) where they can copy it.
    // May be empty.
    static inline std::function<void(const QString &testo, const QString &daCopiare)> avvisaUtente;
    // Told at each replacement of `arciere` where the trainings of its lists 1 and 2
    // went (-1: gone; `nota` false when nobody knows: a local copy read, another archer's
    // record). The training store follows them (ArchivioAllenamenti::registraRicarica)
    // and sets this when the program loads.
    using SeguiRicarica = std::function<void(FusioneRecord::Corrispondenza personali,
                                             FusioneRecord::Corrispondenza assegnati, bool nota)>;
    static void seguiRicariche(SeguiRicarica segui);
    static inline const QString versioneApp = QStringLiteral(SAETTIX_VERSIONE);

    // "Today" for the date rules; tests replace it.
    static inline std::function<QDate()> oggi = [] { return QDate::currentDate(); };
    // "Now" for the periods of the trend chart; tests replace it.
    static inline std::function<QDateTime()> adesso = [] { return QDateTime::currentDateTime(); };

    // Stores "arciere_json" then "ultima_modifica" in the preferences and writes the
    // console line "Dati arciere salvati in locale!"; in assistance mode it writes
    // nothing and returns true. A store failure returns false
    // with its message in `errore` (nothing is written to the console then).
    // "arciere_server_json" holds the server's side of the pending parts
    // (`SessioneUtente::copiaServer`); the pending parts are recounted first.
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
    // memory, in the local copy when memory holds another archer's record, or kept on the
    // device for that card, "modifiche_altre_tessere", since another card's record came
    // in) becomes `arciere` with the stamp, is saved locally and `DatiGlobali::triggerAggiornamento`
    // goes up (Aggiornato); the open pages follow their trainings through the merge
    // (`seguiRicariche`). Either way, what is still pending is then sent without waiting
    // (`SessioneUtente::inviaInSospeso`). The channel is also told to run this road after each
    // of its reconnections.
    // Fails, changing nothing, on a "no" or empty reply, a record that is not
    // JSON, not an object or of another card, a channel failure, or when
    // `DatiGlobali::connessione` is replaced meanwhile; the caller writes the one console line.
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
    // `DatiGlobali::triggerAggiornamento` fires once the session is switched. Never throws.
    static QCoro::Task<Assistenza> entraAssistenza(std::shared_ptr<Connessione> canale, QString tessera);
    // Back from assistance on the session's channel: "login||" + the administrator's card
    // and the channel's password; a reply "no" or one holding "Troppi" leaves assistance in
    // force and is no error. Then the administrator's record through `sincronizzaArciere`
    // (when it fails, the session is the administrator's on the local copy) and
    // "set_ultimo_aggiornamento_del_client||" + the stamp; only after both does assistance
    // end, with the local save and `DatiGlobali::triggerAggiornamento`. The cause of a failure is the
    // caller's to write. Stops, changing nothing more, when `DatiGlobali::connessione` is replaced
    // meanwhile. Never throws.
    static QCoro::Task<tk::Esito<>> esciAssistenza();
    // Assistance lost by the channel (its automatic re-login acts for the administrator
    // again; `ruoli` is that login's reply): the session is the administrator's at once,
    // on the local copy, then the administrator's record through `sincronizzaArciere`;
    // when that fails, the console line "Dati amministratore non ricaricati, uso la copia
    // locale: " + the cause and `DatiGlobali::triggerAggiornamento`. Nothing outside assistance; stops
    // when `DatiGlobali::connessione` is replaced meanwhile. Never throws.
    static QCoro::Task<> assistenzaPersa(QString ruoli);

    // The Christmas logo from 8 December to 6 January, else the plain one.
    static QString percorsoLogo();
    // Whether today has the day and month of the record's "data_di_nascita".
    static bool isCompleanno();
};
