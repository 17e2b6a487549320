#pragma once
// The instructor's read-only look at the club's athletes: the archer list with a
// search field (one tk::ElencoSchede, the reply read and its rows made on a
// worker), and one archer's profile (data, custom fields, bows and arrows).
// Nothing is written to the server.
#include "admin/pagina_arcieri.h"
#include "json.h"
#include "toolkit/pagina.h"

#include <QByteArray>

#include <optional>
#include <qcorotask.h>

class ProfiliAtletiIstruttorePage : public PaginaArcieri
{
    Q_OBJECT
public:
    explicit ProfiliAtletiIstruttorePage(QWidget *genitore = nullptr);

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void rigaPremuta(const Json &riga, const QString &pulsante) override;

private:
    QCoro::Task<> caricaArcieri();
};

class DettaglioProfiloArcierePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioProfiloArcierePage(QString tesseraArciere, QWidget *genitore = nullptr);

    bool caricamento() const { return m_caricamento; }
    const std::optional<Json> &profilo() const { return m_profilo; }
    bool haFoto() const { return m_foto.has_value(); }

    // A label and its value; no widget at all when the value is blank.
    static QWidget *_buildInfoRow(const QString &label, const QString &value, bool isLongText = false);

signals:
    void caricamentoFinito();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;

private:
    QCoro::Task<> caricaDati();
    QWidget *costruisciIntestazione();
    QWidget *costruisciCardArco(const Json &arco);

    const QString m_tesseraArciere;
    std::optional<Json> m_profilo;
    std::optional<QByteArray> m_foto;
    bool m_caricamento = true;
};
