#pragma once
// SQLite storage of the command server: archers with their record, stamp, roles and
// password hash, the notice board and the club's base record. Bound parameters only.
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace srv {

struct RigaArciere {
    QString tessera;
    QString hashPassword;
    QString ruoli;           // canonical roles text ("" = none)
    std::string record;      // SchedaArciere JSON text
    QString stamp;
    QString tokenNotifica;
};

struct RigaMessaggio {
    qint64 id = 0;
    QString titolo, testo, dataCreazione, pathsAllegati;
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

    bool salvaArciere(const RigaArciere &r);   // insert or replace
    std::optional<RigaArciere> arciere(const QString &tessera) const;
    bool aggiornaRecord(const QString &tessera, const std::string &record, const QString &stamp);
    bool aggiornaStampClient(const QString &tessera, const QString &stamp);

    qint64 aggiungiMessaggio(const RigaMessaggio &m);
    // Newest first; `ricerca` empty = all, otherwise a case-insensitive substring of
    // title or text.
    std::vector<RigaMessaggio> messaggi(int quanti, int scarto, const QString &ricerca) const;

    std::string base() const;
    bool salvaBase(const std::string &record);

    QString impostazione(const QString &chiave) const;
    bool salvaImpostazione(const QString &chiave, const QString &valore);

private:
    QString nomeConnessione;
    QSqlDatabase db() const;
};

} // namespace srv
