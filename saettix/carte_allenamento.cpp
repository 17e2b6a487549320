/*
 * Builds the pieces of a training's detail view: a header row with the summed total of its score
 * sheets, a card showing the date and kind each on an icon row, and one clickable card per sheet
 * that carries its index as a property. Each function returns a new widget or layout for the
 * caller to place.
 */
#include "carte_allenamento.h"

#include "link_score.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QHBoxLayout *testataScore(const Json &score)
{
    auto *testa = new QHBoxLayout;
    auto *titolo = tk::etichetta(QStringLiteral("Score Registrati"), tk::StileTesto::Titolo);
    titolo->setWordWrap(false);
    testa->addWidget(titolo, 1);
    // With no sheets, the total label is left out entirely rather than showing "Tot: 0".
    if (!score.empty()) {
        int somma = 0;
        for (const Json &l : score)
            somma += LinkScore::totale(json::qstr(l)).value_or(0);
        auto *tot = tk::etichetta(QStringLiteral("Tot: ") + QString::number(somma),
                                  {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoAccento});
        tot->setObjectName(QStringLiteral("totaleScore"));
        testa->addWidget(tot);
    }
    return testa;
}

tk::Card *cartaDataTipo(const QString &data, const QString &tipo)
{
    const tk::Tema &t = tk::tema();
    auto *info = new tk::Card;
    // Wraps a label in an icon row and appends it to the card, with word wrap turned off so each
    // value stays on one line.
    const auto riga = [&](const QString &icona, QLabel *testo) {
        auto *r = new QHBoxLayout;
        r->setSpacing(10);
        r->addWidget(tk::etichettaIcona(icona, 22, t.primario));
        testo->setWordWrap(false);
        r->addWidget(testo, 1);
        info->colonna()->addLayout(r);
    };
    auto *testoData = tk::etichetta(data, tk::StileTesto::Grassetto);
    testoData->setObjectName(QStringLiteral("dataAllenamento"));
    riga(QStringLiteral("calendar_today"), testoData);
    info->colonna()->addWidget(tk::divisore());
    auto *testoTipo = tk::etichetta(tipo);
    testoTipo->setObjectName(QStringLiteral("tipoAllenamento"));
    riga(QStringLiteral("category"), testoTipo);
    return info;
}

tk::Card *cartaScore(int indice, const OpzioniCartaScore &opzioni)
{
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardScore"));
    // The index is stored on the card so a click handler can tell which sheet was picked; the
    // title shows it one-based, so index 0 reads "Score 1".
    card->setProperty("indice", indice);
    card->impostaCliccabile(true);
    card->impostaPadding(10);
    auto *r = new QHBoxLayout;
    r->setSpacing(12);
    r->addWidget(tk::etichettaIcona(opzioni.icona, 26, opzioni.colore));
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    auto *nome = tk::etichetta(QStringLiteral("Score ") + QString::number(indice + 1), tk::StileTesto::Grassetto);
    nome->setObjectName(QStringLiteral("titoloScore"));
    testi->addWidget(nome);
    if (opzioni.totale) {
        // Any total below 1, including 0, reads as a sheet still in progress; with no total at
        // all, the subtitle is not added.
        auto *sotto = tk::etichetta(*opzioni.totale < 1 ? QStringLiteral("In corso...")
                                                        : QStringLiteral("Punteggio: ") + QString::number(*opzioni.totale),
                                    tk::StileTesto::Piccolo);
        sotto->setObjectName(QStringLiteral("sottotitoloScore"));
        testi->addWidget(sotto);
    }
    r->addLayout(testi, 1);
    // The optional widget is added after the stretching text column, so it sits at the row's right
    // end.
    if (opzioni.destra)
        r->addWidget(opzioni.destra);
    card->colonna()->addLayout(r);
    return card;
}
