#pragma once
// The server configuration served at "/app_config.json" of the maker's web server,
// read at every start of the login page and again on resume by the home shell.
#include "json.h"
#include "saettix_versione.h"

#include <QCoroTask>
#include <QString>

#include <optional>

struct ConfigurazioneApp
{
    QString host;                              // command server host name
    std::optional<QString> versioneMinima;     // `versione_minima`; only the start requires it
    bool manutenzione = false;                 // absent or null = false
    std::optional<Json> messaggio;             // `messaggio`, only when its `attivo` is exactly true

    struct Esito;

    // Decodes the body: an object whose `host` is a text. A `versione_minima`
    // that is present but not a text, or a `manutenzione` that is neither a bool
    // nor null, is an error too.
    static Esito decodifica(const QString &corpo);

    // HTTPS GET of Impostazioni::urlWeb() + "/app_config.json", no cache.
    // A status other than 200 gives "Status code non 200".
    static QCoro::Task<Esito> scarica();
};

// The result of a read: the configuration or an Italian reason.
struct ConfigurazioneApp::Esito
{
    std::optional<ConfigurazioneApp> configurazione;
    QString errore;
    int statoHttp = 0;   // 0 when the request itself failed (or for decodifica alone)
};

// The module's own version (the project's VERSION).
inline constexpr const char *versioneModulo = SAETTIX_VERSIONE;

// True when `attuale` is older than `minima`: dotted parts compared as integers
// from the left, a non-number or a missing part counting as 0.
bool versioneInferiore(const QString &attuale, const QString &minima);
