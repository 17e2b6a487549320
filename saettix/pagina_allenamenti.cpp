/*
 * Shows the training hub. It has two buttons that push the list pages for personal and assigned
 * trainings, a chart card, and a card previewing the instructor's note, which is read from entry 3
 * of the archer record's "vet". The whole page rebuilds on every global data update. The chart
 * widget is kept across those rebuilds and replaced only when the archer's card number changes.
 * `PaginaNotaIstruttore` shows the full note rendered as Markdown.
 */
#include "pagina_allenamenti.h"

#include "dati_globali.h"
#include "grafico_allenamenti_widget.h"
#include "lista_allenamenti_page.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/etichetta_righe.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

PaginaAllenamenti::PaginaAllenamenti(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("paginaAllenamenti"));
    // Each global data update rebuilds the page.
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

QString PaginaAllenamenti::testoNota()
{
    const QString vuota = QStringLiteral("Nessuna nota presente.");
    const Json &a = DatiGlobali::arciere;
    // If the record is not an object, has no "vet" array, or that array has fewer than four
    // entries, the placeholder is shown.
    if (!a.is_object() || !a.contains("vet") || !a["vet"].is_array() || a["vet"].size() <= 3)
        return vuota;
    const Json &n = a["vet"][3];
    if (n.is_null())
        return vuota;
    const QString t = json::qstr(n);
    // A null note or one of only whitespace shows the placeholder text.
    return t.trimmed().isEmpty() ? vuota : t;
}

QString PaginaAllenamenti::anteprimaNota(const QString &nota)
{
    // Removing "*", "_" and "#" keeps Markdown marks out of the plain preview. For example,
    // "**Ok** #1" becomes "Ok 1".
    static const QRegularExpression segni(QStringLiteral("[*_#]"));
    return QString(nota).remove(segni);
}

void PaginaAllenamenti::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(t.spaziatura);
    col->addWidget(tk::etichetta(QStringLiteral("Hub Allenamenti"), tk::StileTesto::Grande));

    auto *liste = new tk::Card;
    liste->colonna()->setSpacing(10);
    liste->colonna()->addWidget(tk::etichetta(QStringLiteral("I tuoi Allenamenti:"), tk::StileTesto::Titolo));
    auto *personali = tk::pulsante(QStringLiteral("Allenamenti Personali"), tk::TipoPulsante::Pieno, QStringLiteral("person_outline"));
    personali->setObjectName(QStringLiteral("apriPersonali"));
    auto *assegnati = tk::pulsante(QStringLiteral("Allenamenti Assegnati"), tk::TipoPulsante::Tonale, QStringLiteral("assignment_ind"));
    assegnati->setObjectName(QStringLiteral("apriAssegnati"));
    for (auto *b : {personali, assegnati}) {
        b->setMinimumHeight(tk::tema().altezzaPulsante);
        liste->colonna()->addWidget(b);
    }
    // The list pages are opened with 1 for the personal list and 2 for the assigned one, each with
    // its title.
    connect(personali, &QPushButton::clicked, this, [this] {
        navigatore()->push(new ListaAllenamentiPage(1, QStringLiteral("Personale")));
    });
    connect(assegnati, &QPushButton::clicked, this, [this] {
        navigatore()->push(new ListaAllenamentiPage(2, QStringLiteral("Assegnati")));
    });
    col->addWidget(liste);

    // The chart keeps its choices across rebuilds; a new archer gets a new one.
    const QString tessera = json::testoOppureValore(DatiGlobali::arciere, "tessera");
    // The chart is kept by `conserva` across rebuilds so it keeps its choices. For a different
    // archer the old widget is deleted and a new one created; otherwise it only refreshes.
    if (!m_grafico || tessera != m_tesseraGrafico) {
        delete m_grafico;
        m_grafico = conserva(new GraficoAllenamentiWidget);
        m_tesseraGrafico = tessera;
    } else {
        m_grafico->aggiorna();
    }
    auto *cardGrafico = new tk::Card;
    cardGrafico->colonna()->setSpacing(10);
    cardGrafico->colonna()->addWidget(tk::etichetta(QStringLiteral("Grafico Allenamenti:"), tk::StileTesto::Titolo));
    cardGrafico->colonna()->addWidget(m_grafico);
    col->addWidget(cardGrafico);

    const QString nota = testoNota();
    auto *cardNota = new tk::Card;
    cardNota->setObjectName(QStringLiteral("cardNota"));
    auto *testa = new QHBoxLayout;
    testa->setSpacing(8);
    testa->addWidget(tk::etichettaIcona(QStringLiteral("speaker_notes"), 24, t.primario));
    auto *titolo = tk::etichetta(QStringLiteral("Note dall'istruttore"), tk::StileTesto::Titolo);
    titolo->setWordWrap(false);
    titolo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    testa->addWidget(titolo, 1);
    cardNota->colonna()->addLayout(testa);
    // At most two lines, cut with an ellipsis.
    auto *anteprima = new tk::EtichettaRighe(anteprimaNota(nota), 2, {.stile = tk::StileTesto::Piccolo});
    anteprima->setObjectName(QStringLiteral("anteprimaNota"));
    cardNota->colonna()->addWidget(anteprima);
    auto *continua = tk::pulsante(QStringLiteral("Continua a leggere"), tk::TipoPulsante::Testo);
    continua->setObjectName(QStringLiteral("continuaLeggere"));
    // The note is captured by value at build time, and each rebuild creates this connection again
    // with the current text.
    connect(continua, &QPushButton::clicked, this, [this, nota] { navigatore()->push(new PaginaNotaIstruttore(nota)); });
    cardNota->colonna()->addWidget(continua, 0, Qt::AlignRight);
    col->addWidget(cardNota);
    col->addStretch();
}

// ---- note page ----------------------------------------------------------------

PaginaNotaIstruttore::PaginaNotaIstruttore(QString testoNota, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_testoNota(std::move(testoNota))
{
    setObjectName(QStringLiteral("paginaNotaIstruttore"));
}

QString PaginaNotaIstruttore::markdown(const QString &testoNota)
{
    // Two spaces before each newline make a Markdown hard break, so single newlines in the note
    // stay line breaks instead of joining lines.
    return QString(testoNota).replace(QStringLiteral("\n"), QStringLiteral("  \n"));
}

void PaginaNotaIstruttore::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Note dall'istruttore"));
    auto *l = new QVBoxLayout(area);
    l->setContentsMargins(0, 0, 0, 0);
    auto *testo = new QTextEdit;
    testo->setObjectName(QStringLiteral("testoNota"));
    testo->setFrameShape(QFrame::NoFrame);
    testo->setReadOnly(true);
    // The text is neither editable nor selectable.
    testo->setTextInteractionFlags(Qt::NoTextInteraction);
    testo->document()->setDocumentMargin(tk::tema().margine);
    testo->document()->setMarkdown(
        markdown(m_testoNota),
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    l->addWidget(testo);
}
