#pragma once
// The state of the logged-in session, for the whole process: static members only,
// read and written on the UI thread.
#include "connessione.h"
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

// A refresh counter that screens listen to: writers call `incrementa()`, every
// listener rebuilds. The value itself means nothing.
class ContatoreOsservabile : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int value() const { return m_valore; }
    void setValue(int valore);
    void incrementa() { setValue(m_valore + 1); }

    // Calls `ascoltatore` on every change while `contesto` lives (or until removed).
    QMetaObject::Connection aggiungiAscoltatore(QObject *contesto, std::function<void()> ascoltatore);
    static void rimuoviAscoltatore(const QMetaObject::Connection &connessione);

signals:
    void changed(int valore);

private:
    int m_valore = 0;
};

enum class Sincronizzazione { GiaAggiornato, Aggiornato };
enum class Assistenza { Attiva, Rifiutata, Fallita };

class DatiGlobali
{
public:
    DatiGlobali() = delete;

    // The archer record (`get_all`), edited in place by the screens.
    static inline Json arciere = Json::object();
    static ContatoreOsservabile triggerAggiornamento;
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
    // leaves both members as they were.
    static bool caricaDatiLocale(QString *errore = nullptr);

    // The session road, for the login, a push and a resume alike: "get_data";
    // unless `forza`, a stamp equal to `ultimaModifica` with a record of `tessera`
    // ends it (GiaAggiornato). Otherwise "get_all", read as a JSON object whose
    // "tessera" is `tessera`, becomes `arciere` with the stamp, is saved locally
    // and the refresh counter goes up (Aggiornato).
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
    // The refresh counter goes up once the session is switched. Never throws.
    static QCoro::Task<Assistenza> entraAssistenza(std::shared_ptr<Connessione> canale, QString tessera);
    // Back from assistance on the session's channel: "login||" + the administrator's card
    // and the channel's password; a reply "no" or one holding "Troppi" leaves assistance in
    // force and is no error. Then the administrator's record through `sincronizzaArciere`
    // (when it fails, the session is the administrator's on the local copy) and
    // "set_ultimo_aggiornamento_del_client||" + the stamp; only after both does assistance
    // end, with the local save and the refresh counter. The cause of a failure is the
    // caller's to write. Stops, changing nothing more, when `connessione` is replaced
    // meanwhile. Never throws.
    static QCoro::Task<tk::Esito<>> esciAssistenza();
    // Assistance lost by the channel (its automatic re-login acts for the administrator
    // again; `ruoli` is that login's reply): the session is the administrator's at once,
    // on the local copy, then the administrator's record through `sincronizzaArciere`;
    // when that fails, the console line "Dati amministratore non ricaricati, uso la copia
    // locale: " + the cause and the refresh counter. Nothing outside assistance; stops
    // when `connessione` is replaced meanwhile. Never throws.
    static QCoro::Task<> assistenzaPersa(QString ruoli);

    // One command on the session's channel (`connessione`, kept alive across the
    // wait): the reply text, or "nessuna connessione" / the channel's error. Never throws.
    static QCoro::Task<tk::Esito<QString>> invia(QString testo,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(8));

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
