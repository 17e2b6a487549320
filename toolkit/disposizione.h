#pragma once
// Layout and surface helpers, so screens neither hand-roll scroll areas nor set
// palettes (colonnaScorrevole is implemented with the page, which restores its
// scroll position across rebuilds):
//
//     auto *col = tk::colonnaScorrevole(area, "principale", -1, tk::tema().larghezzaModulo);
//                                              // a form: at most 480 px, centred
//     auto *s = tk::scorrimento(striscia, Qt::Horizontal);   // scrolls sideways only
//     tk::riempi(cella, tk::Ruolo::SuperficieCard);          // follows the theme
//     riga->addWidget(tk::logo(DatiGlobali::percorsoLogo(), 40));
//
//     auto *c = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);  // cards of a dashboard
//     c->colonna()->addWidget(card);
//
// A ColonnaCentrata is as wide as it is given up to its maximum and centred in
// the rest; put it in a layout like any widget (it needs no alignment flag).
#include "toolkit/tema.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QScrollArea;
class QVBoxLayout;

namespace tk {

class ColonnaCentrata : public QWidget
{
    Q_OBJECT
public:
    explicit ColonnaCentrata(int larghezzaMassima, QWidget *genitore = nullptr);
    // The column to fill (no margins, the theme's spacing).
    QVBoxLayout *colonna() const { return m_colonna; }
    QWidget *interno() const { return m_interno; }
    void impostaLarghezzaMassima(int pixel);
    int larghezzaMassima() const;

private:
    QWidget *m_interno = nullptr;
    QVBoxLayout *m_colonna = nullptr;
};

// A vertical scrolling column inside `area` (frameless, transparent, margins
// from the theme); returns the layout to fill. `nome` keys the scroll-position
// restore across rebuilds. With `larghezzaMassima` > 0 the column is at most
// that wide and centred (tema().larghezzaModulo for forms,
// tema().larghezzaColonna for columns of cards); the margins stay outside it.
QVBoxLayout *colonnaScorrevole(QWidget *area, const QString &nome = QStringLiteral("principale"),
                               int margine = -1, int larghezzaMassima = 0);

// A frameless scroll area with a transparent background around `contenuto`,
// resizing it to its viewport; it scrolls in `direzioni` only (scroll bars as
// needed there, always off in the other direction).
QScrollArea *scorrimento(QWidget *contenuto, Qt::Orientations direzioni = Qt::Vertical,
                         QWidget *genitore = nullptr);

// Fills `w`'s background with the colour of `ruolo`, again after every theme
// change. The colour overload is for a colour that belongs to the data.
void riempi(QWidget *w, Ruolo ruolo);
void riempi(QWidget *w, const QColor &coloreDato);

// The image at the asset key `chiaveAsset` (see tk::percorsoAsset), `altezza`
// pixels high and as wide as its aspect ratio gives, drawn sharp at any
// device pixel ratio. An unreadable file gives an empty square box.
QWidget *logo(const QString &chiaveAsset, int altezza, QWidget *genitore = nullptr);

} // namespace tk

namespace tk {
// Lets `s` be dragged with the mouse or a finger in its scrolling directions,
// with a bounce at its ends, also when its content is shorter than the view.
void trascinabile(QAbstractScrollArea *s);
} // namespace tk
