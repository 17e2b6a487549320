/*
 * Keeps the home shell's profile photo in step with the session's card. controllaTessera notices a
 * card change, clears the photo and, after the current call, rebuilds the shell and starts a load.
 * _caricaFotoProfilo runs one load at a time and repeats it while the card changes underneath,
 * each pass done by caricaUnaVolta. A pass asks for the server's hash and uses the cached copy
 * when it matches, else fetches, decodes, caches and shows the photo. m_inCorso and m_trattenuta
 * stop a second load from starting.
 */
#include "foto_profilo_home.h"

#include "comando.h"
#include "copia_versionata.h"
#include "dati_globali.h"
#include "foto_profilo.h"

#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/pagina.h"

#include <QTimer>

using namespace std::chrono_literals;

FotoProfiloHome::FotoProfiloHome(tk::Pagina *shell)
    : QObject(shell), m_shell(shell)
{
}

void FotoProfiloHome::controllaTessera()
{
    const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
    // Only a changed card triggers a reload (an unset card counts as empty text), so the call
    // before every build costs nothing otherwise.
    if (tessera == m_tesseraFoto)
        return;
    m_tesseraFoto = tessera;
    // Deferred with a zero timer so the rebuild runs after the current call returns; the Guardia
    // on m_shell skips it once the shell is gone.
    QTimer::singleShot(0, this, [this, g = tk::Guardia(m_shell)] {
        if (!g)
            return;
        m_foto.reset();
        m_shell->ricostruisci();
        _caricaFotoProfilo();
    });
}

void FotoProfiloHome::aggiornaDopoDatiPersonali()
{
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(DatiGlobali::tesseraUtente);
    // A cached file that decodes is shown at once without asking the server; no file, or a card
    // with no file name, falls through to a load.
    if (std::optional<QImage> foto = file ? leggiFotoProfilo(file->immagine) : std::nullopt) {
        m_foto = std::move(foto);
        m_shell->ricostruisci();
        return;
    }
    _caricaFotoProfilo();
}

QCoro::Task<> FotoProfiloHome::_caricaFotoProfilo()
{
    tk::Guardia g(m_shell);
    // A running load picks up the newest card itself through the loop below; while held back, a
    // request does nothing.
    if (m_inCorso || m_trattenuta)
        co_return;
    m_inCorso = true;
    QString caricata;
    do {
        caricata = DatiGlobali::tesseraUtente.value_or(QString());
        QCoro::Task<> carico = caricaUnaVolta(caricata);
        co_await carico;
        TK_ESCI_SE_CHIUSA(g);
    } while (caricata != DatiGlobali::tesseraUtente.value_or(QString()));
    m_inCorso = false;
}

QCoro::Task<> FotoProfiloHome::caricaUnaVolta(QString tessera)
{
    tk::Guardia g(m_shell);
    // No card: nothing is loaded and the current photo stays.
    if (tessera.isEmpty())
        co_return;
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(tessera);
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto: numero di tessera non valido"));
        co_return;
    }
    const auto fallito = [](const QString &causa) { tk::console(QStringLiteral("Errore caricamento foto: ") + causa); };
    // After every wait: the shell still there, and still serving this card. When the card
    // changed meanwhile (assistance entered or left), what comes now is not this card's, and
    // the load of the new one follows.
    const auto ancoraValido = [&g, &tessera] { return g && DatiGlobali::tesseraUtente.value_or(QString()) == tessera; };
    QCoro::Task<tk::Esito<QString>> invioHash = chiedi(Comando(QStringLiteral("get_hash_foto_profilo")));
    const tk::Esito<QString> hash = co_await invioHash;
    if (!ancoraValido())
        co_return;
    // "No": no photo on the server.
    if (nessunRisultato(hash) || nienteDaDare(hash))
        co_return;
    if (!hash) {
        fallito(hash.errore());
        co_return;
    }
    // Gives the cached bytes only when the stored hash equals this one; the same hash is passed
    // when writing, so the cache carries it.
    QCoro::Task<std::optional<QByteArray>> copia = copiaVersionata::leggi(file->immagine, file->hash, *hash);
    const std::optional<QByteArray> tenuta = co_await copia;
    if (!ancoraValido())
        co_return;
    if (tenuta) {
        m_foto = fotoProfiloDaByte(*tenuta);
        m_shell->ricostruisci();
        co_return;
    }
    // The photo itself gets a 30-second wait.
    QCoro::Task<tk::Esito<QString>> invioFoto = chiedi(Comando(QStringLiteral("get_foto_profilo")), 30s);
    const tk::Esito<QString> foto = co_await invioFoto;
    if (!ancoraValido())
        co_return;
    if (nessunRisultato(foto) || nienteDaDare(foto))
        co_return;
    if (!foto) {
        fallito(foto.errore());
        co_return;
    }
    // Base64 decoding runs off the interface thread.
    auto decodifica = immagini::decodificaImmagineInBackground(*foto);
    const tk::Esito<QByteArray> byte = co_await decodifica;
    if (!ancoraValido())
        co_return;
    if (!byte) {
        fallito(byte.errore());
        co_return;
    }
    // Written before it is shown: when the write fails, the cause is logged and the photo is not
    // shown.
    QCoro::Task<tk::Esito<>> scrittura = copiaVersionata::scrivi(file->immagine, file->hash, *hash, *byte);
    const tk::Esito<> scritta = co_await scrittura;
    if (!ancoraValido())
        co_return;
    if (!scritta) {
        fallito(scritta.errore());
        co_return;
    }
    m_foto = fotoProfiloDaByte(*byte);
    m_shell->ricostruisci();
}
