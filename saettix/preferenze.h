#pragma once
// The module's key-value preferences store: one INI file in the application-data
// folder (".../Saettix/saettix/preferenze.ini"), used by every screen.
//
// Every key the module keeps is declared once, in the table at the end of the
// class, with its kind and default; callers use the table, never a key text:
//
//     if (Preferenze::salvaCredenziali.valore()) ...
//     Preferenze::terminiAccettati.imposta(true, &errore);
//
// `valore()` gives the default for an absent key or a value of another kind;
// `letto()` tells those apart (nullopt). Every write is flushed at once; a write
// that fails returns false and fills `errore`. The raw calls by key text stay for
// tests, which check the file's own keys. Tests point the store at a scratch file
// with `usaFile`.
#include <QString>
#include <optional>
#include <type_traits>

// A declared preference of kind T (QString, bool or int).
template<typename T>
struct Preferenza
{
    static_assert(std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, int>);

    const char *chiave;
    T predefinito;

    std::optional<T> letto() const;
    T valore() const { return letto().value_or(predefinito); }
    bool contiene() const;
    bool imposta(const T &v, QString *errore = nullptr) const;
    bool rimuovi(QString *errore = nullptr) const;
};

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

    // The keys of the module.
    // The archer record (JSON text) and the stamp of its last server change.
    static inline const Preferenza<QString> arciereJson{"arciere_json", QString()};
    static inline const Preferenza<QString> ultimaModifica{"ultima_modifica", QString()};
    // The server's side of the record's parts with changes not sent yet (a JSON object
    // of some of "vet", "Archi", "mano", "data_di_nascita", "agg"); absent when none.
    static inline const Preferenza<QString> arciereServerJson{"arciere_server_json", QString()};
    // The pending changes of other cards that used this device, until their next login:
    // a JSON object, card number -> {"arciere": the record's parts, "server": their
    // server side as in "arciere_server_json"}; absent when none.
    static inline const Preferenza<QString> modificheAltreTessere{"modifiche_altre_tessere", QString()};
    // "light", "dark" or "system".
    static inline const Preferenza<QString> temaSelezionato{"tema_selezionato", QStringLiteral("system")};
    static inline const Preferenza<bool> terminiAccettati{"termini_accettati", false};
    // Card number and password are kept in the protected store, this only says so.
    static inline const Preferenza<bool> salvaCredenziali{"salva_credenziali", false};
    // The card number of the Lite mode, "" when not in use.
    static inline const Preferenza<QString> liteTessera{"lite_tessera", QString()};
    static inline const Preferenza<QString> liteNome{"lite_nome", QString()};
    static inline const Preferenza<QString> liteSocieta{"lite_societa", QString()};
    // Where earlier versions kept the Lite trainings (a JSON list); migrated into the file.
    static inline const Preferenza<QString> liteTrainings{"lite_trainings", QString()};
    static inline const Preferenza<QString> tokenNotificaInterno{"token_notifica_interno", QString()};
    static inline const Preferenza<bool> notificheAttive{"notifiche_attive", false};
    // The registration sheet's last confirmed bow class, age class and face.
    static inline const Preferenza<QString> arcoIscrizioneGare{"pref_arco_iscrizione_gare", QString()};
    static inline const Preferenza<QString> divisioneIscrizioneGare{"pref_divisione_iscrizione_gare", QString()};
    static inline const Preferenza<QString> visualeIscrizioneGare{"pref_visuale_iscrizione_gare", QString()};
};

template<typename T>
std::optional<T> Preferenza<T>::letto() const
{
    if constexpr (std::is_same_v<T, bool>)
        return Preferenze::booleano(QLatin1String(chiave));
    else if constexpr (std::is_same_v<T, int>)
        return Preferenze::intero(QLatin1String(chiave));
    else
        return Preferenze::testo(QLatin1String(chiave));
}

template<typename T>
bool Preferenza<T>::contiene() const
{
    return Preferenze::contiene(QLatin1String(chiave));
}

template<typename T>
bool Preferenza<T>::imposta(const T &v, QString *errore) const
{
    if constexpr (std::is_same_v<T, bool>)
        return Preferenze::impostaBooleano(QLatin1String(chiave), v, errore);
    else if constexpr (std::is_same_v<T, int>)
        return Preferenze::impostaIntero(QLatin1String(chiave), v, errore);
    else
        return Preferenze::impostaTesto(QLatin1String(chiave), v, errore);
}

template<typename T>
bool Preferenza<T>::rimuovi(QString *errore) const
{
    return Preferenze::rimuovi(QLatin1String(chiave), errore);
}
