#include "saettix_lite_page.h"

#include "dati_globali.h"
#include "file_allenamenti_lite.h"
#include "gare_italia_page.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "mantieni_stato.h"
#include "preferenze.h"

#include "toolkit/asset.h"
#include "toolkit/barra_navigazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/drawer.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"
#include "toolkit/vista_pagine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVBoxLayout>

SaettixLitePage::SaettixLitePage(QWidget *genitore)
    : tk::Pagina(genitore)
    , m_indirizzoStatoFederazione(Impostazioni::urlFederazione() + QStringLiteral("/arcieri/situazione.php?Codice="))
    , m_archivio(std::make_unique<FileAllenamentiLite>())
{
    setObjectName(QStringLiteral("SaettixLitePage"));
    m_controllerTessera = conserva(new tk::CampoTesto(QStringLiteral("Numero di Tessera")));
    m_controllerTessera->setObjectName(QStringLiteral("campoTesseraLite"));
    m_controllerTessera->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Return in the card field presses "Accedi" (not while it is busy).
    connect(m_controllerTessera->editor(), &QLineEdit::returnPressed, this, [this] {
        if (m_accedi && m_accedi->isEnabled() && m_accedi->isVisible())
            m_accedi->click();
    });

    m_barra = new tk::BarraNavigazione;
    m_barra->setObjectName(QStringLiteral("barraNavigazioneLite"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/paglione.png"))),
                      QStringLiteral("Gare"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/home.png"))),
                      QStringLiteral("Home"));
    m_barra->aggiungi(tk::iconaImmagine(tk::percorsoAsset(QStringLiteral("assets/icone/allenamento.png"))),
                      QStringLiteral("Allenamenti"));
    m_barra->impostaIndice(m_paginaCorrente);
    m_barra->setVisible(false);
    connect(m_barra, &tk::BarraNavigazione::voceToccata, this, [this](int i) {
        m_paginaCorrente = i;
        if (m_controllerPagine)
            m_controllerPagine->vaiA(i);
        ricostruisci();
    });
    impostaBarraInferiore(m_barra);

    // Title of the Lite home: the logo and the name, white on the title bar.
    m_titolo = new QWidget;
    m_titolo->setObjectName(QStringLiteral("titoloLite"));
    auto *riga = new QHBoxLayout(m_titolo);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(0);
    QWidget *logo = tk::logo(DatiGlobali::percorsoLogo(), 40);
    logo->setObjectName(QStringLiteral("logo"));
    riga->addWidget(logo);
    riga->addWidget(tk::etichetta(QStringLiteral(" Saettix Lite"),
                                  {.dimensione = 20, .grassetto = true, .colore = tk::Ruolo::TestoBarraTitolo, .aCapo = false}));
    riga->addStretch();
}

SaettixLitePage::~SaettixLitePage() = default;

void SaettixLitePage::impostazione()
{
    _caricaDatiLocali();
}

void SaettixLitePage::eliminazione()
{
    // The score pages save into the file only while the Lite page lives.
    m_archivio.reset();
}

void SaettixLitePage::costruisci(QWidget *area)
{
    if (m_identificato)
        costruisciHome(area);
    else
        costruisciAccesso(area);
}

void SaettixLitePage::aggiornaPagine()
{
    ricostruisci();
    if (m_paginaHome)
        m_paginaHome->ricostruisci();
    if (m_paginaAllenamenti)
        m_paginaAllenamenti->ricostruisci();
}

// ---- Messages ----------------------------------------------------------------

void SaettixLitePage::_mostraErrore(const QString &testo)
{
    if (eliminata())
        return;
    tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Errore});
}

void SaettixLitePage::_mostraSuccesso(const QString &testo)
{
    if (eliminata())
        return;
    tk::BarraMessaggio::mostra(this, {.testo = testo, .tipo = tk::TipoMessaggio::Successo});
}

// ---- Access screen -------------------------------------------------------------

void SaettixLitePage::costruisciAccesso(QWidget *area)
{
    tk::BarraTitolo *barra = barraTitolo();
    barra->impostaWidgetTitolo(nullptr);
    barra->impostaTitolo(QStringLiteral("Saettix Lite - Accesso"));
    barra->impostaIndietro(tk::BarraTitolo::Indietro::Auto);
    barra->impostaAzioni({});
    m_barra->setVisible(false);
    if (tk::Drawer::aperto(this))
        tk::Drawer::chiudi(this);

    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("accesso"), 24, t.larghezzaModulo);
    col->setSpacing(20);
    col->addStretch();

    auto scheda = [&](const QString &titolo, const QString &testo, QWidget *campo, const QString &azione,
                      const QString &nome) {
        auto *card = new tk::Card;
        card->colonna()->setSpacing(t.spaziatura);
        card->colonna()->addWidget(tk::etichetta(titolo, {.dimensione = 20, .grassetto = true, .allineamento = Qt::AlignCenter}));
        card->colonna()->addWidget(tk::etichetta(testo, {.allineamento = Qt::AlignCenter}));
        if (campo)
            card->colonna()->addWidget(campo);
        auto *b = tk::pulsante(azione, tk::TipoPulsante::Pieno);
        b->setObjectName(nome);
        b->setMinimumHeight(50);
        tk::impostaOccupato(b, m_inCaricamento);
        card->colonna()->addWidget(b);
        col->addWidget(card);
        return b;
    };
    m_accedi = scheda(QStringLiteral("Benvenuto in Saettix Lite"),
                      QStringLiteral("Inserisci il tuo numero di tessera FITArco per continuare. I dati verranno "
                                     "salvati solo sul tuo telefono."),
                      m_controllerTessera, QStringLiteral("Accedi"), QStringLiteral("pulsanteAccedi"));
    connect(m_accedi, &QPushButton::clicked, this, [this] { _eseguiLoginFitarco(); });
    m_inserisci = scheda(QStringLiteral("Vuoi entrare senza il numero di Tessera?"),
                         QStringLiteral("Inserisci i dati manualmente per usare ugualmente Saettix Lite."), nullptr,
                         QStringLiteral("Inserisci"), QStringLiteral("pulsanteInserisci"));
    connect(m_inserisci, &QPushButton::clicked, this, [this] { _mostraDialogoIserisciDati(); });
    col->addStretch();
}

QString SaettixLitePage::_pulisciStringa(const QString &testo)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString s = testo;
    s.replace(tag, QString());
    return s.trimmed();
}

QString SaettixLitePage::decodificaCorpo(const QByteArray &corpo, const QByteArray &tipoContenuto)
{
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset.match(QString::fromLatin1(tipoContenuto));
    const QString nome = m.hasMatch() ? m.captured(1) : QStringLiteral("ISO-8859-1");
    QStringDecoder decoder(nome.toLatin1().constData());
    if (!decoder.isValid()) {
        // Qt has no decoder of its own for windows-1252: its printable range outside
        // 0x80-0x9F is Latin-1's.
        if (nome.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) != 0)
            tk::console(QStringLiteral("Codifica sconosciuta, letta come ISO-8859-1: ") + nome);
        return QString::fromLatin1(corpo);
    }
    return decoder(corpo);
}

QCoro::Task<> SaettixLitePage::_eseguiLoginFitarco()
{
    tk::Guardia g(this);
    const QString digitato = m_controllerTessera->testo().trimmed();
    if (digitato.isEmpty() || m_inCaricamento)
        co_return;
    const QString numero = Impostazioni::tesseraLite(digitato);
    m_inCaricamento = true;
    ricostruisci();

    const QString indirizzo = m_indirizzoStatoFederazione + codificaComponenteUri(numero);
    const int attesa = attesaFederazioneMs;
    QCoro::Task<GestoreRete::Risposta> richiesta = GestoreRete::richiesta(indirizzo, attesa);
    const GestoreRete::Risposta r = co_await std::move(richiesta);
    TK_ESCI_SE_CHIUSA(g);

    if (r.stato == 0) {
        tk::console(QStringLiteral("Ricerca FITArco non riuscita: ") + r.errore);
        _mostraErrore(QStringLiteral("Errore di rete. Controlla la connessione."));
    } else if (r.stato != 200) {
        tk::console(QStringLiteral("Ricerca FITArco: stato HTTP ") + QString::number(r.stato));
        _mostraErrore(QStringLiteral("Impossibile contattare il server FITArco."));
    } else {
        const QString corpo = decodificaCorpo(r.corpo, r.tipoContenuto);
        const auto opzioni = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
        static const QRegularExpression atleta(QStringLiteral("Atleta<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        static const QRegularExpression societa(QStringLiteral("Societ.*?<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        static const QRegularExpression matricola(QStringLiteral("Matricola<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        const QRegularExpressionMatch mTessera = matricola.match(corpo);
        if (!mTessera.hasMatch() || mTessera.captured(1).trimmed().isEmpty()) {
            _mostraErrore(QStringLiteral("Numero di tessera non trovato o errato. Riprova."));
        } else {
            const QRegularExpressionMatch mAtleta = atleta.match(corpo);
            const QRegularExpressionMatch mSocieta = societa.match(corpo);
            m_tessera = numero;
            m_nome = mAtleta.hasMatch() ? _pulisciStringa(mAtleta.captured(1)) : QStringLiteral("Atleta Sconosciuto");
            m_societa = mSocieta.hasMatch() ? _pulisciStringa(mSocieta.captured(1)) : QStringLiteral("Società non definita");
            m_identificato = true;
            m_inCaricamento = false;
            // Trainings already in the file stay: they are the user's only copy.
            if (std::optional<Json> lista = FileAllenamentiLite::carica())
                m_allenamentiLite = std::move(*lista);
            aggiornaPagine();
            QCoro::Task<tk::Esito<>> salvataggio = _salvaDatiLocali();
            const tk::Esito<> salvato = co_await std::move(salvataggio);
            TK_ESCI_SE_CHIUSA(g);
            if (!salvato)
                _mostraErrore(QStringLiteral("Errore di rete. Controlla la connessione."));
        }
    }
    m_inCaricamento = false;
    ricostruisci();
}

QCoro::Task<> SaettixLitePage::_mostraDialogoIserisciDati()
{
    tk::Guardia g(this);
    if (m_inCaricamento)
        co_return;
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Dati base Saettix Lite"), .titoloCentrato = true});
    d->setObjectName(QStringLiteral("dialogoDatiLite"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Inserisci i dati o lasciali vuoti"),
                                            {.dimensione = 13, .allineamento = Qt::AlignCenter}));
    auto *campoNome = new tk::CampoTesto(QStringLiteral("Congome e Nome"));
    campoNome->setObjectName(QStringLiteral("campoNomeLite"));
    auto *campoTessera = new tk::CampoTesto(QStringLiteral("Numero di Tessera"));
    campoTessera->setObjectName(QStringLiteral("campoTesseraManuale"));
    campoTessera->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *campoSocieta = new tk::CampoTesto(QStringLiteral("Società"));
    campoSocieta->setObjectName(QStringLiteral("campoSocietaLite"));
    d->contenuto()->addWidget(campoNome);
    d->contenuto()->addWidget(campoTessera);
    d->contenuto()->addWidget(campoSocieta);

    struct Dati { QString nome, tessera, societa; bool accedi = false; };
    auto dati = std::make_shared<Dati>();
    d->aggiungiAzione(QStringLiteral("Annulla"))->setObjectName(QStringLiteral("annullaDatiLite"));
    d->aggiungiAzione(QStringLiteral("Accedi"), tk::Dialogo::Ruolo::Primaria, [=] {
         *dati = {campoNome->testo(), campoTessera->testo(), campoSocieta->testo(), true};
         d->chiudi(true);
     })->setObjectName(QStringLiteral("accediDatiLite"));

    tk::Attesa<QVariant> chiusura = d->mostra(this);
    co_await std::move(chiusura);
    TK_ESCI_SE_CHIUSA(g);
    if (!dati->accedi)
        co_return;

    // A text that is blank once every space is removed takes the default.
    auto oppure = [](const QString &testo, const QString &predefinito) {
        return QString(testo).remove(QLatin1Char(' ')).isEmpty() ? predefinito : testo;
    };
    m_tessera = oppure(dati->tessera, QStringLiteral("Tessera Sconosciuta"));
    m_nome = oppure(dati->nome, QStringLiteral("Atleta Sconosciuto"));
    m_societa = oppure(dati->societa, QStringLiteral("Società non definita"));
    m_identificato = true;
    if (std::optional<Json> lista = FileAllenamentiLite::carica())
        m_allenamentiLite = std::move(*lista);
    aggiornaPagine();
    QCoro::Task<tk::Esito<>> salvataggio = _salvaDatiLocali();
    const tk::Esito<> salvato = co_await std::move(salvataggio);
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato)
        _mostraErrore(QStringLiteral("Errore di rete. Controlla la connessione."));
}

// ---- Storage -------------------------------------------------------------------

QCoro::Task<tk::Esito<>> SaettixLitePage::_salvaDatiLocali()
{
    QString errore;
    if (!Preferenze::liteTessera.imposta(m_tessera, &errore) || !Preferenze::liteNome.imposta(m_nome, &errore)
        || !Preferenze::liteSocieta.imposta(m_societa, &errore)) {
        tk::console(QStringLiteral("Errore salvataggio dati Lite: ") + errore);
        co_return tk::Errore{errore};
    }
    const tk::Esito<> scritto = FileAllenamentiLite::scrivi(m_allenamentiLite);
    if (!scritto)
        tk::console(QStringLiteral("Errore salvataggio allenamenti Lite: ") + scritto.errore());
    co_return scritto;
}

QCoro::Task<> SaettixLitePage::salvaSenzaAttendere()
{
    // Failures are a console line of _salvaDatiLocali; the list on screen stays.
    QCoro::Task<tk::Esito<>> salvataggio = _salvaDatiLocali();
    const tk::Esito<> esito = co_await std::move(salvataggio);
    Q_UNUSED(esito);
}

QCoro::Task<> SaettixLitePage::_caricaDatiLocali()
{
    const QString tessera = Preferenze::liteTessera.valore();
    if (tessera.isEmpty())
        co_return;
    m_tessera = tessera;
    m_nome = Preferenze::liteNome.letto().value_or(QStringLiteral("Atleta Sconosciuto"));
    m_societa = Preferenze::liteSocieta.letto().value_or(QStringLiteral("Società non specificata"));
    m_identificato = true;
    if (std::optional<Json> lista = FileAllenamentiLite::carica())
        m_allenamentiLite = std::move(*lista);
    aggiornaPagine();
}
