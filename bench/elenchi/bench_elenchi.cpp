// A large club's lists on the real saettix-server (its own process on 127.0.0.1,
// loaded over the protocol by semina_elenchi: 5,000 warehouse items, 1,000 personal
// trainings, 100,000 movements), opened by the application's screens offscreen and by
// a plain reference in the same run, and the program's start-up under Xvfb.
//
// Screens (each round starts a fresh process per screen and per reference, interleaved):
//   first rows: from the push of the page (reference: from sending the same command)
//     to the first frame painted with a row's text starting inside the window, in the
//     page's slide (the top page slides in live) or after it; rows still: the same once
//     the slide has ended (texts drawn, read back by rendering the window on a
//     text-recording device; that check's time is left out);
//   stall: the largest lateness of a 10 ms timer from the push until 500 ms after the
//     rows still (against the reference's, as a ratio); the screens open from a page with
//     a title bar that slid in once, as the lists open from the home, the trainings list
//     from the trainings hub (its trend chart of the 1,000 trainings shown) by its button,
//     at the program's first window size (1280x720) on the X server when there is one
//     (the reference's list in the same window);
//   memory: resident memory added from before the push until then.
// The reference shares no code with the project: a plain QSslSocket client, nlohmann
// ordered_json, a QListView with QStyledItemDelegate over a small model that reads the
// parsed reply (uniform row heights).
// Start-up: from starting the program to its first window mapped on the X server
// (watched with xcb), with a session bus as on a desktop, saettix against an empty Qt
// Widgets program (vuoto_elenchi, linked with Qt Widgets only) and the plain program with
// the same login page and TLS connection (login_semplice) in interleaved runs; for saettix
// and the plain program the time until the login page is on the screen (the middle column
// of the window no longer plain) and how long after the map that came, the first against
// the second. Then the resident memory of the three, the empty program with its window up,
// the other two with their login page connected.
//
//   bench_elenchi [--giri 3] [--avvii 11] [--memorie 3] [--senza-avvio] [--senza-schermate] [--solo-avvio]
//   bench_elenchi --schermo magazzino|allenamenti|contabilita --host H --porta P --porta-web W --ca FILE
//                 [--schermata FILE]   one screen on a loaded server, its window saved as a PNG
//   bench_elenchi --schermo riaperture|ricerca ...   the large year opened five times / searched
//
// The large year also: opened (rows shown) and closed five times, the resident memory after
// the fifth closing beyond that after the first (each 1.5 s after the page went), against
// the plain reference doing the same; and its search typed a key every 250 ms, the longest
// stretch the interface thread was busy (the lateness of a 5 ms timer) against a reference
// filtering every movement on the interface thread at each key.
// Medians are printed, with their ratios and aims.
#include "canale_semplice.h"

#include "Contabilita/anno_contabile.h"
#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "admin/gestione_magazzino_page.h"
#include "connessione.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "lista_allenamenti_page.h"
#include "pagina_allenamenti.h"
#include "preferenze.h"
#include "toolkit/localizzazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"
#include "toolkit/tema.h"

#include <QAbstractAnimation>
#include <QAbstractListModel>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPaintEngine>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {

constexpr const char *tesseraAdmin = "100008";
constexpr const char *passwordAdmin = "admin123";
constexpr const char *nomeEsercizio = "Esercizio 100.000 movimenti";
const QSize finestraSchermate(480, 900);
// The trainings list opens from the hub at the program's own first window size, on X.
const QSize finestraPredefinita(1280, 720);
QSize finestraDi(const QString &schermo)
{
    return schermo == QLatin1String("allenamenti") ? finestraPredefinita : finestraSchermate;
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double mediana(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory of process `pid` (this one by default), in KiB.
qint64 residenteKiB(const QString &pid = QStringLiteral("self"))
{
    QFile f(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campi = f.readAll().split(' ');
    return campi.size() > 1 ? campi[1].toLongLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

quint16 portaLibera(const QString &host)
{
    QTcpServer s;
    s.listen(QHostAddress(host), 0);
    return s.serverPort();
}

// The channel of the application always dials port 9181: a loopback address where it
// is free, away from the tests' 127.0.0.2 ... 127.0.0.42.
QString indirizzoLibero()
{
    for (int n = 60; n < 120; ++n) {
        const QString ip = QStringLiteral("127.0.0.%1").arg(n);
        QTcpServer s;
        if (s.listen(QHostAddress(ip), 9181))
            return ip;
    }
    return {};
}

// What a screen's rows show: a pattern of one of their texts.
QRegularExpression testoDiRiga(const QString &schermo)
{
    if (schermo == QLatin1String("magazzino"))
        return QRegularExpression(QStringLiteral("^Articolo \\d{4}"));
    if (schermo == QLatin1String("allenamenti"))
        return QRegularExpression(QStringLiteral("^\\d{2}-\\d{2}-\\d{4}$"));
    return QRegularExpression(QStringLiteral("Movimento n\\. \\d+"));
}

// ---- measuring inside a child process ----------------------------------------------

// A paint device that keeps the texts drawn on it.
class TelaTesti : public QPaintDevice
{
public:
    class Motore : public QPaintEngine
    {
    public:
        QStringList testi;
        Motore() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath &) override {}
        // Only a text that starts inside the device (a page sliding in is partly outside).
        void drawTextItem(const QPointF &p, const QTextItem &t) override
        {
            const QPointF q = state->transform().map(p);
            if (q.x() >= 0 && q.y() >= 0 && q.x() < paintDevice()->width() && q.y() < paintDevice()->height())
                testi.append(t.text());
        }
        Type type() const override { return User; }
    };
    explicit TelaTesti(QSize d) : m_d(d) {}
    mutable Motore motore;
    QPaintEngine *paintEngine() const override { return &motore; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_d.width();
        case PdmHeight: return m_d.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    QSize m_d;
};

// Watches a window from `avvia()`: the first frame painted with a text matching
// `riga`, the largest lateness of a 10 ms timer, the resident memory added. The time
// spent reading the frame's texts back is left out of every figure.
class Misura : public QObject
{
public:
    Misura(QWidget *finestra, QRegularExpression riga) : m_finestra(finestra), m_riga(std::move(riga))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { battito(); });
    }

    void avvia()
    {
        m_memoria = residenteKiB();
        qApp->installEventFilter(this);
        m_orologio.start();
        m_ultimoBattito = 0;
        m_timer.start();
    }

    // Waits for the rows, still, and 500 ms more; false after `ms` without rows.
    bool attendi(int ms)
    {
        while (!m_righeFerme || netto() < *m_righeFerme + 500) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (netto() > ms)
                return false;
        }
        m_timer.stop();
        qApp->removeEventFilter(this);
        m_memoria = residenteKiB() - m_memoria;
        return true;
    }

    QString risultato() const
    {
        return QStringLiteral("prime=%1 ferme=%2 stallo=%3 memoria=%4")
            .arg(m_primeRighe.value_or(-1), 0, 'f', 1)
            .arg(m_righeFerme.value_or(-1), 0, 'f', 1)
            .arg(m_stallo, 0, 'f', 1)
            .arg(m_memoria);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && !m_righeFerme && !m_controlloInAttesa && o->isWidgetType()
            && static_cast<QWidget *>(o)->window() == m_finestra) {
            m_controlloInAttesa = true;
            // After the frame (a page may still build inside its paint): read back what it shows.
            QTimer::singleShot(0, this, [this] { controlla(); });
        }
        return false;
    }

private:
    double netto() const { return m_orologio.nsecsElapsed() / 1e6 - m_escluso; }

    void controlla()
    {
        const double finito = netto();
        // A page sliding in paints its rows live in the slide: they count as shown once
        // they start inside the window; still, once no animation runs.
        const auto animazioni = m_finestra->findChildren<QAbstractAnimation *>();
        const bool ferma = std::none_of(animazioni.cbegin(), animazioni.cend(),
                                        [](QAbstractAnimation *a) { return a->state() == QAbstractAnimation::Running; });
        QElapsedTimer t;
        t.start();
        TelaTesti tela(m_finestra->size());
        m_finestra->render(&tela);
        const bool righe = std::any_of(tela.motore.testi.cbegin(), tela.motore.testi.cend(),
                                       [this](const QString &s) { return m_riga.match(s).hasMatch(); });
        m_escluso += t.nsecsElapsed() / 1e6;
        if (righe && !m_primeRighe)
            m_primeRighe = finito;
        if (righe && ferma)
            m_righeFerme = finito;
        m_controlloInAttesa = false;
        if (righe && !ferma) {
            // The slide's end paints no more: look again until it has ended.
            m_controlloInAttesa = true;
            QTimer::singleShot(5, this, [this] { controlla(); });
        }
    }

    void battito()
    {
        // The first tick counts from the start too: a page built inside the push is a stall.
        const double ora = netto();
        m_stallo = std::max(m_stallo, ora - m_ultimoBattito - 10);
        m_ultimoBattito = ora;
    }

    QWidget *m_finestra;
    QRegularExpression m_riga;
    QTimer m_timer;
    QElapsedTimer m_orologio;
    double m_escluso = 0, m_ultimoBattito = 0, m_stallo = 0;
    std::optional<double> m_primeRighe, m_righeFerme;
    bool m_controlloInAttesa = false;
    qint64 m_memoria = 0;
};

struct Server
{
    QString host;
    quint16 porta = 0, portaWeb = 0;
    QString ca;
};

Server serverDaArgomenti(const QCommandLineParser &p)
{
    return {p.value(QStringLiteral("host")), quint16(p.value(QStringLiteral("porta")).toUInt()),
            quint16(p.value(QStringLiteral("porta-web")).toUInt()), p.value(QStringLiteral("ca"))};
}

// The page the lists open from: a title bar over an empty column, as the home.
class PaginaVuota : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override
    {
        barraTitolo()->impostaTitolo(QStringLiteral("Home"));
        new QVBoxLayout(area);
    }
};

// The application's settings pointed at `srv`, logged in as the administrator; false
// (with the error printed) when the login fails.
bool accedi(const Server &srv, QTemporaryDir &cartella)
{
    Preferenze::usaFile(cartella.filePath(QStringLiteral("preferenze.ini")));
    qputenv("SAETTIX_CA_FILE", srv.ca.toUtf8());
    qputenv("SAETTIX_WEB_URL", QStringLiteral("https://%1:%2").arg(srv.host).arg(srv.portaWeb).toUtf8());
    Impostazioni::ricarica();
    tk::installaLocalizzazioneItaliana();
    tk::GestoreTema::istanza().applica(tk::ModalitaTema::Chiaro, tk::Animato::No);

    auto c = std::make_shared<Connessione>([](const QString &) {}, srv.host);
    c->utente = QString::fromLatin1(tesseraAdmin);
    c->password = QString::fromLatin1(passwordAdmin);
    const auto accesso = [c]() -> QCoro::Task<QString> {
        try {
            co_await c->start();
            co_return co_await c->send(QStringLiteral("login_v2||%1||%2").arg(tesseraAdmin, passwordAdmin));
        } catch (const ErroreConnessione &e) {
            co_return e.messaggio();
        }
    };
    const QString ruoli = QCoro::waitFor(accesso());
    if (!ruoli.contains(QLatin1String("A_"))) {
        out() << "ERRORE login: " << ruoli << Qt::endl;
        return false;
    }
    DatiGlobali::connessione = c;
    DatiGlobali::tesseraUtente = QString::fromLatin1(tesseraAdmin);
    return true;
}

// The large year on the logged-in channel; null (with the error printed) when missing.
AnnoContabile annoGrande()
{
    auto c = DatiGlobali::connessione;
    const auto anni = [c]() -> QCoro::Task<QString> { co_return co_await c->send(QStringLiteral("get_anni_contabili")); };
    auto r = decodificaAnni(QCoro::waitFor(anni()));
    for (const AnnoContabile &a : r ? *r : std::vector<AnnoContabile>{})
        if (nomeAnno(*a) == QLatin1String(nomeEsercizio))
            return a;
    out() << "ERRORE: nessun esercizio \"" << nomeEsercizio << "\"" << Qt::endl;
    return {};
}

// A window with a navigator holding an empty page with its title bar, shown and settled;
// the page has slid in once, as the home replaces the login page, so the first list does
// not pay for the process's first slide.
tk::Navigatore *finestraConNavigatore(QWidget &finestra, QSize dimensione = finestraSchermate)
{
    finestra.resize(dimensione);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *navigatore = new tk::Navigatore(&finestra);
    l->addWidget(navigatore);
    navigatore->push(new PaginaVuota);
    finestra.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    navigatore->sostituisciTutto(new PaginaVuota);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return navigatore;
}

void attendi(int ms, const std::function<bool()> &fatto = {});

// One screen of the application, logged in as the administrator.
int schermo(const QString &nome, const Server &srv, const QString &schermata)
{
    QTemporaryDir cartella;
    if (!accedi(srv, cartella))
        return 1;
    auto c = DatiGlobali::connessione;

    std::function<tk::Pagina *()> crea;
    if (nome == QLatin1String("magazzino")) {
        crea = [] { return new GestioneMagazzinoPage; };
    } else if (nome == QLatin1String("allenamenti")) {
        // The record is the session's before any list opens.
        const auto sincronizza = [c]() -> QCoro::Task<QString> {
            const auto r = co_await DatiGlobali::sincronizzaArciere(c, QString::fromLatin1(tesseraAdmin), true);
            co_return r ? QString() : r.errore();
        };
        const QString errore = QCoro::waitFor(sincronizza());
        if (!errore.isEmpty()) {
            out() << "ERRORE record: " << errore << Qt::endl;
            return 1;
        }
        crea = [] { return new PaginaAllenamenti; };
    } else {
        const AnnoContabile anno = annoGrande();
        if (!anno)
            return 1;
        crea = [anno] { return new DettaglioAnnoContabilePage(anno); };
    }

    QWidget finestra;
    tk::Navigatore *navigatore = finestraConNavigatore(finestra, finestraDi(nome));
    // The trainings list as a member opens it: from the hub, with its trend chart of the
    // thousand trainings on the screen, by its button.
    QPushButton *pulsante = nullptr;
    if (nome == QLatin1String("allenamenti")) {
        navigatore->push(crea());
        attendi(800);
        pulsante = finestra.findChild<QPushButton *>(QStringLiteral("apriPersonali"));
        if (!pulsante) {
            out() << "ERRORE: nessun pulsante della lista nella pagina degli allenamenti" << Qt::endl;
            return 1;
        }
    }

    Misura m(&finestra, testoDiRiga(nome));
    m.avvia();
    if (pulsante)
        pulsante->click();
    else
        navigatore->push(crea());
    if (!m.attendi(120000)) {
        out() << "ERRORE: nessuna riga dipinta in 120 s" << Qt::endl;
        return 1;
    }
    out() << m.risultato() << Qt::endl;
    if (!schermata.isEmpty())
        finestra.grab().save(schermata);
    return 0;
}

// ---- the large year: opened again and again, and searched ----------------------------

// Runs the event loop for `ms`, or until `fatto`; objects left with deleteLater go as
// the program's own loop would let them go (processEvents alone keeps them).
void attendi(int ms, const std::function<bool()> &fatto)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(fatto && fatto())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The largest lateness of a 5 ms timer while it runs: the longest stretch the interface
// thread was busy.
class Battito : public QObject
{
public:
    Battito()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double ora = m_orologio.nsecsElapsed() / 1e6;
            m_massimo = std::max(m_massimo, ora - m_ultimo - 5);
            m_ultimo = ora;
        });
    }
    void avvia()
    {
        m_orologio.start();
        m_ultimo = 0;
        m_massimo = 0;
        m_timer.start();
    }
    double ferma()
    {
        m_timer.stop();
        return m_massimo;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_orologio;
    double m_ultimo = 0, m_massimo = 0;
};

constexpr int aperture = 5;
const QString testoCercato = QStringLiteral("n. 4321");
constexpr int pausaTasti = 250;
constexpr int attesaChiusura = 1500;

// The year page opened until its rows show and closed, five times: the resident memory
// after the first closing and after the fifth, each some time after the page went.
int riaperture(const Server &srv)
{
    QTemporaryDir cartella;
    if (!accedi(srv, cartella))
        return 1;
    const AnnoContabile anno = annoGrande();
    if (!anno)
        return 1;
    QWidget finestra;
    tk::Navigatore *navigatore = finestraConNavigatore(finestra);
    qint64 dopoPrima = 0, dopoUltima = 0;
    for (int i = 0; i < aperture; ++i) {
        QPointer<DettaglioAnnoContabilePage> p = new DettaglioAnnoContabilePage(anno);
        navigatore->push(p);
        attendi(120000, [&] { return p && !p->caricamentoMovimenti() && !p->filtrati().empty(); });
        navigatore->chiudiFinoAlPrimo();
        attendi(10000, [&] { return !p; });
        attendi(attesaChiusura);
        (i == 0 ? dopoPrima : dopoUltima) = residenteKiB();
    }
    out() << "dopoPrima=" << dopoPrima << " dopoUltima=" << dopoUltima << Qt::endl;
    return 0;
}

// The year page's search typed a key at a time: the interface thread's longest busy
// stretch from the first key until the last key's rows show.
int ricerca(const Server &srv)
{
    QTemporaryDir cartella;
    if (!accedi(srv, cartella))
        return 1;
    const AnnoContabile anno = annoGrande();
    if (!anno)
        return 1;
    QWidget finestra;
    tk::Navigatore *navigatore = finestraConNavigatore(finestra);
    auto *p = new DettaglioAnnoContabilePage(anno);
    navigatore->push(p);
    attendi(120000, [&] { return !p->caricamentoMovimenti() && !p->filtrati().empty(); });
    attendi(500);
    QLineEdit *campo = p->findChild<QLineEdit *>();
    for (QLineEdit *e : p->findChildren<QLineEdit *>())
        if (e->parentWidget() && e->parentWidget()->objectName() == QLatin1String("cercaMovimenti"))
            campo = e;
    if (!campo) {
        out() << "ERRORE: nessun campo di ricerca" << Qt::endl;
        return 1;
    }
    campo->setFocus();
    Battito b;
    b.avvia();
    for (QChar ch : testoCercato) {
        QKeyEvent giu(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(campo, &giu);
        attendi(pausaTasti);
    }
    attendi(10000, [&] { return p->filtri().ricerca == testoCercato && p->filtrati().size() < 100; });
    out() << "tasto=" << b.ferma() << Qt::endl;
    return 0;
}

// ---- the reference ------------------------------------------------------------------

using Json = nlohmann::ordered_json;

// Rows read from the parsed reply when asked for (only visible rows are).
class ModelloRighe : public QAbstractListModel
{
public:
    Json dati = Json::array();
    std::vector<int> ordine;
    std::function<QString(const Json &)> testo;

    void impostaOrdine(std::vector<int> o)
    {
        beginResetModel();
        ordine = std::move(o);
        endResetModel();
    }

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(ordine.size()); }
    QVariant data(const QModelIndex &i, int ruolo) const override
    {
        if (ruolo != Qt::DisplayRole || !i.isValid())
            return {};
        return testo(dati[size_t(ordine[size_t(i.row())])]);
    }
};

QString testoJson(const Json &o, const char *k)
{
    const auto it = o.find(k);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The reference's channel logged in as the administrator; false (printed) when not.
bool accediSemplice(CanaleSemplice &c, const Server &srv)
{
    if (!c.apri(srv.host, srv.porta, srv.ca)) {
        out() << "ERRORE connessione: " << c.socket.errorString() << Qt::endl;
        return false;
    }
    c.scrivi(QByteArray("login_v2||") + tesseraAdmin + "||" + passwordAdmin);
    if (!c.leggi().value_or("no").contains("A_")) {
        out() << "ERRORE login" << Qt::endl;
        return false;
    }
    return true;
}

int riferimento(const QString &nome, const Server &srv)
{
    CanaleSemplice c;
    if (!accediSemplice(c, srv))
        return 1;
    QByteArray comando;
    QByteArray record;
    if (nome == QLatin1String("magazzino")) {
        comando = "get_inventario";
    } else if (nome == QLatin1String("allenamenti")) {
        c.scrivi("get_all");
        record = c.leggi().value_or(QByteArray());
    } else {
        c.scrivi("get_anni_contabili");
        const Json anni = Json::parse(c.leggi().value_or("[]").toStdString(), nullptr, false);
        for (const Json &a : anni)
            if (a.value("nome_anno", "") == nomeEsercizio)
                comando = "get_movimenti_contabili||" + QByteArray::number(a.value("id_anno", qint64(0)));
    }

    QWidget finestra;
    finestra.resize(finestraDi(nome));
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    auto *vista = new QListView;
    vista->setUniformItemSizes(true);
    vista->setItemDelegate(new QStyledItemDelegate(vista));
    l->addWidget(vista);
    ModelloRighe modello;
    finestra.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // The rows of the reply, as the screen orders them.
    const auto mostra = [&](const QByteArray &risposta) {
        Json letto = Json::parse(risposta.constData(), risposta.constData() + risposta.size(), nullptr, false);
        if (nome == QLatin1String("allenamenti")) {
            Json lista = letto.is_object() && letto.contains("vet") && letto["vet"].size() > 1 ? letto["vet"][1] : Json::array();
            std::vector<QDate> date;
            for (const Json &t : lista)
                date.push_back(QDate::fromString(testoJson(t, "data"), QStringLiteral("dd-MM-yyyy")));
            modello.ordine.resize(lista.size());
            std::iota(modello.ordine.begin(), modello.ordine.end(), 0);
            std::stable_sort(modello.ordine.begin(), modello.ordine.end(), [&](int a, int b) { return date[size_t(a)] > date[size_t(b)]; });
            modello.dati = std::move(lista);
            modello.testo = [](const Json &t) { return testoJson(t, "data") + QLatin1Char('\n') + testoJson(t, "tipo"); };
        } else if (nome == QLatin1String("magazzino")) {
            modello.dati = std::move(letto);
            modello.ordine.resize(modello.dati.size());
            std::iota(modello.ordine.begin(), modello.ordine.end(), 0);
            modello.testo = [](const Json &a) {
                return QStringLiteral("%1 (Cod: %2)\nCategoria: %3\nDisponibili: %4 su %5")
                    .arg(testoJson(a, "nome"), testoJson(a, "codice_univoco"), testoJson(a, "nome_categoria"))
                    .arg(a.value("quantita_totale", qint64(0)) - a.value("quantita_in_prestito", qint64(0)))
                    .arg(a.value("quantita_totale", qint64(0)));
            };
        } else {
            // Newest first by the date text, as the movements tab.
            modello.dati = std::move(letto);
            std::vector<std::string> chiavi;
            for (const Json &m : modello.dati)
                chiavi.push_back(m.value("data_movimento", std::string()));
            modello.ordine.resize(modello.dati.size());
            std::iota(modello.ordine.begin(), modello.ordine.end(), 0);
            std::stable_sort(modello.ordine.begin(), modello.ordine.end(), [&](int a, int b) { return chiavi[size_t(a)] > chiavi[size_t(b)]; });
            modello.testo = [](const Json &m) {
                const auto it = m.find("importo");
                const double v = it != m.end() && it->is_number() ? it->get<double>() : 0.0;
                return testoJson(m, "nome_categoria") + QLatin1Char('\n') + testoJson(m, "data_movimento")
                       + QStringLiteral(" • ") + testoJson(m, "metodo_pagamento") + QLatin1Char('\n')
                       + testoJson(m, "descrizione") + QLatin1Char('\n')
                       + (testoJson(m, "tipo_movimento") == QLatin1String("Entrata") ? QStringLiteral("+ €") : QStringLiteral("- €"))
                       + QString::number(v, 'f', 2);
            };
        }
        vista->setModel(&modello);
    };

    Misura m(&finestra, testoDiRiga(nome));
    m.avvia();
    if (comando.isEmpty()) {
        mostra(record);
    } else {
        QObject::connect(&c.socket, &QSslSocket::readyRead, &finestra, [&] {
            c.ricevi();
            if (auto r = c.prendi())
                mostra(*r);
        });
        c.scrivi(comando);
    }
    if (!m.attendi(120000)) {
        out() << "ERRORE: nessuna riga dipinta in 120 s" << Qt::endl;
        return 1;
    }
    out() << m.risultato() << Qt::endl;
    return 0;
}

// The large year the plain way: the reply parsed into ordered_json, a QListView over it.
// Reopened five times (the memory after the first closing and after the fifth), or
// searched a key at a time, each key filtering every movement on the interface thread.
int riferimentoAnno(const QString &prova, const Server &srv)
{
    CanaleSemplice c;
    if (!accediSemplice(c, srv))
        return 1;
    c.scrivi("get_anni_contabili");
    QByteArray comando;
    const Json anni = Json::parse(c.leggi().value_or("[]").toStdString(), nullptr, false);
    for (const Json &a : anni)
        if (a.value("nome_anno", "") == nomeEsercizio)
            comando = "get_movimenti_contabili||" + QByteArray::number(a.value("id_anno", qint64(0)));
    QWidget finestra;
    finestra.resize(finestraSchermate);
    auto *l = new QVBoxLayout(&finestra);
    l->setContentsMargins(0, 0, 0, 0);
    finestra.show();
    // One opening: the reply read, its rows in date order, newest first, on screen.
    const auto apri = [&](ModelloRighe &modello, QListView &vista) {
        c.scrivi(comando);
        const QByteArray r = c.leggi().value_or("[]");
        modello.dati = Json::parse(r.constData(), r.constData() + r.size(), nullptr, false);
        std::vector<std::string> chiavi;
        for (const Json &m : modello.dati)
            chiavi.push_back(m.value("data_movimento", std::string()));
        modello.ordine.resize(modello.dati.size());
        std::iota(modello.ordine.begin(), modello.ordine.end(), 0);
        std::stable_sort(modello.ordine.begin(), modello.ordine.end(),
                         [&](int a, int b) { return chiavi[size_t(a)] > chiavi[size_t(b)]; });
        modello.testo = [](const Json &m) { return testoJson(m, "nome_categoria") + QLatin1Char('\n') + testoJson(m, "descrizione"); };
        vista.setModel(&modello);
        attendi(300);
    };
    if (prova == QLatin1String("riaperture")) {
        qint64 dopoPrima = 0, dopoUltima = 0;
        for (int i = 0; i < aperture; ++i) {
            {
                ModelloRighe modello;
                QListView vista;
                l->addWidget(&vista);
                apri(modello, vista);
            }
            attendi(attesaChiusura);
            (i == 0 ? dopoPrima : dopoUltima) = residenteKiB();
        }
        out() << "dopoPrima=" << dopoPrima << " dopoUltima=" << dopoUltima << Qt::endl;
        return 0;
    }
    ModelloRighe modello;
    QListView vista;
    vista.setUniformItemSizes(true);
    l->addWidget(&vista);
    apri(modello, vista);
    // The texts searched, lower-cased once.
    std::vector<QString> testi;
    for (const Json &m : modello.dati)
        testi.push_back((testoJson(m, "nome_categoria") + QLatin1Char('\n') + testoJson(m, "descrizione")).toLower());
    std::vector<int> tutti = modello.ordine;
    auto *campo = new QLineEdit;
    l->insertWidget(0, campo);
    QObject::connect(campo, &QLineEdit::textChanged, &finestra, [&](const QString &t) {
        const QString q = t.toLower();
        std::vector<int> righe;
        for (int i : tutti)
            if (testi[size_t(i)].contains(q))
                righe.push_back(i);
        modello.impostaOrdine(std::move(righe));
    });
    attendi(300);
    campo->setFocus();
    Battito b;
    b.avvia();
    for (QChar ch : testoCercato) {
        QKeyEvent giu(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(campo, &giu);
        attendi(pausaTasti);
    }
    out() << "tasto=" << b.ferma() << Qt::endl;
    return 0;
}

// ---- start-up under Xvfb -----------------------------------------------------------

struct Avvio
{
    double mappata = -1;   // first window mapped
    double dipinta = -1;   // its middle column no longer plain
};

class OsservatoreX
{
public:
    explicit OsservatoreX(const QByteArray &display) : m_c(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_radice = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t maschera = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_radice, XCB_CW_EVENT_MASK, &maschera);
        xcb_flush(m_c);
    }
    ~OsservatoreX() { xcb_disconnect(m_c); }
    bool valido() const { return !xcb_connection_has_error(m_c); }

    void svuota()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_c))
            free(e);
    }

    // Time of the first top-level window mapped after `t`, and of its first plain-free frame.
    Avvio attendi(const QElapsedTimer &t, bool ancheDipinta, int ms)
    {
        Avvio a;
        xcb_window_t finestra = 0;
        while (t.elapsed() < ms && !finestra) {
            pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&p, 1, 5);
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_c)) {
                if ((e->response_type & ~0x80) == XCB_MAP_NOTIFY && !finestra) {
                    auto *m = reinterpret_cast<xcb_map_notify_event_t *>(e);
                    if (!m->override_redirect) {
                        finestra = m->window;
                        a.mappata = t.nsecsElapsed() / 1e6;
                    }
                }
                free(e);
            }
        }
        if (!finestra || !ancheDipinta)
            return a;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, finestra), nullptr);
        if (!g)
            return a;
        const uint16_t w = g->width, h = g->height;
        free(g);

        while (t.elapsed() < ms) {
            xcb_get_image_reply_t *img = xcb_get_image_reply(
                m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, finestra, int16_t(w / 2), 0, 1, h, ~0u), nullptr);
            if (img) {
                const auto *px = reinterpret_cast<const uint32_t *>(xcb_get_image_data(img));
                const int n = xcb_get_image_data_length(img) / 4;
                const bool semplice = std::all_of(px, px + n, [&](uint32_t v) { return (v & 0xFFFFFF) == (px[0] & 0xFFFFFF); });
                free(img);
                if (!semplice) {
                    a.dipinta = t.nsecsElapsed() / 1e6;
                    break;
                }
            }
            usleep(1000);
        }
        return a;
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_radice = 0;
};

void misuraAvvio(int avvii, int memorie, const Server &srv)
{
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp")});
    if (!xvfb.waitForReadyRead(10000)) {
        out() << "avvio: Xvfb non parte, salto" << Qt::endl;
        return;
    }
    const QByteArray display = ':' + xvfb.readAllStandardOutput().trimmed();
    QTemporaryDir casa;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // As on a desktop, a session bus: without one, every start would launch a bus of its
    // own (the accessibility bridge connects to it when the first window is shown).
    QProcess bus;
    if (!env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))) {
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address")});
        if (bus.waitForReadyRead(10000))
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(bus.readLine().trimmed()));
        else
            out() << "avvio: dbus-daemon non parte, senza bus di sessione" << Qt::endl;
    }
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), casa.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), casa.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), casa.filePath(QStringLiteral("dati")));
    env.insert(QStringLiteral("SAETTIX_WEB_URL"), QStringLiteral("https://%1:%2").arg(srv.host).arg(srv.portaWeb));
    env.insert(QStringLiteral("SAETTIX_FEDERATION_URL"), QStringLiteral("https://%1:%2").arg(srv.host).arg(srv.portaWeb));
    env.insert(QStringLiteral("SAETTIX_CA_FILE"), srv.ca);
    {
        OsservatoreX x(display);
        if (!x.valido()) {
            out() << "avvio: nessuna connessione a " << display << Qt::endl;
            return;
        }
        // The empty program, saettix, and the plain program with the same page and connection.
        enum Programma { Vuoto, Saettix, LoginSemplice };
        std::vector<double> mappata[3], memoria[3], pagina[3], dopoLaMappa[3];
        const QString programma = QStringLiteral(SAETTIX_BIN);
        const QStringList argomentiLogin{
            QFileInfo(programma).dir().filePath(QStringLiteral("data/saettix_assets/images/logo.png")), srv.host,
            QString::number(srv.porta), srv.ca};
        for (int giro = 0; giro <= avvii; ++giro) {
            for (Programma prog : {Vuoto, Saettix, LoginSemplice}) {
                QProcess p;
                p.setProcessEnvironment(env);
                p.setStandardOutputFile(QProcess::nullDevice());
                p.setStandardErrorFile(QProcess::nullDevice());
                x.svuota();
                QElapsedTimer t;
                t.start();
                if (prog == Saettix)
                    p.start(programma, {});
                else if (prog == Vuoto)
                    p.start(QStringLiteral(VUOTO_BIN), {});
                else
                    p.start(QStringLiteral(LOGIN_SEMPLICE_BIN), argomentiLogin);
                const Avvio a = x.attendi(t, prog != Vuoto, 10000);
                // Memory in the first runs: the empty program with its window up, the other
                // two once their login page has reached the server (where a start without
                // remembered credentials stops).
                if (giro >= 1 && giro <= memorie && a.mappata >= 0) {
                    usleep(prog == Vuoto ? 2000000 : 3000000);
                    memoria[prog].push_back(residenteKiB(QString::number(p.processId())) / 1024.0);
                }
                p.kill();
                p.waitForFinished(5000);
                if (giro == 0)
                    continue;   // the first round warms the caches
                mappata[prog].push_back(a.mappata);
                pagina[prog].push_back(a.dipinta);
                dopoLaMappa[prog].push_back(a.dipinta >= 0 && a.mappata >= 0 ? a.dipinta - a.mappata : -1);
            }
        }
        const std::vector<double> &vuoto = mappata[Vuoto], &saettix = mappata[Saettix];
        const double v = mediana(vuoto), s = mediana(saettix), l = mediana(mappata[LoginSemplice]);
        const double ps = mediana(pagina[Saettix]), pl = mediana(pagina[LoginSemplice]);
        out() << "avvio (Xvfb e bus di sessione, " << avvii << " avvii alternati, mediane)\n"
              << "  programma Qt Widgets vuoto, prima finestra mappata   " << QString::number(v, 'f', 1) << " ms\n"
              << "  saettix, prima finestra mappata                      " << QString::number(s, 'f', 1)
              << " ms   rapporto " << QString::number(s / v, 'f', 2) << "\n"
              << "  programma Qt con la stessa pagina, prima finestra     " << QString::number(l, 'f', 1)
              << " ms   saettix/questo " << QString::number(l > 0 ? s / l : 0, 'f', 2) << "\n"
              << "  saettix, pagina di login sullo schermo               " << QString::number(ps, 'f', 1)
              << " ms   (" << QString::number(mediana(dopoLaMappa[Saettix]), 'f', 1) << " ms dopo la mappa)\n"
              << "  programma Qt con la stessa pagina, sullo schermo      " << QString::number(pl, 'f', 1)
              << " ms   (" << QString::number(mediana(dopoLaMappa[LoginSemplice]), 'f', 1)
              << " ms dopo la mappa)  saettix/questo " << QString::number(pl > 0 ? ps / pl : 0, 'f', 2)
              << " (mira <= 1.3)\n"
              << "  giri, pagina sullo schermo (saettix/semplice)       ";
        for (size_t k = 0; k < pagina[Saettix].size() && k < pagina[LoginSemplice].size(); ++k)
            out() << ' ' << QString::number(pagina[Saettix][k], 'f', 0) << '/'
                  << QString::number(pagina[LoginSemplice][k], 'f', 0);
        out() << "\n"
              << "  giri (saettix/vuoto)                                ";
        for (size_t k = 0; k < saettix.size() && k < vuoto.size(); ++k)
            out() << ' ' << QString::number(saettix[k], 'f', 0) << '/' << QString::number(vuoto[k], 'f', 0);
        out() << Qt::endl;

        const double mv = mediana(memoria[Vuoto]), ms = mediana(memoria[Saettix]), ml = mediana(memoria[LoginSemplice]);
        const size_t memoriaMisurata = memoria[Saettix].size();
        out() << "memoria residente (" << memoriaMisurata << " avvii alternati, mediane)\n"
              << "  programma Qt Widgets vuoto, finestra mostrata       " << QString::number(mv, 'f', 1) << " MiB\n"
              << "  saettix, pagina di login connessa al server          " << QString::number(ms, 'f', 1)
              << " MiB  rapporto " << QString::number(mv > 0 ? ms / mv : 0, 'f', 2) << " (mira <= 1.5)\n";
        out() << "  programma Qt con la stessa pagina e la connessione TLS  " << QString::number(ml, 'f', 1)
              << " MiB  saettix/questo " << QString::number(ml > 0 ? ms / ml : 0, 'f', 2) << Qt::endl;
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    bus.terminate();
    bus.waitForFinished(5000);
}

// ---- the run --------------------------------------------------------------------------

struct Cifre
{
    std::vector<double> prime, ferme, stallo, memoria;
};

bool leggiCifre(const QByteArray &uscita, Cifre &c)
{
    static const QRegularExpression re(
        QStringLiteral("prime=([\\d.]+) ferme=([\\d.]+) stallo=([\\d.]+) memoria=(-?\\d+)"));
    const auto m = re.match(QString::fromUtf8(uscita));
    if (!m.hasMatch())
        return false;
    c.prime.push_back(m.captured(1).toDouble());
    c.ferme.push_back(m.captured(2).toDouble());
    c.stallo.push_back(m.captured(3).toDouble());
    c.memoria.push_back(m.captured(4).toDouble());
    return true;
}

int esegui(const QCommandLineParser &p)
{
    QTemporaryDir dati;
    const QString host = indirizzoLibero();
    const quint16 porta = 9181, portaWeb = portaLibera(host);
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(QStringLiteral(SAETTIX_SERVER_BIN),
                 {QStringLiteral("--demo"), QStringLiteral("--bind"), host, QStringLiteral("--port"), QString::number(porta),
                  QStringLiteral("--web-port"), QString::number(portaWeb), QStringLiteral("--data"), dati.path(),
                  QStringLiteral("--host-comandi"), host});
    QByteArray uscita;
    QElapsedTimer t;
    t.start();
    while (!uscita.contains("Account dimostrativi") && t.elapsed() < 60000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(200);
        uscita += server.readAllStandardOutput();
    }
    static const QRegularExpression reCa(QStringLiteral("SAETTIX_CA_FILE=(\\S+)"));
    const auto mCa = reCa.match(QString::fromUtf8(uscita));
    if (!mCa.hasMatch()) {
        out() << "ERRORE: il server non è partito: " << uscita << Qt::endl;
        return 1;
    }
    const Server srv{host, porta, portaWeb, mCa.captured(1)};

    if (p.isSet(QStringLiteral("solo-avvio"))) {
        misuraAvvio(p.value(QStringLiteral("avvii")).toInt(), p.value(QStringLiteral("memorie")).toInt(), srv);
        server.terminate();
        server.waitForFinished(10000);
        return 0;
    }
    QProcess semina;
    semina.setProcessChannelMode(QProcess::ForwardedChannels);
    semina.start(QStringLiteral(SEMINA_BIN),
                 {QStringLiteral("--host"), host, QStringLiteral("--porta"), QString::number(porta), QStringLiteral("--ca"),
                  srv.ca, QStringLiteral("--web"), QStringLiteral("https://%1:%2").arg(host).arg(portaWeb)});
    if (!semina.waitForFinished(600000) || semina.exitCode() != 0) {
        out() << "ERRORE: il carico del server non è riuscito" << Qt::endl;
        return 1;
    }

    if (!p.isSet(QStringLiteral("senza-avvio")))
        misuraAvvio(p.value(QStringLiteral("avvii")).toInt(), p.value(QStringLiteral("memorie")).toInt(), srv);

    if (!p.isSet(QStringLiteral("senza-schermate"))) {
        const QStringList schermi = {QStringLiteral("magazzino"), QStringLiteral("allenamenti"), QStringLiteral("contabilita")};
        const QStringList titoli = {QStringLiteral("Gestione Magazzino, 5.000 articoli"),
                                    QStringLiteral("Allenamenti Personali, 1.000 allenamenti"),
                                    QStringLiteral("Dettaglio Anno Contabile, 100.000 movimenti")};
        std::map<QString, Cifre> nostre, rif;
        const int giri = p.value(QStringLiteral("giri")).toInt();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // One child process per screen and per reference; its one output line.
        const auto figlio = [&](bool nostro, const QString &nome) {
            QProcess f;
            QProcessEnvironment e = env;
            if (nome == QLatin1String("allenamenti") && !qEnvironmentVariableIsEmpty("DISPLAY"))
                e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            f.setProcessEnvironment(e);
            f.setStandardErrorFile(QProcess::nullDevice());
            f.start(QCoreApplication::applicationFilePath(),
                    {nostro ? QStringLiteral("--schermo") : QStringLiteral("--riferimento"), nome,
                     QStringLiteral("--host"), host, QStringLiteral("--porta"), QString::number(porta),
                     QStringLiteral("--porta-web"), QString::number(portaWeb), QStringLiteral("--ca"), srv.ca});
            f.waitForFinished(300000);
            return f.readAllStandardOutput();
        };
        // The large year opened five times (memory) and searched (time per key).
        struct Anno
        {
            std::vector<double> oltre, tasto;
        };
        std::map<bool, Anno> anno;
        static const QRegularExpression reRiaperture(QStringLiteral("dopoPrima=(\\d+) dopoUltima=(\\d+)"));
        static const QRegularExpression reTasto(QStringLiteral("tasto=([\\d.]+)"));
        for (int giro = 0; giro < giri; ++giro) {
            for (const QString &s : schermi) {
                for (bool nostro : {false, true}) {
                    const QByteArray r = figlio(nostro, s);
                    if (!leggiCifre(r, nostro ? nostre[s] : rif[s]))
                        out() << s << (nostro ? " (schermata)" : " (riferimento)") << ": " << r.trimmed() << Qt::endl;
                }
            }
            for (bool nostro : {false, true}) {
                const QString r = QString::fromUtf8(figlio(nostro, QStringLiteral("riaperture")));
                if (const auto m = reRiaperture.match(r); m.hasMatch())
                    anno[nostro].oltre.push_back(m.captured(2).toDouble() - m.captured(1).toDouble());
                else
                    out() << "riaperture" << (nostro ? "" : " (riferimento)") << ": " << r.trimmed() << Qt::endl;
                const QString t = QString::fromUtf8(figlio(nostro, QStringLiteral("ricerca")));
                if (const auto m = reTasto.match(t); m.hasMatch())
                    anno[nostro].tasto.push_back(m.captured(1).toDouble());
                else
                    out() << "ricerca" << (nostro ? "" : " (riferimento)") << ": " << t.trimmed() << Qt::endl;
            }
        }
        out() << "schermate offscreen " << finestraSchermate.width() << "x" << finestraSchermate.height()
              << " (gli allenamenti dalla loro pagina col grafico, " << finestraPredefinita.width() << "x"
              << finestraPredefinita.height() << (qEnvironmentVariableIsEmpty("DISPLAY") ? " offscreen" : " su X") << "), "
              << giri << " giri alternati, mediane; riferimento: QListView + QStyledItemDelegate su ordered_json\n";
        // Each run beside its reference, then the medians.
        const auto coppie = [](const std::vector<double> &n, const std::vector<double> &r) {
            QString t;
            for (size_t k = 0; k < n.size() && k < r.size(); ++k)
                t += QStringLiteral(" %1/%2").arg(n[k], 0, 'f', 1).arg(r[k], 0, 'f', 1);
            return t;
        };
        for (int i = 0; i < schermi.size(); ++i) {
            const Cifre &n = nostre[schermi[i]], &r = rif[schermi[i]];
            const double pn = mediana(n.prime), pr = mediana(r.prime), mn = mediana(n.memoria), mr = mediana(r.memoria);
            const double fn = mediana(n.ferme), sn = mediana(n.stallo), sr = mediana(r.stallo);
            const double miraPrime = schermi[i] == QLatin1String("contabilita") ? 1.2 : 1.5;
            out() << titoli[i] << "\n"
                  << "  prime righe     " << QString::number(pn, 'f', 1).rightJustified(8) << " ms   riferimento "
                  << QString::number(pr, 'f', 1).rightJustified(8) << " ms   rapporto " << QString::number(pn / pr, 'f', 2)
                  << " (mira <= " << miraPrime << ")   giri" << coppie(n.prime, r.prime) << "\n"
                  << "  righe ferme     " << QString::number(fn, 'f', 1).rightJustified(8) << " ms   riferimento "
                  << QString::number(pr, 'f', 1).rightJustified(8) << " ms   rapporto " << QString::number(fn / pr, 'f', 2)
                  << " (a scorrimento finito: " << tk::tema().durataNavigazione.count() << " ms di scorrimento compresi)\n"
                  << "  stallo massimo  " << QString::number(sn, 'f', 1).rightJustified(8)
                  << " ms   riferimento " << QString::number(sr, 'f', 1).rightJustified(8)
                  << " ms   rapporto " << QString::number(sr > 0 ? sn / sr : 0, 'f', 2) << " (mira <= 50 ms)   giri"
                  << coppie(n.stallo, r.stallo) << "\n"
                  << "  memoria aggiunta" << QString::number(mn / 1024, 'f', 1).rightJustified(8) << " MiB  riferimento "
                  << QString::number(mr / 1024, 'f', 1).rightJustified(8) << " MiB  rapporto "
                  << QString::number(mr > 0 ? mn / mr : 0, 'f', 2) << " (mira <= 1.5)" << Qt::endl;
        }
        const Anno &n = anno[true], &r = anno[false];
        out() << "Dettaglio Anno Contabile, " << aperture << " aperture e chiusure\n"
              << "  memoria oltre la prima" << QString::number(mediana(n.oltre) / 1024, 'f', 1).rightJustified(8)
              << " MiB  riferimento " << QString::number(mediana(r.oltre) / 1024, 'f', 1).rightJustified(8)
              << " MiB  (mira <= 30 MiB)\n"
              << "Dettaglio Anno Contabile, ricerca \"" << testoCercato << "\" un tasto ogni " << pausaTasti << " ms\n"
              << "  filo dell'interfaccia per tasto (massimo)" << QString::number(mediana(n.tasto), 'f', 1).rightJustified(8)
              << " ms   riferimento " << QString::number(mediana(r.tasto), 'f', 1).rightJustified(8)
              << " ms   rapporto " << QString::number(mediana(r.tasto) > 0 ? mediana(n.tasto) / mediana(r.tasto) : 0, 'f', 2)
              << " (mira <= 16 ms)" << Qt::endl;
    }
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");   // a screen's child is told its own
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({{"giri", "Giri delle schermate.", "N", "3"},
                  {"avvii", "Avvii misurati per programma.", "N", "11"},
                  {"memorie", "Dei primi avvii, quanti misurano anche la memoria.", "N", "3"},
                  {"senza-avvio", "Non misura l'avvio."},
                  {"senza-schermate", "Non misura le schermate."},
                  {"solo-avvio", "Misura solo l'avvio, sul server dimostrativo senza carico."},
                  {"schermo", "Interno: una schermata.", "NOME"},
                  {"schermata", "Con --schermo: salva la finestra misurata in FILE (PNG).", "FILE"},
                  {"riferimento", "Interno: un riferimento.", "NOME"},
                  {"host", "Interno.", "HOST"},
                  {"porta", "Interno.", "PORTA"},
                  {"porta-web", "Interno.", "PORTA"},
                  {"ca", "Interno.", "FILE"}});
    p.process(app);
    if (p.value(QStringLiteral("schermo")) == QLatin1String("riaperture"))
        return riaperture(serverDaArgomenti(p));
    if (p.value(QStringLiteral("schermo")) == QLatin1String("ricerca"))
        return ricerca(serverDaArgomenti(p));
    if (QStringList{QStringLiteral("riaperture"), QStringLiteral("ricerca")}.contains(p.value(QStringLiteral("riferimento"))))
        return riferimentoAnno(p.value(QStringLiteral("riferimento")), serverDaArgomenti(p));
    if (p.isSet(QStringLiteral("schermo")))
        return schermo(p.value(QStringLiteral("schermo")), serverDaArgomenti(p), p.value(QStringLiteral("schermata")));
    if (p.isSet(QStringLiteral("riferimento")))
        return riferimento(p.value(QStringLiteral("riferimento")), serverDaArgomenti(p));
    return esegui(p);
}
