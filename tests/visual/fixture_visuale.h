/*
 * Builds the archer records, score links and input helpers that the visual score tests share, on
 * top of the session fixture. linkNuovo and linkIniziato make the links, and allenamento and
 * recordCon wrap them into a record whose vet slot 1 holds one training. FixtureVisuale loads that
 * record on the server and in the client, and apri opens a score page from it. Call avviaServer
 * once, then prepara before apri in each test and chiudi after it. apri reads the link from
 * DatiGlobali::arciere, so a record must already be in place there.
 */
#pragma once
// The shared session fixture with an archer record whose first personal training
// holds visual sheets.
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "impostazioni.h"
#include "link_score.h"
#include "native_visual_score_page.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/tema.h"
#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"
#include "toolkit/barra_titolo.h"

#include <sessione_prova.h>

#include <QAbstractButton>
#include <QCoroTask>
#include <QTest>

#include <memory>

namespace prova {

// Card number used both for the session's login and inside every link and record built here, so
// links and record name the same archer.
inline const QString tessera = QStringLiteral("5150");
inline const QString password = QStringLiteral("visuale-5150");

inline QString linkNuovo(const QString &tipo = QStringLiteral("Indoor, V.40cm"))
{
    return LinkScore::nuovoLink(Impostazioni::urlWeb(), tipo, QStringLiteral("Rossi"), QStringLiteral("Mario"), tessera, QDate(2026, 3, 5));
}

// A started sheet with `frecce` arrows and `bersagli` targets per end; `volee` as
// given (padded to at least one end).
inline QString linkIniziato(int frecce, int bersagli, QList<VoleeFrecce> volee = {}, bool compound = false,
                            const QString &tipo = QStringLiteral("Indoor, V.40cm"))
{
    // Marked as started so the page opens on the scorecard rather than the settings, as the
    // apertura rows check.
    SchedaVisuale s;
    s.iniziata = true;
    s.frecce = frecce;
    s.bersagli = bersagli;
    s.compound = compound;
    if (volee.isEmpty())
        volee = {SchedaVisuale::_creaVoleeVota(bersagli)};
    s.volee = volee;
    return LinkScore::scriviVisuale(linkNuovo(tipo), s);
}

inline Json allenamento(const QString &data, const QStringList &score)
{
    // Each link becomes a JSON string in the training's score list, in order, so apri's
    // indiceScore indexes this list.
    Json l = Json::array();
    for (const QString &s : score)
        l.push_back(json::stringa(s));
    // The type fields are fixed whatever the links say; the page takes its face from the link
    // itself, as the apertura rows with other faces show.
    return Json{{"data", data.toStdString()}, {"cose_da_fare", ""}, {"descrizione", ""},
                {"tipo", "Indoor, V.40cm"}, {"tipo_gara_ufficiale", "18 m"},
                {"allenamento_privato", false}, {"score", l}};
}

inline Json recordCon(const QStringList &score)
{
    // vet has four slots; only slot 1, the one apri and linkSulServer read, holds a training.
    return Json{{"nome", "Mario"}, {"cognome", "Rossi"}, {"tessera", tessera.toStdString()},
                {"vet", Json::array({Json::array(), Json::array({allenamento("05-03-2026", score)}),
                                     Json::array(), ""})}};
}

class FixtureVisuale : public SessioneProva
{
public:
    FixtureVisuale() : SessioneProva(prova::tessera, prova::password) {}

    bool avviaServer(QString *errore)
    {
        // Switched off before any page exists, so view changes do not run animations the checks
        // would have to wait out.
        tk::GestoreTema::impostaAnimazioni(false);
        return SessioneProva::avviaServer(recordCon({linkNuovo()}), errore);
    }

    // A fresh record on both sides, a channel and a window showing the base page.
    bool prepara(const Json &record, QString *errore, QSize dimensione = QSize(480, 860))
    {
        if (!apriSessione(record, dimensione, errore))
            return false;
        // Sends the record's vet to the server and waits for the reply, so the server copy matches
        // before the page opens.
        QCoro::waitFor(invia(DatiGlobali::connessione, QStringLiteral("set_vet||") + json::codifica(record["vet"])));
        // Drops the commands received so far, set_vet included, so a test sees only the commands
        // its own actions send.
        server.svuotaComandiRicevuti();
        return true;
    }

    void chiudi() { chiudiSessione(); }

    NativeVisualScorePage *apri(int indiceScore = 0, bool solaLettura = false, int indiceAllenamento = 0)
    {
        // Reads from vet slot 1, the same list that indiceLista 1 below names.
        const QString link =
            json::qstr(DatiGlobali::arciere["vet"][1][size_t(indiceAllenamento)]["score"][size_t(indiceScore)]);
        auto *p = new NativeVisualScorePage(
            link, {.indiceAllenamento = indiceAllenamento, .indiceScore = indiceScore, .indiceLista = 1,
                   .accesso = solaLettura ? AccessoScore::SolaLettura : AccessoScore::Modifica});
        navigatore->push(p);
        return p;
    }

    // One round trip on the channel: any save started before it has reached the server.
    void giroCompleto()
    {
        QCoro::waitFor(invia(DatiGlobali::connessione, QStringLiteral("get_data")));
    }

    QString linkSulServer(int indiceAllenamento, int indiceScore) const
    {
        // Reads the server's copy by JSON pointer: training 0, score 1 gives /vet/1/0/score/1.
        return json::qstr(voce(recordSulServer(), "/vet/1/" + std::to_string(indiceAllenamento) + "/score/"
                                                      + std::to_string(indiceScore)));
    }
};

inline QStringList testiBarre(QWidget *w)
{
    QStringList t;
    for (tk::BarraMessaggio *b : tk::Overlay::di(w)->barre())
        t << b->testo();
    return t;
}

inline bool pronto(QWidget *radice, const QString &nome)
{
    // Polled by CLICCA: false while the widget is missing, hidden or disabled.
    QWidget *w = visibile(radice, nome);
    return w && w->isEnabled();
}

inline bool clicca(QWidget *radice, const QString &nome)
{
    QWidget *b = visibile(radice, nome);
    // Returns false instead of clicking, so CLICCA's QVERIFY fails on a disabled control.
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
    // This 20-pixel step starts the drag even when `da` and `a` are close;
    // clicSenzaMovimentoNonPosiziona shows that a 2-pixel move places nothing.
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
