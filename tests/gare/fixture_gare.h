/*
 * Sets up a logged-in test session for the competition pages and gives each test the helpers to
 * load a record, reset state and read what the server received. avvia runs once per test class. It
 * starts the server with an empty record, points both address variables at it, fixes the date and
 * the competition clock, and swaps the url_launcher channel for a capture into aperti. After that,
 * apri loads a new vet[0] for each test and clears the previous traffic. chiudi undoes the fixed
 * server replies and remembered sheet choices a test may leave behind. comandi and messaggiErrore
 * read the results.
 */
#pragma once
// A logged-in session for the competition pages: the club server on loopback
// also serving the web and federation addresses, the clock fixed on 20 May 2026,
// and the system browser replaced by a capture of the addresses it is asked to open.
#include "competizioni.h"
#include "dati_globali.h"
#include "gestore_rete.h"
#include "toolkit/canali.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"

#include <sessione_prova.h>

#include <QTest>

namespace prova {

// Every fixed clock in these tests derives from this day. giorno(n) formats it shifted by n days
// as dd/MM/yyyy, so giorno(-1) is the day before and giorno(10) ten days after.
inline const QDate oggiProva(2026, 5, 20);

inline QString giorno(int giorni) { return oggiProva.addDays(giorni).toString(QStringLiteral("dd/MM/yyyy")); }

class FixtureGare
{
public:
    SessioneProva sessione{QStringLiteral("7101"), QStringLiteral("segreta-7101")};
    QStringList aperti;   // addresses handed to the system browser
    std::unique_ptr<tk::SostituzioneCanale> browser;

    bool avvia(QString *errore)
    {
        tk::GestoreTema::impostaAnimazioni(false);
        if (!sessione.avviaServer(recordBase(Json::array()), errore))
            return false;
        // Both addresses take the loopback server's address and HTTPS port. Settings are reloaded
        // only after both variables are set, so they read the new values.
        const QByteArray base = QStringLiteral("https://%1:%2")
                                    .arg(sessione.server.indirizzo().toString())
                                    .arg(sessione.server.portaHttps())
                                    .toUtf8();
        qputenv("SAETTIX_WEB_URL", base);
        qputenv("SAETTIX_FEDERATION_URL", base);
        Impostazioni::ricarica();
        // The date and the competition clock are replaced with fixed values. Tests that move
        // either one put it back to these values before they end.
        DatiGlobali::oggi = [] { return oggiProva; };
        Competizioni::adesso = [] { return QDateTime(oggiProva, QTime(10, 0)); };
        browser = std::make_unique<tk::SostituzioneCanale>(
            QStringLiteral("saettix/url_launcher"),
            [this](const QString &metodo, const QVariantMap &a) -> QCoro::Task<tk::RisultatoCanale> {
                // Only "open" calls are recorded, by their url argument. Every call on the
                // channel, whatever its method, answers success.
                if (metodo == QLatin1String("open"))
                    aperti.append(a.value(QStringLiteral("url")).toString());
                co_return tk::RisultatoCanale::successo(true);
            });
        return true;
    }

    static Json recordBase(const Json &gare)
    {
        // vet has four slots, and slot 0 holds the followed competitions that each test supplies.
        Json r = Json::parse(R"({"tessera":"7101","nome":"Anna","cognome":"Neri","vet":[[],[],[],""]})");
        r["vet"][0] = gare;
        return r;
    }

    // `gare` as vet[0] on the server and in the session; the window shown.
    bool apri(const Json &gare, QString *errore, QSize dimensione = QSize(420, 760))
    {
        const Json r = recordBase(gare);
        // The server gets the record before the session opens. The command log, the network cache
        // and the captured addresses are then emptied, so comandi and aperti show only this test's
        // traffic.
        sessione.server.aggiungiArciere(sessione.tessera, sessione.password, QString(), r.dump());
        sessione.server.svuotaComandiRicevuti();
        GestoreRete::svuotaCache();
        aperti.clear();
        return sessione.apriSessione(r, dimensione, errore);
    }

    void chiudi()
    {
        sessione.chiudiSessione();
        // Clears any fixed reply a test set for set_vet or notifi. It then removes the three
        // remembered sheet choices, so the next test starts from the defaults.
        sessione.server.rispostaFissa(QStringLiteral("set_vet"), std::nullopt);
        sessione.server.rispostaFissa(QStringLiteral("notifi"), std::nullopt);
        for (const char *k : {"pref_arco_iscrizione_gare", "pref_divisione_iscrizione_gare", "pref_visuale_iscrizione_gare"})
            Preferenze::rimuovi(QLatin1String(k));
    }

    QStringList comandi(const QString &nome) const
    {
        QStringList out;
        for (const QString &c : sessione.server.comandiRicevuti())
            if (c == nome || c.startsWith(nome + QStringLiteral("||")))
                out.append(c);
        return out;
    }

    QStringList messaggiErrore() const
    {
        QStringList out;
        // Looks through the whole window, keeping only the text of error-type message bars.
        for (auto *b : sessione.finestra->findChildren<tk::BarraMessaggio *>())
            if (b->tipo() == tk::TipoMessaggio::Errore)
                out.append(b->testo());
        return out;
    }
};

// A search result: one turn, one empty entry.
inline Json risultatoRicerca(const QString &codice, const QString &data, const QString &tipo,
                             const QString &luogo = QStringLiteral("Roma (RM) - Palazzetto"),
                             const QString &societa = QString())
{
    // turni and the length of partecipi agree here: one turn, one empty entry. Tests that raise
    // turni without touching partecipi leave it shorter than the turn count.
    Json g = Json::object();
    g["data"] = data.toStdString();
    g["luogo"] = luogo.toStdString();
    g["tipo"] = tipo.toStdString();
    g["codice"] = codice.toStdString();
    g["societa"] = societa.toStdString();
    g["turni"] = 1;
    g["partecipi"] = Json::array({""});
    return g;
}

} // namespace prova
