#pragma once
// tk::ElencoSchede: the list of cards for every list that can grow (thousands of
// rows): one QListView over a model, each row painted by a delegate with the
// look of tk::Card (no widget per row). A row is a tk::Scheda: a card (title,
// lines, leading icon, buttons at the right, optional check box and tint), a
// section header (bold accent text over a divider), a loading row (one
// spinner), or an action row (a text button). A card may be split over
// consecutive rows (posizione Inizio / Mezzo / Fine), as an expanded card.
//
//     auto *elenco = conserva(new tk::ElencoSchede);
//     elenco->impostaModello(m_modello);          // a tk::ModelloSchede (or any model giving RuoloScheda)
//     elenco->impostaMenu([this](tk::Menu *m, const QModelIndex &i) {
//         m->aggiungi("delete", "Elimina", [=] { elimina(i); }, {.distruttiva = true});
//     });
//     connect(elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) { apri(i); });
//     connect(elenco, &tk::ElencoSchede::pulsantePremuto, this, [](const QModelIndex &i, const QString &id) {});
//     elenco->impostaSpazioPulsanteFlottante(true);   // the last row can scroll above the "+"
//
// Rows stay centred in `larghezzaMassima` (the theme's column width by default)
// on wide windows. Keyboard: arrows move between cards (headers are skipped),
// Return opens, Space ticks the check box (or opens), the menu key or Shift+F10
// opens the row's menu; Tab goes from the current card along its enabled buttons
// (each with the focus ring, pressed by Space or Return), then out of the list. A press held 500 ms gives pressioneLunga. Colours are
// theme roles resolved at paint time (ColoreScheda also takes a data colour).
// A model reset keeps the scroll position, and the current card and its focused
// button: the row of the same key (Scheda::chiave), else the card nearest to where it
// stood (a deleted row: the next one). A focus given back (after a dialog, a menu or a
// page it opened) returns to the button that had it. Row heights come from the Scheda (measured once per shape of
// card for the view's font); with `impostaAltezzeUniformi(true)` only
// the first row is measured (long lists of one kind of card).
#include "toolkit/menu.h"
#include "toolkit/tema.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace tk {

class IndicatoreProgresso;

// A theme role, or a colour that belongs to the data.
struct ColoreScheda
{
    ColoreScheda() = default;
    ColoreScheda(Ruolo r) : ruolo(r) {}
    ColoreScheda(const QColor &c) : dato(c) {}
    std::optional<Ruolo> ruolo;
    QColor dato;
    bool valido() const { return ruolo.has_value() || dato.isValid(); }
    QColor risolto() const { return ruolo ? tema().colore(*ruolo) : dato; }
};

struct TestoScheda
{
    QString testo;
    int dimensione = 0;                  // pixels; 0 = the theme's small text
    bool grassetto = false;
    ColoreScheda colore = Ruolo::TestoSecondario;
    int righe = 1;                       // at most; the rest is cut with an ellipsis
    bool barrato = false;                // struck through
};

struct PulsanteScheda
{
    enum class Tipo {
        Icona,       // a round icon button; with a text and no icon, the text (20 px, a status mark)
        Menu,        // the three dots: opens the row menu (ElencoSchede::impostaMenu); text as Icona
        Tonale,      // a light-filled button with a text
        Testo,       // an accent text button
        Etichetta,   // icon and small text, not a button (an attachment count)
        Chevron,     // the "opens" arrow, not a button
        Valore,      // a bold text (an amount), not a button
    };
    QString id;                          // given back by pulsantePremuto
    Tipo tipo = Tipo::Icona;
    QString icona;
    QString testo;
    ColoreScheda colore;                 // invalid = the kind's own colour
    QString suggerimento;
    bool abilitato = true;
};

struct Scheda
{
    enum class Tipo { Card, Intestazione, Caricamento, Azione };
    enum class Posizione { Sola, Inizio, Mezzo, Fine };
    enum class Forma { Nessuna, Tessera, Cerchio, Icona };

    Tipo tipo = Tipo::Card;
    Posizione posizione = Posizione::Sola;
    QVariant chiave;                     // the row's identity for the screen (an index, an id)
    QString titolo;                      // header text; card title (bold); action text
    int dimensioneTitolo = 0;            // pixels; 0 = 15 (16 for headers)
    std::vector<TestoScheda> righe;      // under the title
    QString icona;                       // leading icon (Material name)
    Forma forma = Forma::Nessuna;        // Tessera: rounded square; Cerchio: disc; Icona: bare
    ColoreScheda coloreIcona = Ruolo::TestoAccento;
    ColoreScheda sfondoIcona = Ruolo::PrimarioTenue;
    std::vector<PulsanteScheda> pulsanti;   // at the right, left to right
    std::optional<bool> casella;         // a check box at the left, ticked or not
    bool selezionata = false;            // tinted at 40 % (of its alpha) with `tinta`
    ColoreScheda tinta = Ruolo::PrimarioTenue;
    bool densa = false;                  // a compact line of a split card
    bool divisore = false;               // a thin line at the top (the first line under a split card's head)
    bool cliccabile = true;              // a tap anywhere else opens the row
    bool iconaTesto = false;             // `icona` is plain text (an initial), drawn bold in the text font
};

// A list model of Scheda rows: subclasses give rowCount and scheda(); the
// delegate calls scheda() for the visible rows only.
class ModelloSchede : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Ruoli { RuoloScheda = Qt::UserRole + 700, RuoloChiave, RuoloTipo };
    using QAbstractListModel::QAbstractListModel;

    virtual Scheda scheda(int riga) const = 0;
    // The row as stored, when the model keeps its rows whole (no copy): null otherwise.
    virtual const Scheda *schedaSalvata(int riga) const { Q_UNUSED(riga); return nullptr; }
    QVariant data(const QModelIndex &i, int ruolo) const override;
    Qt::ItemFlags flags(const QModelIndex &i) const override;
};

// Rows held whole: build the vector anywhere (a worker thread too: Scheda holds
// only values), then hand it over with imposta() on the interface thread.
class ModelloSchedeFisse : public ModelloSchede
{
    Q_OBJECT
public:
    using ModelloSchede::ModelloSchede;
    void imposta(std::vector<Scheda> righe);
    const std::vector<Scheda> &righe() const { return m_righe; }
    // Replaces one row in place (same kind and height expected).
    void cambia(int riga, Scheda s);
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_righe.size()); }
    Scheda scheda(int riga) const override;
    const Scheda *schedaSalvata(int riga) const override;

private:
    std::vector<Scheda> m_righe;
};

class DelegatoSchede : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DelegatoSchede(QObject *genitore = nullptr);

    // Where the parts of a row drawn in `riga` stand (the same for paint and hits).
    struct Disposizione
    {
        QRectF carta;                    // the card surface (clipped to the row for split cards)
        QRect casella;
        QRect icona;
        QRect testi;
        std::vector<QRect> pulsanti;     // as Scheda::pulsanti
    };
    Disposizione disponi(const Scheda &s, const QRect &riga, const QFont &font) const;
    QSize misura(const Scheda &s, const QFont &font) const;

    void impostaLarghezzaMassima(int pixel) { m_larghezzaMassima = pixel; }
    int larghezzaMassima() const { return m_larghezzaMassima; }
    // Room left and right of the card surfaces (the theme's page margin by default).
    void impostaMargine(int pixel) { m_margine = pixel; }

    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override;
    QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override;

    static Scheda schedaDi(const QModelIndex &i);

private:
    QRect colonna(const QRect &riga) const;
    static QByteArray formaDi(const Scheda &s);
    int m_larghezzaMassima;
    int m_margine = -1;
    mutable QFont m_fontMisure;
    mutable QHash<QByteArray, int> m_altezze;   // a card's height by its shape, for m_fontMisure
};

class ElencoSchede : public QListView
{
    Q_OBJECT
public:
    explicit ElencoSchede(QWidget *genitore = nullptr);

    void impostaModello(QAbstractItemModel *m);
    DelegatoSchede *delegato() const { return m_delegato; }
    void impostaLarghezzaMassima(int pixel);
    // Room left and right of the cards; 0 in a column that has its own margins.
    void impostaMargine(int pixel);
    void impostaAltezzeUniformi(bool si) { setUniformItemSizes(si); }
    // Room under the last row for the page's floating button.
    void impostaSpazioPulsanteFlottante(bool si);
    int spazioInferiore() const { return m_spazio; }
    // The view takes the height of all its rows and scrolls no more itself: a list
    // under other content in a page's scrolling column. Only the rows in the part
    // shown are painted; moving the current row scrolls that column.
    void impostaAltezzaDalContenuto(bool si);
    void scrollTo(const QModelIndex &i, ScrollHint suggerimento = EnsureVisible) override;
    // Fills the menu of a row's Menu button (and of the menu key).
    void impostaMenu(std::function<void(Menu *, const QModelIndex &)> riempi) { m_riempiMenu = std::move(riempi); }

    // The rectangle (viewport coordinates) of button `id` of row `i`; "casella"
    // for the check box; empty when the row has none.
    QRect rettangoloPulsante(const QModelIndex &i, const QString &id) const;
    // Opens the menu of row `i` at its Menu button; the menu (or null). Opened by
    // keyboard (the menu key), its first entry is highlighted: Return runs it.
    Menu *apriMenu(const QModelIndex &i, bool daTastiera = false);
    Menu *menuAperto() const { return m_menu; }
    // The id of the current card's button that holds the keyboard ("" = the card).
    QString pulsanteConFocus() const { return m_pulsanteFocus; }
    // The spinner shown over a loading row (the last row of the model), shown
    // while that row exists, in sight or not.
    IndicatoreProgresso *indicatoreCaricamento() const { return m_spinner; }
    void doItemsLayout() override;

signals:
    void aperta(const QModelIndex &i);
    void pulsantePremuto(const QModelIndex &i, const QString &id);
    void pressioneLunga(const QModelIndex &i);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool avanti) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &corrente, const QModelIndex &precedente) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    QModelIndex moveCursor(CursorAction azione, Qt::KeyboardModifiers m) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &genitore, int primo, int ultimo) override;
    void leaveEvent(QEvent *e) override;

private:
    // What is under `p`: the row and the button id ("" = the card, "casella").
    std::pair<QModelIndex, QString> colpito(const QPoint &p) const;
    void attiva(const QModelIndex &i, const QString &id);
    // The current card's enabled buttons in order, and pressing one by keyboard.
    QStringList pulsantiDaTastiera(const QModelIndex &i) const;
    void impostaPulsanteConFocus(const QString &id);
    void premiDaTastiera(const QModelIndex &i, const QString &id);
    void posizionaSpinner();
    void ricordaCorrente();
    void ripristinaCorrente();
    QVariant chiaveDi(int riga) const;

    DelegatoSchede *m_delegato;
    QAbstractItemModel *m_modello = nullptr;
    std::function<void(Menu *, const QModelIndex &)> m_riempiMenu;
    QPointer<Menu> m_menu;
    IndicatoreProgresso *m_spinner;
    QTimer *m_timerPressione;
    QPersistentModelIndex m_premuto;
    QString m_pulsantePremuto;
    QString m_pulsanteFocus;
    bool m_lungaEmessa = false;
    int m_spazio = 0;
    int m_scorrimentoSalvato = 0;
    struct Corrente
    {
        QVariant chiave;
        int riga = -1;
        QString pulsante;
    };
    std::optional<Corrente> m_correnteSalvata;
    bool m_contenutoFresco = false;
    bool m_altezzaDalContenuto = false;
};

} // namespace tk

Q_DECLARE_METATYPE(tk::Scheda)
