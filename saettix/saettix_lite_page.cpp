/*
 * Wires the Lite page around one `DatiLite`, which holds the identity and trainings and is shared
 * with `AccessoLite`, `HomeLite` and `BackupLite`. Their signals come back here to rebuild, save
 * or show a message. `costruisci` shows the home face once identified, else hides it and shows the
 * access screen. Set-up loads the stored data, and removal closes the archive.
 */
#include "saettix_lite_page.h"

#include "accesso_lite.h"
#include "backup_lite.h"
#include "home_lite.h"

#include "toolkit/barra_navigazione.h"
#include "toolkit/messaggi.h"

SaettixLitePage::SaettixLitePage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("SaettixLitePage"));
    m_accesso = new AccessoLite(this, m_dati);
    m_home = new HomeLite(this, m_dati);
    m_backup = new BackupLite(this, m_dati);
    impostaBarraInferiore(m_home->barra());

    connect(m_accesso, &AccessoLite::identificato, this, &SaettixLitePage::aggiornaPagine);
    connect(m_accesso, &AccessoLite::errore, this, &SaettixLitePage::mostraErrore);
    // The pages are rebuilt first and the save is not awaited, so the view never waits on the
    // disk.
    connect(m_home, &HomeLite::allenamentiCambiati, this, [this] {
        aggiornaPagine();
        m_dati.salvaSenzaAttendere();
    });
    connect(m_home, &HomeLite::ricaricaRichiesta, this, &SaettixLitePage::caricaDatiLocali);
    connect(m_home, &HomeLite::importaRichiesto, m_backup, &BackupLite::mostraImport);
    connect(m_home, &HomeLite::esportaRichiesto, this, [this] { m_backup->_esportaBackupFile(); });
    connect(m_home, &HomeLite::eliminaTuttoRichiesto, this, &SaettixLitePage::eliminaTutto);
    connect(m_backup, &BackupLite::allenamentiSostituiti, this, &SaettixLitePage::aggiornaPagine);
    connect(m_backup, &BackupLite::errore, this, &SaettixLitePage::mostraErrore);
    connect(m_backup, &BackupLite::successo, this, &SaettixLitePage::mostraSuccesso);
}

SaettixLitePage::~SaettixLitePage() = default;

bool SaettixLitePage::inCaricamento() const { return m_accesso->inCaricamento(); }
int SaettixLitePage::pagina() const { return m_home->pagina(); }
tk::VistaPagine *SaettixLitePage::vistaPagine() const { return m_home->vistaPagine(); }

void SaettixLitePage::impostazione()
{
    caricaDatiLocali();
}

void SaettixLitePage::eliminazione()
{
    m_dati.chiudiArchivio();
}

void SaettixLitePage::costruisci(QWidget *area)
{
    if (m_dati.identificato()) {
        m_home->costruisci(area);
        return;
    }
    m_home->nascondi();
    m_accesso->costruisci(area);
}

void SaettixLitePage::caricaDatiLocali()
{
    // Pages are rebuilt only when `carica` returns true.
    if (m_dati.carica())
        aggiornaPagine();
}

void SaettixLitePage::eliminaTutto()
{
    // The stored data is cleared and the home reset before the rebuild, so `costruisci` reads the
    // emptied state.
    m_dati.elimina();
    m_home->azzera();
    ricostruisci();
}

void SaettixLitePage::aggiornaPagine()
{
    ricostruisci();
    m_home->ricostruisciPagine();
}

void SaettixLitePage::mostraErrore(const QString &testo)
{
    // Messages can arrive from tasks that finish after the page was removed; those are dropped.
    if (eliminata())
        return;
    tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Errore});
}

void SaettixLitePage::mostraSuccesso(const QString &testo)
{
    if (eliminata())
        return;
    tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Successo});
}
