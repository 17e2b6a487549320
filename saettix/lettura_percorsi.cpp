/*
 * Walks the picked paths one at a time. Each path goes through the checks, a background read,
 * optional picture preparation and the caller's `prendi`. The walk stops early when room runs out,
 * when a callback says stop, or when the page goes away during an await. The guard `g` is tested
 * after every co_await because the page may have been destroyed meanwhile, and nothing on it may
 * then be touched.
 */
#include "lettura_percorsi.h"

#include "nomi_file.h"
#include "preparazione_immagini.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"

#include <QFileInfo>
#include <QWidget>

QCoro::Task<EsitoLettura> leggiPercorsi(QWidget *pagina, QStringList percorsi, OpzioniLettura o,
                                        std::function<QCoro::Task<bool>(FileDaCaricare)> prendi)
{
    tk::Guardia g(pagina);
    // With no `posti` callback there is no limit. With one, a value of 0 or less stops the walk
    // before the next path.
    const auto pieno = [&o] { return o.posti && o.posti() <= 0; };
    for (const QString &p : percorsi) {
        if (pieno())
            co_return EsitoLettura::Piena;
        const QString nome = NomiFile::nomeBase(p);
        const bool immagine = NomiFile::isImmagine(NomiFile::estensione(nome));
        // The kind is judged from the extension alone, not from the content.
        if (!o.testoFormato.isEmpty() && !immagine) {
            tk::BarraMessaggio::mostra(pagina, {.testo = o.testoFormato.arg(NomiFile::estensione(nome)),
                                                .tipo = tk::TipoMessaggio::Avviso});
            continue;
        }
        // This pre-check uses the size on disk. With `limiteDimensione` false, a large file still
        // reaches leggiByte, which refuses it as too big; that refusal then takes the unreadable
        // path below.
        if (o.limiteDimensione && o.massimo > 0 && QFileInfo(p).size() > o.massimo) {
            if (!o.testoTroppoGrande.isEmpty())
                tk::BarraMessaggio::mostra(pagina, {.testo = o.testoTroppoGrande.arg(nome),
                                                    .tipo = tk::TipoMessaggio::Avviso});
            continue;
        }
        auto lettura = LetturaFile::leggiByte(p, o.massimo);
        const tk::Esito<QByteArray> byte = co_await lettura;
        if (!g)
            co_return EsitoLettura::Chiusa;
        if (!byte) {
            if (o.mostraIlleggibile)
                tk::BarraMessaggio::mostra(pagina, {.testo = byte.errore(), .tipo = tk::TipoMessaggio::Errore});
            if (o.illeggibile)
                o.illeggibile(p);
            if (o.fermaSeIlleggibile)
                co_return EsitoLettura::Fermata;
            continue;
        }
        std::optional<QString> pronta;
        if (immagine) {
            // Prepared off the interface thread.
            auto preparazione = immagini::prepara(*byte);
            pronta = co_await preparazione;
            if (!g)
                co_return EsitoLettura::Chiusa;
            // Without a `nonPreparata` callback, a picture whose preparation fails falls through
            // and is sent as its original bytes in base64.
            if (!pronta && o.nonPreparata) {
                o.nonPreparata(p);
                continue;
            }
        }
        FileDaCaricare f{nome, pronta ? *pronta : QString::fromLatin1(byte->toBase64()), p};
        // Room is checked again because it may have been used up during the awaits above.
        if (pieno())
            co_return EsitoLettura::Piena;
        QCoro::Task<bool> presa = prendi(std::move(f));
        const bool avanti = co_await presa;
        if (!g)
            co_return EsitoLettura::Chiusa;
        if (!avanti)
            co_return EsitoLettura::Fermata;
    }
    co_return EsitoLettura::Finita;
}
