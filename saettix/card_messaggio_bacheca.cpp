/*
 * Builds a detail card for a notice-board message from its "titolo", "data_creazione" and "testo"
 * fields, stacking the title, the date line, a divider and the body in the card's column.
 */
#include "card_messaggio_bacheca.h"

#include "toolkit/testi.h"

#include <QLabel>
#include <QVBoxLayout>

tk::Card *cardMessaggioBacheca(const MessaggioBacheca &messaggio)
{
    auto *card = new tk::Card;
    auto *titolo = tk::etichetta(json::testo(messaggio, "titolo"), {.stile = tk::StileTesto::Grande, .aCapo = true});
    titolo->setObjectName(QStringLiteral("titoloDettaglio"));
    card->colonna()->addWidget(titolo);
    // The date text is shown exactly as the message holds it, with no reformatting.
    card->colonna()->addWidget(tk::etichetta(QStringLiteral("Pubblicato il: ") + json::testo(messaggio, "data_creazione"),
                                             {.colore = tk::Ruolo::TestoSecondario}));
    card->colonna()->addWidget(tk::divisore());
    auto *testo = tk::etichetta(json::testo(messaggio, "testo"), {.dimensione = 16, .aCapo = true});
    testo->setObjectName(QStringLiteral("testoDettaglio"));
    card->colonna()->addWidget(testo);
    return card;
}
