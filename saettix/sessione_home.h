#pragma once
#include "tipi_server.h"
// The home shell's session behind its pages: it installs the push handler on
// DatiGlobali::connessione, re-synchronises the archer record on a push or on a
// resume (DatiGlobali::sincronizzaArciere), rebuilds the channel on resume when none
// exists, tries to end assistance mode on any resume and leaves it at once when the
// channel reports that a re-login lost the assisted archer. It also ends the session:
// "Esci" of the drawer (`logout`) and the server's "Sessione_chiusa||" push both stop
// the channels and put the login page in the shell's place.
//
//     m_sessione = new SessioneHome(this);   // the shell: guards, messages, rebuilds
//     m_sessione->avvia();                   // at set-up
//     m_sessione->alRisveglio();             // on every resume
//
// Every wait is guarded on the shell; what changes is shown by rebuilding it.
#include "toolkit/esito.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace tk { class Pagina; }

class SessioneHome : public QObject
{
    Q_OBJECT
public:
    explicit SessioneHome(tk::Pagina *shell);

    // The push handler installed; the session counts as connected.
    void avvia();
    // False after a resume that could not bring the channel or the record back.
    bool connesso() const { return m_connesso; }

    QCoro::Task<> alRisveglio();
    QCoro::Task<> esciAssistenza();
    // "Esci": "exit" on the open channel, then the login page (with a word on the
    // changes not sent yet).
    QCoro::Task<> logout();
    // Stops the session's channels for good, none reconnecting ("exit" first on the open
    // one when `saluta`).
    QCoro::Task<> chiudiCanali(bool saluta);

private:
    friend class ProvaHome;

    void installaGestoreNotifiche();
    QCoro::Task<> gestisciNotificheServer(AvvisoModifica testo);
    // The record synchronised on the session's channel (the shell rebuilt when it changed); the failure.
    QCoro::Task<tk::Esito<>> risincronizza();
    QCoro::Task<> riapriConnessioneInSicurezza();
    QCoro::Task<> riapriConnessione();
    // The channel's re-login could not act for the assisted archer again: back to
    // the administrator's own session, with the re-login's roles reply.
    QCoro::Task<> assistenzaInterrotta(QString ruoli);
    // The server ended this session (`motivo` of its notice): no channel is left, the
    // login page takes the place of the shell and says why.
    QCoro::Task<> sessioneChiusa(QString motivo);
    // The channel's automatic re-login was refused for the password saved with the
    // session (changed elsewhere meanwhile): the login page, as when the server tells it,
    // with a word on the changes kept for this card.
    QCoro::Task<> accessoNegato();
    void tornaAlLogin(const QString &messaggio, bool errore);

    tk::Pagina *m_shell;
    bool m_connesso = false;
};
