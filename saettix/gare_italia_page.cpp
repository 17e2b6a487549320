/*
 * Builds the competition search page and the requests it sends. costruisci lays out an expandable
 * advanced-search section and then a grid of region buttons. The section's filter rows read the
 * four filter members (m_periodo, m_regioniSelezionate, m_tipiSelezionati, m_classeSelezionata).
 * Every filter change goes through a dialog or handler that writes the member and calls
 * ricostruisci, so the rows show the stored state. The quick search turns a region id into a
 * season-long address, and the advanced search joins only the filters that are set. Both push
 * GareRegionePage on the page's navigator and hand daLite on.
 */
#include "gare_italia_page.h"

#include "dati_globali.h"
#include "gare_regione_page.h"
#include "impostazioni.h"

#include "toolkit/asset.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The region buttons in 1, 2 or 4 columns by width; cells 2.5 times as wide as high.
class GrigliaRegioni : public QWidget
{
public:
    // The vertical policy is fixed with height-for-width, so the layout asks heightForWidth for
    // the height and the grid grows with its row count instead of stretching.
    explicit GrigliaRegioni(QWidget *genitore = nullptr) : QWidget(genitore)
    {
        setObjectName(QStringLiteral("grigliaRegioni"));
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Fixed);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    // The cell is placed only when resizeEvent runs. The order of calls is the order of the cells,
    // row by row.
    void aggiungi(QWidget *w) { w->setParent(this); m_celle.append(w); }
    bool hasHeightForWidth() const override { return true; }
    // The height is the number of rows (cells over columns, rounded up) times the cell height,
    // plus the gaps between rows. The 22 regions at width 500 give 2 columns and 11 rows of cells
    // (500-10)/2 = 245 wide and 98 high, so 11*98 + 10*10 = 1178. At width 800 they give 4 columns
    // and 6 rows of cells 192 wide and 76 high, so 6*76 + 5*10 = 506.
    int heightForWidth(int w) const override
    {
        const int c = GareItaliaPage::colonneGriglia(w);
        const int righe = (int(m_celle.size()) + c - 1) / c;
        return righe * altezzaCella(w) + std::max(righe - 1, 0) * spazio;
    }
    // The hint is taken at 400 px, which gives 2 columns.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    int colonne() const { return GareItaliaPage::colonneGriglia(width()); }

protected:
    // The cell width l uses the same formula as altezzaCella, so the heights match what
    // heightForWidth promised. Cell i goes to column i % c and row i / c.
    void resizeEvent(QResizeEvent *) override
    {
        const int c = colonne();
        const int h = altezzaCella(width());
        const int l = (width() - (c - 1) * spazio) / c;
        for (qsizetype i = 0; i < m_celle.size(); ++i)
            m_celle[i]->setGeometry(int(i % c) * (l + spazio), int(i / c) * (h + spazio), l, h);
    }

private:
    static constexpr int spazio = 10;
    // The cell height is the cell width over 2.5, truncated. The max keeps the width at least 1
    // before dividing.
    static int altezzaCella(int w)
    {
        const int c = GareItaliaPage::colonneGriglia(w);
        return int(std::max(1, (w - (c - 1) * spazio) / c) / 2.5);
    }
    QList<QWidget *> m_celle;
};

// A region button: the icon, 12 px, the name in bold 16 on one line, shrunk to fit.
class PulsanteRegione : public QPushButton
{
public:
    // The name is also stored as the dynamic property regione and the icon outcome as
    // iconaTrovata, so both can be read from outside the widget.
    PulsanteRegione(const QString &nome, QWidget *genitore = nullptr) : QPushButton(genitore), m_nome(nome)
    {
        setObjectName(QStringLiteral("regione"));
        setProperty("regione", nome);
        setAccessibleName(nome);
        setCursor(Qt::PointingHandCursor);
        m_icona = GareItaliaPage::getIconaRegione(nome, &m_trovata);
        setProperty("iconaTrovata", m_trovata);
    }
    QString nome() const { return m_nome; }

protected:
    // The button is painted by hand: a rounded card tinted while pressed, the 34 px icon centred
    // vertically at x 12, and the name after it.
    void paintEvent(QPaintEvent *) override
    {
        const tk::Tema &t = tk::tema();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? t.primarioTenue : t.superficieCard);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.raggioCard, t.raggioCard);
        const int x0 = 12;
        p.drawPixmap(x0, (height() - 34) / 2, m_icona);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(16);
        // The room for the name is the width minus the 12 px left margin, the 34 px icon, a 12 px
        // gap and 8 px on the right. A 245 px button leaves 179 px.
        const int disponibile = width() - x0 - 34 - 12 - 8;
        QFontMetrics fm(f);
        // The font shrinks one pixel at a time until the name fits, stopping at 7 px. Below that
        // the name is drawn at 7 px as it is.
        while (fm.horizontalAdvance(m_nome) > disponibile && f.pixelSize() > 7) {
            f.setPixelSize(f.pixelSize() - 1);
            fm = QFontMetrics(f);
        }
        p.setFont(f);
        p.setPen(t.testoSuSuperficie);
        p.drawText(QRect(x0 + 34 + 12, 0, disponibile, height()), Qt::AlignLeft | Qt::AlignVCenter, m_nome);
    }

private:
    QString m_nome;
    QPixmap m_icona;
    bool m_trovata = false;
};

// A filter row: icon, title, optional subtitle, and an arrow or a clear button.
QWidget *rigaFiltro(const QString &nome, const QString &icona, const QString &titolo, const QString &sottotitolo,
                    bool impostato, std::function<void()> apri, std::function<void()> pulisci)
{
    const tk::Tema &t = tk::tema();
    auto *riga = new QPushButton;
    riga->setObjectName(nome);
    riga->setFlat(true);
    riga->setCursor(Qt::PointingHandCursor);
    // The row is taller when a subtitle adds a second line.
    riga->setMinimumHeight(sottotitolo.isEmpty() ? 48 : 60);
    auto *l = new QHBoxLayout(riga);
    l->setContentsMargins(8, 4, 4, 4);
    l->setSpacing(12);
    l->addWidget(tk::etichettaIcona(icona, 24, t.testoPrimario));
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    auto *tl = tk::etichetta(titolo, tk::StileTesto::Corpo);
    tl->setObjectName(QStringLiteral("titoloRiga"));
    // The labels let clicks through, so pressing anywhere on the text opens the filter.
    tl->setAttribute(Qt::WA_TransparentForMouseEvents);
    testi->addWidget(tl);
    if (!sottotitolo.isEmpty()) {
        auto *st = tk::etichetta(sottotitolo, {.stile = tk::StileTesto::Piccolo, .aCapo = false});
        st->setObjectName(QStringLiteral("sottotitoloRiga"));
        st->setMinimumWidth(1);
        st->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString pieno = sottotitolo;
        // The subtitle can join many region or type names, so it is elided to 260 px with the full
        // text as the tooltip.
        st->setText(st->fontMetrics().elidedText(pieno, Qt::ElideRight, 260));
        st->setToolTip(pieno);
        testi->addWidget(st);
    }
    l->addLayout(testi, 1);
    // A set filter shows a clear button in place of the arrow. The button calls pulisci, while the
    // rest of the row still calls apri.
    if (impostato) {
        auto *x = tk::pulsanteIcona(QStringLiteral("clear"), QStringLiteral("Cancella"));
        x->setObjectName(QStringLiteral("pulisci"));
        // apri and pulisci are copied into the lambdas, so they outlive this function's
        // parameters.
        QObject::connect(x, &QToolButton::clicked, riga, [pulisci] { pulisci(); });
        l->addWidget(x);
    } else {
        l->addWidget(tk::etichettaIcona(QStringLiteral("arrow_drop_down"), 24, t.testoSecondario));
    }
    QObject::connect(riga, &QPushButton::clicked, riga, [apri] { apri(); });
    return riga;
}

// This gives the asset file name for a region. Three names containing a hyphen, spaces or an
// apostrophe are mapped by hand, and the rest are only lower-cased, so Lombardia becomes
// lombardia.
QString nomeFileRegione(const QString &nome)
{
    if (nome == QLatin1String("Emilia-Romagna"))
        return QStringLiteral("emilia_romagna");
    if (nome == QLatin1String("Friuli Venezia Giulia"))
        return QStringLiteral("friuli_venezia_giulia");
    if (nome == QLatin1String("Valle d'Aosta"))
        return QStringLiteral("valle_daosta");
    return nome.toLower();
}

} // namespace

GareItaliaPage::GareItaliaPage(bool daLite_, QWidget *genitore)
    : tk::Pagina(genitore)
    , daLite(daLite_)
{
    setObjectName(QStringLiteral("GareItaliaPage"));
}

// Each entry pairs a region name with the id sent as regione by both searches. The list order is
// the grid's order, and Estero also gets its own icon.
const std::vector<std::pair<QString, int>> &GareItaliaPage::regioni()
{
    static const std::vector<std::pair<QString, int>> r{
        {"Abruzzo", 13}, {"Basilicata", 17}, {"Bolzano", 21}, {"Calabria", 18}, {"Campania", 15},
        {"Emilia-Romagna", 8}, {"Friuli Venezia Giulia", 7}, {"Lazio", 12}, {"Liguria", 3}, {"Lombardia", 4},
        {"Marche", 10}, {"Molise", 14}, {"Piemonte", 1}, {"Puglia", 16}, {"Sardegna", 20}, {"Sicilia", 19},
        {"Toscana", 9}, {"Trento", 5}, {"Umbria", 11}, {"Valle d'Aosta", 2}, {"Veneto", 6}, {"Estero", 100}};
    return r;
}

// Each entry pairs the type value sent in idsTipoGare with its label. The order is the order shown
// in the dialog.
const GareItaliaPage::Opzioni &GareItaliaPage::tipiGara()
{
    static const Opzioni t{
        {"1", "1440 Round (FITA)"}, {"2", "2x1440 Round"}, {"3", "70mt Round + O.R."}, {"4", "1/2 FITA"},
        {"5", "900 round"}, {"6", "50mt Match Round"}, {"7", "70/60mt Round - 50mt"}, {"8", "Outdoor 25 metri"},
        {"11", "25 m"}, {"12", "18 m"}, {"13", "25+18"}, {"21", "12+12"}, {"22", "24+24"},
        {"23", "Fita Forest Round"}, {"30", "Ski Archery"}, {"31", "Clout"}, {"39", "Altro"}, {"40", "3D"},
        {"50", "Trofeo Pinocchio Estivo"}, {"51", "Trofeo Pinocchio Invernale"}, {"52", "Coppa Italia Master"},
        {"53", "Run Archery"}, {"54", "Trofeo Coni"}};
    return t;
}

// Each entry pairs the class code sent as idClasseEvento with its label in the combo box.
const GareItaliaPage::Opzioni &GareItaliaPage::classiEvento()
{
    static const Opzioni c{{"E", "Estere"}, {"G", "Giovanile"}, {"J", "Giovanile Nazionale"},
                           {"I", "Internazionale"}, {"R", "Interregionale"}, {"N", "Nazionale"},
                           {"P", "Para Archery Interregionale"}, {"D", "Para Archery Nazionale"},
                           {"S", "Sperimentale"}};
    return c;
}

// The grid has one column below 350 px, two below 700 and four otherwise: 349 gives 1, 350 gives 2
// and 700 gives 4.
int GareItaliaPage::colonneGriglia(int larghezza)
{
    return larghezza < 350 ? 1 : larghezza < 700 ? 2 : 4;
}

QString GareItaliaPage::urlRicercaRapida(int idRegione)
{
    // The window always starts on the first day of the current year. From month 10 on it ends on
    // the last day of the next year's March; otherwise it ends on the last day of this year.
    const QDate oggi = DatiGlobali::oggi();
    const int y = oggi.year();
    const QString dal = QString::number(y) + QStringLiteral("-01-01");
    const QString al = oggi.month() > 9 ? QString::number(y + 1) + QStringLiteral("-03-31")
                                        : QString::number(y) + QStringLiteral("-12-31");
    return Impostazioni::urlWeb() + QStringLiteral("/get_gare_italia.php?regione=") + QString::number(idRegione)
           + QStringLiteral("&dal=") + dal + QStringLiteral("&al=") + al;
}

// Only the filters that are set become parameters, joined with &. With none set, the address ends
// with ?. Values are not encoded, since they are ISO dates, ids and codes.
QString GareItaliaPage::urlRicercaAvanzata() const
{
    QStringList p;
    if (m_periodo) {
        p << QStringLiteral("dal=") + m_periodo->first.toString(Qt::ISODate)
          << QStringLiteral("al=") + m_periodo->second.toString(Qt::ISODate);
    }
    if (!m_regioniSelezionate.isEmpty()) {
        QStringList ids;
        // Names map to ids in selection order, and a name not in regioni() adds nothing. Lazio
        // then Veneto give regione=12,6.
        for (const QString &nome : m_regioniSelezionate)
            for (const auto &[n, id] : regioni())
                if (n == nome)
                    ids << QString::number(id);
        p << QStringLiteral("regione=") + ids.join(',');
    }
    if (!m_tipiSelezionati.isEmpty())
        p << QStringLiteral("idsTipoGare=") + m_tipiSelezionati.join(',');
    // An empty class code counts as no class.
    if (m_classeSelezionata && !m_classeSelezionata->isEmpty())
        p << QStringLiteral("idClasseEvento=") + *m_classeSelezionata;
    return Impostazioni::urlWeb() + QStringLiteral("/get_gare_italia.php?") + p.join('&');
}

QString GareItaliaPage::testoPeriodo() const
{
    if (!m_periodo)
        return QStringLiteral("Seleziona periodo (Opzionale)");
    // The day, month and year have no leading zeros: day 5 of month 3 reads 5/3/ followed by the
    // year.
    const auto giorno = [](QDate d) { return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year()); };
    return QStringLiteral("Dal ") + giorno(m_periodo->first) + QStringLiteral(" al ") + giorno(m_periodo->second);
}

void GareItaliaPage::eseguiRicercaRapida(const QString &nome, int id)
{
    // The quick search passes the region name, no title and true; the advanced search passes the
    // opposite. daLite goes on unchanged.
    tk::Navigatore::di(this)->push(new GareRegionePage(nome, urlRicercaRapida(id), std::nullopt, true, daLite));
}

void GareItaliaPage::eseguiRicercaAvanzata()
{
    tk::Navigatore::di(this)->push(
        new GareRegionePage(std::nullopt, urlRicercaAvanzata(), QStringLiteral("Risultati Ricerca"), false, daLite));
}

void GareItaliaPage::resetta()
{
    // m_avanzataAperta is left as it is, so the advanced section stays open after a reset.
    m_periodo.reset();
    m_classeSelezionata.reset();
    m_regioniSelezionate.clear();
    m_tipiSelezionati.clear();
    ricostruisci();
}

QPixmap GareItaliaPage::getIconaRegione(const QString &nome, bool *trovata)
{
    const tk::Tema &t = tk::tema();
    // trovata is set true first and cleared only on the fallback path, so Estero and a loaded
    // image both report true.
    if (trovata)
        *trovata = true;
    if (nome == QLatin1String("Estero"))
        return tk::pixmapIcona(QStringLiteral("public"), 34, t.testoPrimario);
    // The image is scaled into 34 x 34 keeping its ratio, then tinted with the theme's primary
    // text colour.
    QPixmap img(tk::percorsoAsset(QStringLiteral("assets/icone/regioni/") + nomeFileRegione(nome) + QStringLiteral(".png")));
    if (!img.isNull())
        return tk::tinta(img.scaled(34, 34, Qt::KeepAspectRatio, Qt::SmoothTransformation), t.testoPrimario);
    if (trovata)
        *trovata = false;
    // The fallback is a transparent 34 x 34 canvas with a 27 px map icon at half opacity, centred.
    QPixmap out(34, 34);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(0.5);
    const QPixmap mappa = tk::pixmapIcona(QStringLiteral("map"), 27, t.testoPrimario, 1);
    p.drawPixmap((34 - mappa.width()) / 2, (34 - mappa.height()) / 2, mappa);
    return out;
}

QCoro::Task<> GareItaliaPage::scegliPeriodo()
{
    // The guard is taken before the await and checked after it, before any member is written.
    tk::Guardia g(this);
    const QDate oggi = DatiGlobali::oggi();
    const QDate ultimo(2030, 1, 1);
    // The picker opens on the chosen period, or on today to 60 days ahead, and is bounded by primo
    // and ultimo.
    tk::OpzioniIntervallo o{.dal = m_periodo ? m_periodo->first : oggi,
                            .al = m_periodo ? m_periodo->second : oggi.addDays(60),
                            .primo = QDate(2020, 1, 1),
                            .ultimo = ultimo};
    auto attesa = tk::scegliIntervalloDate(this, o);
    const std::optional<tk::IntervalloDate> r = co_await attesa;
    TK_ESCI_SE_CHIUSA(g);
    // With no result the period stays as it was.
    if (!r)
        co_return;
    m_periodo = *r;
    ricostruisci();
}

// The parameters are taken by value because the coroutine suspends, and the regions row passes a
// temporary list that would be gone by then. selezione points to a member of this page and is
// written only after the guard check.
QCoro::Task<> GareItaliaPage::mostraMultiSelect(QString titolo, Opzioni opzioni, QStringList *selezione)
{
    tk::Guardia g(this);
    // Edits go to a shared copy held by the checkbox lambdas, and the member changes only on
    // confirm, so Annulla leaves it untouched.
    auto lavoro = std::make_shared<QStringList>(*selezione);
    auto *d = new tk::Dialogo({.titolo = titolo, .larghezzaMassima = 480});
    d->setObjectName(QStringLiteral("dialogoMultiSelect"));
    auto *cerca = new QLineEdit;
    cerca->setObjectName(QStringLiteral("cercaMultiSelect"));
    cerca->setPlaceholderText(QStringLiteral("Cerca..."));
    cerca->addAction(tk::icona(QStringLiteral("search")), QLineEdit::LeadingPosition);
    cerca->setClearButtonEnabled(true);
    d->contenuto()->addWidget(cerca);
    auto *elenco = new QWidget;
    auto *col = new QVBoxLayout(elenco);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QList<QCheckBox *> righe;
    for (const auto &[valore, etichetta] : opzioni) {
        auto *c = new QCheckBox(etichetta);
        c->setObjectName(QStringLiteral("opzione"));
        c->setProperty("valore", valore);
        c->setMinimumHeight(36);
        c->setChecked(lavoro->contains(valore));
        const QString v = valore;
        // Checking appends the value in click order, with the contains test keeping out
        // duplicates. Unchecking removes every copy.
        QObject::connect(c, &QCheckBox::toggled, c, [lavoro, v](bool si) {
            if (si && !lavoro->contains(v))
                lavoro->append(v);
            else if (!si)
                lavoro->removeAll(v);
        });
        col->addWidget(c);
        righe.append(c);
    }
    col->addStretch();
    auto *s = tk::scorrimento(elenco);
    // The list gets about 36 px per option, up to 360 px. The 22 regions (800) and 23 types (836)
    // both exceed the cap and get 360.
    s->setMinimumHeight(std::min(360, int(opzioni.size()) * 36 + 8));
    d->contenuto()->addWidget(s, 1);
    // The search is a case-insensitive substring filter on the labels, and empty text shows every
    // option. Hidden options keep their checked state.
    QObject::connect(cerca, &QLineEdit::textChanged, d, [righe](const QString &testo) {
        const QString cercato = testo.toLower();
        for (QCheckBox *c : righe)
            c->setVisible(c->text().toLower().contains(cercato));
    });
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // Only Conferma closes the dialog with conferma. Annulla or dismissing the dialog returns
    // another value and changes nothing.
    d->aggiungiAzione(QStringLiteral("Conferma"), tk::Dialogo::Ruolo::Primaria, [d] { d->chiudi(QStringLiteral("conferma")); });
    auto attesa = d->mostra(this);
    const QVariant r = co_await attesa;
    TK_ESCI_SE_CHIUSA(g);
    if (r.toString() != QLatin1String("conferma"))
        co_return;
    // The selection is replaced whole, in the order the options were checked.
    selezione->clear();
    selezione->append(*lavoro);
    ricostruisci();
}

void GareItaliaPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // Inside Lite the page shows no title bar and so sets no title.
    impostaBarraTitoloVisibile(!daLite);
    if (!daLite)
        barraTitolo()->impostaTitolo(QStringLiteral("Gare d'Italia"));
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);

    // Advanced search.
    auto *sottotitolo = tk::etichetta(QStringLiteral("Cerca per date, tipologie e classi..."), tk::StileTesto::Piccolo);
    // The section opens from m_avanzataAperta, which is written back on each toggle, so a rebuild
    // after a filter change keeps the section as the user left it.
    auto *sezione = new tk::SezioneEspandibile({.titolo = QStringLiteral("Ricerca Avanzata (Filtri)"),
                                                .icona = QStringLiteral("manage_search"),
                                                .sottotitolo = sottotitolo,
                                                .aperta = m_avanzataAperta});
    sezione->setObjectName(QStringLiteral("ricercaAvanzata"));
    connect(sezione, &tk::SezioneEspandibile::apertaCambiata, this, [this](bool a) { m_avanzataAperta = a; });
    QVBoxLayout *c = sezione->contenuto();
    c->setSpacing(6);
    // scegliPeriodo runs on its own, and its task is not awaited here.
    c->addWidget(rigaFiltro(QStringLiteral("rigaPeriodo"), QStringLiteral("calendar_month"), testoPeriodo(), QString(),
                            m_periodo.has_value(), [this] { scegliPeriodo(); },
                            [this] { m_periodo.reset(); ricostruisci(); }));
    c->addWidget(rigaFiltro(QStringLiteral("rigaRegioni"), QStringLiteral("map"),
                            m_regioniSelezionate.isEmpty()
                                ? QStringLiteral("Tutte le Regioni")
                                : QString::number(m_regioniSelezionate.size()) + QStringLiteral(" Regioni selezionate"),
                            m_regioniSelezionate.join(QStringLiteral(", ")), !m_regioniSelezionate.isEmpty(),
                            [this] {
                                // Value and label are both the name, because selections are kept
                                // as names and turned into ids only in urlRicercaAvanzata.
                                Opzioni o;
                                for (const auto &[n, id] : regioni())
                                    o.emplace_back(n, n);
                                mostraMultiSelect(QStringLiteral("Scegli Regioni"), o, &m_regioniSelezionate);
                            },
                            [this] { m_regioniSelezionate.clear(); ricostruisci(); }));
    // These are the labels of the chosen types for the subtitle, in selection order. An id missing
    // from tipiGara() adds nothing.
    QStringList nomiTipi;
    for (const QString &id : m_tipiSelezionati)
        for (const auto &[v, n] : tipiGara())
            if (v == id)
                nomiTipi << n;
    c->addWidget(rigaFiltro(QStringLiteral("rigaTipi"), QStringLiteral("category"),
                            m_tipiSelezionati.isEmpty()
                                ? QStringLiteral("Tutte le Tipologie")
                                : QString::number(m_tipiSelezionati.size()) + QStringLiteral(" Tipologie selezionate"),
                            nomiTipi.join(QStringLiteral(", ")), !m_tipiSelezionati.isEmpty(),
                            [this] { mostraMultiSelect(QStringLiteral("Tipo di Gara"), tipiGara(), &m_tipiSelezionati); },
                            [this] { m_tipiSelezionati.clear(); ricostruisci(); }));

    auto *classe = new QWidget;
    auto *cl = new QHBoxLayout(classe);
    cl->setContentsMargins(8, 4, 4, 4);
    cl->setSpacing(12);
    cl->addWidget(tk::etichettaIcona(QStringLiteral("emoji_events"), 24, t.testoPrimario));
    auto *colClasse = new QVBoxLayout;
    colClasse->setSpacing(2);
    colClasse->addWidget(tk::etichetta(QStringLiteral("Classe Evento"), tk::StileTesto::Piccolo));
    auto *menu = new QComboBox;
    menu->setObjectName(QStringLiteral("classeEvento"));
    // Empty data marks all classes. A stored code not in the list finds -1 and falls back to index
    // 0 through max.
    menu->addItem(QStringLiteral("Tutte le classi"), QString());
    for (const auto &[v, n] : classiEvento())
        menu->addItem(n, v);
    menu->setCurrentIndex(m_classeSelezionata ? std::max(0, menu->findData(*m_classeSelezionata)) : 0);
    // activated fires only on a user choice, so setting the index above does not trigger a
    // rebuild.
    connect(menu, &QComboBox::activated, this, [this, menu](int i) {
        const QString v = menu->itemData(i).toString();
        if (v.isEmpty())
            m_classeSelezionata.reset();
        else
            m_classeSelezionata = v;
        ricostruisci();
    });
    colClasse->addWidget(menu);
    cl->addLayout(colClasse, 1);
    // The clear button exists only while a class is set.
    if (m_classeSelezionata) {
        auto *x = tk::pulsanteIcona(QStringLiteral("clear"), QStringLiteral("Cancella"));
        x->setObjectName(QStringLiteral("pulisciClasse"));
        connect(x, &QToolButton::clicked, this, [this] { m_classeSelezionata.reset(); ricostruisci(); });
        cl->addWidget(x);
    }
    c->addWidget(classe);

    auto *azioni = new QHBoxLayout;
    azioni->setSpacing(t.spaziatura);
    auto *reset = tk::pulsante(QStringLiteral("Resetta"), tk::TipoPulsante::Contorno, QStringLiteral("refresh"));
    reset->setObjectName(QStringLiteral("resetta"));
    auto *avvia = tk::pulsante(QStringLiteral("Avvia Ricerca"), tk::TipoPulsante::Pieno, QStringLiteral("search"));
    avvia->setObjectName(QStringLiteral("avviaRicerca"));
    connect(reset, &QPushButton::clicked, this, [this] { resetta(); });
    connect(avvia, &QPushButton::clicked, this, [this] { eseguiRicercaAvanzata(); });
    // With stretch factors 1 and 2, Avvia Ricerca is twice as wide as Resetta.
    azioni->addWidget(reset, 1);
    azioni->addWidget(avvia, 2);
    c->addLayout(azioni);
    col->addWidget(sezione);

    col->addSpacing(8);
    col->addWidget(tk::divisore());
    col->addSpacing(8);

    auto *titolo = new QHBoxLayout;
    titolo->setSpacing(8);
    titolo->addWidget(tk::etichettaIcona(QStringLiteral("bolt"), 24, QColor(0xFF, 0xB3, 0x00)));
    titolo->addWidget(tk::etichetta(QStringLiteral("Ricerca Rapida: Seleziona Regione"), tk::StileTesto::Grassetto), 1);
    col->addLayout(titolo);
    col->addSpacing(8);

    // There is one button per region, in regioni() order. Each lambda holds its own copy of the
    // name and id.
    auto *griglia = new GrigliaRegioni;
    for (const auto &[nome, id] : regioni()) {
        auto *b = new PulsanteRegione(nome);
        const QString n = nome;
        const int i = id;
        connect(b, &QPushButton::clicked, this, [this, n, i] { eseguiRicercaRapida(n, i); });
        griglia->aggiungi(b);
    }
    col->addWidget(griglia);
    // This leaves space under the grid at the end of the scroll.
    col->addSpacing(100);
    col->addStretch();
}
