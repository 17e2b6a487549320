#pragma once
// The Lite page's access face, "Saettix Lite - Accesso", until the Lite identity is
// known: the card number looked up on the federation's status page ("Accedi", or Return
// in the field), or the identity typed by hand ("Inserisci"). The identity found goes
// into DatiLite with the trainings already in the file, and is saved.
//
//     m_accesso = new AccessoLite(this, m_dati);   // the Lite page: guards, dialogs, rebuilds
//     connect(m_accesso, &AccessoLite::identificato, ...);   // show the Lite home
//     m_accesso->costruisci(area);
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class DatiLite;
class QPushButton;
class QWidget;
namespace tk {
class CampoTesto;
class Pagina;
}

class AccessoLite : public QObject
{
    Q_OBJECT
public:
    AccessoLite(tk::Pagina *pagina, DatiLite &dati);

    // The lookup gives up when no byte has moved for this long; tests shorten it.
    static inline int attesaFederazioneMs = 20000;

    // A lookup running.
    bool inCaricamento() const { return m_inCaricamento; }
    // The title bar and the two cards.
    void costruisci(QWidget *area);

signals:
    // The identity is in DatiLite (its save follows).
    void identificato();
    void errore(const QString &testo);

private:
    QCoro::Task<> eseguiLoginFitarco();
    QCoro::Task<> _mostraDialogoIserisciDati();
    // DatiLite takes the identity, the Lite home shows, then the save.
    QCoro::Task<> entra(QString tessera, QString nome, QString societa);

    tk::Pagina *m_pagina;
    DatiLite &m_dati;
    bool m_inCaricamento = false;
    tk::CampoTesto *m_controllerTessera = nullptr;
    QString m_indirizzoStatoFederazione;
    QPointer<QPushButton> m_accedi;
};
