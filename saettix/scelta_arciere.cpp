/*
 * A text field with a completer that links an archer by card. impostaRighe fills ModelloArcieri
 * from the card rows, FiltroArcieri narrows them on each user edit, and a pick from the popup sets
 * the link through impostaScelta. The linked card and its shown text are the shared state: any
 * text change that departs from that text drops the link. impostaScelta writes the field with its
 * signals blocked, so its own update never counts as a user edit.
 */
#include "scelta_arciere.h"

#include "riga_tessera.h"
#include "toolkit/campo_testo.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QToolButton>

// The rows offered: display text, card, and the text searched.
class ModelloArcieri : public QAbstractListModel
{
public:
    // opzione is shown and used for the edit role, tessera is read back on activation through
    // UserRole, and ricerca is what the filter matches through UserRole + 1.
    struct Voce {
        QString opzione, tessera, ricerca;
    };
    using QAbstractListModel::QAbstractListModel;
    // A flat list: only the invalid root has rows.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(voci.size()); }
    QVariant data(const QModelIndex &i, int ruolo) const override
    {
        // Out-of-range or invalid indexes give an empty QVariant instead of reading past the
        // vector.
        if (!i.isValid() || i.row() >= int(voci.size()))
            return {};
        if (ruolo == Qt::DisplayRole || ruolo == Qt::EditRole)
            return voci[i.row()].opzione;
        if (ruolo == Qt::UserRole)
            return voci[i.row()].tessera;
        if (ruolo == Qt::UserRole + 1)
            return voci[i.row()].ricerca;
        return {};
    }
    void imposta(std::vector<Voce> v)
    {
        // The whole list is replaced at once, so a reset, not row inserts, tells the proxy and the
        // popup to rebuild.
        beginResetModel();
        voci = std::move(v);
        endResetModel();
    }
    std::vector<Voce> voci;
};

namespace {

// "contains" on the searched text; an empty query offers nothing.
class FiltroArcieri : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void impostaRicerca(const QString &r)
    {
        // Only the query is lowered here; the row's search text is compared as it is stored.
        m_ricerca = r.toLower();
        // Reruns filterAcceptsRow on every source row with the new query.
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int riga, const QModelIndex &genitore) const override
    {
        // An empty query keeps no rows, so the edit handler hides the popup instead of listing
        // everyone.
        if (m_ricerca.isEmpty())
            return false;
        const QString t = sourceModel()->index(riga, 0, genitore).data(Qt::UserRole + 1).toString();
        return t.contains(m_ricerca);
    }

private:
    QString m_ricerca;
};

} // namespace

SceltaArciere::SceltaArciere(QWidget *genitore) : QWidget(genitore)
{
    auto *riga = new QHBoxLayout(this);
    riga->setContentsMargins(0, 0, 0, 0);
    m_campo = new tk::CampoTesto(QStringLiteral("Cerca e Collega Arciere"));
    m_campo->setObjectName(QStringLiteral("campoArciere"));
    riga->addWidget(m_campo, 1);
    m_cancella = tk::pulsanteIcona(QStringLiteral("clear"), QStringLiteral("Scollega arciere"), nullptr,
                                   tk::tema().errore);
    m_cancella->setObjectName(QStringLiteral("scollegaArciere"));
    riga->addWidget(m_cancella, 0, Qt::AlignBottom);

    m_modello = new ModelloArcieri(this);
    auto *filtro = new FiltroArcieri(this);
    filtro->setSourceModel(m_modello);
    m_completamento = new QCompleter(this);
    m_completamento->setModel(filtro);
    // The proxy filters; the completer shows what it keeps.
    m_completamento->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completamento->setWidget(m_campo->editor());

    // textEdited fires only for user typing, not for impostaTesto, so setting a choice never
    // reopens the popup.
    connect(m_campo->editor(), &QLineEdit::textEdited, this, [this, filtro](const QString &t) {
        filtro->impostaRicerca(t);
        if (filtro->rowCount() > 0)
            m_completamento->complete();
        else if (m_completamento->popup())
            m_completamento->popup()->hide();
    });
    connect(m_campo->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        // A change matters only while a card is linked and the text differs from the chosen
        // option; typing back the exact option text keeps the link.
        if (m_tessera && t != m_testoScelto) {
            m_tessera.reset();
            m_testoScelto.clear();
            aggiorna();
            emit cambiata();
        }
    });
    connect(m_completamento, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &i) {
                const QString tessera = i.data(Qt::UserRole).toString();
                const QString testo = i.data(Qt::DisplayRole).toString();
                // Queued, so the choice is applied after the completer's own activation handling
                // has returned.
                QMetaObject::invokeMethod(this, [this, tessera, testo] {
                    impostaScelta(tessera, testo);
                    emit cambiata();
                }, Qt::QueuedConnection);
            });
    connect(m_cancella, &QToolButton::clicked, this, [this] {
        impostaScelta(std::nullopt);
        emit cambiata();
    });
    aggiorna();
}

void SceltaArciere::impostaRighe(Json righe)
{
    std::vector<ModelloArcieri::Voce> voci;
    // Non-array rows and rows that RigaTessera::base marks are skipped; the card comes from field
    // 0 of the row.
    for (const Json &r : righe)
        if (r.is_array() && !RigaTessera::base(r))
            voci.push_back({RigaTessera::testoOpzione(r), RigaTessera::campo(r, 0), RigaTessera::testoRicerca(r)});
    m_modello->imposta(std::move(voci));
}

void SceltaArciere::impostaScelta(std::optional<QString> tessera, const QString &testo)
{
    m_tessera = std::move(tessera);
    // For tessera "123" with an empty testo the field shows "123"; nullopt clears both the card
    // and the text.
    m_testoScelto = m_tessera ? (testo.isEmpty() ? *m_tessera : testo) : QString();
    // Blocking keeps textChanged from taking the new text as a departure and dropping the link
    // just set.
    const QSignalBlocker b(m_campo->editor());
    m_campo->impostaTesto(m_testoScelto);
    aggiorna();
}

bool SceltaArciere::scegli(const QString &tessera)
{
    for (const auto &v : m_modello->voci)
        if (v.tessera == tessera) {
            impostaScelta(v.tessera, v.opzione);
            emit cambiata();
            return true;
        }
    return false;
}

QString SceltaArciere::testo() const { return m_campo->testo(); }

void SceltaArciere::aggiorna()
{
    // The label and the clear button follow the link state.
    m_campo->impostaEtichetta(m_tessera ? QStringLiteral("Arciere collegato") : QStringLiteral("Cerca e Collega Arciere"));
    m_cancella->setVisible(m_tessera.has_value());
}
