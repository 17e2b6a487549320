#pragma once
// The shared session fixture for the trainings pages: the in-process club server
// with the archer of record_prova.h, a fixed "today" and "now".
#include "record_prova.h"

#include "dati_globali.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"

#include <sessione_prova.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace prova {

inline const QDateTime adessoProva(QDate(2026, 3, 5), QTime(10, 0));

class FixtureAllenamenti : public SessioneProva
{
public:
    FixtureAllenamenti() : SessioneProva(QStringLiteral("4242"), QStringLiteral("frecce")) {}

    bool avviaServer(QString *errore)
    {
        tk::GestoreTema::impostaAnimazioni(false);
        DatiGlobali::oggi = [] { return adessoProva.date(); };
        DatiGlobali::adesso = [] { return adessoProva; };
        return SessioneProva::avviaServer(record(Json::array()), errore);
    }

    // `r` as the session's record (also on the server), a window with the base page.
    bool prepara(const Json &r, QString *errore, QSize dimensione = {480, 900})
    {
        server.rispostaFissa(QStringLiteral("set_vet"), std::nullopt);
        server.ritardaRisposta(QStringLiteral("set_vet"), 0);
        server.aggiungiArciere(tessera, password, QString(), r.dump());
        if (!apriSessione(r, dimensione, errore))
            return false;
        server.svuotaComandiRicevuti();
        return true;
    }

    QStringList setVet() const
    {
        QStringList l;
        for (const QString &c : server.comandiRicevuti())
            if (c.startsWith(QLatin1String("set_vet||")))
                l.append(c);
        return l;
    }

    template<typename P>
    P *apri(P *p)
    {
        navigatore->push(p);
        return p;
    }
};

// The visible widgets of that name under `radice`, top to bottom.
template<typename W = QWidget>
QList<W *> visibili(QWidget *radice, const QString &nome)
{
    QList<W *> l;
    for (W *w : radice->findChildren<W *>(nome))
        if (w->isVisible())
            l.append(w);
    std::sort(l.begin(), l.end(), [radice](W *a, W *b) {
        return a->mapTo(radice, QPoint()).y() < b->mapTo(radice, QPoint()).y();
    });
    return l;
}

// The visible push button with that text anywhere in `finestra` (dialogs included).
inline QPushButton *pulsanteTesto(QWidget *finestra, const QString &testo)
{
    for (QPushButton *b : finestra->findChildren<QPushButton *>())
        if (b->isVisible() && b->text() == testo)
            return b;
    return nullptr;
}

} // namespace prova

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace prova {

struct RispostaWeb
{
    int stato = 0;
    QByteArray corpo;
    QString tipo;
};

// GET of `percorso` (path and query) on the session's web server.
inline RispostaWeb scaricaWeb(const SessioneProva &s, const QString &percorso)
{
    QNetworkAccessManager rete;
    QNetworkRequest req(QUrl("https://" + s.server.indirizzo().toString() + ':'
                             + QString::number(s.server.portaHttps()) + percorso));
    req.setSslConfiguration(srv::prova::configurazioneClient());
    QNetworkReply *r = rete.get(req);
    QSignalSpy fine(r, &QNetworkReply::finished);
    fine.wait(10000);
    RispostaWeb out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(),
                    r->header(QNetworkRequest::ContentTypeHeader).toString()};
    r->deleteLater();
    return out;
}

} // namespace prova
