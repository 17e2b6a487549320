#pragma once
// The year screen's "Quote" tab: every archer of the club with the fees assigned for the
// year, the assign / change / delete of a fee, the import from the previous year and the
// price-list dialog. It loads its own data (the year's fee rows and the archers, side by
// side); the year screen starts `carica` with its other tabs and reads the archers for the
// movements' labels.
//
//     auto *quote = new SchedaQuote(anno);   // the year map the screen holds
//     auto caricamento = quote->carica();    // fees and archers
//     quote->etichettaArciere(tessera);      // "Rossi Mario (12345)", none when unknown
//
// Every write goes through `inviaScrittura` (scrittura.h): its failure or refusal shows,
// and the fee rows are loaded again either way.
#include "Contabilita/anno_contabile.h"
#include "comando.h"
#include "tipi_server.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class QModelIndex;
class QVBoxLayout;
namespace tk {
class CampoTesto;
class ElencoSchede;
class ModelloSchedeFisse;
}

class SchedaQuote : public QWidget
{
    Q_OBJECT
public:
    explicit SchedaQuote(AnnoContabile anno, QWidget *genitore = nullptr);

    // The fee rows and the archers together.
    QCoro::Task<> carica();
    const Json &quoteArcieri() const { return m_quote; }
    bool caricamentoQuote() const { return m_caricamento; }
    // `RigaTessera` rows without "base", by display name in character-code order.
    const Json &tuttiGliArcieri() const { return m_arcieri; }
    // "[2] [1] ([0])" of the archer with that card; none when not among the loaded ones.
    std::optional<QString> etichettaArciere(const QString &tessera) const;

private:
    QCoro::Task<> caricaQuote();
    QCoro::Task<> caricaTuttiGliArcieri();
    void _buildTabQuote();
    void rigaPremuta(const QModelIndex &i, const QString &pulsante);
    QCoro::Task<> mostraDialogAssegnaQuota(QString tessera, QString nome);
    QCoro::Task<> mostraDialogModificaQuotaAssegnata(QString tessera, QString nome, QuotaAssegnata riga);
    QCoro::Task<> eliminaQuota(QString tessera, QuotaAssegnata riga);
    QCoro::Task<> importaQuoteDaAnnoPrecedente();
    QCoro::Task<> apriGestioneListino();
    // The price list, or a failure already told to the user.
    QCoro::Task<std::optional<Json>> caricaListino();
    // One write of this tab: sent under the spinner, then the fee rows again.
    QCoro::Task<bool> scrivi(Comando comando, QString cosa, QString successo);
    qint64 idAnno() const;

    AnnoContabile m_anno;
    Json m_quote = Json::array();
    bool m_caricamento = true;
    Json m_arcieri = Json::array();
    QString m_ricercaQuote;
    QSet<QString> m_aperte;   // card numbers of the opened archers' cards

    QVBoxLayout *m_colonna = nullptr;
    QWidget *m_testa = nullptr, *m_vuoto = nullptr;
    tk::CampoTesto *m_controllerRicercaQuote = nullptr;
    tk::ElencoSchede *m_elenco = nullptr;   // one card list: archers and, opened, their fees
    tk::ModelloSchedeFisse *m_modello = nullptr;
};
