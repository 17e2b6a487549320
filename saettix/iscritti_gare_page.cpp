/*
 * Shows the archers entered in each competition. carica fetches an HTML report through the
 * "get_iscritti_gare" command, and parseHtml turns it into a list of competitions, each with its
 * entries. costruisci renders that list as one card per competition. Before the data arrives the
 * page shows a spinner; if the list comes back empty it shows a message instead. impostazione
 * loads the page and subscribes to the global update trigger, which reloads it each time it fires.
 * eliminazione removes that subscription. A generation counter makes sure only the newest load is
 * shown.
 */
#include "iscritti_gare_page.h"

#include "comando.h"
#include "dati_globali.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <memory>

namespace {

// The lazy (.*?) makes each match stop at the first closing </h3>. The same expression reads the
// title and then removes the heading from the block.
const QRegularExpression &espressioneH3()
{
    static const QRegularExpression e(QStringLiteral("<h3[^>]*>(.*?)<\\/h3>"));
    return e;
}

// The entry line of a withdrawn archer: the part before the status struck and
// grey, the status itself plain.
QWidget *rigaDettaglio(const ArciereIscritto &a)
{
    const auto piccolo = [](const QString &t, bool barrato) {
        return tk::etichetta(t, {.stile = tk::StileTesto::Piccolo, .barrato = barrato,
                                 .colore = barrato ? tk::Ruolo::TestoSecondario : tk::Ruolo::Testo});
    };
    if (!a.disiscritto) {
        auto *l = piccolo(a.dettaglio, false);
        l->setWordWrap(true);
        return l;
    }
    // ", Stato:" is preferred so the comma ends up in the plain label. For example, "X, Stato: Y"
    // shows "X" struck and ", Stato: Y" plain.
    QString separatore = QStringLiteral(", Stato:");
    if (!a.dettaglio.contains(separatore))
        separatore = QStringLiteral("Stato:");
    if (!a.dettaglio.contains(separatore)) {
        auto *l = piccolo(a.dettaglio, true);
        l->setWordWrap(true);
        return l;
    }
    // The separator is known to be present here, so there are at least two pieces. Only the first
    // two are shown.
    const QStringList pezzi = a.dettaglio.split(separatore);
    auto *w = new QWidget;
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(0);
    auto *prima = piccolo(pezzi[0], true);
    prima->setObjectName(QStringLiteral("dettaglioBarrato"));
    prima->setWordWrap(true);
    // A wrapping label prefers a quarter of its text's width; the struck part
    // takes the room it needs on one line and wraps only when the row is narrower.
    const QMargins m = prima->contentsMargins();
    // The limit is the text's one-line advance plus the label's margins, with 2 pixels of slack.
    prima->setMaximumWidth(prima->fontMetrics().horizontalAdvance(pezzi[0]) + m.left() + m.right()
                           + 2 * prima->margin() + 2);
    auto *stato = piccolo(separatore + pezzi.value(1), false);
    stato->setObjectName(QStringLiteral("statoDettaglio"));
    // The struck part takes the stretch. The status is aligned to the bottom so it sits next to
    // the last wrapped line. The trailing stretch keeps the pair to the left.
    riga->addWidget(prima, 1);
    riga->addWidget(stato, 0, Qt::AlignBottom);
    riga->addStretch(0);
    return w;
}

} // namespace

IscrittiGarePage::IscrittiGarePage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("IscrittiGarePage"));
}

void IscrittiGarePage::impostazione()
{
    carica();
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { onAggiornamento(); });
}

void IscrittiGarePage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void IscrittiGarePage::onAggiornamento() { carica(); }

QCoro::Task<> IscrittiGarePage::carica()
{
    tk::Guardia g(this);
    // Clearing the data makes the first ricostruisci show the spinner while the fetch runs.
    const quint64 generazione = ++m_generazione;
    m_datiFuture.reset();
    ricostruisci();
    QList<GaraIscritti> dati = co_await scaricaEAnalizzaDati();
    TK_ESCI_SE_CHIUSA(g);
    // A newer carica started during the await, so this result is dropped. For example, if call 1
    // resumes after call 2 began, generation 1 differs from 2 and the page keeps waiting for call
    // 2.
    if (generazione != m_generazione)
        co_return;
    m_datiFuture = std::move(dati);
    ricostruisci();
}

QCoro::Task<QList<GaraIscritti>> IscrittiGarePage::scaricaEAnalizzaDati()
{
    // With no connection the result is an empty list, so the page shows the empty-list message
    // instead of spinning forever.
    if (!DatiGlobali::connessione)
        co_return {};
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_iscritti_gare")));
    const tk::Esito<QString> html = co_await invio;
    // This case returns an empty list without logging anything.
    if (nessunRisultato(html))
        co_return {};
    if (!html) {
        tk::console(QStringLiteral("Errore caricamento iscritti: ") + html.errore());
        co_return {};
    }
    co_return parseHtml(*html);
}

// Tags are removed before entities are decoded, and &amp; is decoded last. That way "&amp;lt;"
// becomes "&lt;" and not "<".
QString IscrittiGarePage::stripHtml(const QString &testo)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString t = testo;
    t.remove(tag);
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t;
}

QList<GaraIscritti> IscrittiGarePage::parseHtml(const QString &html)
{
    QString testo = html;
    // Everything from the legend marker onward is discarded before splitting.
    if (const qsizetype i = testo.indexOf(QStringLiteral("<b>Legenda:</b>")); i >= 0)
        testo.truncate(i);
    QList<GaraIscritti> gare;
    // Each section between <hr> tags is one competition. The block is taken by value because its
    // heading is removed below.
    for (QString blocco : testo.split(QStringLiteral("<hr>"))) {
        if (blocco.trimmed().isEmpty())
            continue;
        GaraIscritti gara;
        if (const QRegularExpressionMatch m = espressioneH3().match(blocco); m.hasMatch())
            gara.nomeGara = stripHtml(m.captured(1).remove(QStringLiteral(", Iscritti:"))).trimmed();
        blocco.remove(espressioneH3());
        QString nome;
        bool barrato = false;
        // A line containing <b> gives the name, with its colons removed. The next line containing
        // &nbsp; gives the detail and completes the entry. A <s> in either line marks the entry as
        // withdrawn. A detail line with no pending name is dropped, and a name with no detail line
        // is replaced by the next name.
        for (const QString &grezza : blocco.split(QStringLiteral("<br>"))) {
            const QString riga = grezza.trimmed();
            if (riga.isEmpty())
                continue;
            if (riga.contains(QLatin1String("<b>"))) {
                nome = stripHtml(QString(riga).remove(QLatin1Char(':'))).trimmed();
                barrato = riga.contains(QLatin1String("<s>"));
            } else if (riga.contains(QLatin1String("&nbsp;"))) {
                const QString dettaglio = stripHtml(QString(riga).remove(QStringLiteral("&nbsp;"))).trimmed();
                if (!nome.isEmpty())
                    gara.iscritti.append({nome, dettaglio, riga.contains(QLatin1String("<s>")) || barrato});
                nome.clear();
                barrato = false;
            }
        }
        // Blocks with neither a title nor any entries are skipped.
        if (!gara.nomeGara.isEmpty() || !gara.iscritti.isEmpty())
            gare.append(std::move(gara));
    }
    return gare;
}

void IscrittiGarePage::mostraLegenda()
{
    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioLegenda"));
    QVBoxLayout *c = f->contenuto();
    c->addWidget(tk::etichetta(QStringLiteral("Legenda Stati"), tk::StileTesto::Titolo));
    const std::pair<const char *, const char *> voci[] = {
        {"⏳", "Attesa"}, {"🟢", "Confermato"}, {"🟠", "Lista d'attesa"}, {"🔴", "Annullato"}};
    for (const auto &[segno, testo] : voci) {
        auto *riga = new QHBoxLayout;
        riga->setSpacing(12);
        auto *s = tk::etichetta(QString::fromUtf8(segno), {.dimensione = 20});
        s->setFixedWidth(32);
        riga->addWidget(s);
        riga->addWidget(tk::etichetta(QString::fromUtf8(testo)), 1);
        c->addLayout(riga);
    }
    auto *riga = new QHBoxLayout;
    riga->setSpacing(12);
    auto *icona = tk::etichettaIcona(QStringLiteral("cancel"), 22, tk::tema().testoSecondario);
    icona->setFixedWidth(32);
    riga->addWidget(icona);
    riga->addWidget(tk::etichetta(QStringLiteral("Barrato = Disiscritto"),
                                  {.barrato = true, .colore = tk::Ruolo::TestoSecondario}), 1);
    c->addLayout(riga);
    f->mostra(this);
}

void IscrittiGarePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Iscritti alle Gare"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info_outline"), .suggerimento = QStringLiteral("Legenda"),
                                   .azione = [this] { mostraLegenda(); }}});
    const tk::Tema &t = tk::tema();
    // There are three states: no value means still loading (spinner), an empty list means nothing
    // was found or the fetch failed (message), and anything else is drawn as cards.
    if (!m_datiFuture || m_datiFuture->isEmpty()) {
        auto *l = new QVBoxLayout(area);
        l->addStretch();
        if (!m_datiFuture) {
            l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        } else {
            auto *vuoto = tk::etichetta(QStringLiteral("Nessun iscritto trovato o errore di rete."),
                                        {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
            vuoto->setObjectName(QStringLiteral("nessunIscritto"));
            l->addWidget(vuoto);
        }
        l->addStretch();
        return;
    }
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("iscritti"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);
    for (const GaraIscritti &gara : *m_datiFuture) {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardIscritti"));
        card->impostaPadding(0);
        card->colonna()->setSpacing(0);
        auto *fascia = new QWidget;
        tk::riempi(fascia, tk::Ruolo::PrimarioTenue);
        auto *lf = new QVBoxLayout(fascia);
        lf->setContentsMargins(16, 10, 16, 10);
        auto *titolo = tk::etichetta(gara.nomeGara, tk::StileTesto::Grassetto);
        titolo->setObjectName(QStringLiteral("nomeGara"));
        titolo->setWordWrap(true);
        lf->addWidget(titolo);
        card->colonna()->addWidget(fascia);
        auto *righe = new QVBoxLayout;
        righe->setContentsMargins(12, 4, 12, 8);
        righe->setSpacing(0);
        // Dividers go only between entries, never before the first one.
        for (qsizetype i = 0; i < gara.iscritti.size(); ++i) {
            const ArciereIscritto &a = gara.iscritti[i];
            if (i > 0)
                righe->addWidget(tk::divisore());
            auto *riga = new QHBoxLayout;
            riga->setContentsMargins(0, 6, 0, 6);
            riga->setSpacing(10);
            // A withdrawn archer gets the secondary colour on both the icon and the struck name.
            riga->addWidget(tk::etichettaIcona(QStringLiteral("person"), 22,
                                               a.disiscritto ? t.testoSecondario : t.testoPrimario), 0, Qt::AlignTop);
            auto *testi = new QVBoxLayout;
            testi->setSpacing(1);
            auto *nome = tk::etichetta(a.nomeArciere, {.stile = tk::StileTesto::Grassetto, .barrato = a.disiscritto,
                                                       .colore = a.disiscritto ? tk::Ruolo::TestoSecondario : tk::Ruolo::Testo});
            nome->setObjectName(QStringLiteral("nomeArciere"));
            testi->addWidget(nome);
            testi->addWidget(rigaDettaglio(a));
            riga->addLayout(testi, 1);
            righe->addLayout(riga);
        }
        card->colonna()->addLayout(righe);
        col->addWidget(card);
    }
    col->addStretch();
}
