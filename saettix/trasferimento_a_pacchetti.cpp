/*
 * Moves files to and from the server in slices over the command channel. Upload sends a base64
 * string as numbered slices, each awaited under a time limit. Listing parses a JSON array of paths
 * and fetches each picture whole in one command. Download asks for the slice count, then fetches
 * slices from 0 until the end marker, under a modal progress dialog that can cancel it. Failures
 * come back as tk::Esito errors, or, for download, as an empty optional after a message bar.
 */
#include "trasferimento_a_pacchetti.h"

#include "comando.h"
#include "dati_globali.h"
#include "json.h"
#include "nomi_file.h"
#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"
#include "toolkit/attesa.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

using RispostaEntro = std::optional<tk::Esito<QString>>;

QCoro::Task<> consegna(std::shared_ptr<tk::Promessa<RispostaEntro>> promessa, Comando comando,
                       std::chrono::milliseconds limite)
{
    // Started without a co_await from inviaEntro, this task writes the channel's reply into the
    // shared promise. The shared_ptr keeps the promise alive for both this task and the timer,
    // whichever resolves it first.
    QCoro::Task<tk::Esito<QString>> invio = chiedi(std::move(comando), limite);
    tk::Esito<QString> r = co_await invio;
    promessa->risolvi(std::move(r));
}

// The reply of `comando`, or a failure once `limite` has passed without it: the channel
// may still be trying to reach the server again, the caller waits no longer.
QCoro::Task<tk::Esito<QString>> inviaEntro(Comando comando, std::chrono::milliseconds limite)
{
    auto promessa = std::make_shared<tk::Promessa<RispostaEntro>>();
    tk::Attesa<RispostaEntro> attesa = promessa->attesa();
    consegna(promessa, std::move(comando), limite);
    // The timer's nullopt marks the limit passing before any reply.
    QTimer::singleShot(limite, Qt::PreciseTimer, [promessa] { promessa->risolvi(std::nullopt); });
    RispostaEntro r = co_await attesa;
    if (!r)
        co_return tk::Errore{QStringLiteral("il server non ha risposto entro %1 ms").arg(qint64(limite.count()))};
    co_return std::move(*r);
}

} // namespace

QString TrasferimentoAPacchetti::testoProgressoCaricamento(int file, int fileTotali, int pacchetto, int pacchetti)
{
    return QStringLiteral("Caricamento file %1 di %2...\n(Pacchetto %3 di %4)")
        .arg(file).arg(fileTotali).arg(pacchetto).arg(pacchetti);
}

QCoro::Task<tk::Esito<>> TrasferimentoAPacchetti::caricaFile(Comando testa, QString nomeMemorizzato, QString b64,
                                                             std::function<void(int, int)> progresso,
                                                             std::function<bool()> annullato)
{
    // Ceiling division. For example, with a slice size of 1000, 2500 characters give 3 slices. An
    // empty string gives 0, sends nothing and succeeds.
    const qsizetype totale = (b64.size() + dimensionePacchetto - 1) / dimensionePacchetto;
    for (qsizetype i = 1; i <= totale; ++i) {
        // Cancellation is checked before each slice. Breaking out still returns riuscito, so the
        // result alone does not say whether the upload finished.
        if (annullato && annullato())
            break;
        const qsizetype da = (i - 1) * dimensionePacchetto;
        if (progresso)
            progresso(int(i), int(totale));
        Comando comando = testa;
        // Each command is the header's fields followed by the stored name, the 1-based slice
        // number, the total and the slice text.
        comando << nomeMemorizzato << qint64(i) << qint64(totale) << b64.mid(da, dimensionePacchetto);
        // A slice waits for its reply at most the channel's time-out; a refused slice
        // ends the upload (the server did not keep it).
        QCoro::Task<tk::Esito<QString>> invio = inviaEntro(std::move(comando), attesaPacchetto);
        const tk::Esito<QString> r = co_await invio;
        if (!r)
            co_return tk::Errore{r.errore(), r.tipoErrore()};
    }
    co_return tk::riuscito;
}

QCoro::Task<QList<VoceAllegato>> TrasferimentoAPacchetti::elencaAllegati(QString pathsAllegati)
{
    QList<VoceAllegato> voci;
    // An empty paths string reads as an empty list rather than a parse error.
    const tk::Esito<Json> lista =
        json::leggi(pathsAllegati.isEmpty() ? QStringLiteral("[]") : pathsAllegati, json::Atteso::Lista);
    if (!lista) {
        tk::console(QStringLiteral("Errore elenco allegati: ") + lista.errore());
        co_return voci;
    }
    for (const Json &voce : *lista) {
        // A non-string entry ends the listing, returning the entries gathered so far.
        if (!voce.is_string()) {
            tk::console(QStringLiteral("Errore elenco allegati: voce non testuale"));
            co_return voci;
        }
        VoceAllegato v;
        v.path = json::qstr(voce);
        v.nome = NomiFile::nomeBase(v.path);
        // Only pictures are downloaded here; other files are listed with path and name only.
        if (NomiFile::isImmagine(NomiFile::estensione(v.nome))) {
            Comando comando(QStringLiteral("scarica_allegato"));
            comando << v.path;
            QCoro::Task<tk::Esito<QString>> invio = chiedi(comando);
            const tk::Esito<QString> r = co_await invio;
            // "No" (or a refusal): the picture is not there any more.
            if (nessunRisultato(r) || nienteDaDare(r))
                continue;
            // Any other failure ends the listing with what has been gathered.
            if (!r) {
                tk::console(QStringLiteral("Errore elenco allegati: ") + r.errore());
                co_return voci;
            }
            v.b64 = *r;
            v.isDownloaded = true;
        }
        voci.append(v);
    }
    co_return voci;
}

QCoro::Task<std::optional<QString>> TrasferimentoAPacchetti::scaricaFile(QWidget *da, VoceAllegato voce)
{
    tk::Guardia g(da);
    // The flag is shared between the dialog's Annulla action and this coroutine, which reads it
    // between requests.
    auto annullato = std::make_shared<bool>(false);

    // The dialog cannot be dismissed by a press outside or by back, only by Annulla or by the
    // code.
    auto *dialogo = new tk::Dialogo({.chiudibileFuori = false, .chiudibileIndietro = false, .larghezzaMassima = 360});
    dialogo->setObjectName(QStringLiteral("dialogoDownload"));
    auto *riga = new QHBoxLayout;
    riga->setSpacing(16);
    auto *indicatore = new tk::IndicatoreProgresso(40);
    indicatore->setObjectName(QStringLiteral("progressoDownload"));
    auto *testo = tk::etichetta(QStringLiteral("Calcolo dimensione..."), tk::StileTesto::Corpo);
    testo->setObjectName(QStringLiteral("testoDownload"));
    riga->addWidget(indicatore);
    riga->addWidget(testo, 1);
    dialogo->contenuto()->addLayout(riga);
    dialogo->aggiungiAzione(QStringLiteral("Annulla"), tk::Dialogo::Ruolo::Distruttiva, [annullato, dialogo] {
        *annullato = true;
        dialogo->chiudi();
    });
    // gd follows the dialog itself, so closing it and updating its progress are skipped once it is
    // gone.
    tk::Guardia gd(dialogo);
    dialogo->mostra(da);
    auto chiudi = [&] {
        if (gd)
            dialogo->chiudi();
    };
    // Closes the dialog, logs the cause when one is given, and shows the error bar only while `da`
    // still exists.
    auto errore = [&](const QString &causa) -> std::optional<QString> {
        chiudi();
        if (!causa.isEmpty())
            tk::console(QStringLiteral("Errore download allegato: ") + causa);
        if (g)
            tk::BarraMessaggio::mostra(da, {.testo = QStringLiteral("Errore durante il download."),
                                            .tipo = tk::TipoMessaggio::Errore});
        return std::nullopt;
    };

    Comando comandoConto(QStringLiteral("get_totale_chunks"));
    comandoConto << voce.path;
    QCoro::Task<tk::Esito<QString>> invioConto = chiedi(comandoConto);
    const tk::Esito<QString> conto = co_await invioConto;
    // The caller's widget is gone, so the dialog is closed and nothing is shown.
    if (!g) {
        chiudi();
        co_return std::nullopt;
    }
    // A "no result" answer to the count is not a failure; it falls through and is read as one
    // slice.
    if (!conto && !nessunRisultato(conto))
        co_return errore(conto.errore());
    // A count that does not read is one slice: the slices' own end ("EOF") still holds.
    bool numero = false;
    // For example, "12\n" gives 12, while unreadable text or no result gives 1.
    int totale = conto ? conto->trimmed().toInt(&numero) : 1;
    if (!numero)
        totale = 1;

    QString unito;
    // Slices are numbered from 0 here, unlike the upload's 1-based numbering.
    for (int i = 0;; ++i) {
        // The Annulla action has already closed the dialog, so only the notice remains to show.
        if (*annullato) {
            tk::BarraMessaggio::mostra(da, {.testo = QStringLiteral("Download annullato."),
                                            .tipo = tk::TipoMessaggio::Avviso});
            co_return std::nullopt;
        }
        // The fraction is capped at 1, so more slices than counted still show 100%. For example,
        // totale 4 at i = 1 shows 25%. On the first pass the fraction is 0 and the indicator is
        // left untouched.
        const double frazione = totale < 1 ? 0.0 : qMin(1.0, double(i) / totale);
        if (gd) {
            if (frazione > 0)
                indicatore->impostaValore(frazione);
            testo->setText(QStringLiteral("Scaricamento in corso...\n%1% completato").arg(qRound(frazione * 100)));
        }
        Comando comandoPezzo(QStringLiteral("scarica_allegato_chunk"));
        comandoPezzo << voce.path << i;
        QCoro::Task<tk::Esito<QString>> invioPezzo = chiedi(comandoPezzo);
        const tk::Esito<QString> pezzo = co_await invioPezzo;
        if (!g) {
            chiudi();
            co_return std::nullopt;
        }
        // A refused or empty slice is never taken for a part of the file.
        if (!pezzo)
            co_return errore(pezzo.errore());
        if (*pezzo == QLatin1String("EOF") || nienteDaDare(*pezzo))
            break;
        // Reserves once, on the first slice, enough room for the counted slices.
        if (unito.isEmpty())
            unito.reserve(qsizetype(qMax(totale, 1)) * dimensionePacchetto);
        unito += *pezzo;
    }
    if (gd) {
        indicatore->impostaValore(1);
        testo->setText(QStringLiteral("Apertura in corso..."));
    }
    // After a cancel the dialog has already been closed by its own button.
    if (!*annullato)
        chiudi();
    // A download that gathered nothing, such as one whose first answer is the end marker, is
    // reported as an error with no logged cause.
    if (unito.isEmpty())
        co_return errore({});
    co_return unito;
}

