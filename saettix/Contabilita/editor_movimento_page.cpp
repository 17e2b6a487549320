#include "Contabilita/editor_movimento_page.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

EditorMovimentoPage::EditorMovimentoPage(qint64 idAnnoContabile, QWidget *genitore)
    : tk::Pagina(genitore), m_idAnno(idAnnoContabile)
{
    setObjectName(QStringLiteral("EditorMovimentoPage"));
    impostaRisultato(false);
}

void EditorMovimentoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Nuovo Movimento"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("editor"), -1, tk::tema().larghezzaModulo);
    col->addWidget(tk::etichetta(QStringLiteral("La registrazione dei movimenti sarà disponibile a breve."),
                                 {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
    col->addStretch();
}
