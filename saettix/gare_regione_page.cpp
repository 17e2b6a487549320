#include "gare_regione_page.h"

#include "competizioni.h"
#include "dettaglio_gara_page.h"
#include "gestore_rete.h"

#include "toolkit/animazione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Competizioni;

namespace {

constexpr int altezzaIntestazione = 16 + 26 + 9;
constexpr int altezzaCard = 76;
constexpr int spazioCard = 8;

struct Riga {
    bool intestazione = false;
    QString testo;      // the heading
    int gara = -1;      // index into the page's list
};

enum RuoloRiga { Intestazione = Qt::UserRole + 1, IndiceGara };

} // namespace

class ModelloGareRegione : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void imposta(const std::vector<Json> *gare, std::vector<Riga> righe)
    {
        beginResetModel();
        m_gare = gare;
        m_righe = std::move(righe);
        endResetModel();
    }
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_righe.size()); }
    QVariant data(const QModelIndex &i, int ruolo) const override
    {
        if (!i.isValid() || i.row() >= int(m_righe.size()))
            return {};
        const Riga &r = m_righe[size_t(i.row())];
        switch (ruolo) {
        case Intestazione: return r.intestazione;
        case IndiceGara: return r.gara;
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r.intestazione ? r.testo : luogoBreve(json::testo((*m_gare)[size_t(r.gara)], "luogo"));
        default: return {};
        }
    }
    const Json &gara(int i) const { return (*m_gare)[size_t(i)]; }
    const std::vector<Riga> &righe() const { return m_righe; }

private:
    const std::vector<Json> *m_gare = nullptr;
    std::vector<Riga> m_righe;
};

namespace {

// Headings (bold primary text over a divider) and cards (icon tile, place, "data •
// tipo", chevron), painted.
class DelegatoGare : public QStyledItemDelegate
{
public:
    DelegatoGare(ModelloGareRegione *m, QObject *genitore) : QStyledItemDelegate(genitore), m_modello(m) {}

    QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        Q_UNUSED(o);
        return {1, i.data(Intestazione).toBool() ? altezzaIntestazione : altezzaCard + spazioCard};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        const tk::Tema &t = tk::tema();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = o.rect;
        QFont f = o.font;
        if (i.data(Intestazione).toBool()) {
            f.setBold(true);
            f.setPixelSize(16);
            p->setFont(f);
            p->setPen(t.testoPrimario);
            p->drawText(QRect(r.left(), r.top() + 16, r.width(), 26), Qt::AlignLeft | Qt::AlignVCenter,
                        i.data(Qt::DisplayRole).toString());
            p->fillRect(QRect(r.left(), r.bottom() - 4, r.width(), 1), t.divisore);
            p->restore();
            return;
        }
        const Json &g = m_modello->gara(i.data(IndiceGara).toInt());
        const QRectF card = QRectF(r.left(), r.top() + spazioCard / 2, r.width(), altezzaCard).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(t.divisore, 1));
        p->setBrush(o.state & QStyle::State_MouseOver ? t.primarioTenue : t.superficieCard);
        p->drawRoundedRect(card, t.raggioCard, t.raggioCard);
        const QRectF tessera(card.left() + 14, card.center().y() - 22, 44, 44);
        p->setPen(Qt::NoPen);
        p->setBrush(t.primarioTenue);
        p->drawRoundedRect(tessera, 12, 12);
        p->setFont(tk::fontIcone(26));
        p->setPen(t.testoPrimario);
        p->drawText(tessera, Qt::AlignCenter, iconaGara(json::testo(g, "tipo")));
        const int x = int(tessera.right()) + 14;
        const int larghezza = int(card.right()) - x - 40;
        f.setBold(true);
        f.setPixelSize(16);
        p->setFont(f);
        p->setPen(t.testoSuSuperficie);
        const QFontMetrics fl(f);
        p->drawText(QRect(x, int(card.top()) + 14, larghezza, fl.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fl.elidedText(luogoBreve(json::testo(g, "luogo")), Qt::ElideRight, larghezza));
        QFont piccolo = o.font;
        piccolo.setPixelSize(13);
        p->setFont(piccolo);
        p->setPen(t.testoSecondario);
        const QFontMetrics fp(piccolo);
        p->drawText(QRect(x, int(card.top()) + 16 + fl.height(), larghezza, fp.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fp.elidedText(json::testo(g, "data") + QStringLiteral(" • ") + json::testo(g, "tipo"),
                                  Qt::ElideRight, larghezza));
        p->setFont(tk::fontIcone(24));
        p->drawText(QRectF(card.right() - 38, card.top(), 30, card.height()), Qt::AlignCenter,
                    QStringLiteral("chevron_right"));
        p->restore();
    }

private:
    ModelloGareRegione *m_modello;
};

} // namespace

GareRegionePage::GareRegionePage(std::optional<QString> nomeRegione_, QString url_, std::optional<QString> titoloPagina_,
                                 bool ricercaRapida_, bool daLite_, QWidget *genitore)
    : tk::Pagina(genitore)
    , nomeRegione(std::move(nomeRegione_))
    , url(std::move(url_))
    , titoloPagina(std::move(titoloPagina_))
    , ricercaRapida(ricercaRapida_)
    , daLite(daLite_)
{
    setObjectName(QStringLiteral("GareRegionePage"));
    m_modello = new ModelloGareRegione(this);
    m_vista = conserva(new QListView);
    m_vista->setObjectName(QStringLiteral("elencoGareRegione"));
    m_vista->setModel(m_modello);
    m_vista->setItemDelegate(new DelegatoGare(m_modello, m_vista));
    m_vista->setUniformItemSizes(false);
    m_vista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_vista->setFrameShape(QFrame::NoFrame);
    m_vista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_vista->setResizeMode(QListView::Adjust);
    m_vista->setSelectionMode(QAbstractItemView::NoSelection);
    m_vista->setMouseTracking(true);
    m_vista->viewport()->setAutoFillBackground(false);
    m_vista->setAutoFillBackground(false);
    connect(m_vista, &QListView::clicked, this, [this](const QModelIndex &i) {
        if (!i.data(Intestazione).toBool())
            apriGara(i.data(IndiceGara).toInt());
    });
}

GareRegionePage::~GareRegionePage() = default;

QString GareRegionePage::titolo() const
{
    return titoloPagina ? *titoloPagina : QStringLiteral("Gare ") + nomeRegione.value_or(QString());
}

QDateTime GareRegionePage::_estraiData(const QString &testo) { return estraiData(testo, Variante::Dettaglio); }

std::optional<std::vector<Json>> GareRegionePage::leggiRisposta(const QString &testo)
{
    std::vector<Json> out;
    if (testo.isEmpty())
        return out;
    const tk::Esito<Json> r = json::leggi(testo);
    if (!r)
        return std::nullopt;
    if (!r->is_object() || !r->contains("gare") || !(*r)["gare"].is_array())
        return out;
    const auto valore = [](const Json &o, const char *k) { return o.contains(k) ? o[k] : Json(); };
    for (const Json &e : (*r)["gare"]) {
        if (!e.is_object())
            return std::nullopt;
        Json g = Json::object();
        g["data"] = valore(e, "data");
        g["luogo"] = valore(e, "localita");
        g["tipo"] = valore(e, "tipologia");
        g["codice"] = valore(e, "codice");
        g["societa"] = valore(e, "societa");
        g["turni"] = 1;
        g["partecipi"] = Json::array({""});
        out.push_back(std::move(g));
    }
    return out;
}

int GareRegionePage::ordina(std::vector<Json> &gare)
{
    std::vector<std::pair<QDateTime, size_t>> chiavi;
    chiavi.reserve(gare.size());
    for (size_t i = 0; i < gare.size(); ++i)
        chiavi.emplace_back(_estraiData(json::testo(gare[i], "data")), i);
    std::stable_sort(chiavi.begin(), chiavi.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Json> ordinate;
    ordinate.reserve(gare.size());
    for (const auto &[d, i] : chiavi)
        ordinate.push_back(std::move(gare[i]));
    gare = std::move(ordinate);
    const QDate ora = adesso().date();
    for (size_t i = 0; i < chiavi.size(); ++i) {
        const QDate d = chiavi[i].first.date();
        if (d.year() > ora.year() || (d.year() == ora.year() && d.month() >= ora.month()))
            return int(i);
    }
    return -1;
}

void GareRegionePage::impostazione()
{
    _scaricaGareRegione();
}

QCoro::Task<> GareRegionePage::_scaricaGareRegione()
{
    tk::Guardia g(this);
    const QString indirizzo = url;
    const QString testo = co_await GestoreRete::scaricaTesto(indirizzo);
    TK_ESCI_SE_CHIUSA(g);
    mostraRisposta(testo);
}

void GareRegionePage::mostraRisposta(const QString &testo)
{
    m_gare = leggiRisposta(testo).value_or(std::vector<Json>());
    m_caricamento = false;
    ricostruisciOra();   // the list is sorted and headed as soon as it is known
}

QStringList GareRegionePage::intestazioni() const
{
    QStringList out;
    for (const Riga &r : m_modello->righe())
        if (r.intestazione)
            out << r.testo;
    return out;
}

void GareRegionePage::apriGara(int indice)
{
    if (indice >= 0 && size_t(indice) < m_gare.size())
        tk::Navigatore::di(this)->push(new DettaglioGaraPage(m_gare[size_t(indice)], daLite));
}

void GareRegionePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(titolo());
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_caricamento) {
        m_vista->hide();
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    if (m_gare.empty()) {
        m_vista->hide();
        auto *l = tk::etichetta(QStringLiteral("Nessuna gara trovata per questi criteri."),
                                {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter});
        l->setObjectName(QStringLiteral("nessunaGaraTrovata"));
        col->addWidget(l);
        return;
    }
    m_indiceMeseCorrente = ordina(m_gare);
    std::vector<Riga> righe;
    righe.reserve(m_gare.size() * 2);
    QDate precedente;
    int rigaMeseCorrente = -1;
    for (size_t i = 0; i < m_gare.size(); ++i) {
        const QDate d = _estraiData(json::testo(m_gare[i], "data")).date();
        if (i == 0 || d.month() != precedente.month() || d.year() != precedente.year()) {
            if (ricercaRapida && int(i) == m_indiceMeseCorrente)
                rigaMeseCorrente = int(righe.size());
            righe.push_back({true, nomeMese(d.month()) + ' ' + QString::number(d.year()), -1});
        }
        precedente = d;
        righe.push_back({false, {}, int(i)});
    }
    m_modello->imposta(&m_gare, std::move(righe));
    m_vista->setProperty("rigaMeseCorrente", rigaMeseCorrente);
    m_vista->show();
    col->setContentsMargins(16, 0, 16, 16);
    col->addWidget(m_vista, 1);
    if (ricercaRapida && !_scrollEseguito && m_indiceMeseCorrente != -1) {
        _scrollEseguito = true;
        QTimer::singleShot(0, this, [this] { _eseguiScrollAlMeseCorrente(); });
    }
}

void GareRegionePage::_eseguiScrollAlMeseCorrente()
{
    const int riga = m_vista->property("rigaMeseCorrente").toInt();
    if (riga < 0 || riga >= m_modello->rowCount())
        return;
    m_meseScorso = m_modello->righe()[size_t(riga)].testo;
    QScrollBar *barra = m_vista->verticalScrollBar();
    const QModelIndex i = m_modello->index(riga);
    const int obiettivo = std::min(barra->maximum(), barra->value() + m_vista->visualRect(i).top());
    m_scorrimento = std::make_unique<tk::Animazione>(m_vista, [barra](double v) { barra->setValue(int(v)); });
    m_scorrimento->avvia({.da = double(barra->value()), .a = double(obiettivo),
                          .durata = std::chrono::milliseconds(600), .curva = QEasingCurve::InOutQuad});
}
