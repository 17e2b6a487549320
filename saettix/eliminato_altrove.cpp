#include "eliminato_altrove.h"

#include "toolkit/console.h"
#include "toolkit/messaggi.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"

#include <QPointer>

void eliminatoAltrove(tk::Pagina *pagina, const QString &testo)
{
    if (!pagina)
        return;
    QPointer<QWidget> finestra = pagina->window();
    tk::console(testo);
    // A dialog over the page (its edit, a confirmation) could only fail now.
    if (finestra)
        for (tk::Modale *m : finestra->findChildren<tk::Modale *>())
            if (m->aperta() && !m->chiusa())
                m->chiudi();
    pagina->chiudi(true);
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, {.testo = testo, .tipo = tk::TipoMessaggio::Avviso});
}
