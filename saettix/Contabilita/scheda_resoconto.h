#pragma once
// The year screen's "Resoconto" tab: the period report of the movements the movements
// tab loaded, the print choices (merge groups, excluded categories, the two PDF options)
// and "Genera Documento PDF". It sends nothing: it is handed each new movements list and
// works the report out on a worker (a large year has 100,000 movements); only the result
// of its latest inputs is shown.
//
//     resoconto->impostaAttesa(true);            // the movements are loading: a spinner
//     resoconto->impostaMovimenti(movimenti);    // loaded: the report is worked out
//     resoconto->ricalcola();                    // the year's opening balances changed
#include "Contabilita/anno_contabile.h"
#include "Contabilita/generatore_pdf.h"
#include "Contabilita/resoconto.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <memory>

class SchedaResoconto : public QWidget
{
    Q_OBJECT
public:
    using Movimenti = std::shared_ptr<const std::vector<MovimentoContabile>>;
    explicit SchedaResoconto(AnnoContabile anno, QWidget *genitore = nullptr);

    void impostaAttesa(bool attesa);
    void impostaMovimenti(Movimenti movimenti);
    void ricalcola();
    const Resoconto &resoconto() const { return m_resoconto; }
    // The twelve values handed to the PDF for the current report.
    DatiStampa datiStampa() const;
    // Built when shown: a large year has hundreds of categories, a row of widgets each.
    void aggiorna();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<> calcola();
    void _buildTabResoconto();
    QWidget *_buildMiniTotale(const QString &etichetta, const QColor &colore, Importo valore, bool bold = false);
    QWidget *_buildCheckboxStampa(const QString &nome, Importo valore);
    QCoro::Task<> scegliPeriodo(bool inizio);
    QCoro::Task<> mostraDialogAccorpaVoci();

    AnnoContabile m_anno;
    Movimenti m_movimenti = std::make_shared<const std::vector<MovimentoContabile>>();
    bool m_attesa = true;        // the movements or their report are on their way
    int m_turno = 0;             // only the latest report is shown
    ParametriResoconto m_parametri;
    Resoconto m_resoconto;
    QSet<QString> m_categorieEscluse;
    bool m_mostraCassaBanca = true, m_mostraPatrimonio = true;
    bool m_daCostruire = true;
    QWidget *m_corpo = nullptr;
};
