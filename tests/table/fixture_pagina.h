#pragma once
// A window with a navigator, a logged-in channel to the in-process club server and
// an archer record whose personal trainings hold one sheet of every table kind.
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "link_prova.h"
#include "native_table_score_page.h"
#include "preferenze.h"
#include "toolkit/navigatore.h"
#include "toolkit/pagina.h"

#include <saettix_test_support.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace prova {

inline const QString tessera = QStringLiteral("4242");
inline const QString password = QStringLiteral("frecce");

// The page under the score page, so that back has somewhere to go.
class PaginaBase : public tk::Pagina
{
protected:
    void costruisci(QWidget *area) override { new QVBoxLayout(area); }
};

inline const QStringList pagine = {"scoreT.php", "scoreHF.php", "score3D.php", "scorePinocchio.php",
                                   "scoreConi.php", "score18.php"};

// vet[1][0] holds one empty sheet per table page, in `pagine` order.
inline Json recordProva()
{
    Json score = Json::array();
    for (const QString &p : pagine)
        score.push_back(json::stringa(linkTabella(p, {})));
    Json allenamento = {{"data", "05-03-2026"},    {"cose_da_fare", ""}, {"descrizione", ""},
                        {"tipo", "Targa"},         {"tipo_gara_ufficiale", "1440 Round (FITA)"},
                        {"allenamento_privato", false}, {"score", score}};
    return Json{{"nome", "Mario"}, {"cognome", "Rossi"}, {"tessera", tessera.toStdString()},
                {"vet", Json::array({Json::array(), Json::array({allenamento}), Json::array(), ""})}};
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

class FixturePagina
{
public:
    QTemporaryDir cartella;
    srv::Server server;
    std::unique_ptr<QWidget> finestra;
    tk::Navigatore *navigatore = nullptr;

    // Starts the server (on 127.0.0.32 when free) with the archer.
    bool avviaServer(QString *errore)
    {
        Preferenze::usaFile(cartella.filePath("preferenze.ini"));
        qputenv("SAETTIX_CA_FILE", srv::prova::fileCa().toUtf8());
        Impostazioni::ricarica();
        srv::Opzioni o = srv::prova::opzioniProva(cartella.path());
        o.indirizzo = QHostAddress(QStringLiteral("127.0.0.32"));
        o.hostComandi = o.indirizzo.toString();
        if (!server.avvia(o, errore) && !srv::prova::avviaSuLoopback(server, o, errore))
            return false;
        server.aggiungiArciere(tessera, password, QString(), recordProva().dump());
        return true;
    }

    // A fresh record and channel, and a window showing the base page.
    bool prepara(QString *errore)
    {
        DatiGlobali::arciere = recordProva();
        auto c = std::make_shared<Connessione>([](const QString &) {}, server.indirizzo().toString());
        c->utente = tessera;
        c->password = password;
        if (auto e = QCoro::waitFor(collega(c))) {
            *errore = *e;
            return false;
        }
        DatiGlobali::connessione = c;
        server.rispostaFissa(QStringLiteral("set_vet"), std::nullopt);
        server.ritardaRisposta(QStringLiteral("set_vet"), 0);
        server.svuotaComandiRicevuti();

        finestra = std::make_unique<QWidget>();
        finestra->resize(480, 900);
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
        NativeTableScorePage::completaSalvataggiInSospeso(std::chrono::seconds(5));
        if (auto c = DatiGlobali::connessione)
            QCoro::waitFor(c->stop());
        DatiGlobali::connessione.reset();
    }

    NativeTableScorePage *apri(int indiceScore, bool solaLettura = false, bool lite = false)
    {
        const QString link = json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][size_t(indiceScore)]);
        auto *p = new NativeTableScorePage(link, 0, indiceScore, 1, solaLettura, lite);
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

    // The sheet as the server holds it.
    QString linkSulServer(int indiceScore) const
    {
        const Json r = Json::parse(server.record(tessera));
        return json::qstr(r["vet"][1][0]["score"][size_t(indiceScore)]);
    }
};

// The visible widget `nome` of the page as now built.
template<typename W = QWidget>
W *visibile(QWidget *p, const QString &nome)
{
    for (W *w : p->findChildren<W *>(nome))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The visible button `nome` of the page as now built (a rebuilt area goes later).
inline QAbstractButton *pulsanteVisibile(NativeTableScorePage *p, const QString &nome)
{
    for (QAbstractButton *b : p->findChildren<QAbstractButton *>(nome))
        if (b->isVisible())
            return b;
    return nullptr;
}

// Clicks the keyboard key named `tasto` ("X", "10", "cancella") of the page as now built.
inline bool premi(NativeTableScorePage *p, const QString &tasto)
{
    auto *b = pulsanteVisibile(p, QStringLiteral("tasto_") + tasto);
    if (!b)
        return false;
    QSignalSpy ricostruita(p, &tk::Pagina::ricostruita);
    QTest::mouseClick(b, Qt::LeftButton);
    return ricostruita.wait(1000) || ricostruita.count() > 0;
}

inline bool clicca(NativeTableScorePage *p, const QString &nome)
{
    auto *b = pulsanteVisibile(p, nome);
    if (!b)
        return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

} // namespace prova
