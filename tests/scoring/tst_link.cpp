// Score-sheet links: creation, reading, the table and visual forms.
#include "impostazioni.h"
#include "link_score.h"
#include "toolkit/console.h"

#include <QTest>

namespace {
const QString host = QStringLiteral("https://punteggi.example.test");

QString b64(const QByteArray &testo)
{
    return QString::fromLatin1(testo.toBase64());
}
QString pagina(const QString &percorso, const QString &resto = {})
{
    return host + QLatin1Char('/') + percorso + resto;
}
} // namespace

// Each slot paired with a `_data` slot is table-driven: QtTest runs it once per row that the
// `_data` slot adds. `initTestCase` runs before all of them.
class TestLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void paginaPerTipo_data();
    void paginaPerTipo();
    void nuovoLinkRileggeIValoriScritti_data();
    void nuovoLinkRileggeIValoriScritti();
    void nuovoLinkLite();

    void parametri_data();
    void parametri();
    void totale_data();
    void totale();
    void analizza_data();
    void analizza();

    void facciaEFormato_data();
    void facciaEFormato();
    void isVisuale_data();
    void isVisuale();

    void tabellaAndataERitorno_data();
    void tabellaAndataERitorno();
    void tabellaLetturaCelle_data();
    void tabellaLetturaCelle();
    void tabellaBase64RigorosoRifiutaDatiNonValidi_data();
    void tabellaBase64RigorosoRifiutaDatiNonValidi();
    void tabellaFormaScritta();

    void visualeNonIniziata();
    void visualeAndataERitorno();
    void visualeDNonValidoDaUnaVoleeVuota_data();
    void visualeDNonValidoDaUnaVoleeVuota();
    void visualeFrecceEBersagli_data();
    void visualeFrecceEBersagli();
    void visualeScattoMillesimiTotaleCoerente();

    void guasti_linkCostruitiLettiEScrittiComeSono_data();
    void guasti_linkCostruitiLettiEScrittiComeSono();
};

// The settings are reread only after the environment variable is set. Swapping the two calls would
// leave `urlWeb` on its earlier value. The compare also shows that the host comes back exactly as
// given, with no slash added.
void TestLink::initTestCase()
{
    qputenv("SAETTIX_WEB_URL", host.toUtf8());
    Impostazioni::ricarica();
    QCOMPARE(Impostazioni::urlWeb(), host);
}

void TestLink::paginaPerTipo_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("pagina");
    // Matching on the type text is exact. Lowercase "targa", a trailing blank, "Indoor, Visuale
    // 40cm" and the empty text all fall back to score18.php. Several visual types share one page:
    // V.80cm and V.122cm both map to ScoreVisuale80.php.
    const char *tabella[][2] = {
        {"Targa", "scoreT.php"},
        {"HF", "scoreHF.php"},
        {"3D", "score3D.php"},
        {"Trofeo Pinocchio", "scorePinocchio.php"},
        {"Trofeo Coni", "scoreConi.php"},
        {"Indoor, V.40cm", "ScoreVisuale/ScoreVisuale40.php"},
        {"Indoor, V.40cmR.", "ScoreVisuale/ScoreVisuale40Ridotta.php"},
        {"Targa, V.80cmR.", "ScoreVisuale/ScoreVisuale80Ridotta.php"},
        {"Trofeo Pinocchio, V.80cmR.", "ScoreVisuale/ScoreVisuale80Ridotta.php"},
        {"HF, V.HF", "ScoreVisuale/ScoreVisualeHF.php"},
        {"Trofeo Pinocchio, V.80cm", "ScoreVisuale/ScoreVisuale80.php"},
        {"Trofeo Coni, V.80cm", "ScoreVisuale/ScoreVisuale80.php"},
        {"Targa, V.122cm", "ScoreVisuale/ScoreVisuale80.php"},
        {"Indoor", "score18.php"},
        {"Indoor, Visuale 40cm", "score18.php"},
        {"targa", "score18.php"},
        {"Targa ", "score18.php"},
        {"", "score18.php"},
    };
    // The empty type gets the tag "vuoto" so that every row still has a readable name in the test
    // output.
    for (const auto &r : tabella)
        QTest::newRow(r[0][0] ? r[0] : "vuoto") << QString::fromUtf8(r[0]) << QString::fromUtf8(r[1]);
}

void TestLink::paginaPerTipo()
{
    QFETCH(QString, tipo);
    QFETCH(QString, pagina);
    QCOMPARE(LinkScore::paginaPerTipo(tipo), pagina);
    // The new link's query is always nome (surname, %20, first name), then tessera, then giorno as
    // dd-MM-yyyy. QDate(2024, 3, 5) gives "05-03-2024".
    const QString link = LinkScore::nuovoLink(host, tipo, "Rossi", "Anna", "123", QDate(2024, 3, 5));
    QCOMPARE(link, host + "/" + pagina + "?nome=Rossi%20Anna&tessera=123&giorno=05-03-2024");
    // The link is visual exactly when its page lies under ScoreVisuale/. A fresh link has no
    // `tot`, so it has no total yet.
    QCOMPARE(LinkScore::isVisuale(link), pagina.startsWith("ScoreVisuale"));
    QCOMPARE(LinkScore::totale(link), std::nullopt);
}

// Fault mended: values holding "&", "#", "+", "%" or "=" broke the query of a new
// sheet; they are encoded now and read back as written.
void TestLink::nuovoLinkRileggeIValoriScritti_data()
{
    QTest::addColumn<QString>("cognome");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("tessera");
    // Each row puts query-breaking characters into a different field. The tessera "1&tot=99"
    // checks that an encoded "&" cannot smuggle a `tot` parameter in. "%20%2B" checks that an
    // existing percent sequence is encoded again rather than passed through.
    QTest::newRow("semplice") << "Rossi" << "Anna Maria" << "012345";
    QTest::newRow("accenti e apostrofo") << QString::fromUtf8("D'Agostino") << QString::fromUtf8("Niccolò È") << "9";
    QTest::newRow("e commerciale") << "Bianchi & Figli" << "Lu" << "1&tot=99";
    QTest::newRow("cancelletto") << "Verdi#1" << "Gio#" << "#7";
    QTest::newRow("piu e percento") << "Neri+Blu" << "50%" << "+39";
    QTest::newRow("uguale e sequenze") << "a=b" << "%20%2B" << "x=y";
}

void TestLink::nuovoLinkRileggeIValoriScritti()
{
    QFETCH(QString, cognome);
    QFETCH(QString, nome);
    QFETCH(QString, tessera);
    // One table type and one visual type, so both page families build their query the same way.
    for (const QString &tipo : {QStringLiteral("Indoor"), QStringLiteral("Targa, V.122cm")}) {
        const QString link = LinkScore::nuovoLink(host, tipo, cognome, nome, tessera, QDate(2024, 12, 31));
        QVERIFY2(!link.contains(' '), qPrintable(link));
        if (cognome.contains('\''))   // apostrophes and accented letters stay as they are
            QVERIFY(link.contains(QString::fromUtf8("?nome=D'Agostino%20Niccolò%20È&")));
        // `analizza` must accept the new link, and a fresh link never carries a fragment.
        const auto ind = LinkScore::analizza(link);
        QVERIFY(ind);
        QVERIFY(!ind->frammento);
        const ParametriLink p = ind->parametri();
        // Reading back decodes every value, so the two name parts come back joined by one blank.
        QCOMPARE(p.testo("nome"), cognome + " " + nome);
        QCOMPARE(p.testo("tessera"), tessera);
        QCOMPARE(p.testo("giorno"), QStringLiteral("31-12-2024"));
        QVERIFY(!p.contiene("tot"));
        QCOMPARE(LinkScore::totale(link), std::nullopt);

        // The same values survive the table form too.
        const SchedaTabella t = LinkScore::leggiTabella(link);
        QCOMPARE(t.nome, cognome + " " + nome);
        QCOMPARE(t.tessera, tessera);
        // Writing the table form and reading it again keeps name, card and day. Unlike the fresh
        // link, the written form carries `tot`: with all cells empty it is 0.
        const SchedaTabella riletta = LinkScore::leggiTabella(LinkScore::scriviTabella(link, t));
        QCOMPARE(riletta.nome, t.nome);
        QCOMPARE(riletta.tessera, t.tessera);
        QCOMPARE(riletta.giorno, t.giorno);
        QCOMPARE(LinkScore::totale(LinkScore::scriviTabella(link, t)), 0);
    }
}

// `nuovoLinkLite` takes a page name without ".php" and a full name already joined. Its day uses
// slashes, so QDate(2025, 1, 2) gives "02/01/2025", unlike the dashes of `nuovoLink`.
void TestLink::nuovoLinkLite()
{
    const QString nome = QString::fromUtf8("Zoë L'Arciere & C. #1+1=2 50%");
    const QString link = LinkScore::nuovoLinkLite(host, "scoreT", nome, "LITE+1&x", QDate(2025, 1, 2));
    // Non-ASCII letters are written as UTF-8 percent escapes. "&", "#", "+", "=", "%" and blanks
    // are escaped, while the apostrophe and "." stay literal.
    QVERIFY2(link.startsWith(host + "/scoreT.php?nome=Zo%C3%AB%20L'Arciere%20%26%20C.%20%231%2B1%3D2%2050%25&tessera="),
             qPrintable(link));
    QVERIFY(link.endsWith("&giorno=02/01/2025"));
    QVERIFY(!LinkScore::isVisuale(link));
    const SchedaTabella t = LinkScore::leggiTabella(link);
    // scoreT maps to the targa layout, so the sheet reads with that format.
    QCOMPARE(t.formato.tipo, TipoTabella::targa);
    QCOMPARE(t.nome, nome);
    QCOMPARE(t.tessera, QStringLiteral("LITE+1&x"));
    QCOMPARE(t.giorno, QStringLiteral("02/01/2025"));
}

// The rules of `leggiParametri` are checked here. "+" reads as a blank, and %XX escapes decode as
// UTF-8. A "%" that is unmatched or not hexadecimal stays literal. A repeated name takes its last
// value, and a part without "=" has an empty value. Only the first "=" splits name from value, and
// names are decoded too.
void TestLink::parametri_data()
{
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QString>("nome");
    QTest::addColumn<std::optional<QString>>("valore");
    QTest::newRow("piu come spazio") << "nome=Anna+Maria" << "nome" << std::optional<QString>("Anna Maria");
    QTest::newRow("utf8") << "nome=Niccol%C3%B2" << "nome" << std::optional<QString>(QString::fromUtf8("Niccolò"));
    QTest::newRow("percento codificato") << "a=%2B%25%26" << "a" << std::optional<QString>("+%&");
    QTest::newRow("percento spaiato resta") << "a=100%" << "a" << std::optional<QString>("100%");
    QTest::newRow("percento non esadecimale") << "a=%zz1" << "a" << std::optional<QString>("%zz1");
    QTest::newRow("il secondo vince") << "tot=1&tot=2" << "tot" << std::optional<QString>("2");
    QTest::newRow("senza uguale") << "comp&tot=3" << "comp" << std::optional<QString>("");
    QTest::newRow("primo uguale") << "d=abc==" << "d" << std::optional<QString>("abc==");
    // Neither the part with an empty name nor the empty part between "&&" yields an entry. So even
    // the empty name is absent.
    QTest::newRow("nome vuoto saltato") << "=5&&x=1" << "" << std::optional<QString>();
    QTest::newRow("nome codificato") << "t%6Ft=4" << "tot" << std::optional<QString>("4");
    QTest::newRow("assente") << "a=1" << "b" << std::optional<QString>();
}

void TestLink::parametri()
{
    QFETCH(QString, testo);
    QFETCH(QString, nome);
    QFETCH(std::optional<QString>, valore);
    // `valore` tells an absent parameter (nullopt) from a present but empty one ("").
    QCOMPARE(leggiParametri(testo).valore(nome), valore);
}

// `totale` reads `tot` from the fragment when there is one, otherwise from the query. A fragment
// without `tot`, even an empty fragment, gives nullopt although the query holds one. The value
// must be a whole int with no blank, decimal point or overflow; negatives pass.
void TestLink::totale_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<std::optional<int>>("totale");
    const auto n = [](int v) { return std::optional<int>(v); };
    // A `data` parameter beside `tot` does not change the result; only `tot` is read.
    QTest::newRow("query") << pagina("score18.php", "?nome=a&data=W10%3D&tot=287") << n(287);
    QTest::newRow("frammento con comp") << pagina("ScoreVisuale/ScoreVisuale40.php", "?nome=a#frecce=3&bersagli=1&d=&tot=55&comp=1") << n(55);
    QTest::newRow("frammento e query: vince il frammento")
        << pagina("ScoreVisuale/ScoreVisuale40.php", "?tot=10#frecce=3&bersagli=1&tot=20") << n(20);
    QTest::newRow("frammento senza tot") << pagina("score18.php", "?tot=10#altro") << std::optional<int>();
    QTest::newRow("frammento vuoto") << pagina("score18.php", "?tot=10#") << std::optional<int>();
    QTest::newRow("tot non intero") << pagina("score18.php", "?tot=12.5") << std::optional<int>();
    QTest::newRow("tot vuoto") << pagina("score18.php", "?tot=") << std::optional<int>();
    // " 4" is rejected as it stands, and "+4" is too, because the "+" decodes to a blank first.
    QTest::newRow("tot con spazio") << pagina("score18.php", "?tot= 4") << std::optional<int>();
    QTest::newRow("tot negativo") << pagina("score18.php", "?tot=-3") << n(-3);
    QTest::newRow("tot troppo grande") << pagina("score18.php", "?tot=99999999999") << std::optional<int>();
    // A freshly made sheet has no `tot`, so it has no total.
    QTest::newRow("nuovo") << pagina("score18.php", "?nome=a&tessera=1&giorno=01-01-2024") << std::optional<int>();
    QTest::newRow("non un indirizzo") << "tot=5" << std::optional<int>();
    QTest::newRow("vuoto") << "" << std::optional<int>();
    // The parameter name is decoded before matching, so the encoded name still counts as `tot`.
    QTest::newRow("nome codificato") << pagina("score18.php", "?t%6Ft=31") << n(31);
    QTest::newRow("due tot: vince l'ultimo") << pagina("score18.php", "?tot=1&data=x&tot=2") << n(2);
    QTest::newRow("tot senza uguale") << pagina("score18.php", "?tot") << std::optional<int>();
    QTest::newRow("piu come spazio") << pagina("score18.php", "?tot=+4") << std::optional<int>();
    // Escaped digits are decoded before the number is parsed, which gives 42.
    QTest::newRow("cifre codificate") << pagina("score18.php", "?tot=%34%32") << n(42);
    // Authorities one after the other: a rejected one between two good ones.
    QTest::newRow("autorita rifiutata") << "https://a:b:c/score18.php?tot=5" << std::optional<int>();
    QTest::newRow("autorita con spazio") << "https://pun teggi.test/score18.php?tot=5" << std::optional<int>();
    QTest::newRow("di nuovo buona") << pagina("score18.php", "?tot=6") << n(6);
    // An empty host is rejected even though the rest of the address is well formed.
    QTest::newRow("senza host") << "https:///score18.php?tot=5" << std::optional<int>();
}

void TestLink::totale()
{
    QFETCH(QString, link);
    QFETCH(std::optional<int>, totale);
    QCOMPARE(LinkScore::totale(link), totale);
}

// `analizza` splits an address into base (scheme, authority, path), query without "?" and fragment
// without "#". The fragment is optional, so absent is told apart from empty. A missing scheme, a
// scheme starting with a digit or an empty host gives nullopt.
void TestLink::analizza_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("query");
    QTest::addColumn<std::optional<QString>>("frammento");
    QTest::newRow("completo") << "https://h.test/a/b.php?x=1#y=2" << true << "https://h.test/a/b.php" << "x=1"
                              << std::optional<QString>("y=2");
    // User, password and port all stay in the base.
    QTest::newRow("porta e utente restano nella base") << "https://u:p@h.test:8443/s.php?x" << true
                                                       << "https://u:p@h.test:8443/s.php" << "x"
                                                       << std::optional<QString>();
    // A literal blank in the query comes back as %20.
    QTest::newRow("spazio come %20") << "https://h.test/s.php?nome=A B" << true << "https://h.test/s.php"
                                     << "nome=A%20B" << std::optional<QString>();
    // A "#" before "?" means the "?" belongs to the fragment, so the query is empty.
    QTest::newRow("cancelletto prima del punto di domanda") << "https://h.test/s.php#a?b" << true
                                                            << "https://h.test/s.php" << ""
                                                            << std::optional<QString>("a?b");
    QTest::newRow("senza percorso") << "https://h.test?x=1" << true << "https://h.test" << "x=1"
                                    << std::optional<QString>();
    QTest::newRow("senza schema") << "h.test/s.php?x=1" << false << "" << "" << std::optional<QString>();
    QTest::newRow("schema non valido") << "1x://h/s" << false << "" << "" << std::optional<QString>();
    QTest::newRow("senza host") << "https:///s.php" << false << "" << "" << std::optional<QString>();
}

void TestLink::analizza()
{
    QFETCH(QString, link);
    QFETCH(bool, valido);
    QFETCH(QString, base);
    QFETCH(QString, query);
    QFETCH(std::optional<QString>, frammento);
    const auto ind = LinkScore::analizza(link);
    // The fields are compared only when the address was accepted.
    QCOMPARE(bool(ind), valido);
    if (!ind)
        return;
    QCOMPARE(ind->base(), base);
    QCOMPARE(ind->query, query);
    QCOMPARE(ind->frammento, frammento);
}

void TestLink::facciaEFormato_data()
{
    QTest::addColumn<QString>("link");
    // Faces are compared by address, so each `VisualeConfig` accessor must return the same shared
    // object every time.
    QTest::addColumn<const VisualeConfig *>("faccia");
    QTest::addColumn<int>("tipo");
    QTest::addColumn<int>("volee");
    QTest::addColumn<int>("frecce");
    const VisualeConfig *c40 = &VisualeConfig::config40();
    // The layout type is stored as int because the table column is declared as int.
    const auto riga = [](const char *n, const QString &l, const VisualeConfig *c, TipoTabella t, int v, int f) {
        QTest::newRow(n) << l << c << int(t) << v << f;
    };
    // Cell counts follow from the layout. Targa has 6 ends of 6 arrows (36 cells), 3D has 12 of 2
    // (24), and indoor has 10 of 3 (30).
    riga("targa", pagina("scoreT.php"), c40, TipoTabella::targa, 6, 6);
    riga("hf", pagina("scoreHF.php"), &VisualeConfig::configHF(), TipoTabella::hf, 12, 3);
    riga("3d", pagina("score3D.php"), c40, TipoTabella::treD, 12, 2);
    riga("pinocchio", pagina("scorePinocchio.php"), c40, TipoTabella::pinocchio, 8, 3);
    riga("coni", pagina("scoreConi.php"), c40, TipoTabella::coni, 10, 3);
    riga("18", pagina("score18.php"), c40, TipoTabella::indoor, 10, 3);
    // Unknown pages, and text that is not an address, fall back to the indoor layout and the 40
    // face.
    riga("sconosciuta", pagina("altro.php"), c40, TipoTabella::indoor, 10, 3);
    // The layout is chosen from the path without regard to case, unlike `isVisuale`. A page name
    // that appears only in the query is ignored.
    riga("maiuscole", pagina("SCORET.PHP"), c40, TipoTabella::targa, 6, 6);
    riga("solo nella query", pagina("score18.php", "?p=scoreT.php"), c40, TipoTabella::indoor, 10, 3);
    riga("non un indirizzo", "scoreT.php", c40, TipoTabella::indoor, 10, 3);
    riga("40", pagina("ScoreVisuale/ScoreVisuale40.php"), c40, TipoTabella::indoor, 10, 3);
    riga("40R", pagina("ScoreVisuale/ScoreVisuale40Ridotta.php"), &VisualeConfig::config40R(), TipoTabella::indoor, 10, 3);
    riga("80R", pagina("ScoreVisuale/ScoreVisuale80Ridotta.php"), &VisualeConfig::config80R(), TipoTabella::indoor, 10, 3);
    riga("HF visuale", pagina("ScoreVisuale/ScoreVisualeHF.php"), &VisualeConfig::configHF(), TipoTabella::hf, 10, 3);
    // ScoreVisuale80.php gets the 40 face here, while the reduced 40, the reduced 80 and HF pages
    // each get their own.
    riga("80 intera", pagina("ScoreVisuale/ScoreVisuale80.php"), c40, TipoTabella::indoor, 10, 3);
    riga("hf nel nome non conta", pagina("ScoreVisuale/ScoreVisuale40.php", "?nome=hf"), c40, TipoTabella::indoor, 10, 3);
}

void TestLink::facciaEFormato()
{
    QFETCH(QString, link);
    QFETCH(const VisualeConfig *, faccia);
    QFETCH(int, tipo);
    QFETCH(int, volee);
    QFETCH(int, frecce);
    QCOMPARE(&LinkScore::visualePerLink(link), faccia);
    // For visual pages only the face is checked; the layout columns of those rows are not
    // compared.
    if (LinkScore::isVisuale(link))
        return;
    const FormatoTabella f = LinkScore::formatoPerLink(link);
    QCOMPARE(int(f.tipo), tipo);
    QCOMPARE(f.volee, volee);
    QCOMPARE(f.freccePerVolee, frecce);
    // Even with no `data`, the table reader returns a full grid of volee × arrows empty cells.
    QCOMPARE(LinkScore::leggiTabella(link).celle.size(), volee * frecce);
}

void TestLink::isVisuale_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("visuale");
    QTest::newRow("percorso") << pagina("ScoreVisuale/ScoreVisuale40.php") << true;
    QTest::newRow("tabella") << pagina("score18.php") << false;
    // The ScoreVisuale prefix is matched with case, and text in the query does not count.
    QTest::newRow("maiuscole diverse") << pagina("scorevisuale/scorevisuale40.php") << false;
    QTest::newRow("un nome qualunque") << pagina("scoreT.php", "?nome=Visuale") << false;
}

void TestLink::isVisuale()
{
    QFETCH(QString, link);
    QFETCH(bool, visuale);
    QCOMPARE(LinkScore::isVisuale(link), visuale);
}

void TestLink::tabellaAndataERitorno_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("celle");
    // Cell texts chosen so that the base64 text holds "+", "/" and "=".
    QStringList indoor(30);
    // QStringList(n) holds n empty strings. Each list matches its layout size: 30 for indoor, 36
    // for targa, 24 for 3D.
    indoor[0] = "X"; indoor[1] = "10"; indoor[2] = "9"; indoor[3] = "M"; indoor[29] = "1";
    QStringList speciali(30);
    speciali[0] = "~~~>"; speciali[1] = "???"; speciali[2] = "8";
    QStringList targa(36);
    for (int i = 0; i < 36; ++i)
        targa[i] = i % 7 == 0 ? QString() : QString::number(i % 11);
    QTest::newRow("indoor") << pagina("score18.php", "?nome=Rossi%20Anna&tessera=1&giorno=01-02-2024") << indoor;
    QTest::newRow("base64 con + / =") << pagina("score18.php", "?nome=a") << speciali;
    // The port is kept, but the fragment must vanish from the written form.
    QTest::newRow("targa con porta e frammento") << "https://h.test:9999/scoreT.php?nome=x&altro=1#frammento" << targa;
    QTest::newRow("vuota") << pagina("score3D.php") << QStringList(24);
}

void TestLink::tabellaAndataERitorno()
{
    QFETCH(QString, link);
    QFETCH(QStringList, celle);
    // The test reads the sheet, swaps in the row's cells, writes it and reads it again.
    SchedaTabella s = LinkScore::leggiTabella(link);
    QCOMPARE(s.celle.size(), celle.size());
    s.celle = celle;
    const QString scritto = LinkScore::scriviTabella(link, s);
    const auto ind = LinkScore::analizza(scritto);
    QVERIFY(ind);
    QVERIFY(!ind->frammento);
    // The `host` field holds the host alone; the port is not part of it.
    QVERIFY(!ind->host.contains(':'));
    const SchedaTabella r = LinkScore::leggiTabella(scritto);
    QCOMPARE(r.celle, celle);
    QCOMPARE(r.nome, s.nome);
    // The written `tot` equals the total computed from the new cells.
    QCOMPARE(LinkScore::totale(scritto), s.totale());
    // Writing what was just read gives the same text, so the writer reaches a fixed point after
    // one pass.
    QCOMPARE(LinkScore::scriviTabella(scritto, r), scritto);
}

void TestLink::tabellaLetturaCelle_data()
{
    QTest::addColumn<QString>("percorso");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("attese");
    // Forty cells cycle through "1".."10" (i % 10 + 1). Only the first 30 are expected, because
    // indoor drops the cells past its grid.
    QStringList quaranta;
    QByteArray lista = "[";
    for (int i = 0; i < 40; ++i) {
        // The first element has no leading comma.
        lista += (i ? ",\"" : "\"") + QByteArray::number(i % 10 + 1) + "\"";
        if (i < 30)
            quaranta.append(QString::number(i % 10 + 1));
    }
    lista += "]";
    QTest::newRow("40 celle, se ne tengono 30") << "score18.php" << lista << quaranta;
    QStringList norm(30);
    // Cells are normalised: "0x" and "x" become "X", and "m" becomes "M". A JSON null or ""
    // becomes empty, and the number 10 becomes "10".
    norm[0] = "X"; norm[1] = "X"; norm[2] = "M"; norm[4] = "10"; norm[5] = "7";
    QTest::newRow("maiuscole, 0X, null e numeri")
        << "score18.php" << QByteArray(R"(["0x","x","m",null,10,"7",""])") << norm;
    QStringList corta(24);
    corta[0] = "11";
    // A short list is padded with empty cells to the layout size, 24 for 3D.
    QTest::newRow("lista corta") << "score3D.php" << QByteArray(R"(["11"])") << corta;
    QStringList accento(30);
    accento[0] = QString::fromUtf8("È");
    // Letters are uppercased beyond ASCII as well, so "è" becomes "È".
    QTest::newRow("utf8") << "score18.php" << QByteArray(R"(["è"])") << accento;
}

void TestLink::tabellaLetturaCelle()
{
    QFETCH(QString, percorso);
    QFETCH(QByteArray, json);
    QFETCH(QStringList, attese);
    // `CatturaConsole` collects console lines while it is in scope. Here valid data must log
    // nothing.
    tk::CatturaConsole console;
    // The base64 is percent-encoded as one component. The cells come from `data`, not from `tot`.
    const QString link = pagina(percorso, "?nome=a&data=" + LinkScore::codificaComponente(b64(json)) + "&tot=0");
    QCOMPARE(LinkScore::leggiTabella(link).celle, attese);
    QVERIFY(console.righe().isEmpty());
}

// Only canonical, padded, standard-alphabet base64 is read; the lenient decoders
// would quietly accept the first five.
void TestLink::tabellaBase64RigorosoRifiutaDatiNonValidi_data()
{
    QTest::addColumn<QString>("data");
    const QString buono = b64(R"(["X","9"])");   // WyJYIiwiOSJd
    // The same list with its padding stripped.
    QTest::newRow("senza padding") << b64(R"(["X"])").remove('=');
    QTest::newRow("alfabeto url") << b64("[\"\xff\xfe\"]").replace('/', '_').replace('+', '-');
    // A blank inserted after the first four characters of a valid text.
    QTest::newRow("spazio in mezzo") << buono.left(4) + " " + buono.mid(4);
    QTest::newRow("piu letto come spazio") << b64("[\"\xfb\xef\"]");   // holds "+", not %2B
    QTest::newRow("bit di avanzo") << QStringLiteral("WyJYIl1=");
    QTest::newRow("padding in mezzo") << QStringLiteral("Wy==Il0=");
    QTest::newRow("non base64") << QStringLiteral("!!!!");
    QTest::newRow("non utf8") << b64("[\"\xc3\x28\"]");
    QTest::newRow("non json") << b64("[\"X\",");
    QTest::newRow("non una lista") << b64(R"({"a":"X"})");
    // An empty `data` is also an error and is logged.
    QTest::newRow("vuoto") << QString();
}

void TestLink::tabellaBase64RigorosoRifiutaDatiNonValidi()
{
    QFETCH(QString, data);
    tk::CatturaConsole console;
    // Raw in the query: "+" reads as a blank, everything else as it stands.
    const SchedaTabella s = LinkScore::leggiTabella(pagina("score18.php", "?nome=a&data=" + data));
    // On any decoding failure the cells fall back to an empty grid of the layout size. The other
    // fields are still read, and exactly one line is logged, with the fixed prefix.
    QCOMPARE(s.celle, QStringList(30));
    QCOMPARE(s.nome, QStringLiteral("a"));
    QCOMPARE(console.righe().size(), 1);
    QVERIFY2(console.righe().first().startsWith("Errore parsing data: "), qPrintable(console.righe().first()));
}

void TestLink::tabellaFormaScritta()
{
    // A name read with an encoded blank goes back with a plain blank; the base64
    // text is percent-encoded as one component.
    SchedaTabella s = LinkScore::leggiTabella(pagina("scoreT.php", "?nome=Rossi%20Anna&tessera=7&giorno=01-02-2024&x=1"));
    // The X and 10 placed here give the `tot` of 20 checked below, so X counts as 10.
    s.celle[0] = "X";
    s.celle[1] = "10";
    // The sheet is written over a link that holds only nome. Tessera and giorno come from the
    // sheet, the unknown x=1 is dropped, and the order is nome, tessera, giorno, data, tot.
    const QString scritto = LinkScore::scriviTabella(pagina("scoreT.php", "?nome=Rossi%20Anna"), s);
    QVERIFY2(scritto.startsWith(pagina("scoreT.php", "?nome=Rossi Anna&tessera=7&giorno=01-02-2024&data=")),
             qPrintable(scritto));
    QVERIFY(scritto.endsWith("&tot=20"));
    // The query text is still encoded; `leggiParametri` decodes it to the raw base64.
    const QString data = leggiParametri(LinkScore::analizza(scritto)->query).testo("data");
    QVERIFY(!scritto.contains(data));   // "=" of the padding is written %3D
    QVERIFY(scritto.contains(QString(data).replace("=", "%3D").replace("+", "%2B").replace("/", "%2F")));
    // `decodificaCelle` returns an optional list; for targa it holds 36 cells.
    QCOMPARE(LinkScore::decodificaCelle(data)->size(), 36);
}

void TestLink::visualeNonIniziata()
{
    // A fresh visual link has no fragment, so the sheet reads as not started, with the defaults
    // checked below.
    const QString link = LinkScore::nuovoLink(host, "Indoor, V.40cm", "Rossi", "Anna", "1", QDate(2024, 1, 1));
    const SchedaVisuale s = LinkScore::leggiVisuale(link);
    QVERIFY(!s.iniziata);
    QCOMPARE(s.frecce, 3);
    QCOMPARE(s.bersagli, 1);
    QVERIFY(!s.compound);
    // The default is one end of one empty target, matching bersagli 1.
    QCOMPARE(s.volee, QList<VoleeFrecce>{VoleeFrecce(1)});
    QCOMPARE(LinkScore::totale(link), std::nullopt);

    // Started with the default settings: frecce 3, bersagli 1, d = [[[]]], tot 0.
    SchedaVisuale iniziata = s;
    iniziata.iniziata = true;
    const QString scritto = LinkScore::scriviVisuale(link, iniziata);
    // The fragment is appended to the link as it stands. `comp` is left out when compound is
    // false.
    QCOMPARE(scritto, link + "#frecce=3&bersagli=1&d=" + LinkScore::codificaComponente(b64("[[[]]]")) + "&tot=0");
    QVERIFY(LinkScore::leggiVisuale(scritto).iniziata);
}

void TestLink::visualeAndataERitorno()
{
    // The old fragment is replaced whole. The query, including %20 and %26, is kept encoded,
    // unlike the plain blank the table writer produces.
    const QString aperto = pagina("ScoreVisuale/ScoreVisuale40Ridotta.php",
                                  "?nome=Rossi%20Anna%26C&tessera=1&giorno=01-01-2024#frecce=1&bersagli=1");
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = 3;
    s.bersagli = 3;
    s.compound = true;
    // Each end holds `bersagli` targets, and each target is a list of arrows given as an integer
    // and two coordinates. Targets may be empty.
    s.volee = {
        {{{1, 0.12, -0.035}, {2, 0, 0}}, {{3, -0.5, 0.5}}, {}},
        {{}, {{1, 0.15, 0}}, {{2, 0.999, 0.001}, {3, -1.2, 0}}},
    };
    const QString scritto = LinkScore::scriviVisuale(aperto, s);
    QVERIFY2(scritto.startsWith(pagina("ScoreVisuale/ScoreVisuale40Ridotta.php",
                                       "?nome=Rossi%20Anna%26C&tessera=1&giorno=01-01-2024#frecce=3&bersagli=3&d=")),
             qPrintable(scritto));
    // `comp=1` comes last and appears only for a compound sheet.
    QVERIFY(scritto.endsWith("&comp=1"));
    const SchedaVisuale r = LinkScore::leggiVisuale(scritto);
    QVERIFY(r.iniziata);
    QCOMPARE(r.frecce, 3);
    QCOMPARE(r.bersagli, 3);
    QVERIFY(r.compound);
    QCOMPARE(r.volee, s.volee);
    // 40R compound: X 10, X 10, 7, | 9 (10 on compound), 6, M
    const VisualeConfig &c = VisualeConfig::config40R();
    QCOMPARE(r.voleeSum(0, c), 27);
    QCOMPARE(r.voleeSum(1, c), 15);
    // The stored total is the sum of the two ends, 27 + 15.
    QCOMPARE(LinkScore::totale(scritto), 42);
    QCOMPARE(LinkScore::leggiTabella(scritto).nome, QString());   // the fragment carries no name
    // As with the table form, rewriting the reread sheet reproduces the text exactly.
    QCOMPARE(LinkScore::scriviVisuale(scritto, r), scritto);

    // In `d` the coordinates are integer thousandths: 120 reads as 0.12 and -35 as -0.035.
    const QString esempio = QString::fromLatin1(QByteArray("[[[[1,120,-35],[2,0,0]]]]").toBase64());
    QCOMPARE(LinkScore::decodificaVolee(esempio)->first().first(), (BersaglioFrecce{{1, 0.12, -0.035}, {2, 0, 0}}));
}

// Fault mended: an empty ends list gave a sheet without ends and a short end fewer
// targets than `bersagli`, so the pages indexed past the end.
void TestLink::visualeDNonValidoDaUnaVoleeVuota_data()
{
    QTest::addColumn<QString>("d");
    QTest::addColumn<int>("volee");
    QTest::addColumn<int>("frecce");
    // Builds a `d` value the way the writer does: base64, then percent-encoding.
    const auto c = [](const QByteArray &j) { return LinkScore::codificaComponente(b64(j)); };
    QTest::newRow("lista vuota") << c("[]") << 1 << 0;
    QTest::newRow("non base64") << QStringLiteral("%%%") << 1 << 0;
    // Strips the encoded padding "%3D".
    QTest::newRow("senza padding") << c("[[[]]]").remove("%3D") << 1 << 0;
    QTest::newRow("non json") << c("[[[") << 1 << 0;
    // An arrow needs three numbers. Two numbers, a string, or an end that is not a list make the
    // whole `d` invalid.
    QTest::newRow("freccia corta") << c("[[[[1,2]]]]") << 1 << 0;
    QTest::newRow("freccia con testo") << c(R"([[[[1,"2",3]]]])") << 1 << 0;
    QTest::newRow("volee non lista") << c("[5]") << 1 << 0;
    // A readable `d` with a short end is padded: both ends get 2 targets, and the single arrow is
    // kept.
    QTest::newRow("volee corte riempite") << c("[[[[1,0,0]]],[]]") << 2 << 1;
    // Floating-point numbers are accepted in place of integers.
    QTest::newRow("numeri reali") << c("[[[[2.0,100.0,-50.5]]]]") << 1 << 1;
}

void TestLink::visualeDNonValidoDaUnaVoleeVuota()
{
    QFETCH(QString, d);
    QFETCH(int, volee);
    QFETCH(int, frecce);
    const SchedaVisuale s = LinkScore::leggiVisuale(
        pagina("ScoreVisuale/ScoreVisuale40.php", "?nome=a#frecce=3&bersagli=2&d=" + d + "&tot=9"));
    QVERIFY(s.iniziata);
    QCOMPARE(s.bersagli, 2);
    QCOMPARE(s.volee.size(), volee);
    int n = 0;
    for (const VoleeFrecce &v : s.volee) {
        // Every end, including the fallback one, has exactly `bersagli` targets.
        QCOMPARE(v.size(), 2);
        for (const BersaglioFrecce &b : v)
            n += b.size();
    }
    QCOMPARE(n, frecce);
}

void TestLink::visualeFrecceEBersagli_data()
{
    QTest::addColumn<QString>("frammento");
    QTest::addColumn<bool>("iniziata");
    QTest::addColumn<int>("frecce");
    QTest::addColumn<int>("bersagli");
    QTest::addColumn<bool>("compound");
    // Only `comp=1` sets compound. Text that is not an integer falls back to 3 arrows and 1
    // target.
    QTest::newRow("valori") << "frecce=6&bersagli=3&comp=1" << true << 6 << 3 << true;
    QTest::newRow("non interi") << "frecce=sei&bersagli=&comp=2" << true << 3 << 1 << false;
    // Out-of-range values are bounded: 40 arrows gives 12, and 0 targets gives 1.
    QTest::newRow("fuori intervallo") << "frecce=40&bersagli=0" << true << 12 << 1 << false;
    // A sheet counts as started only with both frecce and bersagli in the fragment. With one of
    // them missing, all values stay at their defaults.
    QTest::newRow("manca bersagli") << "frecce=6&comp=1" << false << 3 << 1 << false;
    QTest::newRow("solo nella query") << "" << false << 3 << 1 << false;
}

void TestLink::visualeFrecceEBersagli()
{
    QFETCH(QString, frammento);
    QFETCH(bool, iniziata);
    QFETCH(int, frecce);
    QFETCH(int, bersagli);
    QFETCH(bool, compound);
    const SchedaVisuale s = LinkScore::leggiVisuale(
        pagina("ScoreVisuale/ScoreVisualeHF.php", "?frecce=9&bersagli=9#" + frammento));
    QCOMPARE(s.iniziata, iniziata);
    QCOMPARE(s.frecce, frecce);
    QCOMPARE(s.bersagli, bersagli);
    QCOMPARE(s.compound, compound);
    QCOMPARE(s.volee.size(), 1);
    QCOMPARE(s.volee.first().size(), bersagli);
}

// Fault mended: positions kept unrounded scored differently once stored as
// thousandths; snapped at placement, the live total, `tot` and the reopened sheet agree.
void TestLink::visualeScattoMillesimiTotaleCoerente()
{
    const QString aperto = pagina("ScoreVisuale/ScoreVisuale40.php", "?nome=a");
    SchedaVisuale s;
    s.iniziata = true;
    // Snapping makes each coordinate a multiple of 0.001, so 0.0854 becomes 0.085 and 1.03549
    // becomes 1.035. The live total is then computed from exactly what will be stored.
    s.volee = {{{scattaMillesimi(Freccia{1, 0.0854, 0}), scattaMillesimi(Freccia{2, 0, -0.13549}),
                 scattaMillesimi(Freccia{3, 1.03549, 0})}}};
    const int live = s.totale(VisualeConfig::config40());
    const QString scritto = LinkScore::scriviVisuale(aperto, s);
    QCOMPARE(LinkScore::totale(scritto), live);
    QCOMPARE(LinkScore::leggiVisuale(scritto).totale(VisualeConfig::config40()), live);
    // The expected scores are 10, 10 and 1 on the 40 face.
    QCOMPARE(live, 10 + 10 + 1);
}

// Crafted links found by fuzzing the reader: a cell nested 100,000 deep crashed
// the reader, two cells of 2147483647 wrapped the total to -2, an authority with
// two ":" lost a part at each rewrite, and the writers dropped the port and user.
void TestLink::guasti_linkCostruitiLettiEScrittiComeSono_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("analizzabile");
    QTest::addColumn<bool>("decodificaFallita");   // "Errore parsing data: " on the console
    QTest::addColumn<int>("totale");               // of the table sheet read
    QTest::addColumn<QString>("base");             // the text before "?" of both written forms

    // Builds an encoded `data` parameter from raw JSON bytes.
    const auto dati = [](const QByteArray &json) { return "&data=" + LinkScore::codificaComponente(b64(json)); };
    const QString score18 = pagina("score18.php");
    QTest::newRow("cella annidata 100000 livelli")
        << score18 + "?nome=a" + dati("[\"X\"," + QByteArray(100000, '[') + QByteArray(100000, ']') + "]")
        << true << true << 0 << score18;
    QTest::newRow("cella annidata entro il limite")
        << score18 + "?nome=a" + dati("[\"X\"," + QByteArray(63, '[') + QByteArray(63, ']') + "]") << true << false
        << 10 << score18;
    // Cells holding 2147483647 score nothing, so the sum stays 0 instead of wrapping.
    QTest::newRow("due celle 2147483647") << score18 + "?nome=a" + dati(R"(["2147483647","2147483647"])") << true
                                          << false << 0 << score18;
    QTest::newRow("celle che nessuna faccia segna")
        << score18 + "?nome=a" + dati(R"(["12","-1","+5","11","x","m","010","9.5"])") << true << false << 10 + 11
        << score18;
    // The authority with two ":" is unreadable, so no cells are read and the total is 0. The
    // writers still keep the text before "?" as it was.
    QTest::newRow("host con due due punti") << "https://a:b:c/score18.php?nome=a" + dati(R"(["X"])") << false
                                            << false << 0 << "https://a:b:c/score18.php";
    QTest::newRow("porta e utente restano") << "https://u:p@h.test:8443/scoreT.php?nome=a" + dati(R"(["X"])")
                                            << true << false << 10 << "https://u:p@h.test:8443/scoreT.php";
    QTest::newRow("indirizzo della demo, visuale")
        << "https://127.0.0.1:8443/ScoreVisuale/ScoreVisuale40.php?nome=a#frecce=3&bersagli=1" << true << false << 0
        << "https://127.0.0.1:8443/ScoreVisuale/ScoreVisuale40.php";
    // A bracketed IPv6 host with a port is read and kept in the base.
    QTest::newRow("ipv6 con porta") << "https://[::1]:8443/score3D.php?nome=a" << true << false << 0
                                    << "https://[::1]:8443/score3D.php";
    QTest::newRow("visuale con d annidato")
        << "https://h.test/ScoreVisuale/ScoreVisuale40.php?nome=a#frecce=3&bersagli=2&d="
               + LinkScore::codificaComponente(b64(QByteArray(100000, '[') + QByteArray(100000, ']')))
        << true << false << 0 << "https://h.test/ScoreVisuale/ScoreVisuale40.php";
}

void TestLink::guasti_linkCostruitiLettiEScrittiComeSono()
{
    QFETCH(QString, link);
    QFETCH(bool, analizzabile);
    QFETCH(bool, decodificaFallita);
    QFETCH(int, totale);
    QFETCH(QString, base);
    QCOMPARE(LinkScore::analizza(link).has_value(), analizzabile);

    tk::CatturaConsole console;
    const SchedaTabella t = LinkScore::leggiTabella(link);
    // The check matches the exact nesting message, not just the prefix.
    QCOMPARE(console.contiene("Errore parsing data: JSON annidato oltre 64 livelli"), decodificaFallita);
    QCOMPARE(t.totale(), totale);

    // The table form: the address before the query as it stands, and stable.
    const QString tabella = LinkScore::scriviTabella(link, t);
    // Even for an unreadable link the table form starts with the original base and ends with the
    // total.
    QVERIFY2(tabella.startsWith(base + "?nome="), qPrintable(tabella.left(200)));
    QVERIFY(tabella.endsWith("&tot=" + QString::number(totale)));
    QCOMPARE(LinkScore::scriviTabella(tabella, LinkScore::leggiTabella(tabella)), tabella);
    // The cells and the `tot` round trip only for addresses that `analizza` accepts.
    if (analizzabile) {
        QCOMPARE(LinkScore::leggiTabella(tabella).celle, t.celle);
        QCOMPARE(LinkScore::totale(tabella), std::optional<int>(totale));
    }

    // The visual form: the address and its query as they stand, and stable.
    SchedaVisuale v = LinkScore::leggiVisuale(link);
    // A visual link whose `d` cannot be used reads as started, with one end of 2 empty targets
    // matching its bersagli=2.
    if (LinkScore::isVisuale(link) && link.contains("&d=")) {
        QVERIFY(v.iniziata);
        QCOMPARE(v.volee, QList<VoleeFrecce>{SchedaVisuale::_creaVoleeVota(2)});
    }
    v.iniziata = true;
    // One end of `bersagli` empty targets, with a single arrow at the centre of the first target.
    v.volee = {SchedaVisuale::_creaVoleeVota(v.bersagli)};
    v.volee[0][0] = {{1, 0.0, 0.0}};
    const QString visuale = LinkScore::scriviVisuale(link, v);
    // The visual form keeps the base and query of the link. The fragment written after them is not
    // checked here.
    QVERIFY2(visuale.startsWith(base + "?"), qPrintable(visuale.left(200)));
    if (analizzabile) {
        QCOMPARE(LinkScore::scriviVisuale(visuale, LinkScore::leggiVisuale(visuale)), visuale);
        QCOMPARE(LinkScore::leggiVisuale(visuale).volee.first().first(), v.volee.first().first());
    }
}

// QTEST_GUILESS_MAIN supplies a main without a GUI application. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
