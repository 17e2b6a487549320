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

signals:
    void voceToccata(int indice);     // every tap, also on the selected item

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    struct Voce { QIcon icona; QString nomeGlifo; QString etichetta; };
    std::vector<Voce> m_voci;
    int m_indice = 0;
    int m_premuta = -1;
};

} // namespace tk
