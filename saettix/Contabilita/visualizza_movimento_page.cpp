#include "Contabilita/visualizza_movimento_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

VisualizzaMovimentoPage::VisualizzaMovimentoPage(std::shared_ptr<Json> movimento, std::optional<QString> nomeArciere,
                                                 QWidget *genitore)
    : tk::Pagina(genitore), m_movimento(std::move(movimento)), m_nomeArciere(std::move(nomeArciere))
{
    setObjectName(QStringLiteral("VisualizzaMovimentoPage"));
    impostaRisultato(false);
}

void VisualizzaMovimentoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Movimento"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, tk::tema().larghezzaModulo);
    const MovimentoContabile m = movimentoDa(*m_movimento);
    auto *c = new tk::Card;
    c->colonna()->addWidget(tk::etichetta(m.haCategoria ? m.categoria : QStringLiteral("Categoria"),
                                          tk::StileTesto::Titolo));
    c->colonna()->addWidget(tk::etichetta(m.importo.riga(m.entrata), tk::StileTesto::Grassetto));
    c->colonna()->addWidget(tk::etichetta(m.dataMostrata() + QStringLiteral(" • ") + m.metodo));
    if (!m.descrizione.isEmpty())
        c->colonna()->addWidget(tk::etichetta(m.descrizione));
    if (m_nomeArciere)
        c->colonna()->addWidget(tk::etichetta(*m_nomeArciere, tk::StileTesto::Piccolo));
    col->addWidget(c);
    col->addStretch();
}
