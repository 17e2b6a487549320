#pragma once
// The club's archers registered for each competition, as the server reports them
// with `get_iscritti_gare` (an HTML fragment cut into blocks and lines here).
// Reloaded on every `DatiGlobali::triggerAggiornamento`; the "Legenda" sheet
// explains the status marks.
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

struct ArciereIscritto
{
    QString nomeArciere;
    QString dettaglio;
    bool disiscritto = false;

    bool operator==(const ArciereIscritto &) const = default;
};

struct GaraIscritti
{
    QString nomeGara;
    QList<ArciereIscritto> iscritti;

    bool operator==(const GaraIscritti &) const = default;
};

class IscrittiGarePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit IscrittiGarePage(QWidget *genitore = nullptr);

    static QList<GaraIscritti> parseHtml(const QString &html);
    // Tags removed, then "&lt;", "&gt;", "&quot;" and "&amp;" read as characters.
    static QString stripHtml(const QString &testo);

    bool caricamentoInCorso() const { return !m_datiFuture.has_value(); }
    QList<GaraIscritti> dati() const { return m_datiFuture.value_or(QList<GaraIscritti>()); }
    void mostraLegenda();

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    void onAggiornamento();
    QCoro::Task<> carica();
    static QCoro::Task<QList<GaraIscritti>> scaricaEAnalizzaDati();

    // The finished load; nullopt while it runs.
    std::optional<QList<GaraIscritti>> m_datiFuture;
    quint64 m_generazione = 0;   // only the newest load is shown
    QMetaObject::Connection m_ascolto;
};
