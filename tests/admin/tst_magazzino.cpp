// The warehouse screen against the club server on loopback: item cards with the free
// pieces, the loan and return dialogs and the commands they send, the loans' search
// and status filter, and the busy state after a dropped loan.
#include "admin/gestione_magazzino_page.h"
#include "Contabilita/scelta_arciere.h"
#include "formati.h"

#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/schede.h"
#include "toolkit/tema.h"

#include <sessione_prova.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

const char *inventario = R"([
 {"id_articolo":12,"nome":"Arco scuola","codice_univoco":"ARC-1","nome_categoria":"Archi","descrizione":null,
  "quantita_totale":3,"quantita_in_prestito":1},
 {"id_articolo":13,"nome":"Paglione","codice_univoco":100000000000,"nome_categoria":null,"descrizione":null,
  "quantita_totale":3,"quantita_in_prestito":3},
 {"id_articolo":14,"nome":"Parabraccio","codice_univoco":"PAR-1","nome_categoria":"Accessori","quantita_totale":2}
])";

const char *prestiti = R"([
 {"id_prestito":40,"nome_arciere":"Mario Rossi","nome_articolo":"Arco scuola","codice_univoco":"ARC-1",
  "quantita_prestata":3,"data_prestito":"2026-03-01 10:00:00","data_scadenza":"2026-03-05","data_restituzione":null},
 {"id_prestito":41,"nome_arciere":"Giulia Bianchi","nome_articolo":"Frecce","codice_univoco":"FRE-1",
  "quantita_prestata":6,"data_prestito":"2026-01-10","data_scadenza":"None","data_restituzione":"2026-02-01 18:00:00"},
 {"id_prestito":42,"nome_arciere":"Luca Verdi","nome_articolo":"Paglione","codice_univoco":"PAG-1",
  "quantita_prestata":1,"data_prestito":"2026-02-10","data_scadenza":null,"data_restituzione":null}
])";

} // namespace

class TestMagazzino : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100006"), QStringLiteral("magazzino123")};
    GestioneMagazzinoPage *m_pagina = nullptr;

    template<typename W = QWidget>
    W *aperto(const QString &nome) { return prova::visibile<W>(s.finestra.get(), nome); }
    tk::Dialogo *dialogo() { return qobject_cast<tk::Dialogo *>(tk::Overlay::di(s.finestra.get())->modaleInCima()); }
    QList<tk::Card *> card(const char *nome)
    {
        QList<tk::Card *> l;
        for (auto *c : m_pagina->findChildren<tk::Card *>(nome))
            if (c->isVisible())
                l.append(c);
        return l;
    }
    QStringList inviati(const char *inizio)
    {
        QStringList l;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(QLatin1String(inizio)))
                l.append(c);
        return l;
    }
    void schermata(const QString &nome)
    {
        const QString cartella = qEnvironmentVariable("SAETTIX_SCHERMATE");
        if (cartella.isEmpty())
            return;
        QDir().mkpath(cartella);
        QTRY_COMPARE(m_pagina->mapTo(s.finestra.get(), QPoint()).x(), 0);
        QTest::qWait(400);   // the push transition paints over the page until it ends
        for (bool scuro : {false, true}) {
            tk::GestoreTema::istanza().applica(scuro ? tk::ModalitaTema::Scuro : tk::ModalitaTema::Chiaro, tk::Animato::No);
            QTest::qWait(50);
            s.finestra->grab().save(cartella + '/' + nome + (scuro ? "_scuro" : "_chiaro") + ".png");
        }
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
    }
    void attendiCaricato()
    {
        QTRY_VERIFY(!m_pagina->caricamento());
        QTRY_VERIFY(!card("cardArticolo").isEmpty());
    }
    // The loan dialog of the first item open, with its fields.
    void apriPrestito(SceltaArciere *&arciere, tk::CampoTesto *&quantita)
    {
        attendiCaricato();
        m_pagina->schede()->impostaIndice(0, tk::Animato::No);
        QPushButton *presta = card("cardArticolo")[0]->findChild<QPushButton *>("presta");
        presta->click();
        QTRY_VERIFY(dialogo() && (quantita = dialogo()->findChild<tk::CampoTesto *>("quantitaPrestito")));
        arciere = dialogo()->findChild<SceltaArciere *>();
        QVERIFY(arciere);
    }

private slots:
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("Gm_"), "{}");
        s.server.aggiungiArciere(QStringLiteral("4711"), QStringLiteral("x"), QString(), R"({"nome":"Mario","cognome":"Rossi"})");
        s.server.rispostaFissa(QStringLiteral("get_inventario"), QString::fromUtf8(inventario));
        s.server.rispostaFissa(QStringLiteral("get_prestiti_magazzino"), QString::fromUtf8(prestiti));
        QVERIFY2(s.apriSessione(Json::object(), {480, 800}, &errore), qPrintable(errore));
    }
    void init()
    {
        m_pagina = new GestioneMagazzinoPage;
        s.navigatore->push(m_pagina);
        attendiCaricato();
        s.server.svuotaComandiRicevuti();
    }
    void cleanup()
    {
        while (auto *d = dialogo())
            d->chiudi({});
        QPointer<GestioneMagazzinoPage> vecchia = m_pagina;
        s.navigatore->chiudiFinoAlPrimo();
        QTRY_VERIFY(s.navigatore->profondita() == 1);
        QTRY_VERIFY(!vecchia);   // gone, not sliding over the next page
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    // 3 with 1 lent: green, 2 of 3, "Presta" on; 3 of 3: red, off; no lent count: all free.
    void inventarioConIDisponibili()
    {
        const QList<tk::Card *> c = card("cardArticolo");
        QCOMPARE(c.size(), 3);
        QCOMPARE(m_pagina->pulsanteFlottante()->etichetta(), QStringLiteral("Nuovo Articolo"));
        const auto disp = [](tk::Card *k) { return k->findChild<QLabel *>("disponibili")->text(); };
        QCOMPARE(disp(c[0]), QStringLiteral("Disponibili: 2 su 3"));
        QVERIFY(c[0]->findChild<QLabel *>("badgeDisponibile"));
        QVERIFY(c[0]->findChild<QPushButton *>("presta")->isEnabled());
        QCOMPARE(disp(c[1]), QStringLiteral("Disponibili: 0 su 3"));
        QVERIFY(c[1]->findChild<QLabel *>("badgeEsaurito"));
        QVERIFY(!c[1]->findChild<QPushButton *>("presta")->isEnabled());
        QCOMPARE(disp(c[2]), QStringLiteral("Disponibili: 2 su 2"));
        QStringList testi;
        for (auto *l : c[1]->findChildren<QLabel *>())
            testi << l->text();
        // A code sent as a JSON number, written without exponent; a missing category.
        QVERIFY2(testi.contains(QStringLiteral("Paglione (Cod: 100000000000)")), qPrintable(testi.join('|')));
        QVERIFY(testi.contains(QStringLiteral("Categoria: N/A")));
        schermata(QStringLiteral("magazzino_inventario"));
    }

    void prestitoInviato()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QCOMPARE(dialogo()->etichettaTitolo()->text(), QStringLiteral("Presta Arco scuola"));
        QCOMPARE(quantita->testo(), QStringLiteral("1"));
        QVERIFY(arciere);
        tk::Dialogo *d = dialogo();
        QPushButton *conferma = d->azioni()[1];
        QCOMPARE(conferma->text(), QStringLiteral("Conferma Prestito"));
        // No archer: nothing, whatever the quantity.
        quantita->impostaTesto(QStringLiteral("2"));
        conferma->click();
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        for (const char *q : {"3", "0", "", "abc"}) {
            quantita->impostaTesto(QString::fromLatin1(q));
            conferma->click();
        }
        QVERIFY(dialogo() == d);
        QVERIFY(inviati("crea_prestito").isEmpty());

        aperto<QPushButton>("dataScadenza")->click();
        QCalendarWidget *cal = nullptr;
        QTRY_VERIFY((cal = aperto<QCalendarWidget>("calendarioData")));
        QCOMPARE(cal->minimumDate(), QDate::currentDate());
        QCOMPARE(cal->maximumDate(), QDate(2100, 1, 1));
        const QDate scadenza = QDate::currentDate().addDays(80);
        cal->setSelectedDate(scadenza);
        dialogo()->azioni().last()->click();
        QTRY_COMPARE(prova::testoVisibile<QLabel>(s.finestra.get(), "testoScadenza"), scadenza.toString(QStringLiteral("d/M/yyyy")));
        quantita->impostaTesto(QStringLiteral("2"));
        schermata(QStringLiteral("magazzino_dialogo_prestito"));
        conferma->click();
        QTRY_COMPARE(inviati("crea_prestito"),
                     QStringList{QStringLiteral("crea_prestito||12||4711||2||") + scadenza.toString(Qt::ISODate)});
        QTRY_VERIFY(!m_pagina->caricamento());
    }

    void prestitoSenzaScadenzaEArciereDelCampo()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        // Edited away from the chosen option: no archer any more.
        arciere->campo()->impostaTesto(QStringLiteral("Luca"));
        dialogo()->azioni()[1]->click();
        QVERIFY(inviati("crea_prestito").isEmpty());
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        quantita->impostaTesto(QStringLiteral("2"));   // equal to the free pieces
        dialogo()->azioni()[1]->click();
        QTRY_COMPARE(inviati("crea_prestito"), QStringList{QStringLiteral("crea_prestito||12||4711||2||None")});
    }

    void restituzione()
    {
        m_pagina->schede()->impostaIndice(1, tk::Animato::No);
        QTRY_COMPARE(card("cardPrestito").size(), 3);
        schermata(QStringLiteral("magazzino_prestiti"));
        tk::Card *primo = card("cardPrestito")[0];
        QCOMPARE(primo->findChild<QLabel *>("secondaRiga")->text(), QStringLiteral("Scadenza: 05/03/2026"));
        QCOMPARE(card("cardPrestito")[2]->findChild<QLabel *>("secondaRiga")->text(), QStringLiteral("Scadenza: Nessuna"));
        QCOMPARE(card("cardPrestito")[1]->findChild<QLabel *>("secondaRiga")->text(),
                 QStringLiteral("Restituito il: 01/02/2026"));
        QVERIFY(!card("cardPrestito")[1]->findChild<QPushButton *>("ritira"));
        primo->findChild<QPushButton *>("ritira")->click();
        tk::CampoTesto *q = nullptr;
        QTRY_VERIFY(dialogo() && (q = dialogo()->findChild<tk::CampoTesto *>("quantitaRestituita")));
        QCOMPARE(q->testo(), QStringLiteral("3"));
        QCOMPARE(dialogo()->etichettaTitolo()->text(), QStringLiteral("Registra Restituzione"));
        schermata(QStringLiteral("magazzino_dialogo_restituzione"));
        for (const char *t : {"4", "0", "x"}) {
            q->impostaTesto(QString::fromLatin1(t));
            dialogo()->azioni()[1]->click();
        }
        QVERIFY(inviati("chiudi_prestito").isEmpty());
        q->impostaTesto(QStringLiteral("2"));
        dialogo()->azioni()[1]->click();
        QTRY_COMPARE(inviati("chiudi_prestito"), QStringList{QStringLiteral("chiudi_prestito||40||2")});
    }

    void ricercaEFiltri_data()
    {
        QTest::addColumn<QString>("ricerca");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("id");
        QTest::newRow("tutti") << "" << "Tutti" << QStringList{"40", "41", "42"};
        QTest::newRow("arciere minuscolo") << "mario" << "Tutti" << QStringList{"40"};
        QTest::newRow("articolo minuscolo") << "frecce" << "Tutti" << QStringList{"41"};
        QTest::newRow("in corso") << "" << "In Corso" << QStringList{"40", "42"};
        QTest::newRow("restituiti") << "" << "Restituiti" << QStringList{"41"};
        QTest::newRow("nessuno") << "mario" << "Restituiti" << QStringList{};
    }
    void ricercaEFiltri()
    {
        QFETCH(QString, ricerca);
        QFETCH(QString, filtro);
        QFETCH(QStringList, id);
        m_pagina->schede()->impostaIndice(1, tk::Animato::No);
        m_pagina->findChild<tk::CampoTesto *>("cercaPrestiti")->impostaTesto(ricerca);
        m_pagina->findChild<QComboBox *>("filtroStato")->setCurrentText(filtro);
        const auto mostrati = [&] {
            QStringList l;
            for (auto *c : card("cardPrestito"))
                l << c->property("idPrestito").toString();
            return l;
        };
        QTRY_COMPARE(mostrati(), id);
        if (id.isEmpty()) {
            const auto vuoto = [&] {
                for (auto *l : m_pagina->findChildren<QLabel *>())
                    if (l->isVisible() && l->text() == QLatin1String("Nessun prestito trovato."))
                        return true;
                return false;
            };
            QTRY_VERIFY(vuoto());
        }
    }

    void date_data()
    {
        QTest::addColumn<QString>("testo");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("data") << "2026-03-05" << "05/03/2026";
        QTest::newRow("data e ora") << "2026-03-05 14:30:00" << "05/03/2026";
        QTest::newRow("data T ora") << "2026-03-05T14:30:00" << "05/03/2026";
        QTest::newRow("None") << "None" << "Nessuna";
        QTest::newRow("null") << "null" << "Nessuna";
        QTest::newRow("vuota") << "" << "Nessuna";
        QTest::newRow("nulla") << QString() << "Nessuna";
        QTest::newRow("testo") << "5 marzo" << "5 marzo";
    }
    void date()
    {
        QFETCH(QString, testo);
        QFETCH(QString, atteso);
        QCOMPARE(formattaDataIt(testo), atteso);
    }

    // The channel fails for the loan: the busy state ends, one red message, a reload.
    void guasto_prestitoCadutoNonLasciaOccupato()
    {
        SceltaArciere *arciere = nullptr;
        tk::CampoTesto *quantita = nullptr;
        apriPrestito(arciere, quantita);
        QVERIFY(arciere->scegli(QStringLiteral("4711")));
        s.server.chiudiDopoRicezione(QStringLiteral("crea_prestito"), 2);
        dialogo()->azioni()[1]->click();
        QTRY_VERIFY_WITH_TIMEOUT(inviati("get_inventario").size() >= 1, 15000);
        QTRY_VERIFY(!m_pagina->caricamento());
        bool rosso = false;
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            rosso |= b->testo() == QLatin1String("Errore di connessione.") && b->tipo() == tk::TipoMessaggio::Errore;
        QVERIFY(rosso);
    }
};

QTEST_MAIN(TestMagazzino)
#include "tst_magazzino.moc"
