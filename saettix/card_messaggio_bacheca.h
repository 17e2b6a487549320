#pragma once
// The card of one notice-board message in its detail pages (the members' and the
// staff's): the title in large type, "Pubblicato il: " and the date, a divider and
// the text, all as plain text. Labels named "titoloDettaglio" and "testoDettaglio".
#include "json.h"
#include "tipi_server.h"
#include "toolkit/card.h"

tk::Card *cardMessaggioBacheca(const MessaggioBacheca &messaggio);
