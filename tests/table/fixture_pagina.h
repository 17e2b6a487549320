#pragma once
// The shared session fixture with an archer record whose personal trainings hold
// one sheet of every table kind.
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "link_prova.h"
#include "native_table_score_page.h"
#include "toolkit/barriera_uscita.h"

#include <sessione_prova.h>

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace prova {

inline const QString tessera = QStringLiteral("4242");
inline const QString password = QStringLiteral("frecce");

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

class FixturePagina : public SessioneProva
{
public:
    FixturePagina() : SessioneProva(prova::tessera, prova::password) {}

    // Starts the server with the archer.
    bool avviaServer(QString *errore)
    {
        return SessioneProva::avviaServer(recordProva(), errore);
    }

    // A fresh record and channel, and a window showing the base page.
    bool prepara(QString *errore)
    {
        server.rispostaFissa(QStringLiteral("set_vet"), std::nullopt);
        server.ritardaRisposta(QStringLiteral("set_vet"), 0);
        if (!apriSessione(recordProva(), QSize(480, 900), errore))
            return false;
        server.svuotaComandiRicevuti();
        return true;
    }

    void chiudi()
    {
        finestra.reset();
        navigatore = nullptr;
        tk::BarrieraUscita::completa(std::chrono::seconds(5));
        chiudiSessione();
    }

    NativeTableScorePage *apri(int indiceScore, bool solaLettura = false, bool lite = false)
    {
        const QString link = json::qstr(DatiGlobali::arciere["vet"][1][0]["score"][size_t(indiceScore)]);
        auto *p = new NativeTableScorePage(
            link, {.indiceScore = indiceScore, .indiceLista = 1,
                   .accesso = solaLettura ? AccessoScore::SolaLettura : AccessoScore::Modifica},
            lite ? ArchivioScore::Lite : ArchivioScore::Record);
        navigatore->push(p);
        return p;
    }

    // The sheet as the server holds it.
    QString linkSulServer(int indiceScore) const
    {
        return json::qstr(voce(recordSulServer(), "/vet/1/0/score/" + std::to_string(indiceScore)));
    }
};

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
