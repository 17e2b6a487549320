#pragma once
// One accounting year (title: the year's name) in three tabs, each a widget with its own
// loads and state: "Movimenti" (SchedaMovimenti), "Quote" (SchedaQuote) and "Resoconto"
// (SchedaResoconto, fed with every movements list the first tab loads). The page keeps
// the year map, the tab bar, the title bar's "Modifica Saldi Iniziali" and the
// "Registra" button; it opens the movement editor and detail and reloads every tab
// (`caricaDati`) after a change there, after a deletion and on a `Cambiamenti::contabilita`
// of this year (made elsewhere). An open movement detail whose movement a load no longer
// holds is told it was deleted elsewhere, and leaves.
#include "Contabilita/anno_contabile.h"
#include "Contabilita/filtri_movimenti.h"
#include "Contabilita/generatore_pdf.h"
#include "Contabilita/resoconto.h"
#include "toolkit/pagina.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class SchedaMovimenti;
class VisualizzaMovimentoPage;
class SchedaQuote;
class SchedaResoconto;
namespace tk { class Schede; }

class DettaglioAnnoContabilePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit DettaglioAnnoContabilePage(AnnoContabile anno, QWidget *genitore = nullptr);

    const AnnoContabile &anno() const { return m_anno; }
    tk::Schede *schede() const { return m_schede; }
    SchedaMovimenti *schedaMovimenti() const { return m_movimenti; }
    SchedaQuote *schedaQuote() const { return m_quote; }
    SchedaResoconto *schedaResoconto() const { return m_resoconto; }

    // What the tabs show (for tests).
    const std::vector<MovimentoContabile> &movimenti() const;
    bool caricamentoMovimenti() const;
    Saldi saldi() const;
    const FiltriMovimenti &filtri() const;
    const std::vector<int> &filtrati() const;
    const Resoconto &resoconto() const;
    DatiStampa datiStampa() const;
    const Json &quoteArcieri() const;
    bool caricamentoQuote() const;
    const Json &tuttiGliArcieri() const;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> caricaDati();
    QCoro::Task<> mostraDialogModificaSaldi();
    QCoro::Task<> apriMovimento(MovimentoContabile movimento);
    QCoro::Task<> apriEditor();

    AnnoContabile m_anno;
    tk::Schede *m_schede = nullptr;
    SchedaMovimenti *m_movimenti = nullptr;
    SchedaQuote *m_quote = nullptr;
    SchedaResoconto *m_resoconto = nullptr;
    QMetaObject::Connection m_ascolto;
    QPointer<VisualizzaMovimentoPage> m_dettaglio;   // the movement detail opened from here
};
