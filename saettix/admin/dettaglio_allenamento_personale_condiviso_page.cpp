#include "admin/dettaglio_allenamento_personale_condiviso_page.h"

#include "link_score.h"
#include "native_table_score_page.h"
#include "native_visual_score_page.h"
#include "statistiche_allenamento_widget.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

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
    auto *col = tk::colonnaScorrevole(area);
    col->setSpacing(t.spaziatura);

    auto *info = new tk::Card;
    auto *rigaData = new QHBoxLayout;
    rigaData->setSpacing(10);
    rigaData->addWidget(tk::etichettaIcona(QStringLiteral("calendar_today"), 22, t.testoPrimario));
    rigaData->addWidget(tk::etichetta(json::testo(m_allenamento, "data"), tk::StileTesto::Grassetto), 1);
    info->colonna()->addLayout(rigaData);
    info->colonna()->addWidget(tk::divisore());
    auto *rigaTipo = new QHBoxLayout;
    rigaTipo->setSpacing(10);
    rigaTipo->addWidget(tk::etichettaIcona(QStringLiteral("category"), 22, t.testoPrimario));
    rigaTipo->addWidget(tk::etichetta(json::testo(m_allenamento, "tipo")), 1);
    info->colonna()->addLayout(rigaTipo);
    col->addWidget(info);

    col->addWidget(tk::etichetta(QStringLiteral("Cose da fare"), tk::StileTesto::Piccolo));
    col->addWidget(campoLettura(QStringLiteral("coseDaFare"), json::testo(m_allenamento, "cose_da_fare"), 3));
    col->addWidget(tk::etichetta(QStringLiteral("Descrizione / Feedback"), tk::StileTesto::Piccolo));
    col->addWidget(campoLettura(QStringLiteral("descrizione"), json::testo(m_allenamento, "descrizione"), 4));

    const Json &score = json::lista(m_allenamento, "score");
    if (!score.empty())
        col->addWidget(new StatisticheAllenamentoWidget(score, json::testo(m_allenamento, "tipo")));
    auto *testa = new QHBoxLayout;
    testa->addWidget(tk::etichetta(QStringLiteral("Score Registrati"), tk::StileTesto::Titolo), 1);
    if (!score.empty()) {
        int somma = 0;
        for (const Json &l : score)
            somma += LinkScore::totale(json::qstr(l)).value_or(0);
        auto *tot = tk::etichetta(QStringLiteral("Tot: ") + QString::number(somma),
                                  {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoAccento});
        tot->setObjectName(QStringLiteral("totaleScore"));
        testa->addWidget(tot);
    }
    col->addLayout(testa);
    if (score.empty()) {
        auto *vuoto = tk::etichetta(QStringLiteral("Nessuno score registrato."), {.allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunoScore"));
        col->addWidget(vuoto);
    }
    for (std::size_t i = 0; i < score.size(); ++i) {
        const int totale = LinkScore::totale(json::qstr(score[i])).value_or(0);
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardScore"));
        card->impostaCliccabile(true);
        card->impostaPadding(10);
        auto *r = new QHBoxLayout;
        r->setSpacing(12);
        r->addWidget(tk::etichettaIcona(QStringLiteral("check_circle"), 26, t.barraSuccesso));
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        testi->addWidget(tk::etichetta(QStringLiteral("Score ") + QString::number(i + 1), tk::StileTesto::Grassetto));
        auto *sotto = tk::etichetta(totale < 1 ? QStringLiteral("In corso...") : QStringLiteral("Punteggio: ") + QString::number(totale),
                                    tk::StileTesto::Piccolo);
        sotto->setObjectName(QStringLiteral("punteggioScore"));
        testi->addWidget(sotto);
        r->addLayout(testi, 1);
        r->addWidget(tk::etichettaIcona(QStringLiteral("visibility"), 24, t.testoSecondario));
        card->colonna()->addLayout(r);
        connect(card, &tk::Card::cliccata, this, [this, i] { apriScore(int(i)); });
        col->addWidget(card);
    }
    col->addStretch();
}

QCoro::Task<> DettaglioAllenamentoPersonaleCondivisoPage::apriScore(int indice)
{
    const Json &score = json::lista(m_allenamento, "score");
    tk::Navigatore *nav = navigatore();
    if (!nav || indice < 0 || std::size_t(indice) >= score.size())
        co_return;
    const QString link = json::qstr(score[std::size_t(indice)]);
    tk::Pagina *pagina = LinkScore::isVisuale(link)
        ? static_cast<tk::Pagina *>(new NativeVisualScorePage(link, 0, indice, 0, true))
        : new NativeTableScorePage(link, 0, indice, 0, true, false);
    tk::Attesa<QVariant> chiusa = nav->push(pagina);
    co_await chiusa;
}
