// The accounting screens against the club server on loopback: the years list, the year
// screen's tabs and writes (also with the connection dropped), and the PDF read back.
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/gestione_contabilita_page.h"
#include "sessione_prova.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/schede.h"
#include "toolkit/pulsante_flottante.h"

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>

namespace {

template<typename W = QWidget>
W *trova(QWidget *radice, const QString &nome)
{
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

int visibili(QWidget *radice, const QString &nome)
{
    int n = 0;
    for (QWidget *w : radice->findChildren<QWidget *>(nome))
        n += w->isVisible();
    return n;
}

QPushButton *azione(tk::Dialogo *d, const QString &testo)
{
    for (QPushButton *b : d->azioni())
        if (b->text() == testo)
            return b;
    return nullptr;
}

QStringList testiEtichette(QWidget *radice)
{
    QStringList t;
    for (QLabel *l : radice->findChildren<QLabel *>())
        if (l->isVisible())
            t << l->text();
    return t;
}

QString testoPdf(QPdfDocument &doc)
{
    QString t;
    for (int i = 0; i < doc.pageCount(); ++i)
        t += doc.getAllText(i).text() + QLatin1Char('\n');
    return t;
}

} // namespace

class TestPagineContabilita : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};

    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    QStringList ricevuti(const QString &nome)
    {
        QStringList out;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(nome))
                out << c;
        return out;
    }
    GestioneContabilitaPage *apriAnni()
    {
        auto *p = new GestioneContabilitaPage;
        s.navigatore->push(p);
        return p;
    }
    void svuotaAnni()
    {
        const Json a = Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString());
        for (const Json &x : a)
            manda(QStringLiteral("elimina_anno_contabile||%1").arg(x["id_anno"].get<qint64>()));
    }
    void chiudiPagine()
    {
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
    }

private slots:
    void initTestCase()
    {
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), "{}");
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
    }
    void cleanup()
    {
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), QString()));
        chiudiPagine();
        s.server.rispostaFissa(QStringLiteral("modifica_saldi_iniziali"), std::nullopt);
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void elencoVuotoOrdineERicerca()
    {
        svuotaAnni();
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        QTRY_VERIFY(trova<QLabel>(p, "vuotoTitolo"));
        QCOMPARE(trova<QLabel>(p, "vuotoTitolo")->text(), QStringLiteral("Nessun esercizio contabile"));

        for (const char *n : {"Anno 2024", "Anno 2025", "Bilancio 2026"})
            manda(QStringLiteral("crea_anno_contabile||%1||None||0.0||0.0").arg(n));
        DatiGlobali::triggerAggiornamento.incrementa();
        QTRY_COMPARE(p->anni().size(), size_t(3));
        QList<qint64> ids;
        for (const AnnoContabile &a : p->anni())
            ids << (*a)["id_anno"].get<qint64>();
        QVERIFY(ids[0] > ids[1] && ids[1] > ids[2]);
        QTRY_COMPARE(visibili(p, "cardAnno"), 3);

        auto *cerca = p->findChild<tk::CampoTesto *>("cercaAnni");
        cerca->editor()->setText(QStringLiteral("ANNO"));
        QTRY_COMPARE(visibili(p, "cardAnno"), 2);
        cerca->editor()->setText(QStringLiteral("zzz"));
        QTRY_VERIFY(trova<QLabel>(p, "vuotoTitolo"));
        QCOMPARE(trova<QLabel>(p, "vuotoTitolo")->text(), QStringLiteral("Nessun risultato trovato"));
        cerca->editor()->clear();
    }

    void nuovoAnnoManda_data()
    {
        QTest::addColumn<bool>("riporto");
        QTest::addColumn<QString>("atteso");
        QTest::newRow("da zero") << false << "crea_anno_contabile||Anno 2030||None||150.5||0.0";
        QTest::newRow("riportato") << true << "crea_anno_contabile||Anno 2030||%1||0.0||0.0";
    }
    void nuovoAnnoManda()
    {
        QFETCH(bool, riporto);
        QFETCH(QString, atteso);
        manda(QStringLiteral("crea_anno_contabile||Precedente||None||0.0||0.0"));
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento() && !p->anni().empty());
        const qint64 ultimo = (*p->anni().front())["id_anno"].get<qint64>();
        s.server.svuotaComandiRicevuti();
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        d->findChild<tk::CampoTesto *>("nomeAnno")->impostaTesto(QStringLiteral("  Anno 2030  "));
        d->findChild<tk::CampoTesto *>("cassaIniziale")->impostaTesto(QStringLiteral("150,50"));
        d->findChild<tk::CampoTesto *>("bancaIniziale")->impostaTesto(QStringLiteral("abc"));
        if (riporto)
            d->findChild<QComboBox *>("annoPrecedente")->setCurrentIndex(1);
        azione(d, QStringLiteral("Crea"))->click();
        QTRY_COMPARE(ricevuti("crea_anno_contabile").size(), 1);
        QCOMPARE(ricevuti("crea_anno_contabile").front(), riporto ? atteso.arg(ultimo) : atteso);
        QTRY_VERIFY(!p->caricamento());
    }

    void nomeVuotoNonCrea()
    {
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        s.server.svuotaComandiRicevuti();
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        azione(d, QStringLiteral("Crea"))->click();
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
        azione(d, QStringLiteral("Annulla"))->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno"));
        QVERIFY(ricevuti("crea_anno_contabile").isEmpty());
    }

    // The channel fails twice (the re-sent copy too): the busy state ends with a
    // console line and "Errore di connessione.".
    void creazioneConConnessioneCadutaFinisceIlCaricamento()
    {
        auto *p = apriAnni();
        QTRY_VERIFY(!p->caricamento());
        tk::CatturaConsole console;
        s.server.chiudiDopoRicezione(QStringLiteral("crea_anno_contabile"), 1);
        s.server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        p->pulsanteFlottante()->click();
        tk::Dialogo *d = nullptr;
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoNuovoAnno")));
        d->findChild<tk::CampoTesto *>("nomeAnno")->impostaTesto(QStringLiteral("Caduto"));
        azione(d, QStringLiteral("Crea"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(console.righe().join('\n').contains("Errore creazione esercizio contabile"), 20000);
        QTRY_VERIFY(!p->caricamento());
        bool rosso = false;
        for (auto *b : s.finestra->findChildren<tk::BarraMessaggio *>())
            rosso |= b->testo() == QStringLiteral("Errore di connessione.") && b->tipo() == tk::TipoMessaggio::Errore;
        QVERIFY(rosso);
    }
};

QTEST_MAIN(TestPagineContabilita)
#include "tst_pagine.moc"
