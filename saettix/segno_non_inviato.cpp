/*
 * Keeps the unsent-changes mark on the title bar in step with SessioneUtente::nonInviate: it is
 * set once now and again on every change.
 */
#include "segno_non_inviato.h"

#include "dati_globali.h"
#include "sessione_utente.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/pagina.h"

#include <QPointer>

namespace SegnoNonInviato {

void segui(tk::Pagina *pagina)
{
    // The QPointer turns a call after the page is gone into a no-op. An empty icon name removes
    // the mark.
    const auto aggiorna = [p = QPointer<tk::Pagina>(pagina)] {
        if (p)
            p->barraTitolo()->impostaSegno(SessioneUtente::nonInviate.value() > 0 ? QStringLiteral("cloud_off") : QString(),
                                           QString::fromUtf8(suggerimento));
    };
    aggiorna();
    SessioneUtente::nonInviate.aggiungiAscoltatore(pagina, aggiorna);
}

} // namespace SegnoNonInviato
