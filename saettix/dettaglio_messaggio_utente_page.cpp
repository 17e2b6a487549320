/*
 * Shows one board message to a member, read-only: the message card and an attachments section
 * created in the constructor and placed below it. The section's path callback ignores its reread
 * flag and returns paths_allegati from the record it was given, with no request.
 */
#include "dettaglio_messaggio_utente_page.h"

#include "card_messaggio_bacheca.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/disposizione.h"
#include "toolkit/tema.h"

#include <QVBoxLayout>

DettaglioMessaggioUtentePage::DettaglioMessaggioUtentePage(Json dati, QWidget *genitore)
    : tk::Pagina(genitore), datiMessaggio(std::move(dati)), m_msgData(datiMessaggio)
{
    // With no upload record or delete callback, the section has nothing to send or delete.
    m_allegati = SezioneAllegati::dettaglio(
        this, {.titolo = QStringLiteral("Allegati:"), .percorsi = [this](bool) -> QCoro::Task<std::optional<QString>> {
                   co_return json::testo(m_msgData, "paths_allegati");
               }});
}

void DettaglioMessaggioUtentePage::impostazione()
{
    m_allegati->_scaricaInfoImmagini();
}

void DettaglioMessaggioUtentePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Comunicazione"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(cardMessaggioBacheca(m_msgData));
    m_allegati->costruisci(col);
    col->addStretch();
}
