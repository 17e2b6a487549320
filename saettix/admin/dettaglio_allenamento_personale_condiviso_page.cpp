/*
 * Shows one shared personal training read-only: a card with date and type, two fixed-height
 * read-only text boxes, statistics when there are scores, a score header, and one card per score
 * sheet. costruisci reads everything from the JSON kept since construction. A click on a card
 * calls apriScore with that card's index, and apriScore waits until the read-only sheet view is
 * closed.
 */
#include "admin/dettaglio_allenamento_personale_condiviso_page.h"

#include "carte_allenamento.h"
#include "link_score.h"
#include "pagina_score.h"
#include "statistiche_allenamento_widget.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The box is sized to show a fixed number of lines: lineSpacing × righe + 2 × documentMargin + 6.
// With lineSpacing 18, margin 4 and 3 lines that is 54 + 8 + 6 = 68 px. Longer text scrolls inside
// the box.
QPlainTextEdit *campoLettura(const QString &nome, const QString &testo, int righe)
{
    auto *c = new QPlainTextEdit;
    c->setObjectName(nome);
    c->setReadOnly(true);
    c->setPlainText(testo);
    c->setFixedHeight(c->fontMetrics().lineSpacing() * righe + 2 * int(c->document()->documentMargin()) + 6);
    return c;
}

} // namespace

DettaglioAllenamentoPersonaleCondivisoPage::DettaglioAllenamentoPersonaleCondivisoPage(Json allenamento, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_allenamento(std::move(allenamento))
{
    setObjectName(QStringLiteral("dettaglioCondiviso"));
}

void DettaglioAllenamentoPersonaleCondivisoPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Condiviso"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);

    col->addWidget(cartaDataTipo(json::testo(m_allenamento, "data"), json::testo(m_allenamento, "tipo")));

    col->addWidget(tk::etichetta(QStringLiteral("Cose da fare"), tk::StileTesto::Piccolo));
    col->addWidget(campoLettura(QStringLiteral("coseDaFare"), json::testo(m_allenamento, "cose_da_fare"), 3));
    col->addWidget(tk::etichetta(QStringLiteral("Descrizione / Feedback"), tk::StileTesto::Piccolo));
    col->addWidget(campoLettura(QStringLiteral("descrizione"), json::testo(m_allenamento, "descrizione"), 4));

    // An empty score list skips the statistics widget and shows the "no score" label instead of
    // cards. The score header is added in both cases.
    const Json &score = json::lista(m_allenamento, "score");
    if (!score.empty())
        col->addWidget(new StatisticheAllenamentoWidget(score, json::testo(m_allenamento, "tipo")));
    col->addLayout(testataScore(score));
    if (score.empty()) {
        auto *vuoto = tk::etichetta(QStringLiteral("Nessuno score registrato."), {.allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunoScore"));
        col->addWidget(vuoto);
    }
    for (std::size_t i = 0; i < score.size(); ++i) {
        // The total comes from LinkScore::totale on the sheet's string. A sheet with no readable
        // total shows 0.
        tk::Card *card = cartaScore(int(i), {.icona = QStringLiteral("check_circle"),
                                             .colore = t.barraSuccesso,
                                             .totale = LinkScore::totale(json::qstr(score[i])).value_or(0),
                                             .destra = tk::etichettaIcona(QStringLiteral("visibility"), 24, t.testoSecondario)});
        // i is captured by value so each card opens its own sheet. The page is the connection
        // context, so the connection ends when the page is destroyed.
        connect(card, &tk::Card::cliccata, this, [this, i] { apriScore(int(i)); });
        col->addWidget(card);
    }
    col->addStretch();
}

QCoro::Task<> DettaglioAllenamentoPersonaleCondivisoPage::apriScore(int indice)
{
    // The wait covers the whole time the read-only sheet is open. Its result is not used.
    tk::Attesa<QVariant> chiusa = apriScoreInLettura(this, m_allenamento, indice);
    co_await chiusa;
}
