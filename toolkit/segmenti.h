#pragma once
// tk::Segmenti: a segmented control, exactly one segment selected. Each segment
// is an icon and a text side by side; when the width given is too small for
// that, the icon goes above the text (the control grows in height), and a text that still does not fit is elided. It never asks
// for more width than its narrowest form, so it fits drawers and narrow cards.
//
//     auto *s = new tk::Segmenti({{"Chiaro", "light_mode"}, {"Scuro", "dark_mode"}});
//     s->impostaSelezionato(0);
//     connect(s, &tk::Segmenti::scelto, this, [](int i) { ... });
//
// The segments are QAbstractButtons (segmento(i)): tests click them and screens
// name them.
#include <QAbstractButton>
#include <QWidget>

#include <vector>

namespace tk {

class Segmenti : public QWidget
{
    Q_OBJECT
public:
    struct Voce
    {
        QString testo;
        QString icona;
    };

    explicit Segmenti(std::vector<Voce> voci, QWidget *genitore = nullptr);

    void impostaSelezionato(int indice);   // no signal
    int selezionato() const { return m_selezionato; }
    QAbstractButton *segmento(int indice) const { return m_segmenti.at(indice); }
    int conteggio() const { return int(m_segmenti.size()); }
    // Whether the icons are above the texts at the current width.
    bool impilati() const { return m_impilati; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void scelto(int indice);   // a segment was tapped

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    bool stannoAffiancati(int larghezza) const;
    void disponi();

    std::vector<Voce> m_voci;
    std::vector<QAbstractButton *> m_segmenti;
    int m_selezionato = -1;
    bool m_impilati = false;
};

} // namespace tk
