// The home shell's profile photo loader and its settings drawer.
#include "home.h"

#include "archivio_protetto.h"
#include "connessione.h"
#include "dashboard_page.h"
#include "dati_globali.h"
#include "foto_profilo.h"
#include "generic_web_view_page.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "login_page.h"
#include "preferenze.h"
#include "selettore_tema.h"

#include "toolkit/campo_testo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "toolkit/disposizione.h"

using namespace std::chrono_literals;

namespace {

QString testoEccezione(const std::exception &e) { return QString::fromUtf8(e.what()); }

bool tokenUsabile(const QString &t)
{
    return !t.isEmpty() && t != QLatin1String("No") && t != QLatin1String("NULL");
}

} // namespace

void Home::passaDatiDashboard()
{
    if (!m_dashboard)
        return;
    m_dashboard->impostaMessaggi(ultimiMessaggi);
    m_dashboard->impostaFoto(fotoProfilo);
    m_dashboard->impostaMessaggioEspanso(messaggioEspanso);
}

void Home::controllaTesseraFoto()
{
    const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
    if (tessera == tesseraFoto)
        return;
    tesseraFoto = tessera;
    QTimer::singleShot(0, this, [this, g = tk::Guardia(this)] {
        if (!g)
            return;
        fotoProfilo.reset();
        ricostruisci();
        _caricaFotoProfilo();
    });
}

void Home::aggiornaFotoDopoDatiPersonali()
{
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(DatiGlobali::tesseraUtente);
    if (file && QFileInfo::exists(file->immagine)) {
        fotoProfilo = leggiFotoProfilo(file->immagine);
        ricostruisci();
        return;
    }
    _caricaFotoProfilo();
}

QCoro::Task<> Home::caricaDopoPrimoFrame()
{
    tk::Guardia g(this);
    // The card-change load of the dashboard waits for this one.
    m_fotoInCorso = true;
    co_await _caricaUltimiMessaggiBacheca();
    TK_ESCI_SE_CHIUSA(g);
    m_fotoInCorso = false;
    co_await _caricaFotoProfilo();
}

// One load at a time: a load asked for meanwhile (another card) runs after it.
QCoro::Task<> Home::_caricaFotoProfilo()
{
    tk::Guardia g(this);
    if (m_fotoInCorso)
        co_return;
    m_fotoInCorso = true;
    QString caricata;
    do {
        caricata = DatiGlobali::tesseraUtente.value_or(QString());
        co_await caricaFotoUnaVolta(caricata);
        TK_ESCI_SE_CHIUSA(g);
    } while (caricata != DatiGlobali::tesseraUtente.value_or(QString()));
    m_fotoInCorso = false;
}

QCoro::Task<> Home::caricaFotoUnaVolta(QString tessera)
{
    tk::Guardia g(this);
    if (tessera.isEmpty())
        co_return;
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(tessera);
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto: numero di tessera non valido"));
        co_return;
    }
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    QString errore;
    try {
        if (!canale)
            throw std::runtime_error("nessuna connessione al server");
        const QString comandoHash = QStringLiteral("get_hash_foto_profilo");
        QCoro::Task<QString> invioHash = canale->send(comandoHash);
        const QString hash = co_await invioHash;
        TK_ESCI_SE_CHIUSA(g);
        if (hash == QLatin1String("No"))
            co_return;
        QString memorizzato;
        if (QFile f(file->hash); f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(f.errorString().toStdString());
            memorizzato = QString::fromUtf8(f.readAll());
        }
        if (hash == memorizzato && QFileInfo::exists(file->immagine)) {
            fotoProfilo = leggiFotoProfilo(file->immagine);
            ricostruisci();
            co_return;
        }
        const QString comandoFoto = QStringLiteral("get_foto_profilo");
        QCoro::Task<QString> invioFoto = canale->send(comandoFoto, 30s);
        const QString foto = co_await invioFoto;
        TK_ESCI_SE_CHIUSA(g);
        if (foto == QLatin1String("No") || foto.isEmpty())
            co_return;
        auto decodifica = immagini::_decodificaImmagineInBackground(foto);
        const tk::Esito<QByteArray> byte = co_await decodifica;
        TK_ESCI_SE_CHIUSA(g);
        if (!byte)
            throw std::runtime_error(byte.errore().toStdString());
        // The image first: an image without its new hash is fetched again next time.
        if (const tk::Esito<> s = scriviFileIntero(file->immagine, *byte); !s)
            throw std::runtime_error(s.errore().toStdString());
        if (const tk::Esito<> s = scriviFileIntero(file->hash, hash.toUtf8()); !s)
            throw std::runtime_error(s.errore().toStdString());
        fotoProfilo = leggiFotoProfilo(file->immagine);
        ricostruisci();
    } catch (const std::exception &e) {
        errore = testoEccezione(e);
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento foto: ") + errore);
}

void Home::apriDrawer()
{
    if (paginaCorrente != 1 || DatiGlobali::tesseraAdminAssistenza)
        return;
    ricostruisci();
    tk::Drawer::apri(this, {.lato = tk::Drawer::Lato::Destro, .frazione = 0.85},
                     [this](QWidget *pannello) { costruisciDrawer(pannello); });
}

void Home::costruisciDrawer(QWidget *pannello)
{
    pannello->setObjectName(QStringLiteral("drawerImpostazioni"));
    auto *esterno = new QVBoxLayout(pannello);
    esterno->setContentsMargins(0, 0, 0, 0);
    esterno->setSpacing(0);

    auto *lista = new QWidget;
    auto *col = new QVBoxLayout(lista);
    col->setContentsMargins(16, 24, 16, 16);
    col->setSpacing(8);
    col->addWidget(tk::etichetta(QStringLiteral("Impostazioni"), {.dimensione = 22, .grassetto = true}));
    col->addWidget(tk::divisore());
    auto voce = [this, col](const QString &testo, const QString &icona, const QString &nome, auto azione) {
        auto *b = tk::pulsante(testo, tk::TipoPulsante::Voce, icona);
        b->setObjectName(nome);
        connect(b, &QPushButton::clicked, this, [this, azione] {
            tk::Drawer::chiudi(this);
            azione();
        });
        col->addWidget(b);
        return b;
    };
    voce(QStringLiteral("Cambia Password"), QStringLiteral("lock_reset"), QStringLiteral("voceCambiaPassword"),
         [this] { _mostraCambiaPasswordDialog(); });
    col->addWidget(tk::divisore());
    col->addWidget(tk::etichetta(QStringLiteral("Tema dell'applicazione"), tk::StileTesto::Grassetto));
    col->addWidget(new SelettoreTema);
    col->addWidget(tk::divisore());
    voce(QStringLiteral("Associa a Telegram"), QStringLiteral("send"), QStringLiteral("voceTelegram"),
         [this] { _mostraAssociaTelegramDialog(); });
    col->addWidget(tk::etichetta(QStringLiteral("Collega Saettix al bot"), tk::StileTesto::Piccolo));
    col->addWidget(tk::divisore());
    voce(QStringLiteral("Cronologia Notifiche"), QStringLiteral("history"), QStringLiteral("voceCronologia"),
         [this] { _cronologiaNotifiche(); });
    col->addWidget(tk::divisore());
    auto *esci = tk::pulsante(QStringLiteral("Esci"), tk::TipoPulsante::Pericolo, QStringLiteral("logout"));
    esci->setObjectName(QStringLiteral("voceEsci"));
    connect(esci, &QPushButton::clicked, this, [this] {
        tk::Drawer::chiudi(this);
        _logout();
    });
    col->addWidget(esci);
    col->addStretch();
    esterno->addWidget(tk::scorrimento(lista), 1);

    esterno->addWidget(tk::divisore());
    auto *piede = new QWidget;
    piede->setObjectName(QStringLiteral("piedeDrawer"));
    auto *p = new QVBoxLayout(piede);
    p->setContentsMargins(16, 8, 16, 16);
    p->addWidget(tk::etichetta(QStringLiteral("Saettix Divur"), tk::StileTesto::Grassetto));
    p->addWidget(tk::etichetta(QStringLiteral("Versione: ") + DatiGlobali::versioneApp, tk::StileTesto::Piccolo));
    p->addWidget(tk::etichetta(QStringLiteral("Creato da:"), tk::StileTesto::Piccolo));
    p->addWidget(tk::etichetta(QStringLiteral("Il gruppo di sviluppo di Saettix"), tk::StileTesto::Grassetto));
    esterno->addWidget(piede);
}

// The error of a new password (and of the old one, which travels in the same
// command), or "" when it may be sent.
QString Home::erroreNuovaPassword(const QString &vecchia, const QString &nuova, const QString &conferma)
{
    if (nuova != conferma)
        return QStringLiteral("Errore, le password non corrispondono");
    if (nuova.contains(QLatin1String("||")) || nuova.contains(QLatin1String("&|&")) || vecchia.contains(QLatin1String("||")))
        return QStringLiteral("Errore, caratteri non accettati");
    if (nuova.trimmed().isEmpty())
        return QStringLiteral("Errore, completa i campi");
    if (nuova.size() < 8)
        return QStringLiteral("Errore, minimo 8 caratteri");
    return {};
}

QCoro::Task<> Home::_mostraCambiaPasswordDialog()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Cambia Password"), .chiudibileFuori = false,
                               .chiudibileIndietro = false});
    d->setObjectName(QStringLiteral("dialogoCambiaPassword"));
    auto *vecchia = new tk::CampoTesto(QStringLiteral("Vecchia password"), tk::CampoTesto::Password);
    auto *nuova = new tk::CampoTesto(QStringLiteral("Nuova password"), tk::CampoTesto::Password);
    auto *conferma = new tk::CampoTesto(QStringLiteral("Conferma password"), tk::CampoTesto::Password);
    vecchia->setObjectName(QStringLiteral("campoVecchia"));
    nuova->setObjectName(QStringLiteral("campoNuova"));
    conferma->setObjectName(QStringLiteral("campoConferma"));
    const QList<tk::CampoTesto *> campi{vecchia, nuova, conferma};
    // One visibility flag for the three fields.
    for (tk::CampoTesto *c : campi) {
        d->contenuto()->addWidget(c);
        connect(c, &tk::CampoTesto::visibilitaCambiata, d, [campi](bool si) {
            for (tk::CampoTesto *altro : campi)
                if (altro->testoVisibile() != si)
                    altro->impostaVisibile(si);
        });
    }
    auto *errore = tk::etichetta(QString(), {.stile = tk::StileTesto::Errore, .allineamento = Qt::AlignCenter});
    errore->setObjectName(QStringLiteral("erroreCambiaPassword"));
    errore->hide();
    d->contenuto()->addWidget(errore);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    QPushButton *salva = nullptr;
    salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        salvaPassword(d, salva, errore, vecchia->testo(), nuova->testo(), conferma->testo());
    });
    salva->setObjectName(QStringLiteral("salvaPassword"));
    co_await d->mostra(this);
}

QCoro::Task<> Home::salvaPassword(tk::Dialogo *d, QPushButton *salva, QLabel *errore, QString vecchia, QString nuova,
                                  QString conferma)
{
    tk::Guardia g(this);
    tk::Guardia gd(d);
    auto mostraErrore = [errore](const QString &t) {
        errore->setText(t);
        errore->setVisible(!t.isEmpty());
    };
    if (const QString e = erroreNuovaPassword(vecchia, nuova, conferma); !e.isEmpty()) {
        mostraErrore(e);
        co_return;
    }
    mostraErrore(QString());
    d->impostaAzioniAbilitate(false);
    tk::impostaOccupato(salva, true);
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    std::optional<QString> risposta;
    try {
        if (!canale)
            throw ErroreConnessione(QStringLiteral("nessuna connessione al server"));
        risposta = co_await canale->send(QStringLiteral("change_pass||") + vecchia + QStringLiteral("||") + nuova);
    } catch (const std::exception &e) {
        tk::console(QStringLiteral("Errore cambio password: ") + testoEccezione(e));
    }
    TK_ESCI_SE_CHIUSA(g);
    if (risposta && *risposta == QLatin1String("ok")) {
        canale->password = nuova;
        QString nonMemorizzata;
        if (Preferenze::salvaCredenziali.valore()) {
            const tk::Esito<> scritto = co_await ArchivioProtetto::scrivi(ArchivioProtetto::chiavePassword, nuova);
            TK_ESCI_SE_CHIUSA(g);
            if (!scritto) {
                nonMemorizzata = scritto.errore();
                tk::console(QStringLiteral("Password cambiata ma non memorizzata: ") + nonMemorizzata);
                QString e;
                if (!Preferenze::salvaCredenziali.imposta(false, &e))
                    tk::console(QStringLiteral("Errore salvataggio preferenze: ") + e);
            }
        }
        if (gd)
            d->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Password cambiata con successo!"),
                                          .tipo = tk::TipoMessaggio::Successo});
        if (!nonMemorizzata.isEmpty())
            tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Password cambiata, ma non memorizzata su questo computer."),
                                              .tipo = tk::TipoMessaggio::Avviso});
        co_return;
    }
    if (!gd)
        co_return;
    d->impostaAzioniAbilitate(true);
    tk::impostaOccupato(salva, false);
    mostraErrore(risposta ? QStringLiteral("Errore, la vecchia password non è corretta")
                          : QStringLiteral("Errore di connessione"));
}

QCoro::Task<> Home::_mostraAssociaTelegramDialog()
{
    tk::Guardia g(this);
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    std::optional<QString> id;
    {
        tk::GuardiaSpinner attesa(this);
        try {
            if (!canale)
                throw ErroreConnessione(QStringLiteral("nessuna connessione al server"));
            const QString r = co_await canale->send(QStringLiteral("get_idTelegram"));
            id = (r == QLatin1String("No")) ? QString() : r;
        } catch (const std::exception &e) {
            tk::console(QStringLiteral("Errore lettura ID Telegram: ") + testoEccezione(e));
        }
    }
    TK_ESCI_SE_CHIUSA(g);
    // A failed read never offers a field that "Salva" would store empty.
    if (!id) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile leggere l'ID Telegram."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Associa Telegram"),
                               .testo = QStringLiteral("Cerca Saettix_bot su Telegram e avvialo.\nPremi 'Visualizza ID' "
                                                       "sul bot e inserisci qui sotto il numero fornito."),
                               .titoloCentrato = true});
    d->setObjectName(QStringLiteral("dialogoTelegram"));
    auto *campo = new tk::CampoTesto(QStringLiteral("ID Telegram"));
    campo->setObjectName(QStringLiteral("campoTelegram"));
    campo->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    campo->editor()->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), campo));
    campo->impostaTesto(*id);
    d->contenuto()->addWidget(campo);
    auto *errore = tk::etichetta(QString(), {.stile = tk::StileTesto::Errore, .allineamento = Qt::AlignCenter});
    errore->setObjectName(QStringLiteral("erroreTelegram"));
    errore->hide();
    d->contenuto()->addWidget(errore);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    auto *salva = d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria,
                                    [=, this] { salvaTelegram(d, campo->testo(), errore); });
    salva->setObjectName(QStringLiteral("salvaTelegram"));
    co_await d->mostra(this);
}

QString Home::comandoIdTelegram(const QString &campo)
{
    const QString t = campo.trimmed();
    if (t.isEmpty() || t == QLatin1String("0"))
        return QStringLiteral("set_idTelegram||NULL");
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return {};
    return QStringLiteral("set_idTelegram||") + t;
}

QCoro::Task<> Home::salvaTelegram(tk::Dialogo *d, QString testo, QLabel *errore)
{
    tk::Guardia g(this);
    tk::Guardia gd(d);
    const QString comando = comandoIdTelegram(testo);
    auto rosso = [errore](const QString &t) {
        errore->setText(t);
        errore->show();
    };
    if (comando.isEmpty()) {
        rosso(QStringLiteral("Inserisci solo cifre."));
        co_return;
    }
    const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
    std::optional<QString> risposta;
    try {
        if (!canale)
            throw ErroreConnessione(QStringLiteral("nessuna connessione al server"));
        risposta = co_await canale->send(comando);
    } catch (const std::exception &e) {
        tk::console(QStringLiteral("Errore salvataggio ID Telegram: ") + testoEccezione(e));
    }
    TK_ESCI_SE_CHIUSA(g);
    if (!gd)
        co_return;
    if (risposta && *risposta == QLatin1String("ok")) {
        d->chiudi(true);
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("ID Telegram salvato!")});
        co_return;
    }
    rosso(QStringLiteral("ID Telegram non salvato."));
}

QString Home::indirizzoCronologia(const QString &token, bool scuro)
{
    return Impostazioni::urlWeb() + QStringLiteral("/NotificationApp/cronologia.php?token=") + codificaComponenteUri(token)
           + QStringLiteral("&last_id=0") + (scuro ? QStringLiteral("&mode=dark") : QString());
}

QCoro::Task<> Home::_cronologiaNotifiche()
{
    tk::Guardia g(this);
    auto attesa = std::make_unique<tk::GuardiaSpinner>(this);
    QString token = Preferenze::tokenNotificaInterno.valore();
    if (!tokenUsabile(token)) {
        token.clear();
        const std::shared_ptr<Connessione> canale = DatiGlobali::connessione;
        bool fallita = false;
        try {
            if (!canale)
                throw ErroreConnessione(QStringLiteral("nessuna connessione al server"));
            const QString r = co_await canale->send(QStringLiteral("get_tokenNotifica"));
            if (tokenUsabile(r)) {
                token = r;
                QString e;
                if (!Preferenze::tokenNotificaInterno.imposta(r, &e))
                    tk::console(QStringLiteral("Errore salvataggio token notifiche: ") + e);
            }
        } catch (const std::exception &e) {
            tk::console(QStringLiteral("Errore lettura token notifiche: ") + testoEccezione(e));
            fallita = true;
        }
        TK_ESCI_SE_CHIUSA(g);
        if (fallita) {
            attesa.reset();
            tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore di connessione al server."),
                                              .tipo = tk::TipoMessaggio::Errore});
            co_return;
        }
    }
    attesa.reset();
    if (token.isEmpty()) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Cronologia notifiche non disponibile."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    if (auto *nav = navigatore())
        nav->push(new GenericWebViewPage(indirizzoCronologia(token, tk::GestoreTema::istanza().scuroEffettivo())));
}

QCoro::Task<> Home::_logout()
{
    tk::Guardia g(this);
    if (const std::shared_ptr<Connessione> canale = DatiGlobali::connessione) {
        // No road of this session reconnects or logs in again behind the login page:
        // "exit" and the requests already waiting go on the open connection only.
        canale->vietaRiconnessione();
        if (connesso) {
            QCoro::Task<tk::Esito<QString>> invio = canale->invia(QStringLiteral("exit"));
            const tk::Esito<QString> uscita = co_await invio;
            if (!uscita)
                tk::console(QStringLiteral("Errore durante l'invio di exit: ") + uscita.errore());
        }
        co_await canale->stop();
        if (DatiGlobali::connessione == canale)
            DatiGlobali::connessione.reset();
    }
    // Any channel a road of this session made meanwhile goes as well.
    while (const std::shared_ptr<Connessione> canale = std::exchange(DatiGlobali::connessione, nullptr)) {
        canale->vietaRiconnessione();
        co_await canale->stop();
    }
    TK_ESCI_SE_CHIUSA(g);
    if (auto *nav = navigatore())
        nav->sostituisciTutto(new LoginPage(true));
}
