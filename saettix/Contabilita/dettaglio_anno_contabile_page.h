#pragma once
// One accounting year in three tabs: "Movimenti" (balances, search, filters, the list),
// "Quote" (members' fees) and "Resoconto" (the period report and its PDF). The movements
// are decoded once per load; the filtered list and the report are recomputed only when
// one of their inputs changes.
#include "Contabilita/anno_contabile.h"
#include "Contabilita/filtri_movimenti.h"
#include "Contabilita/generatore_pdf.h"
#include "Contabilita/resoconto.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

class QLabel;
class VistaMovimenti;
namespace tk {
class CampoTesto;
class ElencoSchede;
class ModelloSchedeFisse;
class Schede;
}

class DettaglioAnnoContabilePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioAnnoContabilePage(AnnoContabile anno, QWidget *genitore = nullptr);

    const AnnoContabile &anno() const { return m_anno; }
    const std::vector<MovimentoContabile> &movimenti() const { return _movimenti; }
    bool caricamentoMovimenti() const { return _caricamentoMovimenti; }
    Saldi saldi() const { return {_saldoCassa, _saldoBanca}; }
    const FiltriMovimenti &filtri() const { return m_filtri; }
    const std::vector<int> &filtrati() const { return m_filtrati; }
    const Resoconto &resoconto() const { return m_resoconto; }
    tk::Schede *schede() const { return m_schede; }
    const Json &quoteArcieri() const { return _quoteArcieri; }
    bool caricamentoQuote() const { return _caricamentoQuote; }
    const Json &tuttiGliArcieri() const { return _tuttiGliArcieri; }
    // The twelve values handed to the PDF for the current report.
    DatiStampa datiStampa() const;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> _caricaDati();
    QCoro::Task<> _caricaMovimenti();
    QCoro::Task<> _caricaTuttiGliArcieri();
    // Members' fees tab (dettaglio_anno_contabile_quote.cpp).
    QCoro::Task<> _caricaQuote();
    void _buildTabQuote();
    void costruisciElencoQuote();
    void rigaQuotaPremuta(const QModelIndex &i, const QString &pulsante);
    QCoro::Task<> _mostraDialogAssegnaQuota(QString tessera, QString nome);
    QCoro::Task<> _mostraDialogModificaQuotaAssegnata(QString tessera, QString nome, Json riga);
    QCoro::Task<> eliminaQuota(QString tessera, Json riga);
    QCoro::Task<> _importaQuoteDaAnnoPrecedente();
    QCoro::Task<> _apriGestioneListino();
    // The listino: the items, or a failure already told to the user.
    QCoro::Task<std::optional<Json>> caricaListino();
    void erroreQuote(const QString &cosa, const QString &errore);
    void _calcolaSalditotali(const std::vector<MovimentoContabile> &movimenti);
    QCoro::Task<> _mostraDialogModificaSaldi();
    QCoro::Task<> _mostraPannelloFiltri();
    QCoro::Task<> _eliminaMovimento(qint64 idMovimento);
    QCoro::Task<> _mostraDialogAccorpaVoci();
    QCoro::Task<> apriMovimento(int riga);
    QCoro::Task<> apriEditor();
    QCoro::Task<> scegliPeriodo(bool inizio);
    void erroreScrittura(const QString &cosa, const QString &errore);

    // Recompute after an input changed, then redraw that tab.
    void filtriCambiati();
    void resocontoCambiato();
    void costruisciTabMovimenti();
    void costruisciTabResoconto();   // now if shown, else in the next turn
    void montaTabResoconto();
    QWidget *_buildRiquadroSaldo(const QString &etichetta, Importo valore);
    QWidget *_buildMiniTotale(const QString &etichetta, const QColor &colore, Importo valore, bool bold = false);
    QWidget *_buildCheckboxStampa(const QString &nome, Importo valore, const QColor &colore);

    AnnoContabile m_anno;
    std::vector<MovimentoContabile> _movimenti;
    bool _caricamentoMovimenti = true;
    int m_turnoMovimenti = 0;
    Importo _saldoCassa, _saldoBanca;
    Json _tuttiGliArcieri = Json::array();
    FiltriMovimenti m_filtri;
    std::vector<int> m_filtrati;
    ParametriResoconto m_parametri;
    Resoconto m_resoconto;
    QSet<QString> _categorieEscluse;
    bool _mostraCassaBanca = true, _mostraPatrimonio = true;
    bool m_resocontoDaCostruire = false;

    tk::Schede *m_schede = nullptr;
    QWidget *m_tabMovimenti = nullptr, *m_testaMovimenti = nullptr, *m_tabResoconto = nullptr;
    QWidget *m_corpoResoconto = nullptr;
    QLabel *m_nessunMovimento = nullptr;
    tk::CampoTesto *m_cerca = nullptr;
    VistaMovimenti *m_vista = nullptr;
    QWidget *m_attesaMovimenti = nullptr;
    QMetaObject::Connection m_ascolto;

    Json _quoteArcieri = Json::array();
    bool _caricamentoQuote = true;
    QString _ricercaQuote;
    QWidget *m_tabQuote = nullptr, *m_testaQuote = nullptr, *m_corpoQuote = nullptr;
    tk::CampoTesto *_controllerRicercaQuote = nullptr;
    tk::ElencoSchede *m_elencoQuote = nullptr;   // one card list: archers and, opened, their fees
    tk::ModelloSchedeFisse *m_modelloQuote = nullptr;
    QSet<QString> m_quoteAperte;                 // card numbers of the opened archers' cards
};
