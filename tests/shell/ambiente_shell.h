#pragma once
// The fixture of the shell tests: the club server (commands and web) on its own
// loopback address, the module's settings pointed at it, a scratch preferences
// file, the real secure-storage plug-in and a window with a navigator.
#include "connessione.h"
#include "dati_globali.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "preferenze.h"

#include "plugins/registrazione.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/engine.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"

#include <saettix_test_support.h>

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace prova {

inline const QString canaleProtetto = QStringLiteral("saettix/secure_storage");

// Runs a channel call to the end.
inline tk::RisultatoCanale invocaProtetto(const QString &metodo, const QString &chiave,
                                          const QVariant &valore = {})
{
    QVariantMap a;
    a.insert(QStringLiteral("key"), chiave);
    if (valore.isValid())
        a.insert(QStringLiteral("value"), valore);
    return QCoro::waitFor(tk::Canali::invoca(canaleProtetto, metodo, a));
}

// Whether a keyring answers in this session (scripts/test starts one).
inline bool portachiaviDisponibile()
{
    return invocaProtetto(QStringLiteral("read"), QStringLiteral("prova_sonda")).ok;
}

// Names of the commands the server received, without their arguments.
inline QStringList nomiComandi(const QStringList &comandi)
{
    QStringList nomi;
    for (const QString &c : comandi)
        nomi.append(c.section(QStringLiteral("||"), 0, 0));
    return nomi;
}

// Puts the session state back to a fresh process.
inline void azzeraSessione()
{
    if (std::shared_ptr<Connessione> c = std::exchange(DatiGlobali::connessione, nullptr)) {
        // A request still held by someone never reconnects into the next test.
        c->vietaRiconnessione();
        QCoro::waitFor(c->stop());
    }
    DatiGlobali::arciere = Json::object();
    DatiGlobali::ultimaModifica = QStringLiteral("mai_sincronizzato");
    DatiGlobali::tesseraUtente.reset();
    DatiGlobali::ruoliUtente.clear();
    DatiGlobali::tesseraAdminAssistenza.reset();
    DatiGlobali::messaggioServer.reset();
}

struct Ambiente
{
    QTemporaryDir cartella;
    srv::Server server;
    tk::RegistrarPlugin registrar{canaleProtetto};
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;
    // Set before `avvia`: the server's limit for a connection not logged in (0: its own).
    int attesaLoginMs = 0;

    // The server with one athlete "100" / "segreta" (a record "Mario Rossi").
    bool avvia(QString *errore)
    {
        if (!cartella.isValid()) {
            *errore = QStringLiteral("cartella temporanea non creata");
            return false;
        }
        tk::GestoreTema::impostaAnimazioni(false);
        SxSecureStoragePluginRegister(reinterpret_cast<SxPluginRegistrarRef>(&registrar));
        srv::Opzioni o = srv::prova::opzioniProva(cartella.filePath(QStringLiteral("dati")));
        o.versioneMinima = QStringLiteral("4.0.0");
        if (attesaLoginMs > 0)
            o.attesaLoginMs = attesaLoginMs;
        if (!srv::prova::avviaSuLoopback(server, o, errore))
            return false;
        qputenv("SAETTIX_WEB_URL", QStringLiteral("https://%1:%2")
                                       .arg(server.indirizzo().toString())
                                       .arg(server.portaHttps())
                                       .toUtf8());
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        GestoreRete::svuotaCache();
        Preferenze::usaFile(cartella.filePath(QStringLiteral("preferenze.ini")));
        azzeraSessione();
        server.aggiungiArciere(QStringLiteral("100"), QStringLiteral("segreta"), QString(),
                               R"({"tessera":"100","nome":"Mario","cognome":"Rossi","Archi":[],"vet":[[],[],[],""]})");
        return true;
    }

    ~Ambiente()
    {
        // Requests of the shell still in flight (the photo loads) end on this server.
        // A channel still busy after 10 s fails the test; the fixture is taken down anyway.
        const auto libero = [] { return !DatiGlobali::connessione || !DatiGlobali::connessione->isOccupato(); };
        QTest::qVerify(QTest::qWaitFor(libero, 10000), "libero()", "canale ancora occupato dopo 10 s", __FILE__, __LINE__);
        finestra.reset();
        // A request sent just before the pages went ends here too, never on the next test's server.
        QTest::qVerify(QTest::qWaitFor(libero, 10000), "libero()", "canale ancora occupato dopo 10 s (finestra chiusa)",
                       __FILE__, __LINE__);
        azzeraSessione();
        Preferenze::usaFile(QString());
    }

    // A window with a navigator, shown, holding `prima` as first page.
    void apri(tk::Pagina *prima)
    {
        finestra = std::make_unique<QWidget>();
        finestra->resize(420, 820);
        auto *col = new QVBoxLayout(finestra.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigatore = new tk::Navigatore;
        col->addWidget(navigatore);
        navigatore->push(prima);
        finestra->show();
    }

    // Preferences as the start road finds them.
    static void preferenze(bool termini, bool salvaCredenziali)
    {
        Preferenze::impostaBooleano(QStringLiteral("termini_accettati"), termini);
        Preferenze::impostaBooleano(QStringLiteral("salva_credenziali"), salvaCredenziali);
    }
};

} // namespace prova
