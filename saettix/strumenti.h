#pragma once
// The ten web tools under "Strumenti": a sideways strip of two rows below five
// columns (with a bounce), centred wrapping squares otherwise. A tap opens the
// tool's address in GenericWebViewPage. The Lite home uses the same grid in its
// own variant (other columns, another F.O.C. path).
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

// The two variants of the grid: columns for a width, when the sideways strip is
// used, and the path of "Calcola F.O.C." on the maker's web server.
struct VarianteStrumenti
{
    int (*colonne)(int larghezza);
    bool (*striscia)(int larghezza);
    const char *percorsoFoc;

    static const VarianteStrumenti home;   // (W + 10) / 110 columns, the strip below 5
    static const VarianteStrumenti lite;   // the strip below 380 px, else 4 / 5 / 7 columns
};

// The fixed list, in order.
std::vector<Strumento> elencoStrumenti(const VarianteStrumenti &variante = VarianteStrumenti::home);

// The address opened by a tap, for the theme in effect.
QString indirizzoStrumento(const Strumento &s, bool scuro);

// One tile; `tocco` runs on a tap.
QWidget *creaBottoneStrumento(const Strumento &s, std::function<void()> tocco, QWidget *genitore = nullptr);

class GrigliaStrumenti : public QWidget
{
    Q_OBJECT
public:
    // `apri` receives the address of a tapped tile.
    explicit GrigliaStrumenti(std::function<void(QString)> apri, QWidget *genitore = nullptr,
                              const VarianteStrumenti &variante = VarianteStrumenti::home);

    static int colonne(int larghezza, const VarianteStrumenti &v = VarianteStrumenti::home) { return v.colonne(larghezza); }
    // Side of a square tile outside the strip.
    static int lato(int larghezza, const VarianteStrumenti &v = VarianteStrumenti::home);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override
    {
        const int w = testAttribute(Qt::WA_Resized) ? width() : 600;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, 210}; }
    bool inStriscia() const { return m_striscia; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void disponi();
    const VarianteStrumenti &m_variante;
    std::vector<QWidget *> m_tessere;
    QScrollArea *m_scorrimento = nullptr;
    QWidget *m_interno = nullptr;
    bool m_striscia = false;
    int m_altezzaData = -1;
};
