#include "toolkit/navigatore.h"
#include "toolkit/overlay.h"
#include "toolkit/pagina.h"
#include "toolkit/tema.h"

#include <QApplication>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>

namespace tk {

namespace {
// Paints a push or pop as it slides: the page that goes (or stays below, on a push) from
// its picture, the top page live, so that rows it fills meanwhile slide in with it.
// Opaque: the top page under it is not painted twice.
class Transizione : public QWidget
{
public:
    // `quadro`: the navigator's picture of the other page; it outlives the slide.
    Transizione(QWidget *genitore, const QPixmap *quadro, QWidget *viva, bool avanti)
        : QWidget(genitore), m_quadro(quadro), m_viva(viva), m_avanti(avanti)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(genitore->rect());
        raise();
        show();
        m_anim.avvia({.da = 0.0,
                      .a = 1.0,
                      .durata = tema().durataNavigazione,
                      .curva = avanti ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic},
                     [this] { deleteLater(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int w = width();
        // `sotto` is the page that stays below, `sopra` the one that slides.
        const double entrata = m_avanti ? m_t : 1.0 - m_t;   // 1 = `sopra` fully in
        const QPoint sotto(int(-0.25 * w * entrata), 0);
        const int x = int(w * (1.0 - entrata));
        if (m_avanti)
            p.drawPixmap(sotto, *m_quadro);
        else
            disegnaViva(p, sotto);
        QColor velo(0, 0, 0, int(60 * entrata));
        p.fillRect(rect(), velo);
        QLinearGradient g(x - 12, 0, x, 0);
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 50));
        p.fillRect(QRect(x - 12, 0, 12, height()), g);
        if (m_avanti)
            disegnaViva(p, QPoint(x, 0));
        else
            p.drawPixmap(x, 0, *m_quadro);
    }

private:
    void disegnaViva(QPainter &p, QPoint dove)
    {
        if (!m_viva)
            return;
        p.save();
        p.fillRect(QRect(dove, size()), palette().window());
        m_viva->render(&p, dove, QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        p.restore();
    }

    const QPixmap *m_quadro;
    QPointer<QWidget> m_viva;
    bool m_avanti;
    double m_t = 0;
    Animazione m_anim{this, [this](double t) {
        m_t = t;
        update();
    }};
};

int livello(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget()) ++d;
    return d;
}

// How long the slide's picture is kept for the next push once the last slide ended.
constexpr int attesaRilascioQuadroMs = 3000;
} // namespace

bool fuocoInUnaPagina(const QWidget *f)
{
    for (const QWidget *p = f; p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const Pagina *>(p) || qobject_cast<const Overlay *>(p)) return p->isVisible();
    return false;
}

namespace {

// A window whose tree is being torn down holds null children (Qt clears each slot before
// deleting the child): nothing may walk it then.
bool inDistruzione(const QObject *o)
{
    for (const QObject *c : o->children())
        if (!c || inDistruzione(c)) return true;
    return false;
}

} // namespace

void fuocoAllaCima(QWidget *finestra, const QWidget *escluso)
{
    if (!finestra) return;
    QWidget *fin = finestra->window();
    if (inDistruzione(fin)) return;
    QWidget *f = fin->focusWidget();
    const bool inEscluso = escluso && f && (f == escluso || escluso->isAncestorOf(f));
    if (!inEscluso && f && f->isVisible() && fuocoInUnaPagina(f)) return;
    if (auto *ov = fin->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly))
        if (Modale *m = ov->modaleInCima(); m && m != escluso && m->isVisible()) {
            m->setFocus(Qt::OtherFocusReason);
            return;
        }
    Navigatore *n = Navigatore::attivo(fin);
    Pagina *c = n ? n->cima() : nullptr;
    if (c && c->isVisible()) c->setFocus(Qt::OtherFocusReason);
}

bool azioneIndietro(QWidget *w)
{
    QWidget *fin = w ? w->window() : QApplication::activeWindow();
    if (!fin) return false;
    if (auto *ov = fin->findChild<Overlay *>(QString(), Qt::FindDirectChildrenOnly))
        if (ov->indietro()) return true;
    if (Navigatore *n = Navigatore::attivo(fin)) {
        n->indietro();
        return true;
    }
    return false;
}

Navigatore::Navigatore(QWidget *genitore) : QWidget(genitore)
{
    setObjectName(QStringLiteral("tkNavigatore"));
    m_rilascioQuadro.setSingleShot(true);
    m_rilascioQuadro.setInterval(attesaRilascioQuadroMs);
    connect(&m_rilascioQuadro, &QTimer::timeout, this, [this] {
        if (!m_transizione) m_quadro = QPixmap();
    });
}

Navigatore::~Navigatore()
{
    for (auto it = m_voci.rbegin(); it != m_voci.rend(); ++it) Pagina::smontaAlbero(it->pagina);
    while (!m_voci.empty()) m_voci.pop_back();   // unresolved results are cancelled
}

Navigatore *Navigatore::di(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (auto *n = qobject_cast<const Navigatore *>(p)) return const_cast<Navigatore *>(n);
    QWidget *fin = w ? w->window() : QApplication::activeWindow();
    if (!fin) return nullptr;
    return fin->findChild<Navigatore *>();
}

Navigatore *Navigatore::attivo(QWidget *finestra)
{
    if (!finestra) return nullptr;
    Navigatore *migliore = nullptr;
    int prof = -1;
    for (Navigatore *n : finestra->findChildren<Navigatore *>()) {
        if (!n->isVisible() || n->m_voci.empty()) continue;
        const int d = livello(n);
        if (d > prof) {
            prof = d;
            migliore = n;
        }
    }
    return migliore;
}

bool Navigatore::istantanea()
{
    if (!GestoreTema::animazioni() || !isVisible() || m_voci.empty()) return false;
    QWidget *w = cima();
    if (w->layout()) w->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The picture of the last slide is painted over when it fits: no fresh window-sized
    // pixmap per push. A running slide drawing it is replaced before it paints again.
    const qreal rapporto = devicePixelRatioF();
    const QSize pixel = (QSizeF(w->size()) * rapporto).toSize();
    if (pixel.isEmpty()) return false;
    if (m_quadro.size() != pixel || !qFuzzyCompare(m_quadro.devicePixelRatio(), rapporto)) {
        m_quadro = QPixmap(pixel);
        m_quadro.setDevicePixelRatio(rapporto);
    }
    m_quadro.fill(w->palette().window().color());
    w->render(&m_quadro, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return true;
}

void Navigatore::inserisci(Pagina *p)
{
    p->setParent(this);
    p->setGeometry(rect());
    m_voci.push_back(Voce{p, Promessa<QVariant>()});
    Pagina::montaAlbero(p);
}

void Navigatore::ricordaFuocoSotto()
{
    if (Pagina *c = cima()) m_voci.back().ritorno = RitornoFuoco::qui(c, c);
}

Attesa<QVariant> Navigatore::push(Pagina *p)
{
    if (!p) return {};
    ricordaFuocoSotto();
    const bool slitta = istantanea();
    inserisci(p);
    Attesa<QVariant> a = m_voci.back().promessa.attesa();
    mostraCima();
    emit pilaCambiata();
    if (slitta) animaTransizione(true);
    return a;
}

Attesa<QVariant> Navigatore::sostituisci(Pagina *p)
{
    if (!p) return {};
    if (m_voci.empty()) return push(p);
    const bool slitta = istantanea();
    inserisci(p);
    Attesa<QVariant> a = m_voci.back().promessa.attesa();
    togli(m_voci.size() - 2, QVariant());
    mostraCima();
    emit pilaCambiata();
    if (slitta) animaTransizione(true);
    return a;
}

Attesa<QVariant> Navigatore::sostituisciTutto(Pagina *p)
{
    if (!p) return {};
    const bool slitta = istantanea();
    inserisci(p);
    Attesa<QVariant> a = m_voci.back().promessa.attesa();
    while (m_voci.size() > 1) togli(m_voci.size() - 2, QVariant());
    mostraCima();
    emit pilaCambiata();
    if (slitta) animaTransizione(true);
    return a;
}

bool Navigatore::pop(QVariant risultato)
{
    if (m_voci.size() <= 1) return false;
    const bool slitta = istantanea();
    togli(m_voci.size() - 1, risultato);
    mostraCima();
    emit pilaCambiata();
    if (slitta) animaTransizione(false);
    return true;
}

bool Navigatore::rimuovi(Pagina *p, QVariant risultato)
{
    for (size_t i = 0; i < m_voci.size(); ++i) {
        if (m_voci[i].pagina != p) continue;
        if (i + 1 == m_voci.size()) return pop(std::move(risultato));
        togli(i, risultato);
        emit pilaCambiata();
        return true;
    }
    return false;
}

void Navigatore::chiudiFinoAlPrimo()
{
    if (m_voci.size() <= 1) return;
    const bool slitta = istantanea();
    while (m_voci.size() > 1) togli(m_voci.size() - 1, QVariant());
    mostraCima();
    emit pilaCambiata();
    if (slitta) animaTransizione(false);
}

bool Navigatore::indietro()
{
    Pagina *c = cima();
    if (!c) return false;
    if (!c->richiestaIndietro()) return false;
    if (c != cima() || c->eliminata()) return false;   // the handler navigated by itself
    if (!puoTornare()) return false;
    return pop(c->risultato());
}

Pagina *Navigatore::cima() const
{
    return m_voci.empty() ? nullptr : m_voci.back().pagina;
}

Pagina *Navigatore::pagina(int indice) const
{
    return indice >= 0 && indice < int(m_voci.size()) ? m_voci[size_t(indice)].pagina : nullptr;
}

bool Navigatore::contiene(const Pagina *p) const
{
    for (const auto &v : m_voci)
        if (v.pagina == p) return true;
    return false;
}

void Navigatore::togli(size_t indice, const QVariant &risultato)
{
    Voce v = std::move(m_voci[indice]);
    m_voci.erase(m_voci.begin() + std::ptrdiff_t(indice));
    Pagina::smontaAlbero(v.pagina);
    // Hiding a page with the focus would pass it to the next Tab stop (a
    // button of the page below, with its ring): mostraCima places it.
    if (QWidget *f = QApplication::focusWidget(); f && (f == v.pagina || v.pagina->isAncestorOf(f)))
        setFocus(Qt::OtherFocusReason);
    v.pagina->hide();
    v.pagina->deleteLater();
    v.promessa.risolvi(risultato);
}

void Navigatore::mostraCima()
{
    // The top is shown before the others are hidden: a focus it asked for at
    // set-up (kept by Qt until it is shown) is lost if hiding the page below
    // moves the focus first.
    if (Pagina *c = cima()) {
        c->setGeometry(rect());
        c->show();
        c->raise();
        // A focus left in a page now covered or gone, or nowhere a key acts from,
        // goes to the top page: back where it stood when the page was covered (or to
        // what took its place), else to the widget of it that had it last, else to the
        // page itself (which shows no mark), not to whatever Tab stop comes next.
        QWidget *f = window()->focusWidget();
        const bool fuoriPagina = !f || f == this || isAncestorOf(f) || !fuocoInUnaPagina(f);
        if (fuoriPagina && f != c && !c->isAncestorOf(f) && !m_voci.back().ritorno.ripristina()) {
            QWidget *ricordato = c->focusWidget();
            if (ricordato && ricordato != c && c->isAncestorOf(ricordato) && ricordato->isVisible())
                ricordato->setFocus(Qt::OtherFocusReason);
            else
                c->setFocus(Qt::OtherFocusReason);
        }
    }
    for (size_t i = 0; i + 1 < m_voci.size(); ++i)
        m_voci[i].pagina->hide();
    if (m_transizione) m_transizione->raise();
}

void Navigatore::animaTransizione(bool avanti)
{
    if (m_transizione) delete m_transizione.data();
    Pagina *c = cima();
    if (!c) return;
    if (QLayout *l = c->layout()) l->activate();
    m_transizione = new Transizione(this, &m_quadro, c, avanti);
    connect(m_transizione, &QObject::destroyed, &m_rilascioQuadro, qOverload<>(&QTimer::start));
}

void Navigatore::resizeEvent(QResizeEvent *)
{
    for (auto &v : m_voci) v.pagina->setGeometry(rect());
    if (m_transizione) m_transizione->setGeometry(rect());
}

void Navigatore::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Overlay::di(this);   // the window's back shortcut and overlay
}

} // namespace tk
