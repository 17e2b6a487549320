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
    // Shadow margin around the surface (so lists can align cards).
    static int margineOmbra();

signals:
    void cliccata();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QVBoxLayout *m_colonna;
    QColor m_colore;
    int m_elevazione = -1;
    bool m_cliccabile = false;
    bool m_sopra = false;
    bool m_premuta = false;
};

// Paints a blurred rounded-rect shadow under `superficie` (cached nine-patch).
void dipingiOmbra(QPainter &p, const QRectF &superficie, qreal raggio, int elevazione);

} // namespace tk
