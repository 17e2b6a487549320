#pragma once
// tk::LayoutFlusso: items laid left to right in rows that wrap at the available
// width (chips, tags, keys), at their size hint; with `impostaRigheCentrate(true)`
// each row stands centred in the width. tk::Chip: a rounded tag with a bold text and an optional
// small action icon on its right.
//
//     auto *righe = new tk::LayoutFlusso(8, 8);
//     for (const QString &n : nomi) {
//         auto *c = new tk::Chip(n, "delete", tk::tema().errore);
//         connect(c, &tk::Chip::azione, this, [=] { rimuovi(n); });
//         righe->addWidget(c);
//     }
#include <QColor>
#include <QLayout>
#include <QWidget>

class QToolButton;

namespace tk {

class LayoutFlusso : public QLayout
{
public:
    explicit LayoutFlusso(int spazioOrizzontale = 8, int spazioVerticale = 8, QWidget *genitore = nullptr);
    ~LayoutFlusso() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_voci.size()); }
    QLayoutItem *itemAt(int i) const override;
    QLayoutItem *takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int larghezza) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &r) override;

    // Rows centred in the width instead of starting at its left.
    void impostaRigheCentrate(bool centrate);

private:
    int disponi(const QRect &r, bool applica) const;
    QList<QLayoutItem *> m_voci;
    int m_oriz, m_vert;
    bool m_centrate = false;
};

class Chip : public QWidget
{
    Q_OBJECT
public:
    // `icona` "" = no action button.
    explicit Chip(const QString &testo, const QString &icona = {}, QColor coloreIcona = {}, QWidget *genitore = nullptr);
    QString testo() const { return m_testo; }
    QToolButton *pulsante() const { return m_pulsante; }

signals:
    void azione();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_testo;
    QToolButton *m_pulsante = nullptr;
};

} // namespace tk
