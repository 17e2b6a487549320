#include "scrittura.h"

#include "dati_globali.h"
#include "toolkit/console.h"
#include "toolkit/messaggi.h"
#include "toolkit/spinner.h"

QString testoErroreConnessione() { return QStringLiteral("Errore di connessione."); }

QString testoRifiuto() { return QStringLiteral("Operazione rifiutata dal server."); }

bool rifiutata(const QString &risposta) { return risposta.isEmpty() || risposta == QLatin1String("no"); }

QCoro::Task<Scrittura> inviaScrittura(QWidget *pagina, OpzioniScrittura o)
{
    QPointer<QWidget> p(pagina);
    QCoro::Task<tk::Esito<QString>> invio =
        o.spinner ? tk::conSpinner(pagina, DatiGlobali::invia(o.comando)) : DatiGlobali::invia(o.comando);
    const tk::Esito<QString> r = co_await invio;
    Scrittura s{.esito = !r                                                  ? Scrittura::Esito::Fallita
                         : (o.accettata ? o.accettata(*r) : !rifiutata(*r)) ? Scrittura::Esito::Accettata
                                                                              : Scrittura::Esito::Rifiutata,
                .risposta = r ? *r : r.errore()};
    if (!p)
        co_return s;
    if (!s) {
        tk::console(QStringLiteral("Errore %1: %2")
                        .arg(o.cosa, r ? QStringLiteral("risposta \"%1\"").arg(*r) : r.errore()));
        tk::BarraMessaggio::mostra(p, {.testo = r ? o.rifiuto : testoErroreConnessione(),
                                       .tipo = tk::TipoMessaggio::Errore});
    } else if (!o.successo.isEmpty()) {
        tk::BarraMessaggio::mostra(p, {.testo = o.successo, .tipo = tk::TipoMessaggio::Successo});
    }
    if (o.ricarica)
        o.ricarica();
    co_return s;
}
