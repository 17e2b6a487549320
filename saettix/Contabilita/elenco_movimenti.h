#pragma once
// The movements list of the year screen: a model over the decoded movements and the
// filtered indices, shown by the toolkit's card list (badge, title, two lines,
// amount, menu button). Never one widget per movement.
#include "Contabilita/movimento_contabile.h"

#include "toolkit/elenco_schede.h"

class ModelloMovimenti : public tk::ModelloSchede
{
    Q_OBJECT
public:
    enum Ruoli { Indice = Qt::UserRole + 1 };
    using tk::ModelloSchede::ModelloSchede;

    // The list and the rows to show (indices into it); the list stays the caller's
    // (only a pointer is kept), the indices are moved in.
    void imposta(const std::vector<MovimentoContabile> *movimenti, std::vector<int> righe);
    const MovimentoContabile *movimento(int riga) const;
    int rowCount(const QModelIndex &genitore = {}) const override;
    QVariant data(const QModelIndex &indice, int ruolo) const override;
    tk::Scheda scheda(int riga) const override;

    // The texts a card shows: title, first line, second line, amount.
    static QStringList testi(const MovimentoContabile &m);

private:
    const std::vector<MovimentoContabile> *m_movimenti = nullptr;
    std::vector<int> m_righe;
};

// The list view: taps open, the menu's "Elimina" asks to delete.
class VistaMovimenti : public tk::ElencoSchede
{
    Q_OBJECT
public:
    explicit VistaMovimenti(QWidget *genitore = nullptr);
    ModelloMovimenti *modello() const { return m_modello; }

signals:
    void aperto(int riga);
    void eliminaRichiesto(qint64 idMovimento);

private:
    ModelloMovimenti *m_modello;
};
