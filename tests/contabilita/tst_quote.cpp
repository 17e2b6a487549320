// The "Quote" tab of the year screen against the club server on loopback: fee cards,
// search and order, the commands of assign / change / delete, the import from the
// previous year, the price-list dialog, and busy states ending on a dropped channel.
#include "../supporto/pixel_prova.h"
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "cambiamenti.h"
#include "dati_globali.h"
#include "elenco_prova.h"
#include "schermata_prova.h"
#include "sessione_prova.h"
#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/schede.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

using tk::Scheda;

using prova::trova;

// The fees list: an archer's card row, one fee line of it (by item id), texts.
tk::ElencoSchede *elencoQuote(QWidget *p) { return prova::elenco(p, "elencoQuote"); }
// Walks every row of the fees list's model, keeps only rows whose RuoloTipo is Card, and returns
// the first whose RuoloChiave list passes `vale`. It returns an invalid index when the list is
// missing or nothing matches, so callers test isValid() or wait on it with QTRY.
QModelIndex rigaDove(QWidget *p, const std::function<bool(const QVariantList &)> &vale)
{
    tk::ElencoSchede *e = elencoQuote(p);
    for (int r = 0; e && r < e->model()->rowCount(); ++r) {
        const QModelIndex i = e->model()->index(r, 0);
        if (Scheda::Tipo(i.data(tk::ModelloSchede::RuoloTipo).toInt()) == Scheda::Tipo::Card
            && vale(i.data(tk::ModelloSchede::RuoloChiave).toList()))
            return i;
    }
    return {};
}
QModelIndex rigaArciere(QWidget *p, const QString &tessera)
{
    // An archer's own row has a three-element key: the card number first and -1 third. For
    // example, ["12345", …, -1] is Mario Rossi's card row, while his fee lines have four-element
    // keys and never match here.
    return rigaDove(p, [&](const QVariantList &k) { return k.size() == 3 && k[0] == tessera && k[2].toInt() == -1; });
}
QModelIndex rigaQuota(QWidget *p, const QString &tessera, qint64 voce)
{
    // A fee line is told apart by the fourth key element, "quota_<card>_<item>". A custom fee with
    // no price-list item has item 0, so Mario Rossi's custom line is "quota_12345_0".
    const QString nome = QStringLiteral("quota_%1_%2").arg(tessera).arg(voce);
    return rigaDove(p, [&](const QVariantList &k) { return k.size() == 4 && k[3] == nome; });
}
// The card of an archer with fees opens and closes; it has the open/close button.
bool espandibile(QWidget *p, const QString &tessera)
{
    // The "espandi" button on the archer row is the test for "has fees": the tests expect an
    // archer with no fee rows not to offer it.
    return prova::haPulsante(elencoQuote(p), rigaArciere(p, tessera), "espandi");
}
void apriCard(QWidget *p, const QString &tessera)
{
    const QModelIndex i = rigaArciere(p, tessera);
    const Scheda s = tk::DelegatoSchede::schedaDi(i);
    // Clicks only when the card is in the Sola position; any other position leaves the card as it
    // is, so callers can call this again after every reload.
    if (s.posizione == Scheda::Posizione::Sola)
        prova::clicca(elencoQuote(p), i, "espandi");
}
// The titles of the rows of one archer's card.
QStringList titoliDi(QWidget *p, const QString &tessera)
{
    QStringList t;
    tk::ElencoSchede *e = elencoQuote(p);
    for (int r = 0; e && r < e->model()->rowCount(); ++r) {
        const QModelIndex i = e->model()->index(r, 0);
        // Unlike rigaDove, this matches rows of any type by first key element, so the archer row
        // and each of its fee lines all contribute their display text.
        if (i.data(tk::ModelloSchede::RuoloChiave).toList().value(0) == tessera)
            t << i.data().toString();
    }
    return t;
}

// The price list in its dialog: the lines of its rows, and a button of its first row.
tk::ElencoSchede *elencoListino(QWidget *d) { return prova::elenco(d, "elencoListino"); }
QStringList testiListino(QWidget *d)
{
    QStringList t;
    // Flattens the price list: each row's title followed by its text lines, in model order, so a
    // formatted amount such as "€ 35,50" can be searched for directly.
    for (const Scheda &r : prova::righe(elencoListino(d))) {
        t << r.titolo;
        for (const tk::TestoScheda &x : r.righe)
            t << x.testo;
    }
    return t;
}
bool premiVoce(QWidget *d, const QString &pulsante)
{
    tk::ElencoSchede *e = elencoListino(d);
    // Touches only the first row. It returns false without clicking when the list is absent, empty
    // or lacks the button, so the caller's QVERIFY fails instead of crashing.
    if (!e || e->model()->rowCount() == 0 || !prova::haPulsante(e, e->model()->index(0, 0), pulsante))
        return false;
    prova::clicca(e, e->model()->index(0, 0), pulsante);
    return true;
}

QStringList testi(QWidget *radice)
{
    QStringList t;
    // Only visible labels count, so empty-state texts and counters held by hidden widgets are not
    // reported.
    for (QLabel *l : radice->findChildren<QLabel *>())
        if (l->isVisible())
            t << l->text();
    return t;
}

} // namespace

// Every slot shares one session, one server and one window. The server keeps years, price items
// and fees across slots, and Qt Test runs slots in declaration order, so later slots rely on what
// earlier ones created (for example "Quota Adulti").
class TestQuote : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100007"), QStringLiteral("contabile123")};
    // Ids of the two years made in initTestCase; `anno` names `precedente` as its previous year,
    // which is what makes the import button and dialog reachable.
    qint64 precedente = 0, anno = 0;

    // Sends one raw "||"-separated command on the global connection and blocks on the coroutine
    // until the reply text arrives. Test data is set up this way, outside the page.
    QString manda(const QString &testo) { return QCoro::waitFor(prova::invia(DatiGlobali::connessione, testo)); }
    QStringList ricevuti(const QString &nome)
    {
        QStringList out;
        for (const QString &c : s.server.comandiRicevuti())
            if (c.startsWith(nome + QStringLiteral("||")) || c == nome)
                out << c;
        return out;
    }
    bool mostrato(const QString &testo) { return prova::barraMostrata(s.finestra.get(), testo); }
    qint64 voce(const char *nome)
    {
        // Reads the whole price list and returns the id of the item whose name matches exactly; 0
        // means no such item.
        for (const Json &v : Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString()))
            if (v["nome_quota"] == nome)
                return v["id_listino"].get<qint64>();
        return 0;
    }
    qint64 nuovoAnno(const QString &nome, qint64 prec)
    {
        // The previous year goes as a number or the literal "None" when `prec` is 0, e.g.
        // "crea_anno_contabile||Carte||None||0.0||0.0". The new id is then taken as the largest id
        // among all years.
        manda(QStringLiteral("crea_anno_contabile||%1||%2||0.0||0.0").arg(nome, prec ? QString::number(prec) : "None"));
        qint64 id = 0;
        for (const Json &a : Json::parse(manda(QStringLiteral("get_anni_contabili")).toStdString()))
            id = std::max(id, a["id_anno"].get<qint64>());
        return id;
    }
    DettaglioAnnoContabilePage *apri(qint64 id, qint64 prec)
    {
        // The page is given its year object directly rather than fetching it; a zero `prec`
        // becomes JSON null, which is how the page knows there is no previous year.
        Json a = {{"id_anno", id}, {"nome_anno", "Quote"}, {"saldo_iniziale_cassa", 0}, {"saldo_iniziale_telematico", 0},
                  {"id_anno_precedente", prec ? Json(prec) : Json(nullptr)}};
        auto *p = new DettaglioAnnoContabilePage(std::make_shared<Json>(a));
        s.navigatore->push(p);
        // Index 1 is the fees tab, switched without animation so the wait below starts at once.
        p->schede()->impostaIndice(1, tk::Animato::No);
        // Null when the fees never came: the caller checks it.
        if (!QTest::qWaitFor([p] { return !p->caricamentoQuote() && p->tuttiGliArcieri().size() >= 3; }, 5000))
            return nullptr;
        return p;
    }
    tk::Dialogo *dialogo(const char *nome)
    {
        tk::Dialogo *d = nullptr;
        // Polls for up to 5 s for a dialog of that object name anywhere under the window, since
        // dialogs open after a server round trip.
        return QTest::qWaitFor([&] { return (d = trova<tk::Dialogo>(s.finestra.get(), nome)) != nullptr; }, 5000) ? d : nullptr;
    }
    // The price list's dialog, opened from the fees tab of `p`; null when it never came.
    tk::Dialogo *apriListino(QWidget *p)
    {
        QPushButton *gestione = nullptr;
        // The price-list button appears only once the tab has built it, so wait for it before
        // clicking.
        if (!QTest::qWaitFor([&] { return (gestione = trova<QPushButton>(p, "gestioneListino")) != nullptr; }, 5000))
            return nullptr;
        gestione->click();
        return dialogo("dialogoListino");
    }
    // With SAETTIX_SCHERMATE set, the window in both themes as <nome>_chiaro/_scuro.png.
    void schermata(const QString &nome) { prova::schermata(s.finestra.get(), nome, {.attesa = 80ms}); }

private slots:
    void initTestCase()
    {
        // Four archers are registered: the session's own account with the "C_" prefix plus three
        // others. The lower-case "anna" exists to test the name order.
        QString errore;
        QVERIFY2(s.avviaServer(Json::object(), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("C_"), R"({"nome":"Conta","cognome":"Bile"})");
        s.server.aggiungiArciere(QStringLiteral("12345"), QStringLiteral("x"), QString(), R"({"nome":"Mario","cognome":"Rossi"})");
        s.server.aggiungiArciere(QStringLiteral("67890"), QStringLiteral("x"), QString(), R"({"nome":"anna","cognome":"Bianchi"})");
        s.server.aggiungiArciere(QStringLiteral("55555"), QStringLiteral("x"), QString(), R"({"nome":"Zeno","cognome":"Verdi"})");
        // The window is opened at 420×760 and both years are then created through the logged-in
        // connection.
        QVERIFY2(s.apriSessione(Json::object(), {420, 760}, &errore), qPrintable(errore));
        precedente = nuovoAnno(QStringLiteral("Anno 2024"), 0);
        anno = nuovoAnno(QStringLiteral("Anno 2025"), precedente);
    }
    // Only the log of received commands is cleared per slot; server data stays.
    void init() { s.server.svuotaComandiRicevuti(); }
    void cleanup()
    {
        // Pops every page pushed by the slot, closes message bars and waits until no modal spinner
        // is left, so the next slot starts from the first page.
        s.navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        QTRY_VERIFY(!tk::SpinnerModale::di(s.finestra.get()));
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void cardeRicercaEOrdine()
    {
        // Amounts are in cents. Mario Rossi has 3000 + 2000 = 5000 due and 5000 paid; Anna Bianchi
        // has 5000 due and 2000 paid; Zeno Verdi has 1000 due and 1500 paid.
        const qint64 a = nuovoAnno(QStringLiteral("Carte"), 0);
        s.server.aggiungiQuotaArciere(a, QStringLiteral("12345"), QStringLiteral("Quota"), 3000);
        // An empty fee name is the custom case; it shows up as "• Personalizzato" once the card is
        // opened.
        s.server.aggiungiQuotaArciere(a, QStringLiteral("12345"), QString(), 2000);
        s.server.aggiungiQuotaArciere(a, QStringLiteral("67890"), QStringLiteral("Quota"), 3000);
        s.server.aggiungiQuotaArciere(a, QStringLiteral("67890"), QStringLiteral("Extra"), 2000);
        s.server.aggiungiQuotaArciere(a, QStringLiteral("55555"), QStringLiteral("Quota"), 1000);
        s.server.aggiungiMovimentoContabile(a, "2025-01-10", "Entrata", "Contanti", 5000, "Quote", {}, "12345");
        s.server.aggiungiMovimentoContabile(a, "2025-01-11", "Entrata", "Contanti", 2000, "Quote", {}, "67890");
        s.server.aggiungiMovimentoContabile(a, "2025-01-12", "Entrata", "Contanti", 1500, "Quote", {}, "55555");
        auto *p = apri(a, 0);
        QVERIFY(p);
        // Capitals before lower case, no locale.
        QStringList nomi;
        // Element 2 is the first name and element 1 the surname. The expected order puts every
        // capitalised name before "anna", i.e. plain code-unit order.
        for (const Json &r : p->tuttiGliArcieri())
            nomi << QString::fromStdString(r[2].get<std::string>() + " " + r[1].get<std::string>());
        QCOMPARE(nomi, (QStringList{"Conta Bile", "Mario Rossi", "Zeno Verdi", "anna Bianchi"}));
        // This year was created with no previous year, so there must be no import button.
        QVERIFY(!trova(p, "importaQuote"));   // no previous year
        // Returns the card's text lines joined by newlines only when the card can expand; an
        // archer without fees yields "".
        const auto stato = [&](const char *t) {
            QStringList righe;
            for (const tk::TestoScheda &r : tk::DelegatoSchede::schedaDi(rigaArciere(p, t)).righe)
                righe << r.testo;
            return espandibile(p, t) ? righe.join('\n') : QString();
        };
        QTRY_COMPARE(stato("12345"), QStringLiteral("Pagato: €50,00 su €50,00\nStato: SALDATO"));
        // 5000 − 2000 = 3000 cents left, shown as "Resta €30,00".
        QCOMPARE(stato("67890"), QStringLiteral("Pagato: €20,00 su €50,00\nStato: Resta €30,00"));
        // Overpaying still counts as settled: 1500 paid against 1000 due gives SALDATO, not a
        // negative remainder.
        QCOMPARE(stato("55555"), QStringLiteral("Pagato: €15,00 su €10,00\nStato: SALDATO"));
        apriCard(p, "12345");
        QTRY_VERIFY(titoliDi(p, "12345").contains(QStringLiteral("• Personalizzato")));
        // The session's own archer has no fees here but its row still offers "assegna".
        QVERIFY(prova::haPulsante(elencoQuote(p), rigaArciere(p, "100007"), "assegna"));
        schermata(QStringLiteral("quote_tab"));
        // Across name and card number, any case.
        trova<tk::CampoTesto>(p, "cercaQuote")->impostaTesto(QStringLiteral("ROSSI 123"));
        QTRY_VERIFY(!rigaArciere(p, "67890").isValid());
        QTRY_VERIFY(rigaArciere(p, "12345").isValid());
        trova<tk::CampoTesto>(p, "cercaQuote")->impostaTesto(QStringLiteral("zzz"));
        // With no match, the empty-state label replaces the list.
        QTRY_VERIFY(testi(p).contains(QStringLiteral("Nessun arciere trovato.")));
    }

    void assegnaModificaElimina()
    {
        manda(QStringLiteral("aggiungi_voce_listino||Quota Adulti||80"));
        // The new price item is 80 euros; its id is needed both to pick it in the combo box and to
        // check the sent command.
        const qint64 v = voce("Quota Adulti");
        const qint64 a = nuovoAnno(QStringLiteral("Assegna"), 0);
        auto *p = apri(a, 0);
        QVERIFY(p);
        QTRY_VERIFY(rigaArciere(p, "12345").isValid());
        prova::clicca(elencoQuote(p), rigaArciere(p, "12345"), "assegna");
        tk::Dialogo *d = dialogo("dialogoAssegnaQuota");
        QVERIFY(d);
        auto *scelta = d->findChild<QComboBox *>("sceltaListino");
        auto *importo = d->findChild<tk::CampoTesto *>("importoDovuto");
        int i = scelta->findData(v);
        QVERIFY(i >= 0);
        QCOMPARE(scelta->itemText(i), QStringLiteral("Quota Adulti (€80,00)"));
        schermata(QStringLiteral("quote_assegna"));
        // Cleared again after the dialog opened, so the check that nothing was sent covers only
        // the three refused saves below.
        s.server.svuotaComandiRicevuti();
        prova::azione(d, "Salva")->click();   // nothing chosen
        scelta->setCurrentIndex(i);
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so it is
        // emitted by hand to run the page's handler that fills in the amount.
        emit scelta->activated(i);
        QCOMPARE(importo->testo(), QStringLiteral("80.0"));
        importo->impostaTesto(QString());
        prova::azione(d, "Salva")->click();   // empty amount
        importo->impostaTesto(QStringLiteral("abc"));
        // A non-numeric amount must be refused with a message rather than sent as zero; the dialog
        // stays open and no write goes out.
        prova::azione(d, "Salva")->click();   // refused, not zero
        QTRY_VERIFY(mostrato(QStringLiteral("Importo non valido.")));
        QVERIFY(trova<tk::Dialogo>(s.finestra.get(), "dialogoAssegnaQuota"));
        QVERIFY(ricevuti("imposta_quota_arciere").isEmpty());
        importo->impostaTesto(QStringLiteral("12,5"));
        prova::azione(d, "Salva")->click();
        // A comma decimal is sent with a dot: "12,5" becomes 12.5. Fields are year, card, item,
        // amount.
        QTRY_COMPARE(ricevuti("imposta_quota_arciere"),
                     QStringList{QStringLiteral("imposta_quota_arciere||%1||12345||%2||12.5").arg(a).arg(v)});
        QTRY_VERIFY(mostrato(QStringLiteral("Quota salvata!")));
        QTRY_VERIFY(espandibile(p, "12345"));

        // Change it, then a custom row (no item) is changed and deleted under item 0.
        s.server.aggiungiQuotaArciere(a, QStringLiteral("12345"), QString(), 500);
        // After the custom fee is added straight on the server, the change counter is bumped, and
        // the wait for two fee rows confirms that the tab loaded again.
        Cambiamenti::contabilita.incrementa();
        QTRY_COMPARE(p->quoteArcieri().size(), size_t(2));
        QTRY_VERIFY(espandibile(p, "12345"));
        apriCard(p, "12345");
        QTRY_VERIFY(rigaQuota(p, "12345", v).isValid());
        prova::clicca(elencoQuote(p), rigaQuota(p, "12345", v), "modifica");
        d = dialogo("dialogoModificaQuota");
        QVERIFY(d);
        QCOMPARE(d->etichettaTitolo()->text(), QStringLiteral("Modifica Quota Adulti"));
        QCOMPARE(d->findChild<tk::CampoTesto *>("nuovoImporto")->testo(), QStringLiteral("12.5"));
        schermata(QStringLiteral("quote_modifica"));
        // Dot as thousands separator and comma as decimal: "1.020,25" becomes 1020.25. This
        // command puts the card before the year, unlike imposta_quota_arciere.
        d->findChild<tk::CampoTesto *>("nuovoImporto")->impostaTesto(QStringLiteral("1.020,25"));
        prova::azione(d, "Salva")->click();
        QTRY_COMPARE(ricevuti("modifica_quota_assegnata"),
                     QStringList{QStringLiteral("modifica_quota_assegnata||12345||%1||%2||1020.25").arg(a).arg(v)});
        QTRY_VERIFY(mostrato(QStringLiteral("Quota aggiornata!")));
        QTRY_VERIFY(!p->caricamentoQuote());
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoModificaQuota"));
        QTRY_VERIFY(espandibile(p, "12345"));
        apriCard(p, "12345");
        QTRY_VERIFY(rigaQuota(p, "12345", 0).isValid());
        prova::clicca(elencoQuote(p), rigaQuota(p, "12345", 0), "modifica");
        QVERIFY((d = dialogo("dialogoModificaQuota")));
        // The custom line, item 0, is titled "Personalizzato" in the edit dialog.
        QCOMPARE(d->etichettaTitolo()->text(), QStringLiteral("Modifica Personalizzato"));
        d->findChild<tk::CampoTesto *>("nuovoImporto")->impostaTesto(QStringLiteral("7"));
        prova::azione(d, "Salva")->click();
        QTRY_COMPARE(ricevuti("modifica_quota_assegnata").size(), 2);
        // A whole number is sent with one decimal: "7" becomes 7.0, and the item stays 0.
        QCOMPARE(ricevuti("modifica_quota_assegnata")[1], QStringLiteral("modifica_quota_assegnata||12345||%1||0||7.0").arg(a));
        QTRY_VERIFY(!p->caricamentoQuote());
        QTRY_VERIFY(espandibile(p, "12345"));
        apriCard(p, "12345");
        QTRY_VERIFY(rigaQuota(p, "12345", 0).isValid());
        prova::clicca(elencoQuote(p), rigaQuota(p, "12345", 0), "elimina");
        QTRY_COMPARE(ricevuti("elimina_quota_arciere"), QStringList{QStringLiteral("elimina_quota_arciere||12345||%1||0").arg(a)});
        // Deleting the custom line leaves only the assigned "Quota Adulti" fee.
        QTRY_COMPARE(p->quoteArcieri().size(), size_t(1));
    }

    // A fee write the server refuses used to pass for done ("Quota salvata!", or
    // nothing): now one red message, and the fee rows loaded again.
    void guasto_scritturaRifiutataMostraIlMessaggio_data()
    {
        // Each row names the write command whose reply the server replaces with "no".
        QTest::addColumn<QString>("comando");
        QTest::newRow("assegna") << "imposta_quota_arciere";
        QTest::newRow("elimina") << "elimina_quota_arciere";
    }
    void guasto_scritturaRifiutataMostraIlMessaggio()
    {
        QFETCH(QString, comando);
        manda(QStringLiteral("aggiungi_voce_listino||Quota Rifiuto||40"));
        const qint64 v = voce("Quota Rifiuto");
        const qint64 a = nuovoAnno(QStringLiteral("Rifiuto"), 0);
        // A custom fee for Anna Bianchi gives the delete branch a row to remove.
        s.server.aggiungiQuotaArciere(a, QStringLiteral("67890"), QString(), 500);
        auto *p = apri(a, 0);
        QVERIFY(p);
        // From here the server answers "no" to `comando` until it is reset at the end of the slot.
        s.server.rispostaFissa(comando, QStringLiteral("no"));
        QTRY_VERIFY(!p->caricamentoQuote());
        // The load count before the write lets the check below prove the fee rows were fetched
        // again after the refusal.
        const int caricamenti = ricevuti(QStringLiteral("get_quote_arcieri")).size();
        if (comando == QLatin1String("imposta_quota_arciere")) {
            QTRY_VERIFY(rigaArciere(p, "12345").isValid());
            prova::clicca(elencoQuote(p), rigaArciere(p, "12345"), "assegna");
            tk::Dialogo *d = dialogo("dialogoAssegnaQuota");
            QVERIFY(d);
            auto *scelta = d->findChild<QComboBox *>("sceltaListino");
            const int i = scelta->findData(v);
            scelta->setCurrentIndex(i);
            emit scelta->activated(i);
            // Same assign path as assegnaModificaElimina, with the default amount filled in from
            // the item.
            prova::azione(d, "Salva")->click();
        } else {
            QTRY_VERIFY(espandibile(p, "67890"));
            apriCard(p, "67890");
            QTRY_VERIFY(rigaQuota(p, "67890", 0).isValid());
            prova::clicca(elencoQuote(p), rigaQuota(p, "67890", 0), "elimina");
        }
        // Exactly one write is expected; the refused reply leads to no retry.
        QTRY_COMPARE(ricevuti(comando).size(), 1);
        QTRY_VERIFY(mostrato(QStringLiteral("Operazione rifiutata dal server.")));
        QTRY_VERIFY(ricevuti(QStringLiteral("get_quote_arcieri")).size() > caricamenti);
        QTRY_VERIFY(!p->caricamentoQuote());
        QVERIFY(!mostrato(QStringLiteral("Quota salvata!")));
        // Resets the forced reply so later slots get normal answers to this command.
        s.server.rispostaFissa(comando, std::nullopt);
    }

    void importaDallAnnoPrecedente()
    {
        // "Quota Adulti" was added by assegnaModificaElimina, which runs earlier.
        const qint64 v4 = voce("Quota Adulti");
        manda(QStringLiteral("aggiungi_voce_listino||Tesseramento||30"));
        manda(QStringLiteral("aggiungi_voce_listino||Corso||50"));
        const qint64 v9 = voce("Tesseramento"), v11 = voce("Corso");
        // The previous year gets Quota Adulti for two archers and Tesseramento and Corso for one
        // each, giving the dialog's "2 arcieri" label once and "1 arciere" twice.
        for (const QString &c : {QStringLiteral("12345||%1||80").arg(v4), QStringLiteral("67890||%1||80").arg(v4),
                                 QStringLiteral("12345||%1||30").arg(v9), QStringLiteral("55555||%1||50").arg(v11)})
            QCOMPARE(manda(QStringLiteral("imposta_quota_arciere||%1||").arg(precedente) + c), QStringLiteral("ok"));
        s.server.aggiungiQuotaArciere(precedente, QStringLiteral("67890"), QStringLiteral("Riporto Contabile"), 1000);
        // Both years carry a "Riporto Contabile" row; the import button must still show while that
        // is the current year's only fee.
        s.server.aggiungiQuotaArciere(anno, QStringLiteral("67890"), QStringLiteral("Riporto Contabile"), 1000);
        auto *p = apri(anno, precedente);
        QVERIFY(p);
        QPushButton *importa = nullptr;
        QTRY_VERIFY((importa = trova<QPushButton>(p, "importaQuote")));   // only a carried-over row so far
        importa->click();
        tk::Dialogo *d = dialogo("dialogoImportaQuote");
        QVERIFY(d);
        const QStringList t = testi(d);
        QVERIFY(t.contains(QStringLiteral("Assegnata a 2 arcieri")));
        QCOMPARE(t.count(QStringLiteral("Assegnata a 1 arciere")), 2);
        schermata(QStringLiteral("quote_importa"));
        auto *spunta4 = d->findChild<QCheckBox *>(QStringLiteral("importa_%1").arg(v4));
        auto *spunta9 = d->findChild<QCheckBox *>(QStringLiteral("importa_%1").arg(v9));
        auto *spunta11 = d->findChild<QCheckBox *>(QStringLiteral("importa_%1").arg(v11));
        for (QCheckBox *c : {spunta4, spunta9, spunta11})
            c->setChecked(false);
        // With every item unticked, the import action is disabled.
        QVERIFY(!prova::azione(d, "Importa Selezionate")->isEnabled());
        spunta11->setChecked(true);
        prova::azione(d, "Importa Selezionate")->click();
        QTRY_COMPARE(ricevuti("importa_quote_anno_precedente"),
                     QStringList{QStringLiteral("importa_quote_anno_precedente||%1||%2||[%3,%4]").arg(anno).arg(precedente).arg(v4).arg(v9)});
        QTRY_VERIFY(mostrato(QStringLiteral("Quote selezionate importate con successo!")));
        // Two fee rows: the carried-over one and the single Corso fee of 55555.
        QCOMPARE(p->quoteArcieri().size(), size_t(2));
        QTRY_VERIFY(!trova<QPushButton>(p, "importaQuote"));   // a row other than the carried-over one

        // All ticked: "[]"; only carried-over rows: the orange message.
        const qint64 nuovo = nuovoAnno(QStringLiteral("Tutte"), precedente);
        // The earlier page is popped first so the new year's page is opened on its own.
        s.navigatore->chiudiFinoAlPrimo();
        p = apri(nuovo, precedente);
        QTRY_VERIFY((importa = trova<QPushButton>(p, "importaQuote")));
        importa->click();
        QVERIFY((d = dialogo("dialogoImportaQuote")));
        prova::azione(d, "Importa Selezionate")->click();
        QTRY_COMPARE(ricevuti("importa_quote_anno_precedente").size(), 2);
        // All items ticked sends an empty exclusion list, "[]".
        QCOMPARE(ricevuti("importa_quote_anno_precedente")[1],
                 QStringLiteral("importa_quote_anno_precedente||%1||%2||[]").arg(nuovo).arg(precedente));
        const qint64 soloRiporto = nuovoAnno(QStringLiteral("Riporto"), 0);
        // This year has nothing but a carried-over fee, so its following year has nothing to
        // import.
        s.server.aggiungiQuotaArciere(soloRiporto, QStringLiteral("12345"), QStringLiteral("Riporto Contabile"), 100);
        const qint64 dopo = nuovoAnno(QStringLiteral("Dopo"), soloRiporto);
        s.navigatore->chiudiFinoAlPrimo();
        p = apri(dopo, soloRiporto);
        QTRY_VERIFY((importa = trova<QPushButton>(p, "importaQuote")));
        importa->click();
        // Carried-over rows are not importable: the button still shows, but clicking it gives the
        // orange message and no dialog.
        QTRY_VERIFY(mostrato(QStringLiteral("Nessuna quota da importare dall'anno precedente.")));
        QVERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoImportaQuote"));
    }

    void listino()
    {
        // Every price item is removed first so the dialog opens on the empty-list text.
        for (const Json &v : Json::parse(manda(QStringLiteral("get_listino_quote")).toStdString()))
            manda(QStringLiteral("elimina_voce_listino||%1").arg(v["id_listino"].get<qint64>()));
        s.server.svuotaComandiRicevuti();
        auto *p = apri(anno, precedente);
        QVERIFY(p);
        tk::Dialogo *d = apriListino(p);
        QVERIFY(d);
        QVERIFY(testi(d).contains(QStringLiteral("Il listino è vuoto.")));
        QCOMPARE(d->findChild<QLabel *>("intestazioneVoce")->text(), QStringLiteral("Nuova Voce:"));
        // The spaces around the name and the "||" inside it must not reach the command; the
        // expected text is "Quota Giovani".
        d->findChild<tk::CampoTesto *>("nomeVoce")->impostaTesto(QStringLiteral(" Quota||Giovani "));
        d->findChild<tk::CampoTesto *>("importoVoce")->impostaTesto(QStringLiteral("35,5"));
        // The dialog is closed and rebuilt after each change, so a QPointer tells when the old
        // instance is gone before looking up the new one.
        QPointer<tk::Dialogo> vecchio = d;
        prova::azione(d, "Aggiungi")->click();
        QTRY_VERIFY(!vecchio);
        QTRY_COMPARE(ricevuti("aggiungi_voce_listino"), QStringList{QStringLiteral("aggiungi_voce_listino||Quota Giovani||35.5")});
        // Reopened with the server's list.
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoListino")) && testiListino(d).contains(QStringLiteral("€ 35,50")));
        const qint64 v = voce("Quota Giovani");
        QVERIFY(premiVoce(d, "modificaVoce"));
        // Editing the first item switches the header and loads its amount as "35.5".
        QTRY_COMPARE(d->findChild<QLabel *>("intestazioneVoce")->text(), QStringLiteral("Modifica Voce Selezionata:"));
        QCOMPARE(d->findChild<tk::CampoTesto *>("importoVoce")->testo(), QStringLiteral("35.5"));
        QVERIFY(prova::azione(d, "Salva Modifica"));
        schermata(QStringLiteral("quote_listino"));
        // Cancelling returns to new-item mode with empty fields and the "Aggiungi" action back.
        d->findChild<QPushButton *>("annullaModifica")->click();
        QCOMPARE(d->findChild<QLabel *>("intestazioneVoce")->text(), QStringLiteral("Nuova Voce:"));
        QVERIFY(d->findChild<tk::CampoTesto *>("nomeVoce")->testo().isEmpty());
        QVERIFY(prova::azione(d, "Aggiungi"));
        QVERIFY(premiVoce(d, "modificaVoce"));
        QTRY_VERIFY(prova::azione(d, "Salva Modifica"));
        d->findChild<tk::CampoTesto *>("importoVoce")->impostaTesto(QStringLiteral("3x"));
        prova::azione(d, "Salva Modifica")->click();
        // An amount with letters is refused locally, so no edit command is sent.
        QTRY_VERIFY(mostrato(QStringLiteral("Importo non valido.")));
        QVERIFY(ricevuti("modifica_voce_listino").isEmpty());
        d->findChild<tk::CampoTesto *>("importoVoce")->impostaTesto(QStringLiteral("35,5"));
        vecchio = d;
        prova::azione(d, "Salva Modifica")->click();
        QTRY_VERIFY(!vecchio);
        QTRY_COMPARE(ricevuti("modifica_voce_listino"),
                     QStringList{QStringLiteral("modifica_voce_listino||%1||Quota Giovani||35.5||%2").arg(v).arg(anno)});
        // Waits until the rebuilt dialog's first row offers the delete button before pressing it.
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoListino")) && elencoListino(d)
                    && prova::haPulsante(elencoListino(d), elencoListino(d)->model()->index(0, 0), "eliminaVoce"));
        vecchio = d;
        QVERIFY(premiVoce(d, "eliminaVoce"));
        QTRY_VERIFY(!vecchio);
        QTRY_COMPARE(ricevuti("elimina_voce_listino"), QStringList{QStringLiteral("elimina_voce_listino||%1").arg(v)});
        QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoListino")) && testi(d).contains(QStringLiteral("Il listino è vuoto.")));
        prova::azione(d, "Chiudi")->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoListino"));
    }

    // A price-list item of "-5" used to be sent and listed as "€ -5,00": refused with why,
    // as the server refuses it; zero is a price (a free item).
    void guasto_listinoRifiutaINegativi_data()
    {
        QTest::addColumn<QString>("importo");
        // An empty expected message means the item must be sent instead of refused.
        QTest::addColumn<QString>("atteso");   // "" = sent
        QTest::newRow("negativo") << "-5" << "L'importo non può essere negativo.";
        // "1.000.000" reads as one million, above the 999999,99 ceiling.
        QTest::newRow("oltre il massimo") << "1.000.000" << "L'importo massimo è € 999999,99.";
        QTest::newRow("tre decimali") << "0,001" << "Inserisci al massimo due decimali (es. 12,50).";
        QTest::newRow("zero") << "0" << "";
    }
    void guasto_listinoRifiutaINegativi()
    {
        QFETCH(QString, importo);
        QFETCH(QString, atteso);
        // Opens a fresh fees page of the main year and its price-list dialog for each data row.
        tk::Dialogo *d = apriListino(apri(anno, precedente));
        QVERIFY(d);
        d->findChild<tk::CampoTesto *>("nomeVoce")->impostaTesto(QStringLiteral("Voce"));
        d->findChild<tk::CampoTesto *>("importoVoce")->impostaTesto(importo);
        s.server.svuotaComandiRicevuti();
        QPointer<tk::Dialogo> aperto = d;
        prova::azione(d, "Aggiungi")->click();
        if (atteso.isEmpty()) {
            // Zero is accepted and sent as 0.0, and the dialog comes back as a new instance.
            QTRY_COMPARE(ricevuti("aggiungi_voce_listino"), QStringList{QStringLiteral("aggiungi_voce_listino||Voce||0.0")});
            QTRY_VERIFY((d = trova<tk::Dialogo>(s.finestra.get(), "dialogoListino")) && d != aperto);
        } else {
            QTRY_VERIFY(mostrato(atteso));
            // On refusal the same dialog stays open and nothing is sent.
            QVERIFY(aperto);
            QVERIFY(ricevuti("aggiungi_voce_listino").isEmpty());
        }
        prova::azione(d, "Chiudi")->click();
        QTRY_VERIFY(!trova<tk::Dialogo>(s.finestra.get(), "dialogoListino"));
    }

    // Each spinner and write with the channel dropped and the reconnect refused ends
    // its busy state with a console line and the red message.
    void guasto_connessioneCadutaFinisceLAttesa_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QString>("pulsante");
        // Each row pairs the read that the button or row action starts with the control that
        // starts it.
        QTest::newRow("listino") << "get_listino_quote" << "gestioneListino";
        QTest::newRow("assegna") << "get_listino_quote" << "assegna";
        QTest::newRow("importa") << "get_quote_arcieri" << "importaQuote";
    }
    void guasto_connessioneCadutaFinisceLAttesa()
    {
        QFETCH(QString, comando);
        QFETCH(QString, pulsante);
        // The year has a previous year so that the import button exists for the "importa" row.
        const qint64 a = nuovoAnno(QStringLiteral("Caduta"), precedente);
        auto *p = apri(a, precedente);
        QVERIFY(p);
        // "Assegna" is a button of an archer's row in the list.
        const bool diRiga = pulsante == QLatin1String("assegna");
        QPushButton *b = nullptr;
        if (diRiga)
            QTRY_VERIFY(prova::haPulsante(elencoQuote(p), rigaArciere(p, "100007"), "assegna"));
        else
            QTRY_VERIFY((b = trova<QPushButton>(p, pulsante)));
        tk::CatturaConsole console;
        // The server drops the channel after receiving the command once, and the login used to
        // reconnect is refused, so the action can only end in failure.
        s.server.chiudiDopoRicezione(comando, 1);
        s.server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        if (diRiga)
            prova::clicca(elencoQuote(p), rigaArciere(p, "100007"), "assegna");
        else
            b->click();
        // Up to 20 s is allowed for the failed reconnect to surface as the red message.
        QTRY_VERIFY_WITH_TIMEOUT(mostrato(QStringLiteral("Errore di connessione.")), 20000);
        QVERIFY(console.righe().join('\n').contains(QStringLiteral("Errore ")));
        // After the failure, no modal spinner may remain and the tab must not stay in its loading
        // state.
        QTRY_VERIFY(!tk::SpinnerModale::di(s.finestra.get()));
        QVERIFY(!p->caricamentoQuote());
    }

    void guasto_eliminazioneConConnessioneCadutaLoDice()
    {
        const qint64 a = nuovoAnno(QStringLiteral("Elimina"), 0);
        s.server.aggiungiQuotaArciere(a, QStringLiteral("12345"), QString(), 500);
        auto *p = apri(a, 0);
        QVERIFY(p);
        QTRY_VERIFY(espandibile(p, "12345"));
        apriCard(p, "12345");
        QTRY_VERIFY(rigaQuota(p, "12345", 0).isValid());
        tk::CatturaConsole console;
        // Same dropped-channel setup, here on the delete write of the custom fee.
        s.server.chiudiDopoRicezione(QStringLiteral("elimina_quota_arciere"), 1);
        s.server.chiudiDopoRicezione(QStringLiteral("login"), 1);
        prova::clicca(elencoQuote(p), rigaQuota(p, "12345", 0), "elimina");
        QTRY_VERIFY_WITH_TIMEOUT(mostrato(QStringLiteral("Errore di connessione.")), 20000);
        QVERIFY(console.contiene(QStringLiteral("Errore eliminazione quota")));
        QTRY_VERIFY(!p->caricamentoQuote());
        // The fee is still listed: a delete that never reached the server does not remove the row.
        QCOMPARE(p->quoteArcieri().size(), size_t(1));
    }
};

// Builds the application object and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestQuote)
#include "tst_quote.moc"
