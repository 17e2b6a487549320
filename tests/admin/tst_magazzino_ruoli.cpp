// The warehouse role taken away while its page is open, with the real home shell and the
// club server on loopback: by an administrator's "set_ruoli" on another channel, or found
// out by the server's refusal after the channel logged in again. Either way the user is
// back on a home rebuilt with the rights they now have, and told why.
#include "../shell/ambiente_shell.h"

#include "admin/gestione_magazzino_page.h"
#include "admin_page.h"
#include "cambiamenti.h"
#include "cambio_ruoli.h"
#include "connessione.h"
#include "dati_globali.h"
#include "home.h"

#include "toolkit/card.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"

#include <QPointer>
#include <QPushButton>

namespace {

// The warehouse user's card and password, stored in init with the roles "Gm_".
const QString tessera = QStringLiteral("100006");
const QString password = QStringLiteral("magazzino123");
// The archer record that get_all returns for this card; it is decoded into DatiGlobali::arciere.
const char *record = R"({"tessera":"100006","nome":"Gino","cognome":"Scorte","Archi":[],"vet":[[],[],[],""]})";
// A second account, stored with the roles "A_", whose channel sends set_ruoli in the first data
// row.
const QString admin = QStringLiteral("100008");
const QString passwordAdmin = QStringLiteral("admin123");

// Blocks until the reply arrives. A connection error is returned as its message text instead of
// being thrown. The coroutine takes its arguments by value, so its frame owns copies that outlive
// the call.
QString invia(const std::shared_ptr<Connessione> &c, const QString &testo)
{
    const auto f = [](std::shared_ptr<Connessione> c, QString t) -> QCoro::Task<QString> {
        try {
            co_return co_await c->send(t);
        } catch (const ErroreConnessione &e) {
            co_return e.messaggio();
        }
    };
    return QCoro::waitFor(f(c, testo));
}

} // namespace

// init builds a whole new environment and cleanup destroys it, because each data row changes the
// stored roles.
class TestMagazzinoRuoli : public QObject
{
    Q_OBJECT

    std::unique_ptr<prova::Ambiente> amb;
    // Becomes null when the page is deleted, which is how the test sees the page closed.
    QPointer<GestioneMagazzinoPage> m_pagina;

    bool barra(const QString &testo) const
    {
        for (tk::BarraMessaggio *b : tk::Overlay::di(amb->finestra.get())->barre())
            if (b->testo() == testo)
                return true;
        return false;
    }
    // True while a visible staff button is on the home; it appears and disappears as the roles
    // change.
    bool pulsanteStaff() const
    {
        for (QPushButton *b : amb->finestra->findChildren<QPushButton *>(QStringLiteral("pulsanteStaff")))
            if (b->isVisible())
                return true;
        return false;
    }

private slots:
    void init()
    {
        amb = std::make_unique<prova::Ambiente>();
        QString errore;
        QVERIFY2(amb->avvia(&errore), qPrintable(errore));
        amb->server.aggiungiArciere(tessera, password, QStringLiteral("Gm_"), record);
        amb->server.aggiungiArciere(admin, passwordAdmin, QStringLiteral("A_"), "{}");
        // This channel logs in by hand, and the globals are then filled as a completed login would
        // leave them, before Home is opened on them.
        auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
        QCoro::waitFor(c->start());
        c->utente = tessera;
        c->password = password;
        QCOMPARE(invia(c, "login_v2||" + tessera + "||" + password), QStringLiteral("Gm_"));
        DatiGlobali::connessione = c;
        DatiGlobali::ruoliUtente = QStringLiteral("Gm_");
        DatiGlobali::tesseraUtente = tessera;
        DatiGlobali::ultimaModifica = invia(c, "get_data");
        DatiGlobali::arciere = *json::decodifica(invia(c, "get_all"));
        amb->apri(new Home);
        QTRY_VERIFY_WITH_TIMEOUT(pulsanteStaff(), 10000);
        // The staff panel, then its warehouse card.
        auto *pannello = new AdminPage;
        amb->navigatore->push(pannello);
        tk::Card *carta = nullptr;
        // Finds the warehouse card by its "titolo" property among the panel's cards, retrying
        // until the panel has built them.
        QTRY_VERIFY([&] {
            for (tk::Card *k : pannello->findChildren<tk::Card *>(QStringLiteral("cardArea")))
                if (k->property("titolo") == QStringLiteral("Gestione Magazzino"))
                    carta = k;
            return carta != nullptr;
        }());
        // Emits the click signal directly rather than simulating a press.
        emit carta->cliccata();
        QTRY_VERIFY((m_pagina = qobject_cast<GestioneMagazzinoPage *>(amb->navigatore->cima())));
        // Both waits make sure the page has finished its first load and the channel is idle before
        // the role is taken away.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pagina->caricamento(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), 10000);
    }
    void cleanup() { amb.reset(); }

    void guasto_ruoloTolto_data()
    {
        QTest::addColumn<bool>("dallAmministratore");
        QTest::newRow("set_ruoli da un amministratore") << true;
        QTest::newRow("rifiuto dopo un nuovo accesso") << false;
    }
    void guasto_ruoloTolto()
    {
        QFETCH(bool, dallAmministratore);
        if (dallAmministratore) {
            // A separate channel, so the change comes from outside the open session.
            auto c = std::make_shared<Connessione>([](const QString &) {}, amb->server.indirizzo().toString());
            QCoro::waitFor(c->start());
            QCOMPARE(invia(c, "login_v2||" + admin + "||" + passwordAdmin), QStringLiteral("A_"));
            Json ruoli = *json::decodifica(invia(c, QStringLiteral("get_ruoli")));
            // Empties the list under "Gestore_magazzino", then sends the whole roles object back.
            ruoli["Gestore_magazzino"] = Json::array();
            QCOMPARE(invia(c, QStringLiteral("set_ruoli||") + QString::fromStdString(ruoli.dump())), QStringLiteral("ok"));
            QCoro::waitFor(c->stop());
        } else {
            // Stored without the role, unknown to the open session until the channel logs in
            // again: then the warehouse's next reload is refused.
            amb->server.aggiungiArciere(tessera, password, QString(), record);
            // Dropping the channel after get_inventario makes it log in again, so the next request
            // runs under the new roles.
            amb->server.chiudiDopoRicezione(QStringLiteral("get_inventario"), 1);
            // Triggers that reload.
            Cambiamenti::magazzino.incrementa();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_pagina, 10000);
        QTRY_COMPARE(amb->navigatore->profondita(), 1);
        QVERIFY(qobject_cast<Home *>(amb->navigatore->cima()));
        QTRY_VERIFY(barra(cambioRuoli::testoAreaTolta()));
        QVERIFY(!DatiGlobali::ruoliUtente.contains(QLatin1String("Gm_")));
        QTRY_VERIFY(!pulsanteStaff());   // no "Area Gestione" any more
    }
};

QTEST_MAIN(TestMagazzinoRuoli)
#include "tst_magazzino_ruoli.moc"
