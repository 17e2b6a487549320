#pragma once
// The membership pass "Saettix Pass": the archer's club card with photo, data,
// certificate status and the card number as Code 128 and QR code. Read-only;
// it shows the cached photo file and sends nothing.
#include "json.h"

#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class SaettixPassPage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit SaettixPassPage(QWidget *genitore = nullptr);

    static QString formattaData(const std::optional<QString> &s);
    // "label value" with the value bold, 16 px when highlighted, else 14.5.
    static QString _buildDatoRow(const QString &label, const QString &value, bool isHighlight = false);
    // The card number the codes encode.
    static QString numeroTessera();
    static bool scaduto(const Json &arciere, const QDate &oggi);

    std::optional<QString> fotoLocale;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> caricaFotoLocale();
};
