#pragma once
// The Lite mode, for archers without a club account: one page with two faces.
// Until the Lite identity (card number, name, club) is known it shows the access
// screen (AccessoLite: federation lookup or manual entry); then the Lite home
// (HomeLite: three kept-alive pages with a bottom bar and, on the home page, a
// settings drawer with the backups of BackupLite, the theme and the exits).
//
// What it keeps on the device is DatiLite's: the identity in the preferences and the
// trainings in the Lite trainings file, registered as the score pages' ArchivioLite
// while this page lives. The page loads it at set-up, shows each face from it and
// hands the faces' requests on. It never uses the command channel or the archer record.
#include "dati_lite.h"

#include "toolkit/pagina.h"

#include <QString>

class AccessoLite;
class BackupLite;
class HomeLite;
namespace tk { class VistaPagine; }

class SaettixLitePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit SaettixLitePage(QWidget *genitore = nullptr);
    ~SaettixLitePage() override;

    bool identificato() const { return m_dati.identificato(); }
    bool inCaricamento() const;
    QString tessera() const { return m_dati.tessera(); }
    QString nome() const { return m_dati.nome(); }
    QString societa() const { return m_dati.societa(); }
    const Json &allenamenti() const { return m_dati.allenamenti(); }
    int pagina() const;
    tk::VistaPagine *vistaPagine() const;

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    // The stored identity and trainings, shown.
    void caricaDatiLocali();
    void eliminaTutto();
    void aggiornaPagine();
    void mostraErrore(const QString &testo);
    void mostraSuccesso(const QString &testo);

    DatiLite m_dati;
    AccessoLite *m_accesso = nullptr;
    HomeLite *m_home = nullptr;
    BackupLite *m_backup = nullptr;
};
