#include "caricamento_incompleto.h"

#include "dati_globali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

namespace caricamentoIncompleto {

namespace {

QString maiuscola(const QString &s)
{
    return s.left(1).toUpper() + s.mid(1);
}

// The premise, the missing files, the question.
QString testo(const Domanda &d)
{
    return d.premessa
        + (d.mancanti == 1 ? QStringLiteral(", ma 1 allegato non è stato caricato.")
                           : QStringLiteral(", ma %1 allegati non sono stati caricati.").arg(d.mancanti))
        + QStringLiteral(" Vuoi tenerlo senza gli allegati mancanti o eliminarlo?");
}

} // namespace

QCoro::Task<bool> chiedi(QWidget *pagina, Domanda d)
{
    tk::Guardia g(pagina);
    const QString nome = maiuscola(d.oggetto);
    auto *dialogo = new tk::Dialogo({.titolo = nome + QStringLiteral(" incompleto")});
    dialogo->setObjectName(QStringLiteral("dialogo") + nome + QStringLiteral("Incompleto"));
    dialogo->contenuto()->addWidget(tk::etichetta(testo(d), {.aCapo = true}));
    dialogo->aggiungiAzione(QStringLiteral("Annulla"));
    dialogo->aggiungiAzione(QStringLiteral("Elimina"), tk::Dialogo::Ruolo::Distruttiva, [dialogo] { dialogo->chiudi(2); });
    dialogo->aggiungiAzione(QStringLiteral("Tieni"), tk::Dialogo::Ruolo::Primaria, [dialogo] { dialogo->chiudi(1); });
    tk::Attesa<QVariant> chiusura = dialogo->mostra(pagina);
    const QVariant scelta = co_await chiusura;
    if (!g)
        co_return false;
    if (scelta == QVariant(1))
        co_return true;
    if (scelta != QVariant(2))
        co_return false;
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(d.comandoElimina);
    const tk::Esito<QString> r = co_await invio;
    if (!g)
        co_return false;
    if (!r || *r != QLatin1String("ok")) {
        tk::console(QStringLiteral("Errore eliminazione ") + d.oggetto + QStringLiteral(": ")
                    + (r ? QStringLiteral("risposta ") + *r : r.errore()));
        tk::BarraMessaggio::mostra(pagina, {.testo = QStringLiteral("Errore durante l'eliminazione del ") + d.oggetto
                                                + QLatin1Char('.'),
                                            .tipo = tk::TipoMessaggio::Errore});
        co_return false;
    }
    tk::BarraMessaggio::mostra(pagina, {.testo = nome + QStringLiteral(" eliminato."), .tipo = tk::TipoMessaggio::Predefinito});
    co_return true;
}

} // namespace caricamentoIncompleto
