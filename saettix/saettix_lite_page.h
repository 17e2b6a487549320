#pragma once
// The Lite mode, for archers without a club account: one page with two faces.
// Until the Lite identity (card number, name, club) is known it shows the access
// screen (federation lookup or manual entry); then the Lite home: three kept-alive
// pages (national search, home with the identity, tools and competitions chart,
// Lite trainings) with a bottom bar and, on the home page, a settings drawer with
// the backups, the theme and the exits.
//
// The identity lives in the preferences ("lite_tessera", "lite_nome",
// "lite_societa"); the trainings in the Lite trainings file (FileAllenamentiLite),
// which this page registers as the score pages' ArchivioLite while it lives. It
// never uses the command channel or the archer record.
#include "json.h"

#include "toolkit/esito.h"
#include "toolkit/guardia.h"
#include "toolkit/pagina.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

class FileAllenamentiLite;
class QPushButton;
namespace tk {
class BarraNavigazione;
class CampoTesto;
class Dialogo;
class VistaPagine;
}

class SaettixLitePage : public tk::Pagina
{
    Q_OBJECT
public:
    explicit SaettixLitePage(QWidget *genitore = nullptr);
    ~SaettixLitePage() override;

    // Tag stripping of the lookup: every "<...>" removed, then trimmed.
    static QString _pulisciStringa(const QString &testo);
    // A body as text by the charset its Content-Type declares (ISO-8859-1 when none;
    // windows-1252 read as Latin-1 where Qt has no decoder of its own).
    static QString decodificaCorpo(const QByteArray &corpo, const QByteArray &tipoContenuto);
    // The score page's list index of a Lite sheet type (0 for unknown ones).
    static int indiceTipo(const QString &tipo);
    // The address of "Visualizza tutte le mie gare".
    static QString indirizzoMieGare(const QString &tessera, bool scuro);

    // The lookup gives up when no byte has moved for this long; tests shorten it.
    static inline int attesaFederazioneMs = 20000;

    bool identificato() const { return m_identificato; }
    bool inCaricamento() const { return m_inCaricamento; }
    QString tessera() const { return m_tessera; }
    QString nome() const { return m_nome; }
    QString societa() const { return m_societa; }
    const Json &allenamenti() const { return m_allenamentiLite; }
    int pagina() const { return m_paginaCorrente; }
    tk::VistaPagine *vistaPagine() const { return m_controllerPagine; }

protected:
    void impostazione() override;
    void costruisci(QWidget *area) override;
    void eliminazione() override;

private:
    QCoro::Task<> _eseguiLoginFitarco();
    QCoro::Task<> _mostraDialogoIserisciDati();
    QCoro::Task<tk::Esito<>> _salvaDatiLocali();
    QCoro::Task<> _caricaDatiLocali();
    void _mostraErrore(const QString &testo);
    void _mostraSuccesso(const QString &testo);

    void _aggiungiAllenamento();
    QCoro::Task<> chiediEliminazione(int indice);
    void _eliminaAllenamento(int indice);
    QCoro::Task<> apriAllenamento(int indice);
    QCoro::Task<> chiediEliminaTutto();
    QCoro::Task<> _eliminaTutto();
    QCoro::Task<> salvaSenzaAttendere();

    QCoro::Task<> _esportaBackupFile();
    void _mostraImport();
    QCoro::Task<> importaDaFile(tk::Dialogo *dialogo);
    QCoro::Task<> ripristinaTesto(tk::Dialogo *dialogo, QString testo);
    // The trainings become `lista`, saved: `errore` if the save fails, else `dialogo` (while `gd`
    // says it is open) closes and `successo` shows.
    QCoro::Task<> ripristina(tk::Dialogo *dialogo, tk::Guardia gd, Json lista, QString errore, QString successo);

    void costruisciAccesso(QWidget *area);
    void costruisciHome(QWidget *area);
    void creaVista();
    void costruisciPaginaHome(QWidget *area);
    void costruisciPaginaAllenamenti(QWidget *area);
    void costruisciDrawer(QWidget *pannello);
    void apriDrawer();
    void aggiornaPagine();

    int m_paginaCorrente = 1;
    tk::VistaPagine *m_controllerPagine = nullptr;
    bool m_inCaricamento = false;
    bool m_identificato = false;
    QString m_tessera, m_nome, m_societa;
    Json m_allenamentiLite = Json::array();
    QString m_tipoNuovoAllenamento = QStringLiteral("score18");
    tk::CampoTesto *m_controllerTessera = nullptr;
    QString m_indirizzoStatoFederazione;

    std::unique_ptr<FileAllenamentiLite> m_archivio;
    tk::BarraNavigazione *m_barra = nullptr;
    QWidget *m_titolo = nullptr;
    QPointer<tk::Pagina> m_paginaHome, m_paginaAllenamenti;
    QPointer<QPushButton> m_accedi, m_inserisci;
};
