#pragma once
// The home shell's settings drawer "Impostazioni" (CassettoImpostazioni) and its
// dialogs: "Cambia Password", "Associa Telegram", "Cronologia Notifiche" (a web page
// with the device's notice token) and "Esci", which the shell hands to the session.
//
//     m_cassetto = new CassettoHome(this);   // the shell: the drawer's and dialogs' host
//     connect(m_cassetto, &CassettoHome::esciRichiesto, ...);
//     m_cassetto->apri();
#include "comando.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QWidget;
namespace tk {
class Dialogo;
class Pagina;
}

class CassettoHome : public QObject
{
    Q_OBJECT
public:
    explicit CassettoHome(tk::Pagina *shell);

    void apri();

    // Rules of the drawer's dialogs.
    static QString erroreNuovaPassword(const QString &vecchia, const QString &nuova, const QString &conferma);
    // The command for the Telegram field; none when the field holds more than digits.
    static std::optional<Comando> comandoIdTelegram(const QString &campo);
    static QString indirizzoCronologia(const QString &token, bool scuro);

signals:
    void esciRichiesto();

private:
    friend class ProvaHome;

    void costruisci(QWidget *pannello);
    QCoro::Task<> _mostraCambiaPasswordDialog();
    QCoro::Task<> salvaPassword(tk::Dialogo *d, QPushButton *salva, QLabel *errore, QString vecchia, QString nuova,
                                QString conferma);
    QCoro::Task<> _mostraAssociaTelegramDialog();
    QCoro::Task<> salvaTelegram(tk::Dialogo *d, QString testo, QLabel *errore);
    QCoro::Task<> cronologiaNotifiche();

    tk::Pagina *m_shell;
};
