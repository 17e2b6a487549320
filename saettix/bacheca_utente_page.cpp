/*
 * Builds the notice board page around one ElencoMessaggiBacheca that the page keeps. Messages are
 * loaded during setup, and the list fills the whole page area. Each tapped message pushes a detail
 * page onto the page's navigator.
 */
#include "bacheca_utente_page.h"

#include "dettaglio_messaggio_utente_page.h"
#include "elenco_messaggi_bacheca.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/navigatore.h"

#include <QVBoxLayout>

BachecaUtentePage::BachecaUtentePage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    m_elenco = conserva(new ElencoMessaggiBacheca);
    connect(m_elenco, &ElencoMessaggiBacheca::messaggioToccato, this, [this](const Json &m) {
        // A tap does nothing when the page has no navigator.
        if (tk::Navigatore *nav = navigatore())
            nav->push(new DettaglioMessaggioUtentePage(m));
    });
}

void BachecaUtentePage::impostazione()
{
    m_elenco->caricaMessaggi(true);
}

void BachecaUtentePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Bacheca"));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_elenco, 1);   // its cards and field keep the theme's column
}
