#pragma once
// tk::Card: a rounded surface with a soft elevation shadow (theme: radius 12,
// elevation 3, cards white / #3A3A3A). The card's own widget rect includes a
// transparent shadow margin; put content in `colonna()` (16 px padding).
//
//     auto *c = new tk::Card;
//     c->colonna()->addWidget(tk::etichetta("Strumenti", tk::StileTesto::Titolo));
//     c->impostaCliccabile(true);
//     connect(c, &tk::Card::cliccata, this, [this] { apriBacheca(); });
//     c->impostaColore(tk::tema().barraErrore);     // a coloured banner card
//     connect(c, &tk::Card::pressioneLunga, ...);    // held 500 ms (mouse) or tap-and-hold (touch)
//     c->impostaTinta(tk::tema().primarioTenue);     // painted at 40 % over the surface
//
// A clickable card is reached by Tab (focus ring round its surface) and is
// clicked by Space or Return.
#include <QColor>
#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace tk {

class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(QWidget *genitore = nullptr);

    QVBoxLayout *colonna() const { return m_colonna; }
    void impostaPadding(int pixel);
    void impostaColore(QColor colore);   // invalid = theme's card surface
    void impostaElevazione(int e);       // 0 = flat
    void impostaCliccabile(bool si);
    void impostaTinta(QColor colore);    // invalid = none; drawn at 40 % opacity
    QColor tinta() const { return m_tinta; }
    static constexpr int msPressioneLunga = 500;
    // Shadow margin around the surface (so lists can align cards).
    static int margineOmbra();

signals:
    void cliccata();
    void pressioneLunga();   // a clickable card only; the release after it is no click

protected:
    bool event(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QVBoxLayout *m_colonna;
    QColor m_colore;
    QColor m_tinta;
    class QTimer *m_timerPressione = nullptr;
    int m_elevazione = -1;
    bool m_cliccabile = false;
    bool m_sopra = false;
    bool m_premuta = false;
    bool m_lungaEmessa = false;   // this press already gave pressioneLunga
};

// Paints a blurred rounded-rect shadow under `superficie` (cached nine-patch).
void dipingiOmbra(QPainter &p, const QRectF &superficie, qreal raggio, int elevazione);

} // namespace tk
