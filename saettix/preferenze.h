#pragma once
// The module's key-value preferences store: one INI file in the application-data
// folder (".../Saettix/saettix/preferenze.ini"), used by every screen.
// Reads give nullopt for an absent key or a value of another kind. Every write is
// flushed at once; a write that fails returns false and fills `errore`.
// Tests point the store at a scratch file with `usaFile`.
#include <QString>
#include <optional>

class Preferenze
{
public:
    Preferenze() = delete;

    // Uses `percorso` from now on ("" returns to the program's own file).
    static void usaFile(const QString &percorso);
    static QString percorsoFile();

    static bool contiene(const QString &chiave);
    static std::optional<QString> testo(const QString &chiave);
    static std::optional<bool> booleano(const QString &chiave);
    static std::optional<int> intero(const QString &chiave);

    static bool impostaTesto(const QString &chiave, const QString &valore, QString *errore = nullptr);
    static bool impostaBooleano(const QString &chiave, bool valore, QString *errore = nullptr);
    static bool impostaIntero(const QString &chiave, int valore, QString *errore = nullptr);
    static bool rimuovi(const QString &chiave, QString *errore = nullptr);
};
