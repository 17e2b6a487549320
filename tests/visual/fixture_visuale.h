#pragma once
// A window with a navigator, a logged-in channel to the in-process club server and
// an archer record whose first personal training holds visual sheets.
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "link_score.h"
#include "native_visual_score_page.h"
#include "preferenze.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"
#include "toolkit/tema.h"
#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"
#include "toolkit/barra_titolo.h"

#include <saettix_test_support.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace prova {

inline const QString tessera = QStringLiteral("5150");
inline const QString password = QStringLiteral("visuale-5150");

class PaginaBase : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override { new QVBoxLayout(area); }
};

inline QString linkNuovo(const QString &tipo = QStringLiteral("Indoor, V.40cm"))
{
    return LinkScore::nuovoLink(tipo, QStringLiteral("Rossi"), QStringLiteral("Mario"), tessera, QDate(2026, 3, 5));
}

// A started sheet with `frecce` arrows and `bersagli` targets per end; `volee` as
// given (padded to at least one end).
inline QString linkIniziato(int frecce, int bersagli, QList<VoleeFrecce> volee = {}, bool compound = false,
                            const QString &tipo = QStringLiteral("Indoor, V.40cm"))
{
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = frecce;
    s.bersagli = bersagli;
    s.compound = compound;
    if (volee.isEmpty())
        volee = {SchedaVisuale::voleeVuota(bersagli)};
    s.volee = volee;
    return LinkScore::scriviVisuale(linkNuovo(tipo), s);
}

inline Json allenamento(const QString &data, const QStringList &score)
{
    Json l = Json::array();
    for (const QString &s : score)
        l.push_back(json::stringa(s));
    return Json{{"data", data.toStdString()}, {"cose_da_fare", ""}, {"descrizione", ""},
                {"tipo", "Indoor, V.40cm"}, {"tipo_gara_ufficiale", "18 m"},
                {"allenamento_privato", false}, {"score", l}};
}

inline Json recordCon(const QStringList &score)
{
    return Json{{"nome", "Mario"}, {"cognome", "Rossi"}, {"tessera", tessera.toStdString()},
                {"vet", Json::array({Json::array(), Json::array({allenamento("05-03-2026", score)}),
                                     Json::array(), ""})}};
}

inline QCoro::Task<std::optional<QString>> collega(std::shared_ptr<Connessione> c)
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

inline QCoro::Task<QString> invia(std::shared_ptr<Connessione> c, QString testo)
{
    try {
        co_return co_await c->send(testo);
    } catch (const ErroreConnessione &e) {
        co_return e.messaggio();
    }
}

class FixtureVisuale
{
public:
    QTemporaryDir cartella;
    srv::Server server;
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;

    bool avviaServer(QString *errore)
    {
        tk::GestoreTema::impostaAnimazioni(false);
        Preferenze::usaFile(cartella.filePath("preferenze.ini"));
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        srv::Opzioni o = srv::prova::opzioniProva(cartella.path());
        o.indirizzo = QHostAddress(QStringLiteral("127.0.0.31"));
        o.hostComandi = o.indirizzo.toString();
        if (!server.avvia(o, errore) && !srv::prova::avviaSuLoopback(server, o, errore))
            return false;
        server.aggiungiArciere(tessera, password, QString(), recordCon({linkNuovo()}).dump());
        return true;
    }

    // A fresh record on both sides, a channel and a window showing the base page.
    bool prepara(const Json &record, QString *errore, QSize dimensione = QSize(480, 860))
    {
        DatiGlobali::arciere = record;
        auto c = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo().toString());
        c->utente = tessera;
        c->password = password;
        if (auto e = QCoro::waitFor(collega(c))) {
            *errore = *e;
            return false;
        }
        DatiGlobali::connessione = c;
        const QString r = QCoro::waitFor(invia(c, QStringLiteral("set_vet||") + json::codifica(record["vet"])));
        server.svuotaComandiRicevuti();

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

    void chiudi()
    {
        finestra.reset();
        navigatore = nullptr;
        if (auto c = DatiGlobali::connessione)
            QCoro::waitFor(c->stop());
        DatiGlobali::connessione.reset();
    }

    NativeVisualScorePage *apri(int indiceScore = 0, bool solaLettura = false, int indiceAllenamento = 0)
    {
        const QString link =
            json::qstr(DatiGlobali::arciere["vet"][1][size_t(indiceAllenamento)]["score"][size_t(indiceScore)]);
        auto *p = new NativeVisualScorePage(link, indiceAllenamento, indiceScore, 1, solaLettura);
        navigatore->push(p);
        return p;
    }

    int setVetRicevuti() const
    {
        int n = 0;
        for (const QString &c : server.comandiRicevuti())
            if (c.startsWith(QLatin1String("set_vet||")))
                ++n;
        return n;
    }

    // One round trip on the channel: any save started before it has reached the server.
    void giroCompleto()
    {
        QCoro::waitFor(invia(DatiGlobali::connessione, QStringLiteral("get_data")));
    }

    Json recordSulServer() const { return Json::parse(server.record(tessera)); }
    QString linkSulServer(int indiceAllenamento, int indiceScore) const
    {
        return json::qstr(recordSulServer()["vet"][1][size_t(indiceAllenamento)]["score"][size_t(indiceScore)]);
    }
};

inline QStringList testiBarre(QWidget *w)
{
    QStringList t;
    for (tk::BarraMessaggio *b : tk::Overlay::di(w)->barre())
        t << b->testo();
    return t;
}

// The shown widget of that name (a rebuild leaves the old one hidden for a while).
inline QWidget *visibile(QWidget *radice, const QString &nome)
{
    for (QWidget *w : radice->findChildren<QWidget *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

inline bool pronto(QWidget *radice, const QString &nome)
{
    QWidget *w = visibile(radice, nome);
    return w && w->isEnabled();
}

inline bool clicca(QWidget *radice, const QString &nome)
{
    QWidget *b = visibile(radice, nome);
    if (!b || !b->isEnabled())
        return false;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
}

// Waits until the named widget is shown and enabled, then clicks it once.
#define CLICCA(radice, nome)                                  \
    do {                                                      \
        QTRY_VERIFY2(prova::pronto(radice, nome), qPrintable(QString(nome))); \
        QVERIFY(prova::clicca(radice, nome));                 \
    } while (false)

// A drag on the area: press at `da`, past the drag distance, to `a`, release there.
inline void trascina(QWidget *area, QPoint da, QPoint a)
{
    QTest::mousePress(area, Qt::LeftButton, {}, da);
    QTest::mouseMove(area, da + QPoint(0, 20));
    QTest::mouseMove(area, a);
    QTest::mouseRelease(area, Qt::LeftButton, {}, a);
}

inline Freccia freccia(int n, double x, double y)
{
    Freccia f;
    f.numero = n;
    f.x = x;
    f.y = y;
    return f;
}

} // namespace prova
