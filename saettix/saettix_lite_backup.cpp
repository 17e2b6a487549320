// Backup export and import of SaettixLitePage (the files through FileAllenamentiLite);
// an import is read and checked whole before it replaces the list, and it never
// touches the identity.
#include "saettix_lite_page.h"

#include "dati_globali.h"
#include "file_allenamenti_lite.h"

#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

// The guard watches the page, and `TK_ESCI_SE_CHIUSA` leaves after the await if the page has
// closed, so no message goes to a page that is gone. A failure shows its error, true shows success
// and false shows nothing.
QCoro::Task<> SaettixLitePage::_esportaBackupFile()
{
    tk::Guardia g(this);
    if (m_allenamentiLite.empty()) {
        _mostraErrore(QStringLiteral("Nessun dato da esportare."));
        co_return;
    }
    QCoro::Task<tk::Esito<bool>> esportazione =
        FileAllenamentiLite::esportaBackup(m_allenamentiLite, FileAllenamentiLite::nomeBackup(DatiGlobali::oggi()));
    const tk::Esito<bool> scritto = co_await esportazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!scritto)
        _mostraErrore(QStringLiteral("Errore durante l'esportazione: ") + scritto.errore());
    else if (*scritto)
        _mostraSuccesso(QStringLiteral("Backup salvato con successo!"));
}

// The file button starts `importaDaFile`, and "Ripristina Testo" passes the pasted text to
// `ripristinaTesto`. Neither closes the dialog itself: `ripristina` does that only after a
// successful save.
void SaettixLitePage::_mostraImport()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Importa Dati")});
    d->setObjectName(QStringLiteral("dialogoImporta"));
    QVBoxLayout *c = d->contenuto();
    c->addWidget(tk::etichetta(QStringLiteral("Importa un file di backup (.BKSaettixDurozLite):"),
                               {.dimensione = 14, .grassetto = true}));
    auto *scegli = tk::pulsante(QStringLiteral("Scegli File"), tk::TipoPulsante::Contorno, QStringLiteral("folder_open"));
    scegli->setObjectName(QStringLiteral("scegliFile"));
    connect(scegli, &QPushButton::clicked, this, [this, d] { importaDaFile(d); });
    c->addWidget(scegli);
    c->addSpacing(16);
    c->addWidget(tk::divisore());
    c->addSpacing(16);
    c->addWidget(tk::etichetta(QStringLiteral("Oppure incolla il testo della vecchia versione:"),
                               {.dimensione = 14, .grassetto = true}));
    auto *testo = new QPlainTextEdit;
    testo->setObjectName(QStringLiteral("testoVecchio"));
    testo->setPlaceholderText(QStringLiteral("Incolla il vecchio testo qui..."));
    testo->setFixedHeight(testo->fontMetrics().lineSpacing() * 3 + 16);
    c->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Annulla"))->setObjectName(QStringLiteral("annullaImporta"));
    d->aggiungiAzione(QStringLiteral("Ripristina Testo"), tk::Dialogo::Ruolo::Primaria, [this, d, testo] {
         ripristinaTesto(d, testo->toPlainText());
     })->setObjectName(QStringLiteral("ripristinaTesto"));
    d->mostra(this);
}

// The new list replaces the held one and the pages are rebuilt before the save is awaited. A
// failed save therefore leaves the new list shown, with the error message and the dialog still
// open. `gd` comes from the caller, so it keeps watching the dialog across both coroutines.
QCoro::Task<> SaettixLitePage::ripristina(tk::Dialogo *dialogo, tk::Guardia gd, Json lista, QString errore,
                                          QString successo)
{
    tk::Guardia g(this);
    m_allenamentiLite = std::move(lista);
    aggiornaPagine();
    QCoro::Task<tk::Esito<>> salvataggio = _salvaDatiLocali();
    const tk::Esito<> salvato = co_await std::move(salvataggio);
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato) {
        _mostraErrore(errore);
        co_return;
    }
    // The dialog is closed only if it still exists.
    if (gd)
        dialogo->chiudi();
    _mostraSuccesso(successo);
}

QCoro::Task<> SaettixLitePage::importaDaFile(tk::Dialogo *dialogo)
{
    tk::Guardia g(this);
    tk::Guardia gd(dialogo);
    const QString errore = QStringLiteral("File non valido o corrotto!");
    QCoro::Task<tk::Esito<std::optional<Json>>> importazione = FileAllenamentiLite::importaBackup();
    const tk::Esito<std::optional<Json>> lista = co_await importazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!lista) {
        _mostraErrore(errore);
        co_return;
    }
    // An empty optional with no error returns quietly, and nothing is shown.
    if (!*lista)
        co_return;
    QCoro::Task<> ripristino =
        ripristina(dialogo, gd, **lista, errore, QStringLiteral("Dati ripristinati con successo da file!"));
    co_await std::move(ripristino);
}

QCoro::Task<> SaettixLitePage::ripristinaTesto(tk::Dialogo *dialogo, QString testo)
{
    tk::Guardia g(this);
    tk::Guardia gd(dialogo);
    const QString errore = QStringLiteral("Formato di testo non valido!");
    // Read at once, without a worker. The reason for a failure goes only to the console, and the
    // user sees the generic message.
    const tk::Esito<Json> lista = FileAllenamentiLite::leggiTestoVecchio(testo);
    if (!lista) {
        tk::console(QStringLiteral("Testo Lite non valido: ") + lista.errore());
        _mostraErrore(errore);
        co_return;
    }
    QCoro::Task<> ripristino =
        ripristina(dialogo, gd, lista.valore(), errore, QStringLiteral("Dati ripristinati dal vecchio formato!"));
    co_await std::move(ripristino);
}
