// The results page with 3,000 competitions of one reply, in the same run as a plain
// Qt reference sharing no code with the project: QJsonDocument, a sort by first
// day, a QListView over a small model whose delegate paints the same month
// headings and card lines. Measured: the time from the reply to the first painted
// frame, and the median frame time while scrolling the whole list. Medians of
// several rounds, with their ratio.
#include "gare_regione_page.h"

#include "toolkit/navigatore.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// One reply carrying this many competitions; it is built once and reused in every round.
constexpr int kGare = 3000;
constexpr int kGiri = 7;

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString risposta()
{
    QStringList gare;
    const char *tipi[] = {"18 m", "25 m", "3D", "1440 Round (FITA)", "Clout"};
    for (int i = 0; i < kGare; ++i) {
        // Dates spread over 450 days from 1 January 2026, e.g. i = 13 gives 481 % 450 = 31, i.e. 1
        // February 2026, so headings span into 2027.
        const QDate d = QDate(2026, 1, 1).addDays((i * 37) % 450);
        // Every fourth competition (i % 4 == 0) gets a two-day range; the others get a single
        // date.
        const QString data = i % 4 ? d.toString("dd/MM/yyyy")
                                   : "Dal " + d.toString("dd/MM/yyyy") + " al " + d.addDays(1).toString("dd/MM/yyyy");
        // All three %2 take the index i, so place, street and code share one number.
        gare << QStringLiteral(R"({"data":"%1","localita":"Palazzetto (Citta %2) - Via %2","tipologia":"%3","codice":"N%2","regione":"Lazio"})")
                    .arg(data).arg(i).arg(tipi[i % 5]);
    }
    return "{\"gare\":[" + gare.join(',') + "]}";
}

// Paints `w` until its viewport has had one paint; the elapsed ms.
class ContaPittura : public QObject
{
public:
    // Set by the first paint event the filter sees; misura polls it.
    bool dipinto = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            dipinto = true;
        // Returning false lets the paint reach the viewport normally.
        return false;
    }
};

// ---- The reference ----------------------------------------------------------

struct RigaRif {
    // True for a month heading, whose text is in a; for a card, a is the place and b the date and
    // type line.
    bool titolo;
    QString a, b;
};

class ModelloRif : public QAbstractListModel
{
public:
    std::vector<RigaRif> righe;
    void imposta(std::vector<RigaRif> r)
    {
        // The reset brackets the swap so the view drops every cached row and size.
        beginResetModel();
        righe = std::move(r);
        endResetModel();
    }
    int rowCount(const QModelIndex &) const override { return int(righe.size()); }
    QVariant data(const QModelIndex &i, int r) const override
    {
        return r == Qt::DisplayRole ? QVariant(righe[size_t(i.row())].a) : QVariant();
    }
};

class DelegatoRif : public QStyledItemDelegate
{
public:
    ModelloRif *m;
    explicit DelegatoRif(ModelloRif *mm) : m(mm) {}
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &i) const override
    {
        // Headings are 51 px high and cards 84 px, read straight from the model's vector rather
        // than through roles.
        return {1, m->righe[size_t(i.row())].titolo ? 51 : 84};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        const RigaRif &r = m->righe[size_t(i.row())];
        // Saved and restored so font and brush changes do not leak into the next row.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QFont f = o.font;
        f.setBold(true);
        f.setPixelSize(16);
        p->setFont(f);
        if (r.titolo) {
            p->drawText(o.rect.adjusted(0, 16, 0, -9), Qt::AlignVCenter, r.a);
            p->fillRect(QRect(o.rect.left(), o.rect.bottom() - 4, o.rect.width(), 1), Qt::lightGray);
        } else {
            // The 4.5 px top and bottom insets leave a gap between cards; half-pixel offsets put
            // the outline on pixel centres.
            const QRectF c = QRectF(o.rect).adjusted(0.5, 4.5, -0.5, -4.5);
            p->setBrush(Qt::white);
            p->drawRoundedRect(c, 12, 12);
            p->setBrush(QColor(255, 220, 200));
            // A 44x44 rounded square, 14 px in from the card's left edge and centred vertically.
            p->drawRoundedRect(QRectF(c.left() + 14, c.center().y() - 22, 44, 44), 12, 12);
            // Text starts 72 px in and is 112 px narrower than the row, leaving room for the
            // arrow; the title is elided to that width.
            p->drawText(QRect(int(c.left()) + 72, int(c.top()) + 14, o.rect.width() - 112, 20), Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(r.a, Qt::ElideRight, o.rect.width() - 112));
            QFont s = o.font;
            s.setPixelSize(13);
            p->setFont(s);
            p->drawText(QRect(int(c.left()) + 72, int(c.top()) + 38, o.rect.width() - 112, 18), Qt::AlignVCenter, r.b);
            p->drawText(QRectF(c.right() - 38, c.top(), 30, c.height()), Qt::AlignCenter, QStringLiteral(">"));
        }
        p->restore();
    }
};

// "Dal 01/01/2026 al 02/01/2026".split("al") gives "D", " 01/01/2026 ", " 02/01/2026", because
// "Dal" holds "al" too; element 1 trimmed is the first day.
QDate primoRif(const QString &t)
{
    QString x = t;
    if (x.contains("al"))
        x = x.split("al").value(1).trimmed();
    return QDate::fromString(x, "dd/MM/yyyy");
}

void caricaRif(ModelloRif &m, const QString &testo)
{
    const QJsonArray a = QJsonDocument::fromJson(testo.toUtf8()).object().value("gare").toArray();
    std::vector<std::pair<QDate, QJsonObject>> g;
    for (const QJsonValue &v : a)
        g.emplace_back(primoRif(v.toObject().value("data").toString()), v.toObject());
    // The stable sort keeps reply order among competitions on the same day.
    std::stable_sort(g.begin(), g.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    static const char *mesi[] = {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio",
                                 "Agosto", "Settembre", "Ottobre", "Novembre", "Dicembre"};
    std::vector<RigaRif> r;
    QDate prima;
    for (size_t i = 0; i < g.size(); ++i) {
        const QDate d = g[i].first;
        // A heading row goes in before the first competition and whenever the month or year
        // differs from the previous one.
        if (i == 0 || d.month() != prima.month() || d.year() != prima.year())
            r.push_back({true, QString(mesi[d.month() - 1]) + ' ' + QString::number(d.year()), {}});
        prima = d;
        QString luogo = g[i].second.value("localita").toString();
        // Keeps the place up to its first ')', e.g. "Palazzetto (Citta 5) - Via 5" becomes
        // "Palazzetto (Citta 5)".
        if (const int k = int(luogo.indexOf(')')); k >= 0)
            luogo = luogo.left(k + 1);
        r.push_back({false, luogo, g[i].second.value("data").toString() + " • " + g[i].second.value("tipologia").toString()});
    }
    // The whole list arrives in one reset instead of row by row.
    m.imposta(std::move(r));
}

// Time to the first frame after `carica`, and the median frame while scrolling.
template<typename Carica>
std::pair<double, double> misura(QWidget &finestra, QListView *(*vista)(QWidget &), Carica carica)
{
    ContaPittura conta;
    QElapsedTimer t;
    t.start();
    // The clock starts before loading, so parsing, model building and layout count toward the
    // first frame.
    carica();
    QListView *v = nullptr;
    // Both callers' vista return null until the model has rows, so this also waits for loading to
    // finish.
    while (!(v = vista(finestra)) || !v->isVisible())
        QApplication::processEvents();
    v->viewport()->installEventFilter(&conta);
    while (!conta.dipinto)
        QApplication::processEvents();
    const double primo = t.nsecsElapsed() / 1e6;
    std::vector<double> frame;
    QScrollBar *b = v->verticalScrollBar();
    // Steps half a viewport per frame up to the scrollbar maximum, e.g. a 700 px viewport moves
    // 350 px each step.
    for (int y = 0; y < b->maximum(); y += v->viewport()->height() / 2) {
        QElapsedTimer f;
        f.start();
        b->setValue(y);
        // repaint() paints synchronously, so the timer covers the whole frame.
        v->viewport()->repaint();
        frame.push_back(f.nsecsElapsed() / 1e6);
    }
    // Removed before conta leaves scope, as the view outlives this call.
    v->viewport()->removeEventFilter(&conta);
    return {primo, mediana(frame)};
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QString testo = risposta();
    std::vector<double> pp, fp, pr, fr;
    for (int giro = 0; giro < kGiri; ++giro) {
        {
            // Each round builds a fresh window, so no state carries from one round to the next.
            QWidget finestra;
            finestra.resize(420, 760);
            auto *l = new QVBoxLayout(&finestra);
            l->setContentsMargins(0, 0, 0, 0);
            auto *nav = new tk::Navigatore;
            l->addWidget(nav);
            finestra.show();
            auto *p = new GareRegionePage(std::nullopt, QString(), QStringLiteral("Risultati Ricerca"), false, false);
            nav->push(p);
            while (!p->isVisible() || p->caricamento())
                QApplication::processEvents();   // the empty address fails at once
            const auto [primo, frame] = misura(finestra, [](QWidget &w) {
                auto *v = w.findChild<QListView *>("elencoGareRegione");
                return v && v->model()->rowCount() > 0 ? v : nullptr;
            }, [p, &testo] { p->mostraRisposta(testo); });
            pp.push_back(primo);
            fp.push_back(frame);
        }
        {
            QWidget finestra;
            finestra.resize(420, 760);
            auto *l = new QVBoxLayout(&finestra);
            l->setContentsMargins(16, 56, 16, 16);
            ModelloRif m;
            auto *v = new QListView;
            v->setObjectName("rif");
            v->setModel(&m);
            v->setItemDelegate(new DelegatoRif(&m));
            // Per-pixel mode makes the scrollbar values pixels, so setValue(y) in misura scrolls
            // by y pixels rather than by rows.
            v->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            l->addWidget(v);
            finestra.show();
            QApplication::processEvents();
            const auto [primo, frame] = misura(finestra, [](QWidget &w) {
                auto *v = w.findChild<QListView *>("rif");
                return v && v->model()->rowCount() > 0 ? v : nullptr;
            }, [&m, &testo] { caricaRif(m, testo); });
            pr.push_back(primo);
            fr.push_back(frame);
            // The view is a child of finestra, which is destroyed after m, so the model is
            // detached first.
            v->setModel(nullptr);
        }
    }
    const double a = mediana(pp), b = mediana(pr), c = mediana(fp), d = mediana(fr);
    out << "risultati di " << kGare << " gare (mediane di " << kGiri << " giri)\n";
    // Above 1 means the project's page is slower than the reference.
    out << QStringLiteral("  dalla risposta al primo frame: pagina %1 ms, riferimento %2 ms, rapporto %3\n").arg(a, 0, 'f', 2).arg(b, 0, 'f', 2).arg(a / b, 0, 'f', 2);
    out << QStringLiteral("  frame durante lo scorrimento:  pagina %1 ms, riferimento %2 ms, rapporto %3\n").arg(c, 0, 'f', 3).arg(d, 0, 'f', 3).arg(c / d, 0, 'f', 3);
    return 0;
}
