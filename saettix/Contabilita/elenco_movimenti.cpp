/*
 * Model and view for the year's movements list. The model keeps a pointer to the caller's movement
 * vector and a vector of indices into it, maps each visible row to a movement, and turns that
 * movement into card data. The view shows the cards, forwards taps as row numbers and builds each
 * card's menu. Every data and scheda call reads through the pointer, so the caller's vector must
 * outlive the model's use of it or be replaced with imposta.
 */
#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/colori.h"

#include "toolkit/tema.h"

void ModelloMovimenti::imposta(const std::vector<MovimentoContabile> *movimenti, std::vector<int> righe)
{
    // A full reset is used because both the list and the row mapping may change at once.
    beginResetModel();
    m_movimenti = movimenti;
    m_righe = std::move(righe);
    endResetModel();
}

const MovimentoContabile *ModelloMovimenti::movimento(int riga) const
{
    // With no list, or a row outside the index vector, the result is null. The callers below check
    // for it and return an empty value or an empty card.
    if (!m_movimenti || riga < 0 || riga >= int(m_righe.size()))
        return nullptr;
    // Example: righe [4, 1] makes row 0 the movement at index 4 and row 1 the one at index 1.
    return &(*m_movimenti)[size_t(m_righe[size_t(riga)])];
}

int ModelloMovimenti::rowCount(const QModelIndex &genitore) const
{
    return genitore.isValid() ? 0 : int(m_righe.size());
}

QVariant ModelloMovimenti::data(const QModelIndex &indice, int ruolo) const
{
    const MovimentoContabile *m = movimento(indice.row());
    if (!m)
        return {};
    if (ruolo == Qt::DisplayRole)
        return testi(*m).join(QLatin1Char('\n'));
    // Indice gives the position in the caller's vector rather than the visible row, so a filtered
    // row can still be traced to its movement.
    if (ruolo == Indice)
        return m_righe[size_t(indice.row())];
    return tk::ModelloSchede::data(indice, ruolo);
}

QStringList ModelloMovimenti::testi(const MovimentoContabile &m)
{
    // Without a category the title falls back to the word Categoria. The amount line is built with
    // the income flag.
    return {m.haCategoria ? m.categoria : QStringLiteral("Categoria"),
            m.dataMostrata() + QStringLiteral(" • ") + m.metodo, m.descrizione, m.importo.riga(m.entrata)};
}

// Badge: down arrow for income, up arrow for expense, on a pale disc of the same hue.
tk::Scheda ModelloMovimenti::scheda(int riga) const
{
    const MovimentoContabile *m = movimento(riga);
    if (!m)
        return {};
    const QStringList t = testi(*m);
    QColor tenue = m->entrata ? tk::tema().statoPositivo : tk::tema().statoNegativo;
    // Alpha 40 out of 255 turns the status colour into a faint disc behind the darker arrow.
    tenue.setAlpha(40);
    const QColor scuro = m->entrata ? verdeScuro() : rossoScuro();
    // The card's key is the movement id, not the row.
    return {.chiave = m->id,
            .titolo = t[0],
            .righe = {{.testo = t[1]}, {.testo = t[2]}},
            .icona = m->entrata ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"),
            .forma = tk::Scheda::Forma::Cerchio,
            .coloreIcona = scuro,
            .sfondoIcona = tenue,
            .pulsanti = {{.id = QStringLiteral("importo"), .tipo = tk::PulsanteScheda::Tipo::Valore, .testo = t[3],
                          .colore = scuro},
                         {.tipo = tk::PulsanteScheda::Tipo::Menu, .suggerimento = QStringLiteral("Altre azioni")}}};
}

VistaMovimenti::VistaMovimenti(QWidget *genitore) : tk::ElencoSchede(genitore), m_modello(new ModelloMovimenti(this))
{
    setObjectName(QStringLiteral("listaMovimenti"));
    impostaModello(m_modello);
    impostaAltezzeUniformi(true);
    impostaMargine(0);   // the year screen's column has its own; the cards keep the theme's column, as its head
    // Room under the last card: the page's floating button stands over the list's bottom.
    impostaSpazioPulsanteFlottante(true);
    // Only the row number leaves the view. The receiver has to map it through the model's
    // movimento while the rows are unchanged.
    connect(this, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) { emit aperto(i.row()); });
    impostaMenu([this](tk::Menu *menu, const QModelIndex &i) {
        const MovimentoContabile *m = m_modello->movimento(i.row());
        if (!m)
            return;
        // The id is copied when the menu is built, so the delete request names this movement even
        // if the rows change before the entry is picked.
        const qint64 id = m->id;
        menu->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"), [this, id] { emit eliminaRichiesto(id); },
                       {.distruttiva = true, .nome = QStringLiteral("azioneElimina")});
    });
}
