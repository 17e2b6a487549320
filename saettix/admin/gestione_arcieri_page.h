#pragma once
// The administrator's archers management: every archer with a search, the add
// dialog, and per archer an actions sheet (certificate, assistance, password,
// roles, delete) that protects the user's own row and other administrators.
//
// The generated password of a reset is shown only in its dialog: never written to
// the console and gone with the dialog.
#include "admin/lista_arcieri_page.h"

#include <QDate>

#include <optional>

class GestioneArcieriPage : public ListaArcieriPage
{
    Q_OBJECT
public:
    explicit GestioneArcieriPage(QWidget *genitore = nullptr);

    QCoro::Task<> apriAzioniArciere(Json riga);
    // Six staff roles of one archer, saved as the whole role map.
    QCoro::Task<> mostraDialogRuoli(QString tessera, QString parte1);
    // A server-made password shown once, given to the archer on confirmation.
    QCoro::Task<> mostraDialogPassword(QString tessera, QString parte1, QString parte2);
    // Assistance: the session acts for the archer (never saved locally) and the
    // application returns to Home. Every failure leaves the administrator's session.
    QCoro::Task<> accediCome(QString tessera, QString parte1);
    QCoro::Task<> mostraDialogScadenzaCertificato(QString tessera, QString parte1, QString parte2,
                                                  std::optional<QString> scadenza);
    // Steps after the pick: sends the date and patches the first matching row.
    QCoro::Task<> salvaScadenzaCertificato(QString tessera, QString parte1, QDate data);

    // The picker's first day: the stored expiry when it reads, else today; kept
    // inside the picker's range.
    static QDate dataInizialeCertificato(const std::optional<QString> &scadenza, QDate oggi);
    static inline const QDate primoGiorno{2000, 1, 1};
    static inline const QDate ultimoGiorno{2100, 1, 1};

protected:
    void rigaPremuta(const Json &riga, const QString &pulsante) override;
};
