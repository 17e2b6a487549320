#pragma once
// tk::BarraNavigazione: the bottom navigation bar (icon above label). The
// selected item is drawn in the theme's primary colour, the others in the text
// colour at 60 %; icons are tinted by their alpha (image files or glyphs).
//
//     auto *barra = new tk::BarraNavigazione;
//     barra->aggiungi(tk::iconaImmagine(":/icone/home.png"), "Home");
//     barra->aggiungi("emoji_events", "Gare");          // Material glyph
//     connect(barra, &tk::BarraNavigazione::voceToccata, vista, &tk::VistaPagine::vaiA);
//     impostaBarraInferiore(barra);                      // in a tk::Pagina
//     barra->impostaIndice(paginaCorrente);              // from build
//
// Keyboard: every item is a Tab stop (the focused one shows the focus ring;
// Left and Right move along the bar), Space or Return taps it; Ctrl+1..9 and
// Alt+1..9 tap the item of that number while the bar is shown and no dialog,
// sheet or drawer is open over it.
#include <QIcon>
#include <QWidget>
#include <vector>

namespace tk {

class BarraNavigazione : public QWidget
{
    Q_OBJECT
public:
    explicit BarraNavigazione(QWidget *genitore = nullptr);

    int aggiungi(const QIcon &icona, const QString &etichetta);
    int aggiungi(const QString &nomeIcona, const QString &etichetta);
    void impostaIndice(int i);
    int indice() const { return m_indice; }
    int conteggio() const { return int(m_voci.size()); }
    QRect rettangoloVoce(int i) const;

    QSize sizeHint() const override;
    // The item holding the keyboard focus (-1 when the bar has none).
    int voceConFocus() const { return hasFocus() ? m_fuoco : -1; }

signals:
    void voceToccata(int indice);     // every tap, also on the selected item

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    bool focusNextPrevChild(bool avanti) override;

private:
    struct Voce { QIcon icona; QString nomeGlifo; QString etichetta; };
    void aggiungiScorciatoie(int i);
    void toccaDaScorciatoia(int i);
    std::vector<Voce> m_voci;
    int m_indice = 0;
    int m_premuta = -1;
    int m_fuoco = 0;
};

} // namespace tk
