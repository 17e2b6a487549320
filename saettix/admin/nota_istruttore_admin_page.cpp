/*
 * Edits one athlete's instructor note in a persistent plain-text field that costruisci adds again
 * on every rebuild, so typed text and the caret survive each ricostruisci. impostazione starts
 * caricaNota, which fetches and decodes the note, fills the field and rebuilds. salvaNota encodes
 * the field's text and closes the page once the write is accepted. m_senzaSelezione is cleared by
 * PrimoClic or by any caret move, and it tells inserisciFormattazione whether to use the caret or
 * to put markers at the end. m_caricamento, m_fallito and m_salvataggio decide what costruisci
 * shows and whether saving is allowed.
 */
#include "admin/nota_istruttore_admin_page.h"

#include "admin/markdown_editing_controller.h"
#include "comando.h"
#include "scrittura.h"
#include "link_score.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Clears the page's "no selection yet" flag on the first click into the field.
class PrimoClic : public QObject
{
public:
    PrimoClic(QObject *genitore, bool *flag) : QObject(genitore), m_flag(flag) {}

protected:
    // Mouse presses arrive at the viewport, not at the editor, which is why the filter is
    // installed there. The base call returns false, so the press still reaches the field and moves
    // the caret as usual.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress)
            *m_flag = false;
        return QObject::eventFilter(o, e);
    }

private:
    bool *m_flag;
};

} // namespace

NotaIstruttoreAdminPage::NotaIstruttoreAdminPage(QString tessera, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
{
    setObjectName(QStringLiteral("notaIstruttore"));
    m_campo = conserva(new QPlainTextEdit);
    m_campo->setObjectName(QStringLiteral("campoNota"));
    m_campo->setPlaceholderText(QStringLiteral("Scrivi qui i tuoi appunti..."));
    m_campo->setFrameShape(QFrame::NoFrame);
    // Tab moves focus out of the field instead of inserting a tab character into the note.
    m_campo->setTabChangesFocus(true);
    new MarkdownEditingController(m_campo->document());
    // The caret of a freshly filled field was not placed by the user. This filter and the signal
    // below clear the flag as soon as the user acts, and from then on formatting follows the
    // caret.
    m_campo->viewport()->installEventFilter(new PrimoClic(this, &m_senzaSelezione));
    connect(m_campo, &QPlainTextEdit::cursorPositionChanged, this, [this] { m_senzaSelezione = false; });
}

// Example: " aGk=\n" is trimmed to "aGk=", decoded to the bytes of "hi" and returned. Text that
// base64Rigoroso rejects gives nullopt, and so do bytes that make the stateless UTF-8 decoder
// report an error.
std::optional<QString> NotaIstruttoreAdminPage::decodificaNota(const QString &risposta)
{
    const std::optional<QByteArray> byte = LinkScore::base64Rigoroso(risposta.trimmed());
    if (!byte)
        return std::nullopt;
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString testo = d.decode(*byte);
    if (d.hasError())
        return std::nullopt;
    return testo;
}

void NotaIstruttoreAdminPage::impostazione() { caricaNota(); }

// The flag is set after setPlainText, so a cursor signal fired by the refill cannot leave it
// cleared, and the next toolbar press appends at the end.
void NotaIstruttoreAdminPage::impostaTesto(const QString &testo)
{
    m_campo->setPlainText(testo);
    m_senzaSelezione = true;
}

void NotaIstruttoreAdminPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Note sull'Atleta"));
    auto *col = new QVBoxLayout(area);
    // Half the usual margin goes above the toolbar and the full margin on the other sides.
    col->setContentsMargins(t.margine, t.margine / 2, t.margine, t.margine);
    if (m_caricamento) {
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    auto *barra = new QHBoxLayout;
    struct Pulsante {
        const char *icona, *suggerimento, *nome, *apertura, *chiusura;
    };
    // Each button wraps the selection in its markers. The bullet's opening starts a new line and
    // has no closing, so the caret lands right after "- ". The markers are copied into each
    // lambda, so they outlive this loop.
    for (const Pulsante &p : {Pulsante{"format_bold", "Grassetto", "grassetto", "**", "**"},
                              Pulsante{"format_italic", "Corsivo", "corsivo", "*", "*"},
                              Pulsante{"format_list_bulleted", "Punto Elenco", "puntoElenco", "\n- ", ""}}) {
        auto *b = tk::pulsanteIcona(QString::fromLatin1(p.icona), QString::fromUtf8(p.suggerimento));
        b->setObjectName(QString::fromLatin1(p.nome));
        const QString apertura = QString::fromLatin1(p.apertura), chiusura = QString::fromLatin1(p.chiusura);
        connect(b, &QToolButton::clicked, this, [this, apertura, chiusura] { inserisciFormattazione(apertura, chiusura); });
        barra->addWidget(b);
    }
    barra->addStretch();
    col->addLayout(barra);
    // Stretch 1 gives the field all the height the toolbar and the save button leave.
    col->addWidget(m_campo, 1);
    if (m_fallito) {
        auto *errore = tk::etichetta(QStringLiteral("Impossibile caricare la nota."), tk::StileTesto::Errore);
        errore->setObjectName(QStringLiteral("erroreNota"));
        col->addWidget(errore);
    }
    auto *salva = tk::pulsante(QStringLiteral("Salva ed Esci"), tk::TipoPulsante::Pieno);
    salva->setObjectName(QStringLiteral("salvaNota"));
    salva->setMinimumHeight(tk::tema().altezzaPulsanteModulo);
    // The button is disabled after a failed load, so an empty field cannot overwrite a note that
    // could not be read. It is also disabled while a save is in flight, and impostaOccupato shows
    // the busy state then.
    salva->setEnabled(!m_fallito && !m_salvataggio);
    tk::impostaOccupato(salva, m_salvataggio);
    connect(salva, &QPushButton::clicked, this, [this] { salvaNota(); });
    col->addWidget(salva);
}

QCoro::Task<> NotaIstruttoreAdminPage::caricaNota()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_note_dell_istruttore")) << m_tessera);
    const tk::Esito<QString> ricevuta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "": no note yet.
    QString errore = nessunRisultato(ricevuta) ? QString() : ricevuta.errore();
    // A successful reply that does not decode is treated as an error too: the field stays empty
    // and m_fallito is set below.
    if (ricevuta) {
        if (const std::optional<QString> nota = decodificaNota(*ricevuta))
            impostaTesto(*nota);
        else
            errore = QStringLiteral("la nota ricevuta non è base64 di UTF-8 valido");
    }
    // Nothing here clears m_fallito again, so once it is set, saving stays disabled for as long as
    // the page is open.
    if (!errore.isEmpty()) {
        tk::console(QStringLiteral("Errore caricamento nota: ") + errore);
        m_fallito = true;
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Impossibile caricare la nota."),
                                          .tipo = tk::TipoMessaggio::Errore});
    }
    // Success, an empty note and a failure all end the same way: a rebuild that replaces the
    // spinner, then notaCaricata.
    m_caricamento = false;
    ricostruisci();
    emit notaCaricata();
}

QCoro::Task<> NotaIstruttoreAdminPage::salvaNota()
{
    tk::Guardia g(this);
    // A press is refused while a save is pending, after a failed load, and before the note has
    // arrived, when the field does not yet hold it.
    if (m_salvataggio || m_fallito || m_caricamento)
        co_return;
    // Rebuilding now disables the button and shows it busy before the request goes out.
    m_salvataggio = true;
    ricostruisci();
    Comando comando(QStringLiteral("set_note_dell_istruttore"));
    // The whole text is read once, before the await, and sent as UTF-8 then base64, so typing
    // during the request does not change what is sent.
    comando << m_tessera << QString::fromLatin1(m_campo->toPlainText().toUtf8().toBase64());
    // Not taken, the note stays in the editor and the page says why.
    QCoro::Task<Scrittura> invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("salvataggio nota")});
    const Scrittura ricevuta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!ricevuta) {
        // Clearing the flag and rebuilding re-enables the button for another try.
        m_salvataggio = false;
        ricostruisci();
        co_return;
    }
    // The navigator is taken before chiudi, so the success message is shown on it rather than on
    // the page being closed.
    tk::Navigatore *nav = navigatore();
    chiudi();
    if (nav)
        tk::BarraMessaggio::mostra(nav, {.testo = QStringLiteral("Nota salvata!"), .tipo = tk::TipoMessaggio::Successo});
}

void NotaIstruttoreAdminPage::inserisciFormattazione(const QString &apertura, const QString &chiusura)
{
    const QString testo = m_campo->toPlainText();
    QTextCursor cur = m_campo->textCursor();
    // When m_senzaSelezione is set the caret is ignored, and -1 marks both ends as unused.
    const bool valida = !m_senzaSelezione;
    const int inizio = valida ? cur.selectionStart() : -1;
    const int fine = valida ? cur.selectionEnd() : -1;
    int caret = 0;
    // Example: "ciao" selected from 0 to 4, with bold: insertText replaces the selection with
    // "**ciao**", and caret = 0 + 2 + 4 + 2 = 8, just after the closing markers.
    if (valida && inizio != fine) {
        const QString scelto = testo.mid(inizio, fine - inizio);
        cur.insertText(apertura + scelto + chiusura);
        caret = inizio + int(apertura.size() + scelto.size() + chiusura.size());
    } else {
        // Example: no trusted caret on "abc", with italic: punto = 3, the text becomes "abc**",
        // and caret = 3 + 1 = 4, between the two markers and ready for typing.
        const int punto = valida ? inizio : int(testo.size());
        cur.setPosition(punto);
        cur.insertText(apertura + chiusura);
        caret = punto + int(apertura.size());
    }
    cur.setPosition(caret);
    m_campo->setTextCursor(cur);
    // Focus goes back to the field, so typing continues at the caret right after a toolbar press.
    m_campo->setFocus();
}
