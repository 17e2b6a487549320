#pragma once
// SQLite storage of the command server: archers with their record, stamp, roles and
// password hash, the notice board and the club's base record. Bound parameters only.
// The areas' SQL is in archivio_<area>.cpp: functions of `Archivio` or a class of its
// own over `sql()`.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <initializer_list>
#include <optional>
#include <vector>

namespace srv {

// Runs a prepared query; on failure the error goes to `errore`, or to one warning line.
inline bool esegui(QSqlQuery &q, QString *errore = nullptr)
{
    if (q.exec())
        return true;
    if (errore)
        *errore = q.lastError().text();
    else
        qWarning("archivio: %s", qPrintable(q.lastError().text()));
    return false;
}

// Runs each statement of an area's schema ("CREATE TABLE IF NOT EXISTS ...") on `db`,
// then adds each column a file made before it existed lacks; the first failure goes to
// `errore`.
struct Colonna {
    const char *tabella, *colonna, *tipo;
};
bool creaSchema(const QSqlDatabase &db, std::initializer_list<const char *> tabelle, QString *errore,
                std::initializer_list<Colonna> aggiunte = {});

// A forward-only statement of `db`, prepared once per SQL text and kept with the
// connection for the calling thread (a connection serves one thread); every value is
// bound again for each use. Leaving the scope resets it and lets go of the bound values,
// so no read stays open between uses. A text in use further up the stack gets a
// statement of its own.
class Preparata {
public:
    Preparata(const QSqlDatabase &db, const QString &sql);
    ~Preparata();
    Preparata(const Preparata &) = delete;
    Preparata &operator=(const Preparata &) = delete;
    QSqlQuery &operator*() { return *m_q; }
    QSqlQuery *operator->() { return m_q; }
    // After a row of `byte` bytes was read: Qt's SQLite result keeps a copy of the last
    // row until its statement is cleared, so past `rigaGrande` the kept statement goes
    // with this use (prepared again at the next) rather than holding the row per thread.
    void lasciaSeGrande(qsizetype byte);
    static constexpr qsizetype rigaGrande = qsizetype(1) << 20;

private:
    QSqlQuery *m_q = nullptr;
    bool *m_inUso = nullptr;
    std::optional<QSqlQuery> m_propria;
    QString m_connessione, m_sql;   // the kept statement's key, to drop it
    bool m_lascia = false;
};

// Drops the calling thread's statements of connection `nome`, before it is closed.
void dimenticaPreparate(const QString &nome);

// Runs `sql` with the bound values; with `righe`, false unless exactly that many rows
// changed (-1: at least one).
inline bool cambia(const QSqlDatabase &db, const char *sql, const QVariantList &valori, int righe = 0)
{
    Preparata p(db, QString::fromUtf8(sql));
    QSqlQuery &q = *p;
    for (const QVariant &v : valori)
        q.addBindValue(v);
    if (!esegui(q))
        return false;
    return righe == 0 || (righe < 0 ? q.numRowsAffected() >= 1 : q.numRowsAffected() == righe);
}

// Qt binds a null QString as SQL NULL; stored texts are never NULL.
inline QString testo(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// The record is kept in three parts so that storing one part never touches the others:
// `dati` (the JSON object without `Archi` and `vet`), `archi` and `vet` (JSON texts as
// received, empty = key absent). All three are UTF-8.
struct RigaArciere {
    QString tessera;
    QString hashPassword;
    QString ruoli;           // canonical roles text ("" = none)
    QByteArray dati, archi, vet;
    QString stamp;
    QString tokenNotifica;

    // The SchedaArciere: `dati` followed by `Archi` and `vet`.
    QByteArray record() const;
};

enum class ParteRecord { Dati, Archi, Vet };

// One notification sent to an archer's devices (the history page lists them).
struct RigaNotifica {
    qint64 id = 0;
    QString titolo, testo, data;
    QString mittente, mittenteAttivo;   // cards of the connection that sent it ("" = the server)
};

struct RigaMessaggio {
    qint64 id = 0;
    QString titolo, testo, dataCreazione, pathsAllegati;
};

// A training attachment of the instructor's library; its images are numbered from 0
// in order, each with the version text that changes when it is replaced.
struct RigaAllegato {
    qint64 id = 0;
    QString proprietario, titolo, descrizione;
    QStringList versioni;
};

// One competition of the national calendar.
struct RigaCalendario {
    QString codice, data, luogo, tipo, organizzatore, regione;
    int idTipo = 0;
    QString classe;
};

// An archer's followed competitions for the registration lists: the card, the record's
// `dati` and its vet[0], a JSON list (UTF-8 texts).
struct GareSeguite {
    QString tessera;
    QByteArray dati, gare;
};

class Archivio {
public:
    Archivio();
    ~Archivio();
    Archivio(const Archivio &) = delete;
    Archivio &operator=(const Archivio &) = delete;

    bool apri(const QString &file, QString *errore);
    void chiudi();
    bool aperto() const;
    // Gives the calling thread (not the one that opened it) a connection of its own to
    // the same file: every method called on this thread then uses it, until the thread
    // ends, which closes it there. Readers in parallel (WAL) beside the one writer.
    bool usaNelFilo() const;
    // Closes the calling thread's own connection to this archive, if it has one.
    void lasciaIlFilo() const;
    // How many threads' connections were left to the end of their thread, in this
    // process: that end can come as late as the process's exit, after Qt Sql's registry.
    static int connessioniChiuseAllaFineDelFilo();

    bool salvaArciere(const RigaArciere &r);   // insert or replace
    std::optional<RigaArciere> arciere(const QString &tessera) const;
    // The stored `vet` text alone ("" when absent); nullopt for a card with no archer.
    std::optional<QByteArray> vetArciere(const QString &tessera) const;
    bool aggiornaParte(const QString &tessera, ParteRecord parte, const QByteArray &testo, const QString &stamp);
    bool aggiornaStampClient(const QString &tessera, const QString &stamp);
    // Replaces the password hash only while it is still `vecchio`.
    bool aggiornaHash(const QString &tessera, const QString &vecchio, const QString &nuovo);

    // The notice board (archivio_bacheca.cpp; its table: `creaSchemaBacheca`).
    qint64 aggiungiMessaggio(const RigaMessaggio &m);
    // Newest first; `ricerca` empty = all, otherwise a case-insensitive substring of
    // title or text.
    std::vector<RigaMessaggio> messaggi(int quanti, int scarto, const QString &ricerca) const;
    std::optional<RigaMessaggio> messaggio(qint64 id) const;
    bool impostaAllegati(qint64 id, const QString &pathsAllegatiJson);
    bool modificaMessaggio(qint64 id, const QString &titolo, const QString &testo);   // false: unknown id
    bool eliminaMessaggio(qint64 id);

    // Training attachments (their tables: `creaSchemaAllegati`).
    qint64 aggiungiAllegato(const QString &proprietario, const QString &titolo, const QString &descrizione);
    // Adds or replaces image `posizione` (the next free position when adding).
    bool salvaImmagineAllegato(qint64 id, int posizione, const QString &versione, const QByteArray &dati);
    std::optional<RigaAllegato> allegato(qint64 id) const;
    std::optional<QByteArray> immagineAllegato(qint64 id, int posizione) const;

    std::string base() const;
    bool salvaBase(const std::string &record);
    // Changes with every `salvaBase` and `apri`: what was taken from the base record
    // while it had one value holds as long as it keeps it.
    quint64 versioneBase() const { return m_versioneBase.load(std::memory_order_acquire); }

    // Profile photo, Telegram id, password and notifications (archivio_profilo.cpp; their
    // tables: `creaSchemaProfilo`).
    struct Foto {
        QByteArray immagine;
        QString hash;   // SHA-256 of `immagine`, lower-case hex
    };
    std::optional<Foto> foto(const QString &tessera) const;
    bool salvaFoto(const QString &tessera, const QByteArray &immagine);
    QString idTelegram(const QString &tessera) const;                       // "" = none
    bool salvaIdTelegram(const QString &tessera, const QString &id);       // "" clears
    bool salvaHashPassword(const QString &tessera, const QString &hash);
    bool salvaTokenNotifica(const QString &tessera, const QString &token);
    std::optional<QString> tesseraDelToken(const QString &token) const;
    qint64 aggiungiNotifica(const QString &tessera, const RigaNotifica &n);
    // Notifications sent by `mittente` on `giorno` ("dd-MM-yyyy", as they are dated).
    qint64 notificheDelGiorno(const QString &mittente, const QString &giorno) const;
    // Newest first; a competitions manager (`gestoreGare`) also reads the notifications
    // addressed to the competitions managers (stored with no card).
    std::vector<RigaNotifica> notifiche(const QString &tessera, bool gestoreGare = false) const;
    // Club administration (archivio_admin.cpp).
    std::vector<RigaArciere> arcieri() const;                  // by card number
    std::optional<QByteArray> fotoProfiloAdmin(const QString &tessera) const;
    // Removes the archer with record, roles, photo, Telegram id and notifications;
    // false when there was none.
    bool eliminaArciere(const QString &tessera);
    // Card -> roles text, all stored in one transaction; false (nothing stored) on a failure.
    bool salvaRuoli(const std::vector<std::pair<QString, QString>> &ruoli);

    // The competitions (archivio_gare.cpp): the national calendar, and every archer's
    // followed competitions (vet[0] a list), by card number, in one query. The calendar's
    // table: `creaSchemaGare`.
    bool salvaGaraCalendario(const RigaCalendario &g);   // insert or replace
    bool svuotaCalendario();
    std::optional<RigaCalendario> garaCalendario(const QString &codice) const;
    std::vector<RigaCalendario> calendario() const;      // by code
    std::vector<GareSeguite> gareSeguite() const;

    QString impostazione(const QString &chiave) const;
    bool salvaImpostazione(const QString &chiave, const QString &valore);

    // The open database, for the accounting tables (contabilita.cpp).
    QSqlDatabase sql() const { return db(); }

private:
    QString m_nomeConnessione;
    QString m_file;
    quint64 m_generazione = 0;   // of the last `apri`: a thread's older connection is not used
    std::atomic<quint64> m_versioneBase{0};
    QSqlDatabase db() const;
};

// The tables of the areas that keep theirs in `Archivio`'s own functions, each made by
// its area (`Area::creaSchema`) once the archive is open.
bool creaSchemaBacheca(const QSqlDatabase &db, QString *errore);
bool creaSchemaAllegati(const QSqlDatabase &db, QString *errore);
bool creaSchemaProfilo(const QSqlDatabase &db, QString *errore);
bool creaSchemaGare(const QSqlDatabase &db, QString *errore);

} // namespace srv
