#pragma once
// A logged-in session against the in-process club server, for page tests:
// the server on its own loopback address with one archer (also serving the web and
// federation addresses), scratch preferences,
// a channel in DatiGlobali::connessione and a window with a navigator whose
// first page is an empty base page (so back has somewhere to go).
#include "connessione.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "json.h"
#include "preferenze.h"
#include "toolkit/dialoghi.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"

#include <saettix_test_support.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>

namespace prova {

class PaginaBase : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override { new QVBoxLayout(area); }
};

// Starts `c` and logs in; the error text, or nullopt.
inline QCoro::Task<std::optional<QString>> collega(std::shared_ptr<Connessione> c, QString tessera,
                                                   QString password)
{
    try {
        co_await c->start();
        const QString r = co_await c->send(QStringLiteral("login||%1||%2").arg(tessera, password));
        if (r.isEmpty() || r == QLatin1String("no"))
            co_return QStringLiteral("login rifiutato: ") + r;
    } catch (const ErroreConnessione &e) {
        co_return e.messaggio();
    }
    co_return std::nullopt;
}

// The reply, or the channel's error text.
inline QCoro::Task<QString> invia(std::shared_ptr<Connessione> c, QString testo)
{
    try {
        co_return co_await c->send(testo);
    } catch (const ErroreConnessione &e) {
        co_return e.messaggio();
    }
}

// The value at the JSON pointer `puntatore` ("/vet/0/2"), null when absent or of
// another kind along the way. Never throws, so a test reading an unexpected record
// fails on its comparison instead of aborting the whole binary.
inline Json voce(const Json &j, const std::string &puntatore)
{
    try {
        const Json::json_pointer p(puntatore);
        return j.contains(p) ? j.at(p) : Json();
    } catch (const std::exception &) {
        return Json();
    }
}

// The shown widget of that name (a rebuild leaves the old one hidden for a while); null
// when none is shown, or `radice` is null (a finder nested in another's result).
template<typename W = QWidget>
W *visibile(QWidget *radice, const QString &nome)
{
    if (!radice)
        return nullptr;
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

// How long a page test waits for what must come (a load, a widget it shows). Each wait
// ends as soon as it comes; the length only keeps a loaded machine from failing.
inline constexpr int attesaProva = 30000;

// The shown widget of that name once it shows (a page builds it after its load, a
// rebuild replaces it); null when none came within `ms`: check it before use.
template<typename W = QWidget>
W *atteso(QWidget *radice, const QString &nome, int ms = attesaProva)
{
    W *w = nullptr;
    (void)QTest::qWaitFor([&] { return (w = visibile<W>(radice, nome)) != nullptr; }, ms);
    return w;
}

// Clicks the shown button of that name once it shows; false when none came.
template<typename W = QAbstractButton>
[[nodiscard]] bool premi(QWidget *radice, const QString &nome, int ms = attesaProva)
{
    W *b = atteso<W>(radice, nome, ms);
    if (b)
        b->click();
    return b;
}

// A left mouse click on the shown widget of that name once it shows (press and release,
// as the user clicks); false when none came.
template<typename W = QWidget>
[[nodiscard]] bool premiColMouse(QWidget *radice, const QString &nome, int ms = attesaProva)
{
    W *w = atteso<W>(radice, nome, ms);
    if (w)
        QTest::mouseClick(w, Qt::LeftButton);
    return w;
}

// The text of the shown widget of that name, "" while there is none: safe to poll while
// rebuilds replace it.
template<typename W>
QString testoVisibile(QWidget *radice, const QString &nome)
{
    W *w = visibile<W>(radice, nome);
    return w ? w->text() : QString();
}

// The button of dialog `d` that reads `testo` (null when it has none).
inline QPushButton *azione(tk::Dialogo *d, const QString &testo)
{
    for (QPushButton *b : d->azioni())
        if (b->text() == testo)
            return b;
    return nullptr;
}

// The text of the newest message bar over `w`'s window, "" when none stands.
inline QString ultimaBarra(QWidget *w)
{
    const QList<tk::BarraMessaggio *> barre = tk::Overlay::di(w)->barre();
    return barre.isEmpty() ? QString() : barre.last()->testo();
}

// Whether a shown message bar under `radice` says `testo` (several can stand at
// once, in any child order).
inline bool barraMostrata(QWidget *radice, const QString &testo)
{
    for (tk::BarraMessaggio *b : radice->findChildren<tk::BarraMessaggio *>())
        if (b->isVisible() && b->testo() == testo)
            return true;
    return false;
}

// When the server received each command beginning with `prefisso`, in milliseconds
// since `riparti()` (or construction): a debounce is checked by when its command
// arrives, never by a sleep that load may stretch past it.
class Arrivi
{
public:
    Arrivi(srv::Server &server, QString prefisso)
    {
        m_tempo.start();
        QObject::connect(&server, &srv::Server::comandoRicevuto, &m_contesto,
                         [this, p = std::move(prefisso)](const QString &c) {
                             if (c.startsWith(p))
                                 m_ms.append(m_tempo.elapsed());
                         });
    }
    void riparti() { m_tempo.restart(); }
    const QList<qint64> &ms() const { return m_ms; }

private:
    QObject m_contesto;
    QElapsedTimer m_tempo;
    QList<qint64> m_ms;
};

// The later event of an absence check on the channel: a command sent now through
// DatiGlobali::connessione reaches the server after whatever the pages sent before it
// (the server answers its unknown name "no"). Pages deleted later go first, as in a
// QTest wait, with whatever their destruction sends. Waits for the probe's reply and
// returns the commands the server received before it.
inline QStringList ricevutiPrimaDellaSonda(const srv::Server &server)
{
    static const QString sonda = QStringLiteral("sonda_di_prova");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    if (!c)
        return {QStringLiteral("<nessun canale>")};
    const tk::Esito<QString> r = QCoro::waitFor(c->invia(sonda));
    if (!r || *r != QLatin1String("no"))
        return {QStringLiteral("<sonda senza risposta>")};
    QStringList ricevuti = server.comandiRicevuti();
    const qsizetype dove = ricevuti.lastIndexOf(sonda);
    return dove < 0 ? QStringList{QStringLiteral("<sonda non ricevuta>")} : ricevuti.mid(0, dove);
}

class SessioneProva
{
public:
    QTemporaryDir cartella;
    srv::Server server;
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;
    const QString tessera;
    const QString password;

    SessioneProva(QString tessera_, QString password_)
        : tessera(std::move(tessera_)), password(std::move(password_))
    {
    }

    // The server on the first free loopback address, with the archer; the web and
    // federation addresses are its web port, so no page reaches past loopback.
    bool avviaServer(const Json &record, QString *errore)
    {
        Preferenze::usaFile(cartella.filePath("preferenze.ini"));
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        if (!srv::prova::avviaSuLoopback(server, srv::prova::opzioniProva(cartella.path()), errore))
            return false;
        const QByteArray web =
            QStringLiteral("https://%1:%2").arg(server.indirizzo().toString()).arg(server.portaHttps()).toUtf8();
        qputenv("SAETTIX_WEB_URL", web);
        qputenv("SAETTIX_FEDERATION_URL", web);
        Impostazioni::ricarica();
        server.aggiungiArciere(tessera, password, QString(), record.dump());
        return true;
    }

    // `record` as the session's archer, a logged-in channel and the window shown.
    bool apriSessione(const Json &record, QSize dimensione, QString *errore)
    {
        DatiGlobali::arciere = record;
        if (!canaleCollegato(errore))
            return false;

        finestra = std::make_unique<QWidget>();
        finestra->resize(dimensione);
        auto *l = new QVBoxLayout(finestra.get());
        l->setContentsMargins(0, 0, 0, 0);
        navigatore = new tk::Navigatore(finestra.get());
        l->addWidget(navigatore);
        navigatore->push(new PaginaBase);
        finestra->show();
        return QTest::qWaitForWindowExposed(finestra.get());
    }

    // Closes the window, lets the requests it left (its last saves) end on this
    // session, then closes the channel for good: nothing of this test reconnects and
    // reaches the server during the next one.
    void chiudiSessione()
    {
        finestra.reset();
        navigatore = nullptr;
        if (const std::shared_ptr<Connessione> c = DatiGlobali::connessione) {
            if (!QTest::qWaitFor([&] { return !c->isOccupato(); }, 10000))
                qWarning("chiudiSessione: una richiesta è ancora in corso, il canale la interrompe");
            c->vietaRiconnessione();
            QCoro::waitFor(c->stop());
        }
        DatiGlobali::connessione.reset();
    }

    // The commands named `nome` the server received, whole.
    QStringList ricevuti(const QString &nome) const
    {
        QStringList out;
        for (const QString &c : server.comandiRicevuti())
            if (c.startsWith(nome + QStringLiteral("||")))
                out << c;
        return out;
    }

    int setVetRicevuti() const
    {
        int n = 0;
        for (const QString &c : server.comandiRicevuti())
            if (c.startsWith(QLatin1String("set_vet||")))
                ++n;
        return n;
    }

    // The archer's record on the server; an empty object (and a warning) when it is
    // no JSON object. Never throws: read into it with `voce`.
    Json recordSulServer() const
    {
        Json r = Json::parse(server.record(tessera), nullptr, false);
        if (r.is_discarded() || !r.is_object()) {
            qWarning("recordSulServer: il record di %s non è un oggetto JSON", qPrintable(tessera));
            return Json::object();
        }
        return r;
    }

    // A channel logged in as the archer, made the session's (DatiGlobali::connessione), with
    // no page and no window; nullptr and `errore` when the login fails.
    std::shared_ptr<Connessione> canaleCollegato(QString *errore)
    {
        auto c = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo().toString());
        c->utente = tessera;
        c->password = password;
        if (auto e = QCoro::waitFor(collega(c, tessera, password))) {
            *errore = *e;
            return nullptr;
        }
        DatiGlobali::connessione = c;
        return c;
    }
};

} // namespace prova
