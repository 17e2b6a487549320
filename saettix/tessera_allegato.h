#pragma once
// Attachment tiles of every screen with files: a square showing a picture covering it
// (rounded corners) or an icon above the name, with an optional round red badge
// at the top right corner, veiled with "In attesa" while the file waits to be sent;
// and the grid that holds them, which reflows its columns whenever its width changes
// (no rebuild of the page).
//
//     auto *g = new GrigliaTessere(120);
//     g->aggiungi(new TesseraAllegato(nome, anteprima, 120, [=] { apri(i); }, [=] { togli(i); }));
//
// A tile that does something takes focus by Tab (the theme's ring); Return or Space
// then taps it, or presses its badge when it has one.
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <functional>

class TesseraAllegato : public QWidget
{
    Q_OBJECT
public:
    // `nome` is the shown name; a picture (by its extension) shows `immagine` (maybe
    // not decoded yet), anything else an icon: red for PDF, blue otherwise.
    // `badge` set: the red badge with `iconaBadge` runs it, and the tile ignores taps.
    TesseraAllegato(const QString &nome, QImage immagine, int lato, std::function<void()> tocco,
                    std::function<void()> badge = {}, const QString &iconaBadge = QStringLiteral("close"),
                    QWidget *genitore = nullptr);
    QRect rettangoloBadge() const;
    bool conBadge() const { return bool(m_badge); }
    void impostaInAttesa(bool si);
    bool inAttesa() const { return m_inAttesa; }
    // The name for at most two word-wrapped lines of `larghezza`: unchanged when it
    // fits so, else broken after a blank, "_" or "-" when one is near (anywhere
    // otherwise) and cut before the extension ("lamento_grande_del_c….pdf"), so
    // the start and the kind stay.
    static QString nomeSuDueRighe(const QString &nome, const QFontMetrics &fm, int larghezza);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;

private:
    QImage m_immagine;
    bool m_inAttesa = false;
    std::function<void()> m_tocco;
    std::function<void()> m_badge;
    QString m_iconaBadge;
};

class GrigliaTessere : public QWidget
{
    Q_OBJECT
public:
    explicit GrigliaTessere(int lato, int spazio = 8, QWidget *genitore = nullptr);
    void aggiungi(QWidget *tessera);
    int colonne() const { return colonnePer(width()); }
    int altezzaPer(int larghezza) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    int colonnePer(int larghezza) const;
    void disponi();

    int m_lato;
    int m_spazio;
    QList<QWidget *> m_tessere;
};
