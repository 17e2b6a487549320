/*
 * Recognises role-change pushes, tags pages with the role tokens that open them, and applies a new
 * roles text. The tokens live as a dynamic property on each page, and `ammessa` reads them back so
 * `applica` can walk the navigator's stack and send the user back to the first page when needed.
 */
#include "cambio_ruoli.h"

#include "cambiamenti.h"
#include "dati_globali.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"
#include "toolkit/spinner.h"

namespace {

const char *proprieta = "ruoliArea";
const QString prefisso = QStringLiteral("Aggiornamento_ruoli||");

} // namespace

namespace cambioRuoli {

std::optional<QString> daAvviso(const QString &avviso)
{
    if (!avviso.startsWith(prefisso))
        return std::nullopt;
    return avviso.mid(prefisso.size());
}

void richiedi(tk::Pagina *pagina, const QStringList &token)
{
    pagina->setProperty(proprieta, token);
}

bool ammessa(const tk::Pagina *pagina, const QString &ruoli)
{
    const QStringList token = pagina->property(proprieta).toStringList();
    // Matching is a substring test on the whole roles text: token "Gm_" admits "C_Gm_", and a page
    // whose property is unset or empty admits anything.
    return token.isEmpty() || std::any_of(token.begin(), token.end(), [&](const QString &t) { return ruoli.contains(t); });
}

QString testoAreaTolta()
{
    return QStringLiteral("Non hai più accesso a quest'area: i tuoi ruoli sono cambiati.");
}

bool applica(tk::Navigatore *navigatore, const QString &ruoli)
{
    // In assistance, or with an unchanged text, nothing is stored and `Cambiamenti::ruoli` does
    // not fire.
    if (DatiGlobali::tesseraAdminAssistenza || ruoli == DatiGlobali::ruoliUtente)
        return false;
    DatiGlobali::ruoliUtente = ruoli;
    if (!navigatore) {
        Cambiamenti::ruoli.incrementa();
        return true;
    }
    bool tolta = false;
    // Starts at 1, so the root page is never checked, and stops at the first page the new roles no
    // longer open.
    for (int i = 1; i < navigatore->profondita() && !tolta; ++i)
        tolta = !ammessa(navigatore->pagina(i), ruoli);
    if (tolta) {
        // A dialog or sheet of the area goes with it; a spinner closes with its own wait.
        tk::Overlay *overlay = tk::Overlay::di(navigatore);
        // Closes modals from the top down; a spinner stops the loop, leaving it and anything
        // beneath it open.
        while (tk::Modale *m = overlay ? overlay->modaleInCima() : nullptr) {
            if (qobject_cast<tk::SpinnerModale *>(m))
                break;
            m->chiudi();
        }
        navigatore->chiudiFinoAlPrimo();
        tk::BarraMessaggio::mostra(navigatore, {.testo = testoAreaTolta(), .tipo = tk::TipoMessaggio::Errore});
    }
    Cambiamenti::ruoli.incrementa();   // the pages that show what the roles open rebuild
    return true;
}

} // namespace cambioRuoli
