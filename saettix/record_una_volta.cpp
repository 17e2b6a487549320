/*
 * Turns a creation command into an id and keeps it across saves. salva creates the record once and
 * resends a creation whose channel failed. It sends modifica only when the fields differ from
 * those the server took.
 */
#include "record_una_volta.h"
#include "comando.h"

QCoro::Task<RecordCreato> creaRecord(Comando comando)
{
    // "Errore", "no", empty, or no id: no record.
    QCoro::Task<tk::Esito<qint64>> invio = chiediId(std::move(comando));
    const tk::Esito<qint64> r = co_await invio;
    // connessione is set only when the failure's motivo is Canale; salva relies on it to decide
    // whether to keep the command for a retry.
    if (!r)
        co_return RecordCreato{.causa = r.errore(), .connessione = motivo(r) == Motivo::Canale};
    // A reply of 0 or below is not an id; the cause then reads, for example, "risposta 0".
    if (*r < 1)
        co_return RecordCreato{.causa = QStringLiteral("risposta %1").arg(*r)};
    co_return RecordCreato{.id = *r};
}

QCoro::Task<RecordCreato> RecordUnaVolta::salva(Comando crea, QStringList campi, std::function<Comando(qint64)> modifica)
{
    const std::shared_ptr<Stato> stato = m_stato;
    if (!stato->id) {
        const bool ripresa = stato->inSospeso.has_value();
        Comando invio = ripresa ? *stato->inSospeso : std::move(crea);
        QStringList inviati = ripresa ? stato->campiInSospeso : campi;
        QCoro::Task<RecordCreato> creazione = creaRecord(invio);
        RecordCreato creato = co_await creazione;
        if (!creato.id) {
            if (creato.connessione) {
                stato->inSospeso = std::move(invio);
                stato->campiInSospeso = std::move(inviati);
            } else {
                stato->inSospeso.reset();   // refused: nothing was made
            }
            co_return creato;
        }
        stato->inSospeso.reset();
        stato->id = creato.id;
        stato->campi = std::move(inviati);
        // After a resumed creation, stato->campi holds the fields that the resent command carried.
        // So if the caller's fields changed meanwhile, the code falls through to modifica.
        if (!modifica || campi == stato->campi)
            co_return creato;
    }
    if (!modifica || campi == stato->campi)
        co_return RecordCreato{.id = stato->id};
    // Changed after the record was made: the same record takes the new fields.
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(modifica(*stato->id));
    const tk::Esito<QString> r = co_await invio;
    if (!r)
        co_return RecordCreato{.causa = r.errore(), .connessione = motivo(r) == Motivo::Canale};
    stato->campi = std::move(campi);
    co_return RecordCreato{.id = stato->id};
}
