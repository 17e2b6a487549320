/*
 * Drives the Lite login page inside a tk::Pagina: a card-number field and two cards, one that
 * looks the number up on the FITArco status page and one that opens a dialog for manual entry. The
 * lookup fetches the HTML page, decodes it by its declared charset and pulls the athlete, society
 * and card number out with regular expressions. Both paths end in entra, which stores the identity
 * in DatiLite, emits identificato and saves. m_inCaricamento blocks a second lookup or the manual
 * dialog while one is running and sets the buttons' busy state, so the page is rebuilt around each
 * change.
 */
#include "accesso_lite.h"

#include "dati_lite.h"
#include "gestore_rete.h"
#include "impostazioni.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// Tag stripping of the lookup: every "<...>" removed, then trimmed.
QString pulisciStringa(const QString &testo)
{
    // Each "<...>" with no ">" inside is removed, then the text is trimmed; e.g. "<b> ASD </b>"
    // gives "ASD".
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString s = testo;
    s.replace(tag, QString());
    return s.trimmed();
}

// A body as text by the charset its Content-Type declares (ISO-8859-1 when none;
// windows-1252 read as Latin-1 where Qt has no decoder of its own).
QString decodificaCorpo(const QByteArray &corpo, const QByteArray &tipoContenuto)
{
    // Captures the charset value, quoted or not, up to a quote, semicolon or space; e.g.
    // `text/html; charset="UTF-8"` gives UTF-8.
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
        // Any encoding without a decoder falls back to Latin-1; only windows-1252 is left
        // unlogged.
        return QString::fromLatin1(corpo);
    }
    return decoder(corpo);
}

} // namespace

AccessoLite::AccessoLite(tk::Pagina *pagina, DatiLite &dati)
    : QObject(pagina)
    , m_pagina(pagina)
    , m_dati(dati)
    , m_indirizzoStatoFederazione(Impostazioni::urlFederazione() + QStringLiteral("/arcieri/situazione.php?Codice="))
{
    // The same field object is put into the first card on every costruisci, so the typed text
    // survives rebuilds.
    m_controllerTessera = pagina->conserva(new tk::CampoTesto(QStringLiteral("Numero di Tessera")));
    m_controllerTessera->setObjectName(QStringLiteral("campoTesseraLite"));
    m_controllerTessera->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Return in the card field presses "Accedi" (not while it is busy).
    connect(m_controllerTessera->editor(), &QLineEdit::returnPressed, this, [this] {
        // m_accedi is null until the first build and is replaced on each rebuild, so the handler
        // checks it at press time.
        if (m_accedi && m_accedi->isEnabled() && m_accedi->isVisible())
            m_accedi->click();
    });
}

void AccessoLite::costruisci(QWidget *area)
{
    tk::BarraTitolo *barra = m_pagina->barraTitolo();
    // The title bar is reset on each build: no title widget and no actions.
    barra->impostaWidgetTitolo(nullptr);
    barra->impostaTitolo(QStringLiteral("Saettix Lite - Accesso"));
    barra->impostaIndietro(tk::BarraTitolo::Indietro::Auto);
    barra->impostaAzioni({});

    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("accesso"), 24, t.larghezzaModulo);
    col->setSpacing(20);
    col->addStretch();

    // Builds one card with a centred title and text, the optional field and a full-width button,
    // and returns the button so the caller can connect it.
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
        b->setMinimumHeight(tk::tema().altezzaPulsantePrincipale);
        // The busy state is read from m_inCaricamento at build time, which is why every change to
        // the flag is followed by a rebuild.
        tk::impostaOccupato(b, m_inCaricamento);
        card->colonna()->addWidget(b);
        col->addWidget(card);
        return b;
    };
    m_accedi = scheda(QStringLiteral("Benvenuto in Saettix Lite"),
                      QStringLiteral("Inserisci il tuo numero di tessera FITArco per continuare. I dati verranno "
                                     "salvati solo sul tuo telefono."),
                      m_controllerTessera, QStringLiteral("Accedi"), QStringLiteral("pulsanteAccedi"));
    // The buttons are new on each build, so their connections are made again here each time.
    connect(m_accedi, &QPushButton::clicked, this, [this] { eseguiLoginFitarco(); });
    QPushButton *inserisci = scheda(QStringLiteral("Vuoi entrare senza il numero di Tessera?"),
                                    QStringLiteral("Inserisci i dati manualmente per usare ugualmente Saettix Lite."),
                                    nullptr, QStringLiteral("Inserisci"), QStringLiteral("pulsanteInserisci"));
    connect(inserisci, &QPushButton::clicked, this, [this] { _mostraDialogoIserisciDati(); });
    col->addStretch();
}

QCoro::Task<> AccessoLite::eseguiLoginFitarco()
{
    tk::Guardia g(m_pagina);
    const QString digitato = m_controllerTessera->testo().trimmed();
    // Blank input, or a lookup already running, does nothing.
    if (digitato.isEmpty() || m_inCaricamento)
        co_return;
    // The number is normalised by Impostazioni::tesseraLite; that result is both looked up and
    // passed to entra.
    const QString numero = Impostazioni::tesseraLite(digitato);
    m_inCaricamento = true;
    // Rebuilding now shows both buttons as busy.
    m_pagina->ricostruisci();

    const QString indirizzo = m_indirizzoStatoFederazione + codificaComponenteUri(numero);
    const int attesa = attesaFederazioneMs;
    QCoro::Task<GestoreRete::Risposta> richiesta = GestoreRete::richiesta(indirizzo, attesa);
    const GestoreRete::Risposta r = co_await std::move(richiesta);
    TK_ESCI_SE_CHIUSA(g);

    // Status 0 is taken to mean no HTTP reply at all, reported as a network error, unlike a reply
    // with another status.
    if (r.stato == 0) {
        tk::console(QStringLiteral("Ricerca FITArco non riuscita: ") + r.errore);
        emit errore(QStringLiteral("Errore di rete. Controlla la connessione."));
    } else if (r.stato != 200) {
        tk::console(QStringLiteral("Ricerca FITArco: stato HTTP ") + QString::number(r.stato));
        emit errore(QStringLiteral("Impossibile contattare il server FITArco."));
    } else {
        const QString corpo = decodificaCorpo(r.corpo, r.tipoContenuto);
        const auto opzioni = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
        // The patterns are non-greedy, with the dot matching newlines, so each one takes the first
        // cell after its label cell; "Societ.*?" matches the label whatever follows its first
        // letters.
        static const QRegularExpression atleta(QStringLiteral("Atleta<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        static const QRegularExpression societa(QStringLiteral("Societ.*?<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        static const QRegularExpression matricola(QStringLiteral("Matricola<\\/td>.*?<td.*?>(.*?)<\\/td>"), opzioni);
        const QRegularExpressionMatch mTessera = matricola.match(corpo);
        // A missing or blank Matricola cell means the card was not found; the value found is only
        // checked, never used.
        if (!mTessera.hasMatch() || mTessera.captured(1).trimmed().isEmpty()) {
            emit errore(QStringLiteral("Numero di tessera non trovato o errato. Riprova."));
        } else {
            const QRegularExpressionMatch mAtleta = atleta.match(corpo);
            const QRegularExpressionMatch mSocieta = societa.match(corpo);
            // The flag is cleared before entering, and again below for every outcome.
            m_inCaricamento = false;
            QCoro::Task<> ingresso =
                entra(numero, mAtleta.hasMatch() ? pulisciStringa(mAtleta.captured(1)) : QStringLiteral("Atleta Sconosciuto"),
                      mSocieta.hasMatch() ? pulisciStringa(mSocieta.captured(1)) : QStringLiteral("Società non definita"));
            co_await std::move(ingresso);
            TK_ESCI_SE_CHIUSA(g);
        }
    }
    // Every outcome except a closed page reaches this point, so the busy state is always cleared.
    m_inCaricamento = false;
    m_pagina->ricostruisci();
}

QCoro::Task<> AccessoLite::_mostraDialogoIserisciDati()
{
    tk::Guardia g(m_pagina);
    // The manual dialog is refused while a lookup is running.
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

    // The result is shared with the button's handler; accedi stays false when the dialog is closed
    // any other way than with "Accedi".
    struct Dati { QString nome, tessera, societa; bool accedi = false; };
    auto dati = std::make_shared<Dati>();
    d->aggiungiAzione(QStringLiteral("Annulla"))->setObjectName(QStringLiteral("annullaDatiLite"));
    d->aggiungiAzione(QStringLiteral("Accedi"), tk::Dialogo::Ruolo::Primaria, [=] {
         *dati = {campoNome->testo(), campoTessera->testo(), campoSocieta->testo(), true};
         d->chiudi(true);
     })->setObjectName(QStringLiteral("accediDatiLite"));

    tk::Attesa<QVariant> chiusura = d->mostra(m_pagina);
    co_await std::move(chiusura);
    TK_ESCI_SE_CHIUSA(g);
    if (!dati->accedi)
        co_return;

    // A text that is blank once every space is removed takes the default.
    auto oppure = [](const QString &testo, const QString &predefinito) {
        // Only spaces are removed for the test, and a non-blank text is kept as typed; e.g. "   "
        // gives the default, while " 12 " stays " 12 ".
        return QString(testo).remove(QLatin1Char(' ')).isEmpty() ? predefinito : testo;
    };
    // The arguments follow entra's order: card, name, society.
    QCoro::Task<> ingresso = entra(oppure(dati->tessera, QStringLiteral("Tessera Sconosciuta")),
                                   oppure(dati->nome, QStringLiteral("Atleta Sconosciuto")),
                                   oppure(dati->societa, QStringLiteral("Società non definita")));
    co_await std::move(ingresso);
}

QCoro::Task<> AccessoLite::entra(QString tessera, QString nome, QString societa)
{
    tk::Guardia g(m_pagina);
    // Trainings already in the file stay: they are the user's only copy.
    m_dati.identifica(std::move(tessera), std::move(nome), std::move(societa));
    // identificato is emitted before the save finishes; a failed save is reported only through
    // errore.
    emit identificato();
    QCoro::Task<tk::Esito<>> salvataggio = m_dati.salva();
    const tk::Esito<> salvato = co_await std::move(salvataggio);
    TK_ESCI_SE_CHIUSA(g);
    if (!salvato)
        emit errore(QStringLiteral("Errore di rete. Controlla la connessione."));
}
