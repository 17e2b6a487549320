/*
 * Shows an eight-second warning bar on the page naming the contested ends, with the text made by
 * `FusioneRecord::testoContese`.
 */
#include "contese_score.h"

#include "fusione_record.h"
#include "toolkit/messaggi.h"

#include <chrono>

void avvisaContese(QWidget *pagina, const QList<int> &contese)
{
    if (!contese.isEmpty())
        tk::BarraMessaggio::mostra(pagina, {.testo = FusioneRecord::testoContese(contese),
                                            .tipo = tk::TipoMessaggio::Avviso,
                                            .durata = std::chrono::seconds(8)});
}
