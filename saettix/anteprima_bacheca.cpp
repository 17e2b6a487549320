/*
 * Loads the home shell's board preview with one get_messaggi_bacheca request on the session's
 * channel. A list that arrives replaces the stored messages and fires caricata. With no channel,
 * or when the request fails, it writes a console line and keeps the messages already held, so the
 * dashboard goes on showing them.
 */
#include "anteprima_bacheca.h"

#include "comando.h"
#include "dati_globali.h"

#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/pagina.h"

AnteprimaBacheca::AnteprimaBacheca(tk::Pagina *shell)
    : QObject(shell), m_shell(shell)
{
}

QCoro::Task<> AnteprimaBacheca::_caricaUltimiMessaggiBacheca()
{
    tk::Guardia g(m_shell);
    Json messaggi = Json::array();
    QString errore;
    if (!DatiGlobali::connessione) {
        errore = QStringLiteral("nessuna connessione al server");
    } else {
        Comando comando(QStringLiteral("get_messaggi_bacheca"));
        comando << 2 << 0 << QStringLiteral("None");
        QCoro::Task<tk::Esito<Json>> invio = chiediElenco(comando);
        // "no", "" and "[]": the board is empty.
        tk::Esito<Json> lista = elencoOppureVuoto(co_await invio);
        TK_ESCI_SE_CHIUSA(g);
        if (lista)
            messaggi = std::move(lista).valore();
        else
            errore = lista.errore();
    }
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento ultimi messaggi bacheca: ") + errore);
        co_return;
    }
    // Replaced only on success, and caricata fires only then, so listeners never see a half-loaded
    // or emptied list after a failure.
    m_ultimiMessaggi = std::move(messaggi);
    emit caricata();
}
