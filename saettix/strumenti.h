#pragma once
// The ten web tools under "Strumenti": a sideways strip of two rows below five
// columns (with a bounce), centred wrapping squares otherwise. A tap opens the
// tool's address in GenericWebViewPage; the Lite home reuses the tile builder.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

struct Strumento
{
    QString titolo;
    QString icona;   // icon-font ligature name
    QColor colore;
    QString url;
    bool tema = false;   // append "mode=dark|light"
};

// The fixed list, in order.
std::vector<Strumento> elencoStrumenti();

// The address opened by a tap, for the theme in effect.
QString indirizzoStrumento(const Strumento &s, bool scuro);

// One tile; `tocco` runs on a tap.
QWidget *creaBottoneStrumento(const Strumento &s, std::function<void()> tocco, QWidget *genitore = nullptr);

class GrigliaStrumenti : public QWidget
{
    Q_OBJECT
public:
    // `apri` receives the address of a tapped tile.
    explicit GrigliaStrumenti(std::function<void(QString)> apri, QWidget *genitore = nullptr);

    static int colonne(int larghezza) { return (larghezza + 10) / 110; }
    static int lato(int larghezza);   // side of a square tile (n >= 5)

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    QSize minimumSizeHint() const override { return {0, 210}; }
    bool inStriscia() const { return m_striscia; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void disponi();
    std::vector<QWidget *> m_tessere;
    QScrollArea *m_scorrimento = nullptr;
    QWidget *m_interno = nullptr;
    bool m_striscia = false;
};
