/*
 * Exports and imports the Lite trainings for one page. Export writes DatiLite's list to a backup
 * file whose name is built from today's date. Import reads such a file, or parses the old
 * version's pasted text. Both imports end in ripristina, which replaces the list, signals
 * allenamentiSostituiti and saves. Outcomes reach the page only through the errore and successo
 * signals. Guards on the page and on the dialog are checked after each await.
 */
#include "backup_lite.h"

#include "dati_globali.h"
#include "dati_lite.h"
#include "file_allenamenti_lite.h"

#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

BackupLite::BackupLite(tk::Pagina *pagina, DatiLite &dati)
    : QObject(pagina), m_pagina(pagina), m_dati(dati)
{
}

QCoro::Task<> BackupLite::_esportaBackupFile()
{
    tk::Guardia g(m_pagina);
    // An empty list exports nothing; the user gets a message instead of a file.
    if (m_dati.allenamenti().empty()) {
        emit errore(QStringLiteral("Nessun dato da esportare."));
        co_return;
    }
    QCoro::Task<tk::Esito<bool>> esportazione =
        FileAllenamentiLite::esportaBackup(m_dati.allenamenti(), FileAllenamentiLite::nomeBackup(DatiGlobali::oggi()));
    const tk::Esito<bool> scritto = co_await esportazione;
    TK_ESCI_SE_CHIUSA(g);
    // Three outcomes: an error shows its cause, true reports success, and false shows nothing.
    if (!scritto)
        emit errore(QStringLiteral("Errore durante l'esportazione: ") + scritto.errore());
    else if (*scritto)
        emit successo(QStringLiteral("Backup salvato con successo!"));
}

void BackupLite::mostraImport()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Importa Dati")});
    d->setObjectName(QStringLiteral("dialogoImporta"));
    QVBoxLayout *c = d->contenuto();
    c->addWidget(tk::etichetta(QStringLiteral("Importa un file di backup (.BKSaettixDurozLite):"),
                               {.dimensione = 14, .grassetto = true}));
    auto *scegli = tk::pulsante(QStringLiteral("Scegli File"), tk::TipoPulsante::Contorno, QStringLiteral("folder_open"));
    scegli->setObjectName(QStringLiteral("scegliFile"));
    // The dialog pointer is passed along so the import can close it once the data is saved.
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
    // Three text lines plus 16 pixels: a 20 px line spacing gives a field 76 px tall.
    testo->setFixedHeight(testo->fontMetrics().lineSpacing() * 3 + 16);
    c->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Annulla"))->setObjectName(QStringLiteral("annullaImporta"));
    // The text is read when the button is pressed, not when the dialog is built.
    d->aggiungiAzione(QStringLiteral("Ripristina Testo"), tk::Dialogo::Ruolo::Primaria, [this, d, testo] {
         ripristinaTesto(d, testo->toPlainText());
     })->setObjectName(QStringLiteral("ripristinaTesto"));
    d->mostra(m_pagina);
}

QCoro::Task<> BackupLite::ripristina(tk::Dialogo *dialogo, tk::Guardia gd, Json lista, QString testoErrore, QString testoSuccesso)
{
    tk::Guardia g(m_pagina);
    // The list is replaced and announced before the save starts. When the save fails, testoErrore
    // is shown and the dialog stays open.
    m_dati.sostituisciAllenamenti(std::move(lista));
    emit allenamentiSostituiti();
    QCoro::Task<tk::Esito<>> salvataggio = m_dati.salva();
    const tk::Esito<> salvato = co_await std::move(salvataggio);
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato) {
        emit errore(testoErrore);
        co_return;
    }
    // gd was taken by the caller before its own awaits. A dialog closed since then is not touched.
    if (gd)
        dialogo->chiudi();
    emit successo(testoSuccesso);
}

QCoro::Task<> BackupLite::importaDaFile(tk::Dialogo *dialogo)
{
    tk::Guardia g(m_pagina);
    tk::Guardia gd(dialogo);
    const QString nonValido = QStringLiteral("File non valido o corrotto!");
    QCoro::Task<tk::Esito<std::optional<Json>>> importazione = FileAllenamentiLite::importaBackup();
    const tk::Esito<std::optional<Json>> lista = co_await importazione;
    TK_ESCI_SE_CHIUSA(g);
    if (!lista) {
        emit errore(nonValido);
        co_return;
    }
    // No file chosen: no message of any kind.
    if (!*lista)
        co_return;
    QCoro::Task<> ripristino =
        ripristina(dialogo, gd, **lista, nonValido, QStringLiteral("Dati ripristinati con successo da file!"));
    co_await std::move(ripristino);
}

QCoro::Task<> BackupLite::ripristinaTesto(tk::Dialogo *dialogo, QString testo)
{
    tk::Guardia g(m_pagina);
    tk::Guardia gd(dialogo);
    const QString nonValido = QStringLiteral("Formato di testo non valido!");
    // Parsed at once, with no await. The parser's reason goes only to the console; the user sees
    // the generic text.
    const tk::Esito<Json> lista = FileAllenamentiLite::leggiTestoVecchio(testo);
    if (!lista) {
        tk::console(QStringLiteral("Testo Lite non valido: ") + lista.errore());
        emit errore(nonValido);
        co_return;
    }
    QCoro::Task<> ripristino =
        ripristina(dialogo, gd, lista.valore(), nonValido, QStringLiteral("Dati ripristinati dal vecchio formato!"));
    co_await std::move(ripristino);
}
