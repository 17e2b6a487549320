/*
 * Manages club archers from a searchable list. A tap on a row opens a bottom sheet, which
 * apriAzioniArciere builds after a role lookup. The sheet always offers the medical certificate.
 * For anyone but the signed-in archer or an administrator, it also offers assisted login, password
 * reset, role editing and deletion. Each entry closes the sheet, then runs its own coroutine that
 * asks the server, opens a dialog or picker, and sends the change. A saved certificate date is
 * written into the cached rows and the filter applied again, instead of reloading.
 */
#include "admin/gestione_arcieri_page.h"

#include "allenamenti_archivio.h"
#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "riga_tessera.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/interruttore.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A round picture: the image when set, else a letter, else a person icon.
class Avatar : public QWidget
{
public:
    // Fixed to a square of the given diameter. It repaints when the theme changes, because every
    // colour is read from tk::tema() at paint time.
    Avatar(int diametro, QString lettera, bool icona)
        : m_lettera(std::move(lettera))
        , m_icona(icona)
    {
        setFixedSize(diametro, diametro);
        connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, qOverload<>(&QWidget::update));
    }
    void impostaImmagine(const QImage &i)
    {
        // Setting an image switches the painting from the letter or icon to the picture.
        m_immagine = i;
        update();
    }
    bool haImmagine() const { return !m_immagine.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath cerchio;
        cerchio.addEllipse(r);
        if (!m_immagine.isNull()) {
            // Everything drawn after this is clipped to the circle.
            p.setClipPath(cerchio);
            // The image is scaled in device pixels to cover the square, then its centre is cut
            // out. A 400×300 image on this 64 px avatar at ratio 2 scales to 170×128, and the
            // source rect starts at x = (170 − 128) / 2 = 21, y = 0.
            const QImage s = m_immagine.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding,
                                               Qt::SmoothTransformation);
            p.drawImage(r, s, QRectF(QPointF((s.width() - width() * devicePixelRatioF()) / 2,
                                             (s.height() - height() * devicePixelRatioF()) / 2),
                                     size() * devicePixelRatioF()));
            return;
        }
        p.fillPath(cerchio, tk::tema().primarioTenue);
        if (m_icona) {
            // The icon takes 60% of the width and is centred: 64 px gives d = 38 at offset 13.
            const int d = width() * 6 / 10;
            p.drawPixmap(QRect((width() - d) / 2, (height() - d) / 2, d, d),
                         tk::pixmapIcona(QStringLiteral("person"), d, tk::tema().testoPrimario, devicePixelRatioF()));
            return;
        }
        QFont f = font();
        // The letter is drawn at half the height, bold and centred.
        f.setPixelSize(height() / 2);
        f.setBold(true);
        p.setFont(f);
        p.setPen(tk::tema().testoPrimario);
        p.drawText(r, Qt::AlignCenter, m_lettera);
    }

private:
    QString m_lettera;
    bool m_icona;
    QImage m_immagine;
};

QColor coloreStato(StatoCertificato::Colore c)
{
    const tk::Tema &t = tk::tema();
    switch (c) {
    case StatoCertificato::Colore::Rosso: return t.errore;
    case StatoCertificato::Colore::Arancione: return t.testoAvviso;
    case StatoCertificato::Colore::Verde: return t.testoSuccesso;
    // Grigio, and any value not listed, falls through to the secondary text colour.
    case StatoCertificato::Colore::Grigio: break;
    }
    return t.testoSecondario;
}

// A tappable entry of the sheet: icon, title, optional subtitle.
tk::Card *voce(const QString &nome, const QString &icona, QColor colore, const QString &titolo,
               const QString &sottotitolo, QColor coloreTesto = {}, bool grassetto = false)
{
    // A flat card with no elevation. The subtitle label is left out when its text is empty, so
    // such an entry has one label fewer.
    auto *c = new tk::Card;
    c->setObjectName(nome);
    c->impostaElevazione(0);
    c->impostaPadding(8);
    c->impostaCliccabile(true);
    auto *h = new QHBoxLayout;
    h->setSpacing(16);
    h->addWidget(tk::etichettaIcona(icona, 26, colore), 0, Qt::AlignVCenter);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(tk::etichetta(titolo, {.grassetto = grassetto, .coloreDato = coloreTesto}));
    if (!sottotitolo.isEmpty())
        v->addWidget(tk::etichetta(sottotitolo, {.stile = tk::StileTesto::Piccolo, .coloreDato = coloreTesto}));
    h->addLayout(v, 1);
    c->colonna()->addLayout(h);
    return c;
}

// The initial of part 2 on a tonal disc, the name, the card; the dots open the actions as a tap does.
tk::Scheda schedaArciere(const Json &riga)
{
    // The card number is both the key and the first line. The disc shows the first letter of part
    // 2 in upper case, or nothing when part 2 is empty.
    const QString tessera = RigaTessera::campo(riga, 0);
    return {.chiave = tessera,
            .titolo = RigaTessera::nomeVisualizzato(riga),
            .righe = {{.testo = tessera}},
            .icona = RigaTessera::campo(riga, 2).left(1).toUpper(),
            .forma = tk::Scheda::Forma::Cerchio,
            .pulsanti = {{.id = QStringLiteral("azioni"), .tipo = tk::PulsanteScheda::Tipo::Icona,
                          .icona = QStringLiteral("more_vert"), .suggerimento = QStringLiteral("Azioni")}},
            .iconaTesto = true};
}

} // namespace

GestioneArcieriPage::GestioneArcieriPage(QWidget *genitore)
    : ListaArcieriPage({.titolo = QStringLiteral("Gestione Arcieri"),
                        .suggerimento = QStringLiteral("Cerca per nome, cognome o tessera..."),
                        .spinnerARicarica = false,
                        .richiediParentesi = true,
                        .escludiPropria = false,
                        .conteggioMostrati = false,
                        .trovati = true,
                        .scheda = &schedaArciere},
                       genitore)
{}

void GestioneArcieriPage::rigaPremuta(const Json &riga, const QString &)
{
    apriAzioniArciere(riga);
}

QCoro::Task<> GestioneArcieriPage::apriAzioniArciere(Json riga)
{
    tk::Guardia g(this);
    const QString tessera = RigaTessera::campo(riga, 0);
    const QString parte1 = RigaTessera::campo(riga, 1);
    const QString parte2 = RigaTessera::campo(riga, 2);
    const std::optional<QString> scadenza = RigaTessera::scadenza(riga);
    // The certificate state comes from the row's expiry and today's date. It is worked out before
    // any await, so it reflects the row as tapped.
    const StatoCertificato stato = statoCertificato(scadenza, DatiGlobali::oggi());

    bool amministratore = false;
    // Copied for the photo task below, which runs detached from this page's guard.
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    // The role lookup runs behind a spinner before the sheet is built, so the protection checks
    // below are settled before any entry is added.
    QCoro::Task<tk::Esito<Json>> invio = tk::conSpinner(this, chiediOggetto(Comando(QStringLiteral("get_ruoli"))));
    const tk::Esito<Json> mappa = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "": no administrator known; the sheet opens all the same.
    if (!mappa && !nessunRisultato(mappa)) {
        tk::console(QStringLiteral("Errore controllo ruoli: ") + mappa.errore());
    } else if (mappa) {
        // An unreadable administrator list is only logged, and amministratore then stays false.
        const tk::Esito<Json> admin = MappaRuoli::amministratori(*mappa);
        if (!admin)
            tk::console(QStringLiteral("Errore controllo ruoli: ") + admin.errore());
        else
            for (const Json &t : *admin)
                amministratore = amministratore || RigaTessera::campo(Json::array({t}), 0) == tessera;
    }

    // Compares the signed-in archer's own card with this row's, as text.
    const bool propria = json::testoOppureValore(DatiGlobali::arciere, "tessera") == tessera;
    // A protected archer gets a note instead of the assistance, password, roles and delete
    // entries.
    const bool protetta = propria || amministratore;

    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioAzioni"));
    auto *contenuto = new QWidget;
    auto *col = new QVBoxLayout(contenuto);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    auto *testa = new QHBoxLayout;
    testa->setSpacing(16);
    // Starts with no letter and the person icon; the photo task may replace it.
    auto *foto = new Avatar(64, QString(), true);
    foto->setObjectName(QStringLiteral("fotoArciere"));
    testa->addWidget(foto);
    auto *nomi = new QVBoxLayout;
    nomi->addWidget(tk::etichetta(parte2 + QLatin1Char(' ') + parte1, tk::StileTesto::Grande));
    nomi->addWidget(tk::etichetta(QStringLiteral("Tessera: ") + tessera, tk::StileTesto::Piccolo));
    testa->addLayout(nomi, 1);
    col->addLayout(testa);
    col->addWidget(tk::divisore());

    const QColor cs = coloreStato(stato.colore);
    auto *cert = voce(QStringLiteral("voceCertificato"), QStringLiteral("medical_services"), cs,
                      QStringLiteral("Certificato Medico"), stato.testo, QColor());
    // value(2) picks the third QLabel found inside the card and yields null when there is none.
    // That label is restyled in the status colour, like the icon.
    if (auto *sotto = cert->findChildren<QLabel *>().value(2))
        tk::applicaStile(sotto, {.stile = tk::StileTesto::Piccolo, .coloreDato = cs});
    // The status text is also stored as a property on the entry.
    cert->setProperty("stato", stato.testo);
    // Every entry uses the sheet as its connection context and captures copies of the strings.
    // Each closes the sheet before starting its own action.
    connect(cert, &tk::Card::cliccata, f, [=, this] {
        f->chiudi();
        mostraDialogScadenzaCertificato(tessera, parte1, parte2, scadenza);
    });
    col->addWidget(cert);

    if (protetta) {
        auto *nota = tk::etichetta(propria ? QStringLiteral("Le opzioni di gestione non sono disponibili per il tuo stesso account.")
                                           : QStringLiteral("Le azioni sensibili non sono permesse su un altro Amministratore."),
                                   {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter, .aCapo = true});
        nota->setObjectName(QStringLiteral("notaProtetta"));
        QFont fi = nota->font();
        fi.setItalic(true);
        nota->setFont(fi);
        col->addWidget(nota);
    } else {
        // These two icon colours are fixed values, not read from the theme.
        const QColor blu(0x19, 0x76, 0xD2), viola(0x7B, 0x1F, 0xA2);
        auto *assistenza = voce(QStringLiteral("voceAssistenza"), QStringLiteral("login"), blu,
                                QStringLiteral("Fornisci Assistenza"), QStringLiteral("Accedi temporaneamente come questo utente"));
        auto *password = voce(QStringLiteral("vocePassword"), QStringLiteral("lock_reset"), tk::tema().testoAvviso,
                              QStringLiteral("Reimposta Password"), QString());
        auto *ruoli = voce(QStringLiteral("voceRuoli"), QStringLiteral("manage_accounts"), viola,
                           QStringLiteral("Gestisci Ruoli"), QStringLiteral("Promuovi a istruttore o altri ruoli"));
        connect(assistenza, &tk::Card::cliccata, f, [=, this] {
            f->chiudi();
            accediCome(tessera, parte1);
        });
        connect(password, &tk::Card::cliccata, f, [=, this] {
            f->chiudi();
            mostraDialogPassword(tessera, parte1, parte2);
        });
        connect(ruoli, &tk::Card::cliccata, f, [=, this] {
            f->chiudi();
            mostraDialogRuoli(tessera, parte1);
        });
        for (tk::Card *v : {assistenza, password, ruoli})
            col->addWidget(v);
        col->addWidget(tk::divisore());
        const QColor rosso = tk::tema().errore;
        auto *elimina = voce(QStringLiteral("voceElimina"), QStringLiteral("person_remove"), rosso,
                             QStringLiteral("Elimina Atleta"), QStringLiteral("Rimuovi definitivamente l'account"), rosso, true);
        connect(elimina, &tk::Card::cliccata, f, [=, this] {
            f->chiudi();
            mostraDialogElimina(riga);
        });
        col->addWidget(elimina);
    }
    f->contenuto()->addWidget(tk::scorrimento(contenuto));

    // The photo arrives while the sheet is open; the sheet shows the person icon until then.
    [](std::shared_ptr<Connessione> c, QPointer<Avatar> foto, QString tessera) -> QCoro::Task<> {
        QCoro::Task<tk::Esito<QString>> invio =
            chiedi(c, Comando(QStringLiteral("get_foto_profilo_arciere_for_admin")) << tessera);
        const tk::Esito<QString> r = co_await invio;
        // "No": the archer has no photo.
        if (!r || !foto || nienteDaDare(r))
            co_return;
        // With AbortOnBase64DecodingErrors a bad reply yields an invalid result, and the avatar
        // keeps the icon. The same happens with data that loadFromData cannot read.
        const auto dec = QByteArray::fromBase64Encoding(r->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!dec)
            co_return;
        QImage img;
        if (img.loadFromData(*dec))
            foto->impostaImmagine(img);
    }(c, foto, tessera);

    // Waits until the sheet is closed.
    co_await f->mostra(this);
}

QDate GestioneArcieriPage::dataInizialeCertificato(const std::optional<QString> &scadenza, QDate oggi)
{
    // A missing or unparsable expiry falls back to today. The result is clamped into [primoGiorno,
    // ultimoGiorno], so a date outside the picker's range opens at the nearest end.
    QDate d = scadenza ? dataScadenza(*scadenza) : QDate();
    if (!d.isValid())
        d = oggi;
    return std::clamp(d, primoGiorno, ultimoGiorno);
}

QCoro::Task<> GestioneArcieriPage::mostraDialogScadenzaCertificato(QString tessera, QString parte1, QString parte2,
                                                                   std::optional<QString> scadenza)
{
    tk::Guardia g(this);
    tk::Attesa<std::optional<QDate>> scelta =
        tk::scegliData(this, {.iniziale = dataInizialeCertificato(scadenza, DatiGlobali::oggi()),
                              .primo = primoGiorno,
                              .ultimo = ultimoGiorno,
                              .titolo = QStringLiteral("Scadenza Certificato ") + parte2,
                              .annulla = QStringLiteral("Annulla"),
                              .conferma = QStringLiteral("Salva Scadenza")});
    const std::optional<QDate> data = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    // Cancel gives nullopt, and nothing is sent.
    if (!data)
        co_return;
    co_await salvaScadenzaCertificato(tessera, parte1, *data);
}

QCoro::Task<> GestioneArcieriPage::salvaScadenzaCertificato(QString tessera, QString parte1, QDate data)
{
    tk::Guardia g(this);
    // Sent as zero-padded year-month-day text, the same string that is later stored in the cached
    // row.
    const QString testo = data.toString(QStringLiteral("yyyy-MM-dd"));
    Comando comando(QStringLiteral("set_scadenza_certificato_medico_atleta"));
    comando << tessera << testo;
    QCoro::Task<Scrittura> invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("invio data"),
                                                         .rifiuto = QStringLiteral("Errore durante il salvataggio sul server."),
                                                         .spinner = true, .atteso = QStringLiteral("Ok")});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // On a failed write the cached rows stay as they were.
    if (!r)
        co_return;
    // Only the first row with this card is updated. Field 3 is overwritten when present, otherwise
    // the date is appended. The current search text is then applied again, so the list shows the
    // new date without a reload.
    for (Json &riga : m_arcieri) {
        if (RigaTessera::campo(riga, 0) != tessera)
            continue;
        if (riga.size() > 3)
            riga[3] = testo.toStdString();
        else
            riga.push_back(testo.toStdString());
        break;
    }
    filtraArcieri(m_controllerRicerca->text());
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Certificato di %1 aggiornato a %2").arg(parte1, testo),
                                      .tipo = tk::TipoMessaggio::Successo});
}

// ---- roles -------------------------------------------------------------------

QCoro::Task<> GestioneArcieriPage::mostraDialogRuoli(QString tessera, QString parte1)
{
    tk::Guardia g(this);
    // Here the raw reply text is fetched and handed to MappaRuoli::perDialogo, unlike the sheet's
    // lookup, which asks for an object.
    QCoro::Task<tk::Esito<QString>> invio = tk::conSpinner(this, chiedi(Comando(QStringLiteral("get_ruoli"))));
    tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!risposta) {
        tk::console(QStringLiteral("Errore ruoli: ") + risposta.errore());
        // Every failure is logged, but only a nessunRisultato failure also shows the refusal
        // message.
        if (nessunRisultato(risposta))
            tk::BarraMessaggio::mostra(this, {.testo = testoRifiuto(), .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    tk::Esito<Json> letta = MappaRuoli::perDialogo(*risposta);
    if (!letta) {
        tk::console(QStringLiteral("Errore ruoli: ") + letta.errore());
        // An unreadable map is logged, and no dialog opens.
        co_return;
    }
    const Json ricevuta = std::move(letta).valore();

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Ruoli di ") + parte1, .titoloCentrato = true,
                               .larghezzaMassima = 440});
    d->setObjectName(QStringLiteral("dialogoRuoli"));
    // Holds one initial state per editable role, in the order of MappaRuoli::modificabili. That
    // same list sizes the switch array and sets the row order.
    const MappaRuoli::Stati iniziali = MappaRuoli::stati(ricevuta, tessera);
    std::array<tk::Interruttore *, MappaRuoli::modificabili.size()> interruttori{};
    for (size_t i = 0; i < MappaRuoli::modificabili.size(); ++i) {
        const MappaRuoli::RuoloModificabile &r = MappaRuoli::modificabili[i];
        auto *riga = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        testi->setSpacing(0);
        testi->addWidget(tk::etichetta(QString::fromUtf8(r.titolo), tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QString::fromUtf8(r.sottotitolo), {.stile = tk::StileTesto::Piccolo,
                                                                          .colore = tk::Ruolo::TestoSecondario,
                                                                          .aCapo = true}));
        riga->addLayout(testi, 1);
        auto *sw = new tk::Interruttore;
        // Each switch is named after its role's list name.
        sw->setObjectName(QStringLiteral("ruolo_") + QLatin1String(r.lista));
        sw->setChecked(iniziali[i]);
        riga->addWidget(sw, 0, Qt::AlignVCenter);
        interruttori[i] = sw;
        d->contenuto()->addLayout(riga);
    }
    d->aggiungiAzione(QStringLiteral("Annulla"));
    auto *salva = d->aggiungiAzione(QStringLiteral("Salva Ruoli"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        MappaRuoli::Stati stati{};
        // The switches are read only when Save is pressed.
        for (size_t i = 0; i < stati.size(); ++i)
            stati[i] = interruttori[i]->isChecked();
        // Applied to the map as received each time, so a retried save is the same save.
        Json mappa = ricevuta;
        MappaRuoli::applica(mappa, tessera, stati);
        inviaScrittura(this, {.comando = Comando(QStringLiteral("set_ruoli")).json(mappa), .cosa = QStringLiteral("set_ruoli"),
                              .successo = QStringLiteral("Ruoli aggiornati con successo!"), .dialogo = d});
    });
    salva->setObjectName(QStringLiteral("pulsanteSalvaRuoli"));
    co_await d->mostra(this);
}

// ---- password reset ----------------------------------------------------------

QCoro::Task<> GestioneArcieriPage::mostraDialogPassword(QString tessera, QString parte1, QString parte2)
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QString>> invio = tk::conSpinner(this, chiedi(Comando(QStringLiteral("get_new_password"))));
    tk::Esito<QString> generata = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Any reply but "no" is shown as the password, an empty one too.
    if (!generata && motivo(generata) != Motivo::Vuota) {
        tk::console(QStringLiteral("Errore generazione password: ") + generata.errore());
        if (motivo(generata) == Motivo::Rifiuto)
            tk::BarraMessaggio::mostra(this, {.testo = testoRifiuto(), .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    // A Vuota failure shows an empty password.
    QString password = generata ? std::move(generata).valore() : QString();

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Reimposta Password\n") + parte2 + QLatin1Char(' ') + parte1,
                               .titoloCentrato = true, .larghezzaMassima = 420});
    d->setObjectName(QStringLiteral("dialogoPassword"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("La nuova password temporanea è:"),
                                            {.allineamento = Qt::AlignCenter}));
    auto *pw = tk::etichetta(password, {.stile = tk::StileTesto::Grassetto, .dimensione = 22,
                                        .allineamento = Qt::AlignCenter});
    pw->setObjectName(QStringLiteral("passwordNuova"));
    QFont f = pw->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    pw->setFont(f);
    pw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    d->contenuto()->addWidget(pw);
    // Once the label has been given its copy, the local string is overwritten with spaces and
    // emptied.
    password.fill(QLatin1Char(' '));
    password.clear();

    d->aggiungiAzione(QStringLiteral("Annulla"));
    auto *conferma = d->aggiungiAzione(QStringLiteral("Conferma e Salva"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        // The command carries only the card; the password shown is not part of it.
        inviaScrittura(this, {.comando = Comando(QStringLiteral("reset_password")) << tessera,
                              .cosa = QStringLiteral("reset_password"),
                              .successo = QStringLiteral("Password di ") + parte1 + QStringLiteral(" resettata!"),
                              .dialogo = d});
    });
    conferma->setObjectName(QStringLiteral("pulsanteConfermaPassword"));
    co_await d->mostra(this);
}

// ---- assistance --------------------------------------------------------------

QCoro::Task<> GestioneArcieriPage::accediCome(QString tessera, QString parte1)
{
    tk::Guardia g(this);
    // Held in a unique_ptr so it can be dropped right after the await, before any message is
    // shown.
    auto spinner = std::make_unique<tk::GuardiaSpinner>(this);
    QCoro::Task<Assistenza> accesso = DatiGlobali::entraAssistenza(DatiGlobali::connessione, tessera);
    const Assistenza esito = co_await accesso;
    TK_ESCI_SE_CHIUSA(g);
    spinner.reset();
    // Rifiutata shows an error; any other result except Attiva ends silently.
    if (esito == Assistenza::Rifiutata) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile accedere al profilo."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }
    if (esito != Assistenza::Attiva)
        co_return;
    // Taken before the stack is closed down to its first page, so the warning still has a window
    // to appear on.
    const QPointer<QWidget> finestra = window();
    if (tk::Navigatore *n = navigatore())
        n->chiudiFinoAlPrimo();
    if (finestra)
        tk::BarraMessaggio::mostra(finestra, {.testo = QStringLiteral("Accesso effettuato come ") + parte1,
                                              .tipo = tk::TipoMessaggio::Avviso});
}
