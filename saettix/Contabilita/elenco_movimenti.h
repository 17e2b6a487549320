#pragma once
// The movements list of the year screen: a model over the decoded movements and the
// filtered indices, and a delegate painting one card per row (badge, title, two
// lines, amount, menu button). Never one widget per movement.
#include "Contabilita/movimento_contabile.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class ModelloMovimenti : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Ruoli { Indice = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    // The list and the rows to show (indices into it); both are copied by reference
    // to the caller's storage only for the list.
    void imposta(const std::vector<MovimentoContabile> *movimenti, std::vector<int> righe);
    const MovimentoContabile *movimento(int riga) const;
    int rowCount(const QModelIndex &genitore = {}) const override;
    QVariant data(const QModelIndex &indice, int ruolo) const override;

private:
    const std::vector<MovimentoContabile> *m_movimenti = nullptr;
    std::vector<int> m_righe;
};

class DelegatoMovimento : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int altezza = 92;

    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override;
    QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override;
    // The menu button's rectangle of a row drawn in `riga`.
    static QRect rettangoloMenu(const QRect &riga);

    // The texts a card shows, for tests: title, first line, second line, amount.
    static QStringList testi(const MovimentoContabile &m);
};

// The list view: taps open, the menu button asks to delete.
class VistaMovimenti : public QListView
{
    Q_OBJECT
public:
    explicit VistaMovimenti(QWidget *genitore = nullptr);
    ModelloMovimenti *modello() const { return m_modello; }

signals:
    void aperto(int riga);
    void eliminaRichiesto(qint64 idMovimento);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    ModelloMovimenti *m_modello;
};
