#pragma once
// The year screen's "Movimenti" tab: the current cash and bank balances, the count, the
// search field, the filter sheet and the list of movements. It loads the movements itself
// (`_caricaMovimenti`) and hands every list it loads to the report tab (`movimentiCaricati`).
//
// A large year has 100,000 movements: the reply is decoded, summed and put in date order
// on a worker, and so is every search and filter: the interface thread only takes the
// rows. A newer key or filter stops the older one's work, and only the latest load and
// the latest filter are shown.
//
//     auto *movimenti = new SchedaMovimenti(anno);
//     connect(movimenti, &SchedaMovimenti::aperturaRichiesta, ...);   // a tapped movement
//     connect(movimenti, &SchedaMovimenti::ricaricaRichiesta, ...);   // after a deletion
#include "Contabilita/anno_contabile.h"
#include "Contabilita/filtri_movimenti.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QThread;
class VistaMovimenti;
namespace tk { class CampoTesto; }

class SchedaMovimenti : public QWidget
{
    Q_OBJECT
public:
    using Movimenti = std::shared_ptr<const std::vector<MovimentoContabile>>;
    explicit SchedaMovimenti(AnnoContabile anno, QWidget *genitore = nullptr);

    QCoro::Task<> _caricaMovimenti();
    const Movimenti &movimenti() const { return m_movimenti; }
    bool caricamento() const { return m_caricamento; }
    // The spinner while a write of the year is out; off again shows the rows.
    void impostaAttesa(bool attesa);
    Saldi saldi() const { return m_saldi; }
    const FiltriMovimenti &filtri() const { return m_filtri; }
    // Indices into `movimenti()` as shown, after the latest search and filter.
    const std::vector<int> &filtrati() const { return m_filtrati; }
    // The thread the latest search or filter ran on (a worker; tests read it).
    QThread *filoUltimaRicerca() const { return m_filoRicerca->load(); }
    // The year's opening balances changed: the balances are summed again.
    void _calcolaSalditotali();

signals:
    void movimentiCaricati(SchedaMovimenti::Movimenti movimenti);
    void aperturaRichiesta(const MovimentoContabile &movimento);
    void ricaricaRichiesta();
    void filtratiAggiornati();   // once per search or filter shown

private:
    QCoro::Task<> eliminaMovimento(qint64 idMovimento);
    QCoro::Task<> mostraPannelloFiltri();
    // Starts the search and filter of `m_filtri` on a worker; the newest wins.
    QCoro::Task<> filtriCambiati();
    void mostraFiltrati(std::vector<int> filtrati);
    void _buildTabMovimenti();
    QWidget *_buildRiquadroSaldo(const QString &etichetta, QLabel *&valore);

    AnnoContabile m_anno;
    Movimenti m_movimenti = std::make_shared<const std::vector<MovimentoContabile>>();
    // Every movement in list order (date text, then id): a search walks it, never sorts.
    std::shared_ptr<const std::vector<int>> m_ordine = std::make_shared<const std::vector<int>>();
    bool m_caricamento = true;
    int m_turnoCaricamento = 0;
    // The search and filter under way; a newer one raises it and the older stops.
    std::shared_ptr<std::atomic<int>> m_turnoFiltro = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<QThread *>> m_filoRicerca = std::make_shared<std::atomic<QThread *>>(nullptr);
    Saldi m_saldi;
    FiltriMovimenti m_filtri;
    std::vector<int> m_filtrati;

    QWidget *m_attesa = nullptr, *m_testa = nullptr;
    QLabel *m_cassa = nullptr, *m_banca = nullptr, *m_conteggio = nullptr, *m_nessuno = nullptr;
    tk::CampoTesto *m_ricercaMovimenti = nullptr;
    VistaMovimenti *m_vista = nullptr;
};
