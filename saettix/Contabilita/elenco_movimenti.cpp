#include "Contabilita/elenco_movimenti.h"
#include "Contabilita/colori.h"

#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/tema.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor verde(0x38, 0x8E, 0x3C), rosso(0xD3, 0x2F, 0x2F);
}

void ModelloMovimenti::imposta(const std::vector<MovimentoContabile> *movimenti, std::vector<int> righe)
{
    beginResetModel();
    m_movimenti = movimenti;
    m_righe = std::move(righe);
    endResetModel();
}

const MovimentoContabile *ModelloMovimenti::movimento(int riga) const
{
    if (!m_movimenti || riga < 0 || riga >= int(m_righe.size()))
        return nullptr;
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
        return DelegatoMovimento::testi(*m).join(QLatin1Char('\n'));
    if (ruolo == Indice)
        return m_righe[size_t(indice.row())];
    return {};
}

QStringList DelegatoMovimento::testi(const MovimentoContabile &m)
{
    return {m.haCategoria ? m.categoria : QStringLiteral("Categoria"),
            m.dataMostrata() + QStringLiteral(" • ") + m.metodo, m.descrizione, m.importo.riga(m.entrata)};
}

QSize DelegatoMovimento::sizeHint(const QStyleOptionViewItem &o, const QModelIndex &) const
{
    return {o.rect.width(), altezza};
}

QRect DelegatoMovimento::rettangoloMenu(const QRect &riga)
{
    const int m = tk::Card::margineOmbra();
    return QRect(riga.right() - m - 40, riga.top() + riga.height() / 2 - 20, 40, 40);
}

void DelegatoMovimento::paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const
{
    const auto *modello = static_cast<const ModelloMovimenti *>(i.model());
    const MovimentoContabile *m = modello->movimento(i.row());
    if (!m)
        return;
    const tk::Tema &t = tk::tema();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const int om = tk::Card::margineOmbra();
    const QRectF carta = QRectF(o.rect).adjusted(om, om / 2.0, -om, -om / 2.0);
    tk::dipingiOmbra(*p, carta, 12, 2);
    QPainterPath forma;
    forma.addRoundedRect(carta, 12, 12);
    p->fillPath(forma, t.superficieCard);

    // Badge: down arrow for income, up arrow for expense.
    const QRectF badge(carta.left() + 12, carta.center().y() - 20, 40, 40);
    QColor tenue = m->entrata ? verde : rosso;
    tenue.setAlpha(40);
    p->setPen(Qt::NoPen);
    p->setBrush(tenue);
    p->drawEllipse(badge);
    const QColor scuro = m->entrata ? verdeScuro() : rossoScuro();
    p->drawPixmap(badge.adjusted(8, 8, -8, -8).toRect(),
                  tk::pixmapIcona(m->entrata ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"),
                                  24, scuro, p->device()->devicePixelRatioF()));

    const QStringList righe = testi(*m);
    QFont f = o.font;
    f.setPixelSize(16);
    f.setBold(true);
    const QFontMetrics fmImporto(f);
    const int larghezzaImporto = fmImporto.horizontalAdvance(righe[3]);
    const qreal destra = rettangoloMenu(o.rect).left() - 4;
    p->setFont(f);
    p->setPen(scuro);
    p->drawText(QRectF(destra - larghezzaImporto, carta.top(), larghezzaImporto, carta.height()),
                Qt::AlignVCenter | Qt::AlignRight, righe[3]);

    const qreal sinistra = badge.right() + 12;
    const qreal larghezza = destra - larghezzaImporto - 8 - sinistra;
    f.setPixelSize(15);
    p->setFont(f);
    p->setPen(t.testoSuSuperficie);
    const QFontMetrics fmTitolo(f);
    p->drawText(QRectF(sinistra, carta.top() + 12, larghezza, 20), Qt::AlignLeft | Qt::AlignVCenter,
                fmTitolo.elidedText(righe[0], Qt::ElideRight, int(larghezza)));
    f.setPixelSize(12);
    f.setBold(false);
    p->setFont(f);
    p->setPen(t.testoSecondario);
    const QFontMetrics fm(f);
    p->drawText(QRectF(sinistra, carta.top() + 34, larghezza, 18), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(righe[1], Qt::ElideRight, int(larghezza)));
    p->drawText(QRectF(sinistra, carta.top() + 52, larghezza, 18), Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(righe[2], Qt::ElideRight, int(larghezza)));

    const QRect menu = rettangoloMenu(o.rect);
    p->drawPixmap(menu.adjusted(8, 8, -8, -8),
                  tk::pixmapIcona(QStringLiteral("more_vert"), 24, t.testoSecondario, p->device()->devicePixelRatioF()));
    p->restore();
}

VistaMovimenti::VistaMovimenti(QWidget *genitore) : QListView(genitore), m_modello(new ModelloMovimenti(this))
{
    setObjectName(QStringLiteral("listaMovimenti"));
    setModel(m_modello);
    setItemDelegate(new DelegatoMovimento(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setMouseTracking(false);
    // Room under the last card: the page's floating button stands over the list's bottom.
    setViewportMargins(0, 0, 0, tk::PulsanteFlottante().sizeHint().height() + 2 * tk::tema().margine);
}

void VistaMovimenti::mouseReleaseEvent(QMouseEvent *e)
{
    const QModelIndex i = indexAt(e->pos());
    QListView::mouseReleaseEvent(e);
    if (!i.isValid() || e->button() != Qt::LeftButton)
        return;
    if (DelegatoMovimento::rettangoloMenu(visualRect(i)).contains(e->pos())) {
        const MovimentoContabile *m = m_modello->movimento(i.row());
        if (!m)
            return;
        const qint64 id = m->id;
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *a = menu->addAction(tk::icona(QStringLiteral("delete"), tk::tema().errore), QStringLiteral("Elimina"));
        connect(a, &QAction::triggered, this, [this, id] { emit eliminaRichiesto(id); });
        menu->popup(viewport()->mapToGlobal(e->pos()));
        return;
    }
    emit aperto(i.row());
}
