#pragma once
// The read-only summaries of the personal-data page, one object each: the fees
// (`quote`, "get_riepilogo_contabile_utente") and the loans (`prestiti`,
// "get_prestiti_utente"). Each loads its list and builds, from what it holds, a
// card with a spinner while loading, a card with its empty line (after "no", "",
// "[]", a failure or a reply that is no JSON list), or one expandable section a
// row; a section opened stays open across rebuilds. `azzera` (the card number
// changed) drops the replies still on their way.
//
//     m_quote = RiepilogoPersonale::quote(this);   // a child of the page
//     connect(m_quote, &RiepilogoPersonale::cambiato, this, [this] { ricostruisci(); });
//     m_quote->carica();                             // in impostazione()
//     col->addWidget(m_quote->costruisci());         // in costruisci()
#include "json.h"
#include "tipi_server.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

namespace tk {
class Pagina;
class SezioneEspandibile;
}

class RiepilogoPersonale : public QObject
{
    Q_OBJECT
public:
    static RiepilogoPersonale *quote(tk::Pagina *pagina);
    static RiepilogoPersonale *prestiti(tk::Pagina *pagina);

    // The grey bold heading of the page's groups ("SITUAZIONE QUOTE SOCIETARIE").
    static QLabel *intestazione(const QString &testo);

    bool inCaricamento() const { return m_caricamento; }
    // Back to an empty list that is loading; replies still on their way are dropped.
    void azzera();
    // Sends the command; the list, once here, replaces the one held and `cambiato` follows.
    // Stops when the page is closed.
    QCoro::Task<> carica();
    QWidget *costruisci();

signals:
    void cambiato();

private:
    struct Tipo
    {
        QString comando;
        QString nomeElenco, nomeCaricamento, nomeVuoto;   // object names
        QString testoVuoto;
        QString chiave;   // of a row's open state, + its index
        tk::SezioneEspandibile *(*sezione)(const Json &riga, bool aperta);
    };
    RiepilogoPersonale(const Tipo &tipo, tk::Pagina *pagina);
    static tk::SezioneEspandibile *costruisciQuota(const RiepilogoQuote &riga, bool aperta);
    static tk::SezioneEspandibile *costruisciPrestito(const VocePrestito &riga, bool aperta);

    const Tipo &m_tipo;
    tk::Pagina *m_pagina;
    Json m_righe = Json::array();
    bool m_caricamento = true;
    int m_generazione = 0;   // loads of an earlier card number drop their reply
    QMap<QString, bool> m_aperte;
};
