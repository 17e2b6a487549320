// Backup export and import of SaettixLitePage. The chosen files come from the
// file-selection plug-in; an import is read and checked whole before it replaces
// the list, and it never touches the identity.
#include "saettix_lite_page.h"

#include "dati_globali.h"
#include "file_allenamenti_lite.h"

#include "toolkit/canali.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

const QString canaleFile = QStringLiteral("saettix/file_selector");

} // namespace

QCoro::Task<> SaettixLitePage::_esportaBackupFile()
{
    tk::Guardia g(this);
    if (m_allenamentiLite.empty()) {
        _mostraErrore(QStringLiteral("Nessun dato da esportare."));
        co_return;
    }
    const QString errorePrefisso = QStringLiteral("Errore durante l'esportazione: ");
    const QByteArray testo = FileAllenamentiLite::testoBackup(m_allenamentiLite);
    if (testo.isEmpty()) {
        _mostraErrore(errorePrefisso + QStringLiteral("compressione non riuscita"));
        co_return;
    }
    const QVariantMap argomenti{{QStringLiteral("titolo"), QStringLiteral("Esporta Backup")},
                                {QStringLiteral("nomeSuggerito"), FileAllenamentiLite::nomeBackup(DatiGlobali::oggi())}};
    QCoro::Task<tk::RisultatoCanale> scelta = tk::Canali::invoca(canaleFile, QStringLiteral("saveFile"), argomenti);
    const tk::RisultatoCanale r = co_await std::move(scelta);
    TK_ESCI_SE_CHIUSA(g);
    if (!r.ok) {
        tk::console(QStringLiteral("Selezione del file di backup non riuscita: ") + r.errore);
        _mostraErrore(errorePrefisso + r.errore);
        co_return;
    }
    const QString percorso = r.valore.toString();
    if (percorso.isEmpty())
        co_return;
    QSaveFile f(percorso);
    QString errore;
    if (!f.open(QIODevice::WriteOnly))
        errore = f.errorString();
    else if (f.write(testo) != testo.size())
        errore = f.errorString();
    else if (!f.commit())
        errore = f.errorString();
    if (!errore.isEmpty()) {
        f.cancelWriting();
        tk::console(QStringLiteral("Backup Lite non scritto in ") + percorso + QStringLiteral(": ") + errore);
        _mostraErrore(errorePrefisso + errore);
        co_return;
    }
    _mostraSuccesso(QStringLiteral("Backup salvato con successo!"));
}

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
    if (gd)
        dialogo->chiudi();
    _mostraSuccesso(successo);
}

QCoro::Task<> SaettixLitePage::importaDaFile(tk::Dialogo *dialogo)
{
    tk::Guardia g(this);
    tk::Guardia gd(dialogo);
    const QString errore = QStringLiteral("File non valido o corrotto!");
    const QVariantMap argomenti{{QStringLiteral("titolo"), QStringLiteral("Importa Backup")}};
    QCoro::Task<tk::RisultatoCanale> scelta = tk::Canali::invoca(canaleFile, QStringLiteral("openFile"), argomenti);
    const tk::RisultatoCanale r = co_await std::move(scelta);
    TK_ESCI_SE_CHIUSA(g);
    if (!r.ok) {
        tk::console(QStringLiteral("Selezione del file di backup non riuscita: ") + r.errore);
        _mostraErrore(errore);
        co_return;
    }
    const QString percorso = r.valore.toString();
    if (percorso.isEmpty())
        co_return;

    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        tk::console(QStringLiteral("Backup Lite illeggibile: ") + f.errorString());
        _mostraErrore(errore);
        co_return;
    }
    // One byte beyond the cap tells a file that is too large.
    const QByteArray contenuto = f.read(FileAllenamentiLite::massimoBackup + 1);
    const tk::Esito<Json> lista = FileAllenamentiLite::leggiBackup(contenuto);
    if (!lista) {
        tk::console(QStringLiteral("Backup Lite non valido: ") + lista.errore());
        _mostraErrore(errore);
        co_return;
    }
    QCoro::Task<> ripristino =
        ripristina(dialogo, gd, lista.valore(), errore, QStringLiteral("Dati ripristinati con successo da file!"));
    co_await std::move(ripristino);
}

QCoro::Task<> SaettixLitePage::ripristinaTesto(tk::Dialogo *dialogo, QString testo)
{
    tk::Guardia g(this);
    tk::Guardia gd(dialogo);
    const QString errore = QStringLiteral("Formato di testo non valido!");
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
