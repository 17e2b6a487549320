/*
 * Builds the bows page from the `Archi` array inside DatiGlobali::arciere, one card per entry, and
 * carries out every edit of that array. Menu moves, drag drops and deletions change the array in
 * place, rebuild the page with ricostruisci, and then send the whole list through
 * ArchivioRecord::salvaArchi, showing an error bar if that fails. The add dialog is static and
 * tied to no page instance: it fetches the bow templates with `get_base`, appends the template at
 * the chosen type's position, saves, and takes the bow back out if the server refuses it. Cards
 * capture their bow's index, and the page is rebuilt after moves, deletions and additions, so
 * those indices match the list they were built from.
 */
#include "elenco_archi_page.h"

#include "archivio_record.h"
#include "comando.h"
#include "dati_globali.h"
#include "dettaglio_arco_page.h"
#include "toolkit/asset.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lista_riordinabile.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace {

// A choice in the add dialog. `nome` is what StatoAggiunta::selezionata holds and what the row
// shows; `chiave` is the lowercase type that picks the row's icon.
struct OpzioneArco
{
    const char *nome;
    const char *chiave;
};
// Position = the template's position in the `Archi` list of `get_base`.
constexpr std::array<OpzioneArco, 4> opzioniArco = {{
    {"Arco Olimpico", "olimpico"},
    {"Arco Compound", "compound"},
    {"Arco Nudo", "nudo"},
    {"Arco Longbow", "longbow"},
}};

// Returns a pointer straight into the record, or nullptr when the archer is not an object or
// `Archi` is not an array. Anything that replaces the record makes the pointer stale, so each
// caller fetches it again after every wait instead of keeping it across one.
Json *listaArchi(bool crea)
{
    Json &a = DatiGlobali::arciere;
    if (!a.is_object())
        return nullptr;
    auto it = a.find("Archi");
    // Only a missing or null `Archi` counts as absent and may be created; any other non-array
    // value returns nullptr in both modes and is never overwritten.
    if (it == a.end() || it->is_null()) {
        if (!crea)
            return nullptr;
        a["Archi"] = Json::array();
        return &a["Archi"];
    }
    return it->is_array() ? &*it : nullptr;
}

// The tinted icon in a rounded square tile.
class TesseraIcona : public QWidget
{
public:
    // The tile is `lato` pixels square. The icon path is also exposed as the `percorsoIcona`
    // property; an unknown type gets the fallback path.
    explicit TesseraIcona(QString tipo, int lato = 48) : m_tipo(std::move(tipo)), m_lato(lato)
    {
        setFixedSize(lato, lato);
        setObjectName(QStringLiteral("iconaArco"));
        setProperty("percorsoIcona", ElencoArchiPage::getPathIconaPerArco(m_tipo));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(tk::tema().primarioTenue);
        p.drawRoundedRect(rect(), 10, 10);
        // The icon fills two thirds of the tile and is centred: for lato 48, interno is 32 and the
        // icon is drawn at (8, 8).
        const int interno = m_lato * 2 / 3;
        const QPixmap icona =
            ElencoArchiPage::iconaArco(m_tipo, interno, tk::tema().testoPrimario, devicePixelRatioF());
        p.drawPixmap((m_lato - interno) / 2, (m_lato - interno) / 2, icona);
    }

private:
    QString m_tipo;
    int m_lato;
};

// One row of the add dialog: icon and name, highlighted when selected.
class OpzioneRiga : public QWidget
{
public:
    std::function<void()> suClic;
    // The selected state is fixed at construction. A change of selection rebuilds every row rather
    // than updating this one.
    OpzioneRiga(const OpzioneArco &o, bool selezionata)
        : m_selezionata(selezionata)
    {
        setObjectName(QStringLiteral("opzioneArco"));
        setProperty("nome", QString::fromUtf8(o.nome));
        setCursor(Qt::PointingHandCursor);
        auto *riga = new QHBoxLayout(this);
        riga->setContentsMargins(12, 8, 12, 8);
        riga->setSpacing(12);
        riga->addWidget(new TesseraIcona(QString::fromUtf8(o.chiave), 40));
        riga->addWidget(tk::etichetta(QString::fromUtf8(o.nome), {.grassetto = selezionata, .aCapo = false}), 1);
    }
    bool selezionata() const { return m_selezionata; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const tk::Tema &t = tk::tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_selezionata ? t.primario : t.divisore, m_selezionata ? 2 : 1));
        p.setBrush(m_selezionata ? t.primarioTenue : Qt::transparent);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Fires only on a left-button release still inside the row, so a press dragged off the row
        // does nothing. A disabled row, as during an add, ignores clicks.
        if (isEnabled() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && suClic)
            suClic();
    }

private:
    bool m_selezionata;
};

// Shared by the dialog's rows, its Aggiungi handler and the running add. It holds the chosen
// option's name, the first option by default, and whether an add is in progress; while it is, the
// rows and the actions are disabled.
struct StatoAggiunta
{
    QString selezionata = QStringLiteral("Arco Olimpico");
    bool occupato = false;
};

} // namespace

ElencoArchiPage::ElencoArchiPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("ElencoArchiPage"));
}

void ElencoArchiPage::impostazione()
{
    // The shell redraws on this counter (a reload replaces the record).
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

QString ElencoArchiPage::getPathIconaPerArco(const QString &tipo)
{
    // Matched case-insensitively: "Compound" and "compound" both give assets/icone/compound.svg.
    // Any other value, including "Sconosciuto", gives track_changes.svg.
    const QString t = tipo.toLower();
    if (t == QLatin1String("compound") || t == QLatin1String("olimpico") || t == QLatin1String("nudo")
        || t == QLatin1String("longbow"))
        return QStringLiteral("assets/icone/%1.svg").arg(t);
    return QStringLiteral("assets/icone/track_changes.svg");
}

QPixmap ElencoArchiPage::iconaArco(const QString &tipo, int lato, const QColor &tinta, qreal dpr)
{
    QSvgRenderer svg(tk::percorsoAsset(getPathIconaPerArco(tipo)));
    // The pixmap is in device pixels: lato 32 at dpr 2 gives 64×64, and setDevicePixelRatio then
    // makes it paint as 32 logical pixels. An invalid or missing SVG leaves it transparent before
    // tinting.
    QPixmap pix(QSize(lato, lato) * dpr);
    pix.fill(Qt::transparent);
    if (svg.isValid()) {
        QPainter p(&pix);
        svg.render(&p);
    }
    pix = tk::tinta(pix, tinta);
    pix.setDevicePixelRatio(dpr);
    return pix;
}

QString ElencoArchiPage::testoModello(const SchedaArco &arco)
{
    const QString nonSpecificato = QStringLiteral("Modello non specificato");
    if (!arco.is_object())
        return nonSpecificato;
    QString scelto;
    // A key counts only when it is present and not null. `arco` wins over `riser` even when its
    // text is blank, and then the result is the fallback, not the riser.
    auto presente = [&](const char *k) { return arco.contains(k) && !arco[k].is_null(); };
    if (presente("arco"))
        scelto = json::testoOppureValore(arco, "arco");
    else if (presente("riser"))
        scelto = json::testoOppureValore(arco, "riser");
    // Trimming is used only for the emptiness test; a non-blank model is returned with its
    // original spacing.
    return scelto.trimmed().isEmpty() ? nonSpecificato : scelto;
}

QString ElencoArchiPage::lineaModello(const SchedaArco &arco)
{
    QString riga = QStringLiteral("Modello: ") + testoModello(arco);
    // The pounds are appended only when non-blank after trimming: "Modello: X • 40 lbs". Without
    // them the line is just "Modello: X".
    const QString libbre = json::testoOppureValore(arco, "libbre").trimmed();
    if (!libbre.isEmpty())
        riga += QStringLiteral(" • ") + libbre + QStringLiteral(" lbs");
    return riga;
}

void ElencoArchiPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("archi"), -1, t.larghezzaColonna);
    // Read without creating the list. A missing, null, non-array or empty `Archi` all show the
    // centred empty message instead of a list.
    const Json *archi = listaArchi(false);
    if (!archi || archi->empty()) {
        col->addStretch();
        auto *vuoto = tk::etichetta(QStringLiteral("Nessun arco registrato.\nPremi il tasto + per aggiungerne uno!"),
                                    {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunArco"));
        col->addWidget(vuoto);
        col->addStretch();
        return;
    }
    auto *lista = new tk::ListaRiordinabile;
    lista->setObjectName(QStringLiteral("listaArchi"));
    // Each card gets its index and the total so its menu can disable "Porta su" on the first bow
    // and "Porta giù" on the last.
    const int totale = int(archi->size());
    for (int i = 0; i < totale; ++i)
        lista->aggiungi(cardArco((*archi)[i], i, totale));
    // A drag reports the start index and the drop index; spostaA moves the bow in the record,
    // rebuilds the page and saves.
    connect(lista, &tk::ListaRiordinabile::spostato, this, [this](int da, int a) { spostaA(da, a); });
    col->addWidget(lista);
    col->addStretch();
}

QWidget *ElencoArchiPage::cardArco(const SchedaArco &arco, int indice, int totale)
{
    const tk::Tema &t = tk::tema();
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardArco"));
    card->setProperty("indice", indice);
    auto *riga = new QHBoxLayout;
    riga->setSpacing(t.spaziatura);
    card->colonna()->addLayout(riga);

    // A missing or null `tipo` shows "Sconosciuto", which also picks the fallback icon and titles
    // the card "Arco Sconosciuto".
    const QString tipo = arco.is_object() && arco.contains("tipo") && !arco["tipo"].is_null()
                             ? json::testoOppureValore(arco, "tipo")
                             : QStringLiteral("Sconosciuto");
    riga->addWidget(new TesseraIcona(tipo), 0, Qt::AlignTop);

    auto *testi = new QVBoxLayout;
    testi->setSpacing(4);
    auto *titolo = tk::etichetta(QStringLiteral("Arco ") + tipo, {.stile = tk::StileTesto::Titolo, .aCapo = true});
    titolo->setObjectName(QStringLiteral("titoloArco"));
    testi->addWidget(titolo);
    const QString linea = lineaModello(arco);
    auto *modello = tk::etichetta(linea, {.stile = tk::StileTesto::Piccolo, .aCapo = false});
    modello->setObjectName(QStringLiteral("modelloArco"));
    modello->setProperty("testoIntero", linea);
    modello->setMinimumWidth(40);
    // The Ignored horizontal policy lets the label shrink below its text width. The full line
    // stays in the `testoIntero` property and the tooltip, and the Elisione filter re-elides it on
    // every resize.
    modello->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    modello->setToolTip(linea);
    testi->addWidget(modello);
    riga->addLayout(testi, 1);

    auto *m = new tk::Menu;
    auto *su = m->addAction(tk::icona(QStringLiteral("arrow_upward")), QStringLiteral("Porta su"));
    su->setData(QStringLiteral("su"));
    su->setEnabled(indice > 0);
    auto *giu = m->addAction(tk::icona(QStringLiteral("arrow_downward")), QStringLiteral("Porta giù"));
    giu->setData(QStringLiteral("giu"));
    giu->setEnabled(indice < totale - 1);
    m->addSeparator();
    auto *elimina = m->addAction(tk::icona(QStringLiteral("delete"), tk::tema().errore), QStringLiteral("Elimina"));
    elimina->setData(QStringLiteral("elimina"));
    tk::Menu::segnaDistruttiva(elimina);   // red text as its icon
    // The toolkit's three-dots button: the menu under it, no drop-down arrow.
    QToolButton *menu = tk::pulsanteMenu(m, QStringLiteral("more_vert"), QStringLiteral("Altre azioni"));
    menu->setObjectName(QStringLiteral("menuArco"));
    // Computed now and captured by value, so the confirmation names the model as the card showed
    // it.
    const QString testoMod = testoModello(arco);
    // Actions are told apart by their data strings, not their labels. Each handler uses the index
    // captured when this card was built.
    connect(m, &QMenu::triggered, this, [this, indice, testoMod](QAction *a) {
        const QString v = a->data().toString();
        if (v == QLatin1String("su"))
            spostaArco(indice, -1);
        else if (v == QLatin1String("giu"))
            spostaArco(indice, +1);
        else if (v == QLatin1String("elimina"))
            confermaEliminaArco(indice, testoMod);
    });
    riga->addWidget(menu, 0, Qt::AlignTop);

    auto *apri = tk::pulsante(QStringLiteral("Visualizza / Modifica"), tk::TipoPulsante::Testo);
    apri->setObjectName(QStringLiteral("apriArco"));
    connect(apri, &QPushButton::clicked, this, [this, indice] { apriEditor(indice); });
    card->colonna()->addWidget(apri, 0, Qt::AlignRight);

    // Elide the model line whenever the label is resized.
    struct Elisione : QObject
    {
        QLabel *l;
        QString intero;
        Elisione(QLabel *l_, QString t, QObject *p) : QObject(p), l(l_), intero(std::move(t)) {}
        // Returning false lets the label still handle its own resize; the filter only swaps in the
        // elided text, e.g. "Modello: Hoyt…" when the width is short.
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (o == l && e->type() == QEvent::Resize)
                l->setText(l->fontMetrics().elidedText(intero, Qt::ElideRight, l->width()));
            return false;
        }
    };
    // The filter is parented to the label, so it is deleted together with it.
    modello->installEventFilter(new Elisione(modello, linea, modello));
    return card;
}

// A one-step move from the menu, with passo -1 or +1. A start or end outside the list, such as
// index 0 with -1, does nothing; otherwise the move goes to spostaA.
QCoro::Task<> ElencoArchiPage::spostaArco(int indice, int passo)
{
    Json *archi = listaArchi(false);
    const int arrivo = indice + passo;
    if (!archi || indice < 0 || indice >= int(archi->size()) || arrivo < 0 || arrivo >= int(archi->size()))
        co_return;
    co_await spostaA(indice, arrivo);
}

QCoro::Task<> ElencoArchiPage::spostaA(int da, int a)
{
    Json *archi = listaArchi(false);
    // Moves to the same place and out-of-range indices are ignored, so nothing is rebuilt or
    // saved.
    if (!archi || da < 0 || da >= int(archi->size()) || a < 0 || a >= int(archi->size()) || da == a)
        co_return;
    // The bow is taken out and then inserted: moving 0 to 2 in [A,B,C,D] erases A to give [B,C,D],
    // then inserts at 2 to give [B,C,A,D]. The target counts positions after the removal.
    Json arco = std::move((*archi)[da]);
    archi->erase(archi->begin() + da);
    archi->insert(archi->begin() + a, std::move(arco));
    // Rebuilt before the save so the new order shows at once. A failed save leaves the change in
    // the record and shows an error bar.
    ricostruisci();
    co_await salvaArchiAggiornati();
}

QCoro::Task<> ElencoArchiPage::confermaEliminaArco(int indice, QString modello)
{
    // The guard is checked right after the confirmation wait, before the page or the list is
    // touched again.
    tk::Guardia g(this);
    // Named before the wait: a temporary built inside a co_await is destroyed twice by g++ 12.
    tk::Attesa<bool> domanda = tk::conferma(
        this, {.titolo = QStringLiteral("Elimina Arco"),
               .testo = QStringLiteral("Sei sicuro di voler eliminare l'arco '") + modello
                        + QStringLiteral("'?\nQuesta azione non può essere annullata."),
               .conferma = QStringLiteral("Elimina"),
               .distruttiva = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    // The list is fetched again after the dialog, since the record may have been replaced while it
    // was open. An index now past the end deletes nothing.
    Json *archi = listaArchi(false);
    if (!archi || indice < 0 || indice >= int(archi->size()))
        co_return;
    // Deleted, rebuilt and announced before the save; a failed save then shows its own error bar.
    archi->erase(archi->begin() + indice);
    ricostruisci();
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Arco eliminato.")});
    co_await salvaArchiAggiornati();
}

// Sends the whole list. Only a non-empty error text counts as a failure.
QCoro::Task<> ElencoArchiPage::salvaArchiAggiornati()
{
    tk::Guardia g(this);
    const ArchivioRecord::EsitoSalvataggio esito = co_await ArchivioRecord::salvaArchi();
    TK_ESCI_SE_CHIUSA(g);
    // The change stays in the list and goes with the next save; the user is told it did not go now.
    if (!esito.errore.isEmpty())
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Salvataggio degli archi non riuscito."),
                                          .tipo = tk::TipoMessaggio::Errore});
}

// Opens the detail page for this index and waits until it is popped; a true result rebuilds the
// cards. Without a navigator above the page nothing opens.
QCoro::Task<> ElencoArchiPage::apriEditor(int indice)
{
    tk::Guardia g(this);
    tk::Navigatore *nav = tk::Navigatore::di(this);
    if (!nav)
        co_return;
    const QVariant r = co_await nav->push(new DettaglioArcoPage(indice));
    TK_ESCI_SE_CHIUSA(g);
    if (r.toBool())
        ricostruisci();
}

namespace {

// Runs one add from the dialog's Aggiungi button. The dialog and the origin widget are held by
// QPointer because either may close during the network waits. The steps are: mark busy and redraw,
// get the templates, copy the one at the selected option's position, append it to the record,
// save, and on a refusal take it back out.
QCoro::Task<> aggiungi(QPointer<tk::Dialogo> d, std::shared_ptr<StatoAggiunta> stato, std::function<void()> ridisegna,
                       QPointer<QWidget> da)
{
    // Logs the error and clears the busy flag. If the dialog still exists, it also redraws the
    // rows enabled and shows the error bar on the dialog.
    auto fallisci = [&](const QString &errore) {
        tk::console(QStringLiteral("Errore durante l'aggiunta: ") + errore);
        stato->occupato = false;
        if (d) {
            ridisegna();
            tk::BarraMessaggio::mostra(d, {.testo = QStringLiteral("Errore durante l'aggiunta dell'arco!"),
                                           .tipo = tk::TipoMessaggio::Errore});
        }
    };
    stato->occupato = true;
    ridisegna();
    tk::console(QStringLiteral("Scarico la base archi dal server..."));
    QCoro::Task<tk::Esito<Json>> invioBase = chiediOggetto(Comando(QStringLiteral("get_base")));
    const tk::Esito<Json> base = co_await invioBase;
    // The templates last received stand in while the server cannot be reached.
    static Json modelliRicevuti = Json::array();
    // Only a channel failure counts as unreachable. A no-result reply or any other error fails the
    // add even when templates are cached.
    const bool irraggiungibile = !base && motivo(base) == Motivo::Canale;
    if (irraggiungibile && modelliRicevuti.empty()) {
        fallisci(base.errore());
        co_return;
    }
    if (base) {
        modelliRicevuti = json::lista(*base, "Archi");
    } else if (nessunRisultato(base)) {
        fallisci(QStringLiteral("Errore nel recupero get_base"));
        co_return;
    } else if (!irraggiungibile) {
        fallisci(base.errore());
        co_return;
    } else {
        tk::console(QStringLiteral("Base archi non raggiungibile, uso i modelli già ricevuti: ") + base.errore());
    }
    const Json &modelli = modelliRicevuti;
    int posizione = -1;
    // The selected name is mapped to its index in opzioniArco: "Arco Nudo" gives 2, so the
    // template at position 2 of the cached `Archi` is copied.
    for (int i = 0; i < int(opzioniArco.size()); ++i)
        if (stato->selezionata == QString::fromUtf8(opzioniArco[i].nome))
            posizione = i;
    if (posizione < 0) {
        fallisci(QStringLiteral("Tipo arco non riconosciuto"));
        co_return;
    }
    // Fewer templates than options, or a non-object at that position, fails the add instead of
    // appending a malformed bow.
    if (posizione >= int(modelli.size()) || !modelli[posizione].is_object()) {
        fallisci(QStringLiteral("modello dell'arco assente nella base"));
        co_return;
    }
    const Json nuovo = modelli[posizione];

    // The bow joins the record and goes by the one road: kept when the server cannot be
    // reached (sent at the reconnection), taken back when the server refuses it.
    Json *archi = listaArchi(true);
    if (!archi) {
        fallisci(QStringLiteral("elenco archi non valido"));
        co_return;
    }
    archi->push_back(nuovo);
    // The slot is remembered so that a refusal removes exactly this bow.
    const std::size_t posto = archi->size() - 1;
    QCoro::Task<ArchivioRecord::EsitoSalvataggio> salvataggio = ArchivioRecord::salvaArchi();
    const ArchivioRecord::EsitoSalvataggio esito = co_await salvataggio;
    if (esito.rifiutato) {
        // After the wait the list is fetched again. The bow is erased only if the same slot still
        // holds an equal value, so a list changed meanwhile is left untouched.
        if (Json *ora = listaArchi(false); ora && posto < ora->size() && (*ora)[posto] == nuovo)
            ora->erase(ora->begin() + std::ptrdiff_t(posto));
        QString erroreLocale;
        // A failure to rewrite the local copy without the bow is only logged; the user sees the
        // refusal's error.
        if (!DatiGlobali::salvaDatiLocale(&erroreLocale))
            tk::console(QStringLiteral("Errore salvataggio locale: ") + erroreLocale);
        fallisci(esito.errore);
        co_return;
    }
    // Reached when the server took the bow or the send was queued. The message says which
    // (esito.inviato), and the page is found in the origin's window and rebuilt, because this
    // function holds no page.
    if (d) {
        const QString nome = stato->selezionata;
        d->chiudi();
        if (da) {
            tk::BarraMessaggio::mostra(da, {.testo = esito.inviato
                                                         ? nome + QStringLiteral(" aggiunto con successo!")
                                                         : nome + QStringLiteral(" aggiunto: sarà inviato al server alla riconnessione.")});
            if (auto *pagina = da->window()->findChild<ElencoArchiPage *>())
                pagina->ricostruisci();
        }
    }
}

} // namespace

// Builds a dialog that a click outside does not close, with one row per option plus Annulla and
// Aggiungi. `ridisegna` sits in a shared_ptr so the Aggiungi handler, the rows and the destroyed
// handler share one function; the rows hold it only weakly.
void ElencoArchiPage::mostraAggiungiArco(QWidget *da, std::function<bool()> connesso)
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Aggiungi Arco"), .chiudibileFuori = false});
    d->setObjectName(QStringLiteral("dialogoAggiungiArco"));
    auto stato = std::make_shared<StatoAggiunta>();
    auto *opzioni = new QWidget;
    auto *colonna = new QVBoxLayout(opzioni);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(8);
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Seleziona il tipo di arco:")));
    d->contenuto()->addWidget(opzioni);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    QPointer<tk::Dialogo> dialogo(d);
    QPointer<QWidget> origine(da);
    auto ridisegna = std::make_shared<std::function<void()>>();
    QPushButton *aggiungiBtn = d->aggiungiAzione(QStringLiteral("Aggiungi"), tk::Dialogo::Ruolo::Primaria,
                                                 [dialogo, stato, ridisegna, connesso, origine] {
                                                     // Ignored once the dialog is gone or while an add
                                                     // runs. When either `connesso` or
                                                     // DatiGlobali::connessione is false it only logs,
                                                     // and the dialog stays open.
                                                     if (!dialogo || stato->occupato)
                                                         return;
                                                     if (!connesso() || !DatiGlobali::connessione) {
                                                         tk::console(QStringLiteral("Non sei connesso al server!"));
                                                         return;
                                                     }
                                                     aggiungi(dialogo, stato, *ridisegna, origine);
                                                 });
    *ridisegna = [dialogo, stato, opzioni, colonna, aggiungiBtn, ridisegnaDebole = std::weak_ptr(ridisegna)] {
        if (!dialogo)
            return;
        // Every row is deleted and rebuilt with the current selection and busy state; rows never
        // update in place.
        while (QLayoutItem *it = colonna->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        for (const OpzioneArco &o : opzioniArco) {
            auto *r = new OpzioneRiga(o, stato->selezionata == QString::fromUtf8(o.nome));
            r->setEnabled(!stato->occupato);
            const QString nome = QString::fromUtf8(o.nome);
            // A click changes the selection and queues the redraw instead of calling it: the
            // redraw deletes this very row, which is still inside its mouseReleaseEvent.
            r->suClic = [stato, nome, ridisegnaDebole] {
                if (stato->occupato)
                    return;
                stato->selezionata = nome;
                if (auto f = ridisegnaDebole.lock())
                    QMetaObject::invokeMethod(qApp, [f] { (*f)(); }, Qt::QueuedConnection);
            };
            colonna->addWidget(r);
        }
        // While busy, all actions are disabled and Aggiungi shows the busy state.
        dialogo->impostaAzioniAbilitate(!stato->occupato);
        tk::impostaOccupato(aggiungiBtn, stato->occupato);
        Q_UNUSED(opzioni);
    };
    (*ridisegna)();
    // The dialog keeps its redraw alive.
    QObject::connect(d, &QObject::destroyed, [ridisegna] { *ridisegna = {}; });
    d->mostra(da);
}
