/*
 * Builds the archer's home page from `DatiGlobali` and the stored board messages as they are at
 * build time: optional server message, birthday and certificate strips, profile, tools, board
 * preview, competitions and a staff button. Nothing updates in place, so a theme change calls
 * `ricostruisci` for a fresh build. Taps either push pages on the navigator or call the owner's
 * `m_azioni` hooks. Pages that are awaited until they close call a hook afterwards, so the owner
 * can refresh.
 */
#include "dashboard_page.h"

#include "admin_page.h"
#include "bacheca_utente_page.h"
#include "date_iso.h"
#include "dati_globali.h"
#include "dati_personali_page.h"
#include "elenco_messaggi_bacheca.h"
#include "generic_web_view_page.h"
#include "grafico_mie_gare.h"
#include "impostazioni.h"
#include "strumenti.h"

#include "toolkit/avatar.h"
#include "toolkit/card.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

QString testoOppure(const Json &oggetto, const char *chiave, const QString &predefinito)
{
    // An empty result from `json::testo` falls back to `predefinito`, so a blank name shows the
    // placeholder.
    const QString t = json::testo(oggetto, chiave);
    return t.isEmpty() ? predefinito : t;
}

// A plain-text label that shows at most `righe` lines of its text, the last one
// ending in "…" when the text goes on (laid out with QTextLayout at its width).
class TestoRidotto : public QLabel
{
public:
    TestoRidotto(QString testo, int righe) : m_testo(std::move(testo)), m_righe(righe)
    {
        // The horizontal policy is Ignored, so the column sets the width and long text cannot
        // widen the card. The first layout at 300 px gives the label some text before its first
        // real resize.
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tk::applicaStile(this, tk::StileTesto::Corpo);
        setWordWrap(false);
        aggiorna(300);
    }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        // Each resize lays the text out again at the new width.
        aggiorna(width());
    }

private:
    void aggiorna(int larghezza)
    {
        // A zero or negative width is skipped, and the previous text stays.
        if (larghezza <= 0)
            return;
        const QFontMetrics fm(font());
        QStringList mostrate;
        const QStringList paragrafi = m_testo.split(QLatin1Char('\n'));
        bool tagliato = false;
        // Paragraphs are laid out one by one until the line budget is spent. Each wrapped line
        // counts as one shown line.
        for (qsizetype p = 0; p < paragrafi.size() && !tagliato; ++p) {
            QTextLayout layout(paragrafi[p], font());
            QTextOption o;
            o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(o);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(larghezza);
                // With `m_righe` 1 this holds on the very first line, which then takes the whole
                // first paragraph, elided. Values of 0 or less never match, so every line is
                // shown.
                if (mostrate.size() == m_righe - 1) {
                    // The last line shown: the rest of the text, cut with an ellipsis when more follows.
                    QString resto = paragrafi[p].mid(l.textStart());
                    const bool altro = p + 1 < paragrafi.size();
                    // When only later paragraphs are left, an ellipsis is appended to force the
                    // cut even if the rest of this paragraph fits. When this is the last
                    // paragraph, text that fits is kept as it is.
                    if (altro || fm.horizontalAdvance(resto) > larghezza) {
                        resto = fm.elidedText(resto + (altro ? QString(QChar(0x2026)) : QString()), Qt::ElideRight,
                                              larghezza);
                        // Whatever `elidedText` returns, a cut line still ends in an ellipsis.
                        if (!resto.endsWith(QChar(0x2026)))
                            resto += QChar(0x2026);
                    }
                    mostrate << resto;
                    tagliato = true;
                    break;
                }
                // Lines before the last are trimmed of the spaces left at the wrap point.
                mostrate << paragrafi[p].mid(l.textStart(), l.textLength()).trimmed();
            }
            layout.endLayout();
        }
        // Wraps and paragraph breaks both become newlines, because the label itself never wraps.
        setText(mostrate.join(QLatin1Char('\n')));
    }

    QString m_testo;
    int m_righe;
};

// The birthday strip: amber to orange.
class StrisciaCompleanno : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Left-to-right gradient over the full width. The 12 px rounding matches the 12 px margins
        // that the birthday row sets on it.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(0xFFFFC107));
        g.setColorAt(1, QColor(0xFFFF9800));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

QWidget *strisciaColorata(const QColor &colore, QWidget *contenuto)
{
    // The card owns `contenuto` through its column layout and is filled with `colore`.
    auto *c = new tk::Card;
    c->impostaColore(colore);
    c->colonna()->addWidget(contenuto);
    return c;
}

} // namespace

DashboardPage::DashboardPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("DashboardPage"));
    // The board strips take their ground from the theme in effect at build.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
}

void DashboardPage::impostaMessaggi(Json messaggi)
{
    // Only stores the messages. They show at the next `costruisci`.
    m_ultimiMessaggi = std::move(messaggi);
}

std::optional<DashboardPage::PulsanteStaff> DashboardPage::pulsanteStaff(const QString &ruoli, bool assistenza)
{
    // An administrator acting for an archer gets no staff button at all.
    if (assistenza)
        return std::nullopt;
    // Roles are tested as case-sensitive substrings in this order, and the first match wins: roles
    // holding both "A_" and "C_" give the administrator panel.
    if (ruoli.contains(QLatin1String("A_")))
        return PulsanteStaff{QStringLiteral("Pannello Amministratore"), QStringLiteral("admin_panel_settings")};
    if (ruoli.contains(QLatin1String("Am_")))
        return PulsanteStaff{QStringLiteral("Area Istruttore"), QStringLiteral("assignment_ind")};
    for (const char *t : {"Gg_", "Ga_", "Gm_", "Gb_"})
        if (ruoli.contains(QLatin1String(t)))
            return PulsanteStaff{QStringLiteral("Area Gestione"), QStringLiteral("manage_accounts")};
    if (ruoli.contains(QLatin1String("C_")))
        return PulsanteStaff{QStringLiteral("Area Contabilità"), QStringLiteral("account_balance_wallet")};
    return std::nullopt;
}

bool DashboardPage::haAllegati(const MessaggioBacheca &messaggio)
{
    return numeroAllegati(messaggio) > 0;
}

// Example: card 123 with a light theme gives urlWeb + "/Fitarco/MieGare.php?tessera=123". A dark
// theme appends "&mode=dark".
QString DashboardPage::indirizzoMieGare(bool scuro)
{
    return Impostazioni::urlWeb() + QStringLiteral("/Fitarco/MieGare.php?tessera=")
           + json::testoOppureValore(DatiGlobali::arciere, "tessera") + (scuro ? QStringLiteral("&mode=dark") : QString());
}

void DashboardPage::apriWeb(const QString &indirizzo)
{
    // Does nothing when the page is not inside a navigator.
    if (auto *nav = navigatore())
        nav->push(new GenericWebViewPage(indirizzo));
}

QCoro::Task<> DashboardPage::apriDatiPersonali()
{
    // Waits until the pushed page closes. The guard leaves the coroutine if this page went away in
    // the meantime, before the hook touches `m_azioni`.
    tk::Guardia g(this);
    auto *nav = navigatore();
    if (!nav)
        co_return;
    co_await nav->push(new DatiPersonaliPage);
    TK_ESCI_SE_CHIUSA(g);
    if (m_azioni.datiPersonaliChiusi)
        m_azioni.datiPersonaliChiusi();
}

QCoro::Task<> DashboardPage::apriBacheca()
{
    // Same pattern as `apriDatiPersonali`: `bachecaChiusa` runs only after the board page closes
    // and only while this page is still open.
    tk::Guardia g(this);
    auto *nav = navigatore();
    if (!nav)
        co_return;
    co_await nav->push(new BachecaUtentePage);
    TK_ESCI_SE_CHIUSA(g);
    if (m_azioni.bachecaChiusa)
        m_azioni.bachecaChiusa();
}

void DashboardPage::costruisci(QWidget *area)
{
    // The owner's hook runs before any shared data is read for this build.
    if (m_azioni.primaDellaCostruzione)
        m_azioni.primaDellaCostruzione();

    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("dashboard"), 16, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);
    // Makes the scroll area draggable when the helper built one.
    if (auto *sa = area->findChild<QScrollArea *>())
        tk::trascinabile(sa);

    // Server message.
    if (DatiGlobali::messaggioServer) {
        const Json &m = *DatiGlobali::messaggioServer;
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardMessaggio"));
        // The card is made clickable so that a tap on its title or text reaches
        // `messaggioToccato`.
        card->impostaCliccabile(true);
        auto *riga = new QHBoxLayout;
        riga->addWidget(tk::etichettaIcona(QStringLiteral("info"), 22, t.primario));
        auto *titolo = tk::etichetta(testoOppure(m, "titolo", QStringLiteral("Comunicazione")), tk::StileTesto::Grassetto);
        titolo->setObjectName(QStringLiteral("titoloMessaggioServer"));
        riga->addWidget(titolo, 1);
        // The arrow shows the current state: up when expanded, down when collapsed.
        riga->addWidget(tk::etichettaIcona(m_messaggioEspanso ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"), 24));
        card->colonna()->addLayout(riga);
        QLabel *testo = nullptr;
        // Expanded shows the whole text wrapped; collapsed shows at most two lines with an
        // ellipsis. A tap only calls `messaggioToccato`, and this build just reads
        // `m_messaggioEspanso`.
        if (m_messaggioEspanso) {
            testo = tk::etichetta(json::testo(m, "testo"), tk::StileTesto::Corpo);
            testo->setWordWrap(true);
        } else {
            testo = new TestoRidotto(json::testo(m, "testo"), 2);
        }
        testo->setObjectName(QStringLiteral("testoMessaggioServer"));
        card->colonna()->addWidget(testo);
        connect(card, &tk::Card::cliccata, this, [this] {
            if (m_azioni.messaggioToccato)
                m_azioni.messaggioToccato();
        });
        col->addWidget(card);
    }

    // Birthday.
    if (DatiGlobali::isCompleanno()) {
        // `StrisciaCompleanno` paints its own gradient background. The row's margins keep the
        // centred labels clear of the rounded edges.
        auto *striscia = new StrisciaCompleanno;
        striscia->setObjectName(QStringLiteral("compleanno"));
        auto *riga = new QHBoxLayout(striscia);
        riga->setContentsMargins(12, 12, 12, 12);
        riga->addStretch();
        riga->addWidget(tk::etichetta(QStringLiteral("🎉"), {.dimensione = 22}));
        riga->addWidget(tk::etichetta(QStringLiteral("Buon Compleanno!"), {.dimensione = 18, .grassetto = true, .coloreDato = Qt::white}));
        riga->addWidget(tk::etichetta(QStringLiteral("🎂"), {.dimensione = 22}));
        riga->addStretch();
        col->addWidget(striscia);
    }

    // Certificate banner.
    if (const auto banner = bannerCertificato(json::testo(DatiGlobali::arciere, "Scadenza_visita_media"),
                                              DatiGlobali::oggi())) {
        auto *contenuto = new QWidget;
        auto *riga = new QHBoxLayout(contenuto);
        riga->setContentsMargins(0, 0, 0, 0);
        riga->addWidget(tk::etichettaIcona(QStringLiteral("warning"), 24, Qt::white));
        // White bold text that wraps, so a long warning grows the strip instead of being cut.
        auto *testo = tk::etichetta(banner->testo, {.grassetto = true, .coloreDato = Qt::white, .aCapo = true});
        testo->setObjectName(QStringLiteral("testoBanner"));
        riga->addWidget(testo, 1);
        auto *striscia = strisciaColorata(banner->colore, contenuto);
        striscia->setObjectName(QStringLiteral("bannerCertificato"));
        col->addWidget(striscia);
    }

    // Profile.
    {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardProfilo"));
        auto *riga = new QHBoxLayout;
        auto *nomi = new QVBoxLayout;
        auto *nome = tk::etichetta(testoOppure(DatiGlobali::arciere, "nome", QStringLiteral("Nome")), tk::StileTesto::Grande);
        nome->setObjectName(QStringLiteral("nome"));
        auto *cognome = tk::etichetta(testoOppure(DatiGlobali::arciere, "cognome", QStringLiteral("Cognome")));
        cognome->setObjectName(QStringLiteral("cognome"));
        nomi->addWidget(nome);
        nomi->addWidget(cognome);
        riga->addLayout(nomi, 1);
        auto *avatar = new tk::Avatar(70, m_foto);
        // The object name tells whether a photo was given.
        avatar->setObjectName(m_foto ? QStringLiteral("avatarFoto") : QStringLiteral("avatarVuoto"));
        riga->addWidget(avatar);
        card->colonna()->addLayout(riga);
        auto *dati = tk::pulsante(QStringLiteral("Dati Personali"), tk::TipoPulsante::Pieno, QStringLiteral("badge"));
        dati->setObjectName(QStringLiteral("pulsanteDatiPersonali"));
        dati->setFixedHeight(tk::tema().altezzaPulsanteSecondario);
        // The returned task is not awaited. The click handler returns at once while the pushed
        // page stays open.
        connect(dati, &QPushButton::clicked, this, [this] { apriDatiPersonali(); });
        card->colonna()->addWidget(dati);
        col->addWidget(card);
    }

    // Tools.
    col->addWidget(tk::etichetta(QStringLiteral("Strumenti"), tk::StileTesto::Titolo));
    // Each tool hands over an address, which opens in an in-app web view on the navigator.
    col->addWidget(new GrigliaStrumenti([this](QString indirizzo) { apriWeb(indirizzo); }));

    // Board preview.
    if (m_ultimiMessaggi.is_array() && !m_ultimiMessaggi.empty()) {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardBacheca"));
        card->impostaCliccabile(true);
        auto *testa = new QHBoxLayout;
        testa->addWidget(tk::etichettaIcona(QStringLiteral("campaign"), 24, t.primario));
        testa->addWidget(tk::etichetta(QStringLiteral("Bacheca Società"), tk::StileTesto::Titolo), 1);
        card->colonna()->addLayout(testa);
        for (const Json &m : m_ultimiMessaggi) {
            auto *striscia = new QWidget;
            striscia->setObjectName(QStringLiteral("strisciaMessaggio"));
            tk::riempi(striscia, tk::Ruolo::SfondoAnteprimaBacheca);
            auto *c = new QVBoxLayout(striscia);
            c->setContentsMargins(10, 8, 10, 8);
            // A 3 px orange bar above each strip, with no spacing between them in `blocco`.
            auto *bordo = new QWidget;
            bordo->setFixedHeight(3);
            tk::riempi(bordo, QColor(0xFFFF5722));
            auto *rigaTitolo = new QHBoxLayout;
            // Title and body are each cut to a single line with an ellipsis. A clip icon follows
            // the title when the message has attachments.
            auto *titolo = new TestoRidotto(testoOppure(m, "titolo", QStringLiteral("Senza Titolo")), 1);
            tk::applicaStile(titolo, tk::StileTesto::Grassetto);
            titolo->setObjectName(QStringLiteral("titoloMessaggio"));
            rigaTitolo->addWidget(titolo, 1);
            if (haAllegati(m)) {
                auto *clip = tk::etichettaIcona(QStringLiteral("attach_file"), 18);
                clip->setObjectName(QStringLiteral("clip"));
                rigaTitolo->addWidget(clip);
            }
            c->addLayout(rigaTitolo);
            c->addWidget(new TestoRidotto(json::testo(m, "testo"), 1));
            auto *blocco = new QVBoxLayout;
            blocco->setSpacing(0);
            blocco->addWidget(bordo);
            blocco->addWidget(striscia);
            card->colonna()->addLayout(blocco);
        }
        auto *apri = new QHBoxLayout;
        apri->addStretch();
        apri->addWidget(tk::etichetta(QStringLiteral("Apri bacheca"), {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento}));
        apri->addWidget(tk::etichettaIcona(QStringLiteral("arrow_forward"), 18, t.testoPrimario));
        card->colonna()->addLayout(apri);
        // A tap anywhere on the card opens the full board. When it closes, `bachecaChiusa` lets
        // the owner refresh.
        connect(card, &tk::Card::cliccata, this, [this] { apriBacheca(); });
        col->addWidget(card);
    }

    // Competitions.
    {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardGare"));
        const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
        // The chart is made once and kept across rebuilds through `conserva`; later builds only
        // reset its card number. With no card set, it gets an empty one.
        if (!m_graficoGare)
            m_graficoGare = conserva(new GraficoMieGare(tessera));
        m_graficoGare->impostaTessera(tessera);
        card->colonna()->addWidget(m_graficoGare);
        auto *gare = tk::pulsante(QStringLiteral("Le mie gare"), tk::TipoPulsante::Tonale, QStringLiteral("track_changes"));
        gare->setObjectName(QStringLiteral("pulsanteMieGare"));
        gare->setFixedHeight(tk::tema().altezzaPulsanteSecondario);
        connect(gare, &QPushButton::clicked, this,
                [this] { apriWeb(indirizzoMieGare(tk::GestoreTema::istanza().scuroEffettivo())); });
        card->colonna()->addWidget(gare);
        col->addWidget(card);
    }

    // Staff button, at the bottom of the visible area when there is room.
    col->addStretch(1);
    // The stretch added just before pushes this button to the bottom of the visible area when the
    // content above is short.
    if (const auto staff = pulsanteStaff(DatiGlobali::ruoliUtente, DatiGlobali::tesseraAdminAssistenza.has_value())) {
        auto *b = tk::pulsante(staff->testo, tk::TipoPulsante::Contorno, staff->icona);
        b->setObjectName(QStringLiteral("pulsanteStaff"));
        b->setFixedHeight(tk::tema().altezzaPulsantePrincipale);
        // Every staff kind opens the same `AdminPage`; only the label and the icon differ.
        connect(b, &QPushButton::clicked, this, [this] {
            if (auto *nav = navigatore())
                nav->push(new AdminPage);
        });
        col->addWidget(b);
    }
}
