// Every main page of every area as a keyboard-only user meets it, against the club
// server on loopback: something holds the focus at once, Escape acts at once (back,
// the inner view's back, the home's "press again"), and a Tab round visits the title
// bar first, then the page's controls in reading order, then the bottom bar, with
// every shown, enabled push button a stop. With SAETTIX_SCHERMATE set, `schermate`
// grabs each page at 1920 x 1080 and 1280 x 720 in both themes (run it again with
// QT_SCALE_FACTOR=2 for the scale factor 2).
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/editor_movimento_page.h"
#include "Contabilita/gestione_contabilita_page.h"
#include "admin/editor_allegato_page.h"
#include "admin/gestione_arcieri_page.h"
#include "admin/gestione_atleti_admin_page.h"
#include "admin/gestione_magazzino_page.h"
#include "admin/nuovo_allenamento_admin_page.h"
#include "admin_page.h"
#include "bacheca_utente_page.h"
#include "dati_globali.h"
#include "dati_personali_page.h"
#include "dettaglio_allenamento_page.h"
#include "elenco_archi_page.h"
#include "file_allenamenti_lite.h"
#include "gare_page.h"
#include "home.h"
#include "link_score.h"
#include "lista_allenamenti_page.h"
#include "native_visual_score_page.h"
#include "saettix_lite_page.h"
#include "schermata_prova.h"
#include "sessione_prova.h"
#include "tastiera_prova.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/drawer.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <map>

namespace {

QString linkScore()
{
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = 3;
    s.bersagli = 1;
    for (int v = 0; v < 3; ++v) {
        VoleeFrecce volee(1);
        for (int n = 1; n <= 3; ++n) {
            Freccia f;
            f.numero = n;
            f.x = 0.08 * n - 0.1 * v;
            f.y = 0.06 * v - 0.05 * n;
            volee[0].append(f);
        }
        s.volee.append(volee);
    }
    return LinkScore::scriviVisuale(
        LinkScore::nuovoLink(Impostazioni::urlWeb(), QStringLiteral("Indoor, V.40cm"), "Rossi", "Mario", "1",
                             QDate::currentDate()),
        s);
}

Json record(const QString &link)
{
    const QString oggi = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    Json allenamento = {{"data", oggi.toStdString()},
                        {"cose_da_fare", "Tecnica"},
                        {"descrizione", "Buona sessione"},
                        {"tipo", "Indoor"},
                        {"tipo_gara_ufficiale", "18 m"},
                        {"allenamento_privato", false},
                        {"score", Json::array({link.toStdString()})}};
    return Json{{"tessera", "100"},       {"nome", "Mario"}, {"cognome", "Rossi"}, {"mano", "Destro"},
                {"Archi", Json::array()}, {"vet", Json::array({Json::array(), Json::array({allenamento}), Json::array(), ""})}};
}

// A Tab stop as the user meets it: the widget, and a list's card button.
struct Fermata
{
    QPointer<QWidget> w;   // a rebuild during the round may take it away
    QString parte;
    QRect posto;   // in the window, the scrolling pages' offsets taken back
    bool operator==(const Fermata &o) const { return w == o.w && parte == o.parte; }
};

QRect postoNelContenuto(QWidget *w)
{
    QRect r(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *sa = qobject_cast<QScrollArea *>(p))
            r.translate(sa->horizontalScrollBar()->value(), sa->verticalScrollBar()->value());
    return r;
}

Fermata fermataDelFuoco()
{
    QWidget *f = QApplication::focusWidget();
    Fermata s{f, {}, {}};
    if (!f)
        return s;
    if (auto *e = qobject_cast<tk::ElencoSchede *>(f))
        s.parte = e->pulsanteConFocus();
    if (auto *b = qobject_cast<tk::BarraNavigazione *>(f))
        s.parte = QString::number(b->voceConFocus());
    s.posto = postoNelContenuto(f);
    return s;
}

QString nome(const Fermata &f)
{
    if (!f.w)
        return QStringLiteral("(nessuno)");
    QString n;
    for (QWidget *w = f.w; w && n.isEmpty(); w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            n = w->objectName();
    if (n.isEmpty())
        n = QString::fromLatin1(f.w->metaObject()->className());
    return f.parte.isEmpty() ? n : n + QLatin1Char('#') + f.parte;
}

// One Tab round from where the focus is: the stops met until the first comes back.
QList<Fermata> giro(int massimo = 120)
{
    QList<Fermata> fermate;
    for (int i = 0; i < massimo; ++i) {
        prova::tasto(Qt::Key_Tab);
        const Fermata f = fermataDelFuoco();
        if (!fermate.isEmpty() && f == fermate.front())
            break;
        fermate << f;
    }
    return fermate;
}

// Whether `b` may follow `a` in reading order: not above it unless in a column to
// its right, not to its left on the same line.
bool inLettura(const QRect &a, const QRect &b)
{
    const bool sopra = b.bottom() < a.top();
    const bool aDestra = b.left() >= a.right() - 1;
    const bool stessaRiga = b.top() <= a.bottom() && b.bottom() >= a.top();
    if (sopra)
        return aDestra;
    if (stessaRiga && !aDestra && b.top() > a.top() + 2)
        return true;   // a taller neighbour: the next line of the column
    return !stessaRiga || b.left() >= a.left() || b.top() > a.top();
}

// The shown, enabled push buttons of `radice` a mouse can press; of an exclusive
// group only the checked one (the arrows move along the group).
QList<QPushButton *> pulsantiPremibili(QWidget *radice)
{
    QList<QPushButton *> out;
    for (QPushButton *b : radice->findChildren<QPushButton *>()) {
        if (!b->isVisibleTo(radice->window()) || !b->isEnabled() || b->window() != radice->window())
            continue;
        if (QButtonGroup *g = b->group(); g && g->exclusive() && g->checkedButton() && g->checkedButton() != b)
            continue;
        // Left out by a veil or a page below the top one.
        if (!b->isVisible() || b->visibleRegion().isEmpty())
            continue;
        out << b;
    }
    return out;
}

struct Voce
{
    std::function<tk::Pagina *()> crea;
    std::function<bool(tk::Pagina *)> pronta = [](tk::Pagina *) { return true; };
    QString ruoli;
    bool radice = false;   // the first page of the window (home, Lite)
    std::function<void(tk::Pagina *)> dopo;   // what the user does before the look (an inner view)
};

} // namespace

class TstGiroPagine : public QObject
{
    Q_OBJECT

    prova::SessioneProva s{QStringLiteral("100"), QStringLiteral("segreta")};
    QTemporaryDir m_lite;
    Json m_anno;
    QString m_link;
    std::map<QString, Voce> m_voci;

    void aggiungiRighe()
    {
        QTest::addColumn<QString>("voce");
        for (const auto &[n, v] : m_voci)
            QTest::newRow(qPrintable(n)) << n;
    }

    // The page of `voce` opened as the user opens it, loaded.
    QPointer<tk::Pagina> apri(const Voce &v)
    {
        DatiGlobali::ruoliUtente = v.ruoli;
        DatiGlobali::arciere = record(m_link);
        tk::Pagina *p = v.crea();
        if (v.radice)
            s.navigatore->sostituisciTutto(p);
        else
            s.navigatore->push(p);
        QPointer<tk::Pagina> pagina(p);
        [&] {
            QTRY_VERIFY(pagina && pagina->isVisible() && prova::animazioniFerme(s.finestra.get()));
            QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), prova::attesaProva);
            QTRY_VERIFY_WITH_TIMEOUT(v.pronta(pagina), prova::attesaProva);
            QTRY_VERIFY(!tk::SpinnerModale::di(s.finestra.get()));
            if (v.dopo) {
                v.dopo(pagina);
                QTRY_VERIFY(prova::animazioniFerme(s.finestra.get()));
            }
        }();
        return pagina;
    }

private slots:
    void initTestCase()
    {
        tk::GestoreTema::impostaAnimazioni(false);
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        FileAllenamentiLite::usaCartella(m_lite.filePath(QStringLiteral("Documenti")));
        QString errore;
        m_link = linkScore();
        QVERIFY2(s.avviaServer(record(m_link), &errore), qPrintable(errore));
        s.server.aggiungiArciere(s.tessera, s.password, QStringLiteral("A_C_Gm_Am_"), record(m_link).dump());
        s.server.aggiungiArciere(QStringLiteral("4711"), QStringLiteral("x"), QString(),
                                 R"({"tessera":"4711","nome":"Anna","cognome":"Bianchi"})");
        s.server.aggiungiMessaggioBacheca(QStringLiteral("Gara sociale"), QStringLiteral("Domenica al campo"));
        // Enough archers for the staff lists to scroll.
        for (int i = 0; i < 24; ++i)
            s.server.aggiungiArciere(QString::number(5001 + i), QStringLiteral("x"), QString(),
                                     QStringLiteral(R"({"tessera":"%1","nome":"Atleta","cognome":"Numero %2"})").arg(5001 + i).arg(i).toStdString());
        QVERIFY2(s.apriSessione(record(m_link), {1280, 720}, &errore), qPrintable(errore));
        DatiGlobali::tesseraUtente = s.tessera;
        const QString nomeAnno = QStringLiteral("Anno 2025");
        QCoro::waitFor(prova::invia(DatiGlobali::connessione,
                                    QStringLiteral("crea_anno_contabile||%1||None||100.0||0.0").arg(nomeAnno)));
        for (const Json &a : Json::parse(
                 QCoro::waitFor(prova::invia(DatiGlobali::connessione, QStringLiteral("get_anni_contabili"))).toStdString()))
            if (a["nome_anno"] == nomeAnno.toStdString())
                m_anno = a;
        QVERIFY(m_anno.contains("id_anno"));
        const qint64 id = m_anno["id_anno"].get<qint64>();
        s.server.aggiungiMovimentoContabile(id, "2025-01-10", "Entrata", "Contanti", 5000, "Quote");
        s.server.aggiungiMovimentoContabile(id, "2025-02-01", "Uscita", "Telematico", 2000, "Utenze");

        const auto tutti = QStringLiteral("A_C_Gm_");
        m_voci = {
            {QStringLiteral("atleta, home"), {.crea = [] { return new Home; },
              .pronta = [](tk::Pagina *p) { return prova::visibile(p, QStringLiteral("cardBacheca")) != nullptr; },
              .radice = true}},
            {QStringLiteral("atleta, allenamenti"),
             {.crea = [] { return new ListaAllenamentiPage(1, QStringLiteral("Personale")); }}},
            {QStringLiteral("atleta, dettaglio allenamento"), {.crea = [] { return new DettaglioAllenamentoPage(0, 1); }}},
            {QStringLiteral("atleta, score"),
             {.crea = [this] { return new NativeVisualScorePage(m_link, {.indiceLista = 1}); }}},
            {QStringLiteral("atleta, rosata"),
             {.crea = [this] { return new NativeVisualScorePage(m_link, {.indiceLista = 1}); },
              .dopo = [](tk::Pagina *p) {
                  static_cast<NativeVisualScorePage *>(p)->apriRosata(NativeVisualScorePage::ModoRosata::total, -1);
              }}},
            {QStringLiteral("atleta, gare"), {.crea = [] { return new GarePage; }}},
            {QStringLiteral("atleta, bacheca"), {.crea = [] { return new BachecaUtentePage; }}},
            {QStringLiteral("atleta, dati personali"), {.crea = [] { return new DatiPersonaliPage; }}},
            {QStringLiteral("istruttore, pannello"), {.crea = [] { return new AdminPage; }, .ruoli = QStringLiteral("Am_")}},
            {QStringLiteral("amministratore, pannello"), {.crea = [] { return new AdminPage; }, .ruoli = tutti}},
            {QStringLiteral("contabile, anni"),
             {.crea = [] { return new GestioneContabilitaPage; }, .ruoli = QStringLiteral("C_")}},
            {QStringLiteral("contabile, movimenti"),
             {.crea = [this] { return new DettaglioAnnoContabilePage(std::make_shared<Json>(m_anno)); },
              .ruoli = QStringLiteral("C_")}},
            {QStringLiteral("contabile, registra movimento"),
             {.crea = [id] { return new EditorMovimentoPage(id); },
              .pronta = [](tk::Pagina *p) { return prova::visibile(p, QStringLiteral("registraMovimento")) != nullptr; },
              .ruoli = QStringLiteral("C_")}},
            {QStringLiteral("magazzino"), {.crea = [] { return new GestioneMagazzinoPage; }, .ruoli = QStringLiteral("Gm_")}},
            {QStringLiteral("lite, home"),
             {.crea = [] {
                  Preferenze::liteTessera.imposta(QStringLiteral("100"));
                  Preferenze::liteNome.imposta(QStringLiteral("Mario Rossi"));
                  Preferenze::liteSocieta.imposta(QStringLiteral("Arcieri del Lago"));
                  return new SaettixLitePage;   // as the login's "Saettix Lite" opens it: back returns there
              }}},
        };
    }
    void cleanup()
    {
        tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);
        tk::BarraMessaggio::chiudiTutte(s.finestra.get());
        s.finestra->resize(1280, 720);
        if (!dynamic_cast<prova::PaginaBase *>(s.navigatore->pagina(0)))
            s.navigatore->sostituisciTutto(new prova::PaginaBase);
        while (s.navigatore->profondita() > 1)
            s.navigatore->pop();
        QTRY_VERIFY(prova::animazioniFerme(s.finestra.get()));
    }
    void cleanupTestCase() { s.chiudiSessione(); }

    void giroDaTastiera_data() { aggiungiRighe(); }
    void giroDaTastiera()
    {
        QFETCH(QString, voce);
        const Voce &v = m_voci.at(voce);
        QPointer<tk::Pagina> p = apri(v);
        QVERIFY(p);
        QWidget *f = s.finestra.get();
        QApplication::setActiveWindow(f);
        // Something holds the keyboard at once.
        QTRY_VERIFY(QApplication::focusWidget() && f->isAncestorOf(QApplication::focusWidget()));

        const QList<Fermata> fermate = giro();
        QStringList nomi;
        for (const Fermata &x : fermate)
            nomi << nome(x);
        const QString tutto = nomi.join(QLatin1Char(' '));
        QVERIFY2(!fermate.isEmpty(), "nessuna fermata");
        QWidget *titolo = p->barraTitolo();
        QWidget *fondo = p->barraInferiore();
        const auto in = [](QWidget *radice, QWidget *w) { return radice && (radice == w || radice->isAncestorOf(w)); };
        // The round, read from the title bar's first stop: the title bar, the content, the bottom bar.
        qsizetype inizio = 0;
        while (inizio < fermate.size() && !in(titolo, fermate[inizio].w))
            ++inizio;
        QList<Fermata> ordinate = fermate.mid(inizio) + fermate.mid(0, inizio);
        if (titolo && titolo->isVisible() && !titolo->findChildren<QAbstractButton *>().isEmpty())
            QVERIFY2(inizio < fermate.size(), qPrintable(QStringLiteral("la barra del titolo non è nel giro: ") + tutto));
        enum Zona { Titolo, Contenuto, Fondo };
        int zona = Titolo;
        const Fermata *prima = nullptr;
        for (const Fermata &x : ordinate) {
            const int qui = in(titolo, x.w) ? Titolo : in(fondo, x.w) ? Fondo : Contenuto;
            QVERIFY2(qui >= zona, qPrintable(QStringLiteral("%1 fuori posto: %2").arg(nome(x), tutto)));
            if (qui == Contenuto && zona == Contenuto && prima && prima->w != x.w)
                QVERIFY2(inLettura(prima->posto, x.posto),
                         qPrintable(QStringLiteral("%1 prima di %2 (%3 -> %4): %5")
                                        .arg(nome(*prima), nome(x))
                                        .arg(QStringLiteral("%1,%2 %3x%4")
                                                 .arg(prima->posto.x())
                                                 .arg(prima->posto.y())
                                                 .arg(prima->posto.width())
                                                 .arg(prima->posto.height()),
                                             QStringLiteral("%1,%2 %3x%4")
                                                 .arg(x.posto.x())
                                                 .arg(x.posto.y())
                                                 .arg(x.posto.width())
                                                 .arg(x.posto.height()),
                                             tutto)));
            zona = qui;
            prima = qui == Contenuto ? &x : nullptr;
        }
        // Every push button a mouse can press is a stop.
        for (QPushButton *b : pulsantiPremibili(p)) {
            const bool fermata = std::any_of(fermate.cbegin(), fermate.cend(), [b](const Fermata &x) { return x.w == b; });
            QVERIFY2(fermata, qPrintable(QStringLiteral("«%1» (%2) non è una fermata: %3")
                                             .arg(b->text(), b->objectName(), tutto)));
        }

        // Escape acts at once, from where the round left the focus.
        const QString vistaPrima = p->barraTitolo()->titolo();
        prova::tasto(Qt::Key_Escape);
        if (voce == QLatin1String("atleta, rosata"))
            QTRY_COMPARE(static_cast<NativeVisualScorePage *>(p.data())->vista(), NativeVisualScorePage::ViewState::score);
        else if (v.radice)
            QTRY_VERIFY(prova::barraMostrata(f, QStringLiteral("Premi di nuovo per uscire"))
                        || !p || !s.navigatore->contiene(p));
        else
            QTRY_VERIFY2(!p || !s.navigatore->contiene(p), qPrintable(vistaPrima));
    }

    // Mended: "Nuovo Allegato" and "Assegna Allenamento" stretched their fields over a
    // 1920 px window, and the heading "I Miei Archi" stood at the window's left edge while
    // its cards were a centred column. Every control of these pages stands in the centred
    // column.
    void colonnaCentrataA1920_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<int>("larghezza");
        QTest::newRow("Nuovo Allegato") << "allegato" << tk::tema().larghezzaModulo;
        QTest::newRow("Assegna Allenamento") << "assegna" << tk::tema().larghezzaModulo;
        QTest::newRow("I Miei Archi") << "archi" << tk::tema().larghezzaColonna;
    }
    void colonnaCentrataA1920()
    {
        QFETCH(QString, pagina);
        QFETCH(int, larghezza);
        s.finestra->resize(1920, 1080);
        DatiGlobali::ruoliUtente = QStringLiteral("A_C_Gm_Am_");
        DatiGlobali::arciere = record(m_link);
        tk::Pagina *p = nullptr;
        if (pagina == QLatin1String("allegato"))
            p = new EditorAllegatoPage;
        else if (pagina == QLatin1String("assegna"))
            p = new NuovoAllenamentoAdminPage(QStringLiteral("4711"), Json::array());
        else
            p = new Home;
        if (pagina == QLatin1String("archi"))
            s.navigatore->sostituisciTutto(p);
        else
            s.navigatore->push(p);
        QPointer<tk::Pagina> qp(p);
        QTRY_VERIFY(qp && qp->isVisible() && prova::animazioniFerme(s.finestra.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!DatiGlobali::connessione->isOccupato(), prova::attesaProva);
        QWidget *radice = p;
        if (pagina == QLatin1String("archi")) {
            QApplication::setActiveWindow(s.finestra.get());
            prova::tasto(Qt::Key_1, Qt::ControlModifier);
            const auto titolo = [p]() -> QLabel * {
                for (QLabel *l : p->findChildren<QLabel *>())
                    if (l->text() == QLatin1String("I Miei Archi") && l->isVisible())
                        return l;
                return nullptr;
            };
            QTRY_VERIFY(titolo() && prova::animazioniFerme(s.finestra.get()));
            // The bows' page of the view: the heading and the list.
            for (radice = titolo(); radice && !qobject_cast<ElencoArchiPage *>(radice); radice = radice->parentWidget())
                if (radice->findChild<ElencoArchiPage *>())
                    break;
            QVERIFY(radice);
        } else {
            QTRY_VERIFY(prova::visibile(p, pagina == QLatin1String("allegato") ? QStringLiteral("aggiungiFoto")
                                                                               : QStringLiteral("assegna")));
        }
        const int w = s.finestra->width();
        // The column with the page's margins around it, and a scroll bar's width of play.
        const int sinistra = (w - larghezza) / 2 - tk::tema().margine - 16, destra = (w + larghezza) / 2 + tk::tema().margine + 16;
        int controlli = 0;
        for (QWidget *c : radice->findChildren<QWidget *>()) {
            const bool controllo = qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) || qobject_cast<QComboBox *>(c)
                                   || qobject_cast<QPlainTextEdit *>(c) || qobject_cast<QLabel *>(c);
            if (!controllo || !c->isVisible() || p->barraTitolo()->isAncestorOf(c) || c == p->pulsanteFlottante()
                || (p->barraInferiore() && p->barraInferiore()->isAncestorOf(c)) || c->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QRect r(c->mapTo(s.finestra.get(), QPoint(0, 0)), c->size());
            if (r.isEmpty())
                continue;
            ++controlli;
            QVERIFY2(r.left() >= sinistra && r.right() <= destra,
                     qPrintable(QStringLiteral("%1 (%2) da %3 a %4, colonna da %5 a %6")
                                    .arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()))
                                    .arg(r.left()).arg(r.right()).arg(sinistra).arg(destra)));
        }
        QVERIFY(controlli > 0);
    }

    // Mended: at the end of "Gestione Arcieri" at scale 2 a click on the last archer's ⋮
    // opened "Aggiungi Nuovo Atleta", and at 1280 the 🗑 of "Gestione Atleti" touched the
    // floating button. Scrolled to its end, a list's last row has its buttons clear of it.
    // (`shell_giro_pagine_scala2` runs this again at the scale factor 2.)
    void ultimaRigaLiberaDalPulsante_data()
    {
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QSize>("dimensione");
        for (const QSize d : {QSize(1280, 720), QSize(960, 491)}) {
            const QString n = QStringLiteral(" %1x%2").arg(d.width()).arg(d.height());
            QTest::newRow(qPrintable(QStringLiteral("Gestione Arcieri") + n)) << "arcieri" << d;
            QTest::newRow(qPrintable(QStringLiteral("Gestione Atleti") + n)) << "atleti" << d;
        }
    }
    void ultimaRigaLiberaDalPulsante()
    {
        QFETCH(QString, pagina);
        QFETCH(QSize, dimensione);
        s.finestra->resize(dimensione);
        DatiGlobali::ruoliUtente = QStringLiteral("A_C_Gm_Am_");
        tk::Pagina *p = pagina == QLatin1String("arcieri") ? static_cast<tk::Pagina *>(new GestioneArcieriPage)
                                                           : new GestioneAtletiAdminPage;
        s.navigatore->push(p);
        QPointer<tk::Pagina> qp(p);
        QTRY_VERIFY(qp && qp->isVisible() && prova::animazioniFerme(s.finestra.get()));
        tk::ElencoSchede *elenco = nullptr;
        QTRY_VERIFY((elenco = p->findChild<tk::ElencoSchede *>()) && elenco->isVisible() && elenco->model()
                    && elenco->model()->rowCount() > 20);
        QTRY_COMPARE(p->width(), dimensione.width());
        elenco->doItemsLayout();   // now, not 100 ms after the resize
        const QModelIndex ultima = elenco->model()->index(elenco->model()->rowCount() - 1, 0);
        QScrollBar *barra = elenco->verticalScrollBar();
        barra->setValue(barra->maximum());
        QCOMPARE(barra->value(), barra->maximum());
        QVERIFY(barra->maximum() > 0);
        QVERIFY(elenco->visualRect(ultima).bottom() < elenco->viewport()->height());
        const tk::Scheda scheda = ultima.data(tk::ModelloSchede::RuoloScheda).value<tk::Scheda>();
        tk::PulsanteFlottante *fab = p->pulsanteFlottante();
        QVERIFY(fab->isVisible());
        // The button as drawn (its shadow's room left out), a few pixels of air around it.
        const QRect bottone = QRect(fab->mapTo(p, QPoint(0, 0)), fab->size()).adjusted(8, 6, -8, -10).adjusted(-4, -4, 4, 4);
        int pulsanti = 0;
        for (const tk::PulsanteScheda &b : scheda.pulsanti) {
            const QRect r = elenco->rettangoloPulsante(ultima, b.id);
            if (r.isEmpty())
                continue;
            ++pulsanti;
            const QRect inPagina(elenco->viewport()->mapTo(p, r.topLeft()), r.size());
            QVERIFY2(!inPagina.intersects(bottone),
                     qPrintable(QStringLiteral("%1 a %2,%3 %4x%5, pulsante a %6,%7 %8x%9")
                                    .arg(b.id).arg(inPagina.x()).arg(inPagina.y()).arg(inPagina.width()).arg(inPagina.height())
                                    .arg(bottone.x()).arg(bottone.y()).arg(bottone.width()).arg(bottone.height())));
        }
        QVERIFY(pulsanti > 0);
    }

    // Mended: in a short window the drawer's last entry ("Esci") stood half under its fixed
    // footer until the list scrolled. The footer covers no entry: each is wholly shown,
    // or cut only by the window's bottom edge.
    void piedeDelDrawerNonCopreLeVoci_data()
    {
        QTest::addColumn<QSize>("dimensione");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("960x491") << QSize(960, 491);
        QTest::newRow("360x600") << QSize(360, 600);
    }
    void piedeDelDrawerNonCopreLeVoci()
    {
        QFETCH(QSize, dimensione);
        QPointer<tk::Pagina> p = apri(m_voci.at(QStringLiteral("atleta, home")));
        QVERIFY(p);
        s.finestra->resize(dimensione);
        QTRY_COMPARE(p->width(), dimensione.width());
        QAbstractButton *menu = nullptr;
        for (QAbstractButton *b : p->barraTitolo()->findChildren<QAbstractButton *>())
            if (b->toolTip() == QLatin1String("Menu") && b->isVisible())
                menu = b;
        QVERIFY(menu);
        menu->click();
        QWidget *pannello = nullptr;
        QTRY_VERIFY((pannello = prova::visibile(s.finestra.get(), QStringLiteral("drawerImpostazioni"))));
        QTRY_VERIFY(prova::animazioniFerme(s.finestra.get()));
        QWidget *piede = prova::visibile(pannello, QStringLiteral("piedeDrawer"));
        QVERIFY(piede);
        const QRect fondoPannello(pannello->mapTo(s.finestra.get(), QPoint(0, 0)), pannello->size());
        int voci = 0;
        for (QPushButton *b : pannello->findChildren<QPushButton *>()) {
            if (!b->isVisible() || piede->isAncestorOf(b))
                continue;
            ++voci;
            const QRect r(b->mapTo(s.finestra.get(), QPoint(0, 0)), b->size());
            const QRect mostrato = b->visibleRegion().boundingRect().translated(r.topLeft());
            if (mostrato.height() == r.height() || mostrato.isEmpty())
                continue;   // wholly shown, or scrolled out of sight
            // Cut: only where the panel itself ends.
            QVERIFY2(r.bottom() > fondoPannello.bottom(),
                     qPrintable(QStringLiteral("%1 tagliata a %2 di %3").arg(b->text()).arg(mostrato.height()).arg(r.height())));
        }
        QVERIFY(voci > 3);
        tk::Drawer::chiudi(p);
        QTRY_VERIFY(!tk::Drawer::aperto(p));
    }

    void schermate_data() { aggiungiRighe(); }
    void schermate()
    {
        if (qEnvironmentVariableIsEmpty("SAETTIX_SCHERMATE"))
            QSKIP("SAETTIX_SCHERMATE non impostata");
        QFETCH(QString, voce);
        QPointer<tk::Pagina> p = apri(m_voci.at(voce));
        QVERIFY(p);
        QString file = voce;
        file.replace(QStringLiteral(", "), QStringLiteral("_")).replace(QLatin1Char(' '), QLatin1Char('_'));
        for (const QSize d : {QSize(1920, 1080), QSize(1280, 720)}) {
            s.finestra->resize(d);
            QTRY_COMPARE(p->width(), d.width());
            QTest::qWait(150);   // a list lays out 100 ms after a resize
            prova::schermata(s.finestra.get(), QStringLiteral("%1_%2").arg(file).arg(d.width()));
        }
    }
};

QTEST_MAIN(TstGiroPagine)
#include "tst_giro_pagine.moc"
