#pragma once
// The administrator's archers management: every archer with a search, the add
// dialog, and per archer an actions sheet (certificate, assistance, password,
// roles, delete) that protects the user's own row and other administrators.
#include "admin/lista_arcieri_page.h"

#include <QDate>

#include <optional>

class GestioneArcieriPage : public ListaArcieriPage
{
    Q_OBJECT
public:
    explicit GestioneArcieriPage(QWidget *genitore = nullptr);

    QCoro::Task<> _apriAzioniArciere(Json riga);
    QCoro::Task<> _mostraDialogScadenzaCertificato(QString tessera, QString parte1, QString parte2,
                                                   std::optional<QString> scadenza);
    // Steps after the pick: sends the date and patches the first matching row.
    QCoro::Task<> _salvaScadenzaCertificato(QString tessera, QString parte1, QDate data);

    // The picker's first day: the stored expiry when it reads, else today; kept
    // inside the picker's range.
    static QDate dataInizialeCertificato(const std::optional<QString> &scadenza, QDate oggi);
    static inline const QDate primoGiorno{2000, 1, 1};
    static inline const QDate ultimoGiorno{2100, 1, 1};

protected:
    QWidget *rigaArciere(const Json &riga) override;
};
