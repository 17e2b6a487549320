/*
 * Downloads the app configuration file from the web address in the settings and reads it into a
 * ConfigurazioneApp, turning a network, HTTP or format failure into an error text along with the
 * HTTP status. versioneInferiore compares dotted version texts part by part.
 */
#include "configurazione_app.h"

#include "gestore_rete.h"
#include "impostazioni.h"


#include <algorithm>

ConfigurazioneApp::Esito ConfigurazioneApp::decodifica(const QString &corpo)
{
    const tk::Esito<Json> letto = json::leggi(corpo);
    if (!letto)
        return {std::nullopt, letto.errore()};
    const Json *valore = &*letto;
    if (!valore->is_object())
        return {std::nullopt, QStringLiteral("La configurazione non è un oggetto JSON")};

    ConfigurazioneApp c;
    const auto host = valore->find("host");
    if (host == valore->end() || !host->is_string())
        return {std::nullopt, QStringLiteral("Campo 'host' mancante o non valido")};
    c.host = json::qstr(host->get<std::string>());

    // `versione_minima` may be absent, but when present it must be a string; null here is an
    // error, unlike for `manutenzione`.
    if (const auto v = valore->find("versione_minima"); v != valore->end()) {
        if (!v->is_string())
            return {std::nullopt, QStringLiteral("Campo 'versione_minima' non valido")};
        c.versioneMinima = json::qstr(v->get<std::string>());
    }

    if (const auto m = valore->find("manutenzione"); m != valore->end() && !m->is_null()) {
        if (!m->is_boolean())
            return {std::nullopt, QStringLiteral("Campo 'manutenzione' non valido")};
        c.manutenzione = m->get<bool>();
    }

    // A message that is not an object or not `attivo: true` is dropped without error.
    if (const auto m = valore->find("messaggio"); m != valore->end() && m->is_object()) {
        const auto attivo = m->find("attivo");
        if (attivo != m->end() && attivo->is_boolean() && attivo->get<bool>())
            c.messaggio = *m;
    }
    return {std::move(c), QString()};
}

QCoro::Task<ConfigurazioneApp::Esito> ConfigurazioneApp::scarica()
{
    const QString indirizzo = Impostazioni::urlWeb() + QStringLiteral("/app_config.json");
    const GestoreRete::Risposta r = co_await GestoreRete::richiesta(indirizzo, 15000);
    // Status 0 carries the request's own error text and statoHttp 0.
    if (r.stato == 0)
        co_return Esito{std::nullopt, r.errore, 0};
    if (r.stato != 200)
        co_return Esito{std::nullopt, QStringLiteral("Status code non 200"), r.stato};
    Esito esito = decodifica(QString::fromUtf8(r.corpo));
    esito.statoHttp = r.stato;
    co_return esito;
}

bool versioneInferiore(const QString &attuale, const QString &minima)
{
    const QStringList a = attuale.split(QLatin1Char('.'));
    const QStringList m = minima.split(QLatin1Char('.'));
    const auto parte = [](const QStringList &parti, qsizetype i) {
        return i < parti.size() ? parti[i].toInt() : 0;   // toInt gives 0 for a non-number
    };
    // Missing parts count as 0: "1.2" against "1.2.1" compares 0 with 1 at the third part and
    // returns true; "1.10" against "1.9" and equal versions return false.
    for (qsizetype i = 0, n = std::max(a.size(), m.size()); i < n; ++i) {
        const int pa = parte(a, i);
        const int pm = parte(m, i);
        if (pa < pm)
            return true;
        if (pa > pm)
            return false;
    }
    return false;
}
