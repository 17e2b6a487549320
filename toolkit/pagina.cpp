/*
 * Implements the page base: mounting and disposal, coalesced rebuilds that swap a fresh content
 * area for the old one, lazily made chrome, Tab order and a scrolling-column helper. `monta`
 * connects the lifecycle observer, runs `impostazione`, then builds at once; `ricostruisci` only
 * schedules `ricostruisciOra`. Each build snapshots scroll values and focus, parks retained
 * widgets, disposes nested pages of the old area, builds and mounts the new one, then restores
 * scroll and focus. A file-wide hash keyed by page holds focus targets that a build left out, for
 * a later build to give back.
 */
#include "toolkit/pagina.h"
#include "toolkit/disposizione.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/guardia.h"
#include "toolkit/navigatore.h"
#include "toolkit/ordine_lettura.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/tema.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tk {

namespace {
// Snapshot of one scroll area's bar values, keyed by its objectName (empty when unnamed).
struct PosizioneScorrimento
{
    QString nome;
    int h = 0;
    int v = 0;
};

// Collects every descendant scroll area, nested ones included, in findChildren order, which
// restoring uses as the fallback key.
std::vector<PosizioneScorrimento> leggiScorrimenti(QWidget *area)
{
    std::vector<PosizioneScorrimento> r;
    for (auto *sa : area->findChildren<QAbstractScrollArea *>())
        r.push_back({sa->objectName(), sa->horizontalScrollBar()->value(), sa->verticalScrollBar()->value()});
    return r;
}

void ripristinaScorrimenti(QWidget *area, const std::vector<PosizioneScorrimento> &pos)
{
    const auto aree = area->findChildren<QAbstractScrollArea *>();
    for (int i = 0; i < aree.size(); ++i) {
        QAbstractScrollArea *sa = aree[i];
        const PosizioneScorrimento *p = nullptr;
        if (!sa->objectName().isEmpty()) {
            for (const auto &c : pos)
                if (c.nome == sa->objectName()) {
                    p = &c;
                    break;
                }
        }
        // The index fallback needs equal names, so in practice it pairs unnamed areas: old ["",
        // "lista"] and new ["", "lista"] pair index 0 by order and "lista" by name.
        if (!p && i < int(pos.size()) && pos[i].nome == sa->objectName()) p = &pos[i];
        if (!p) continue;
        // The scroll bar clamps the value to its current range, which may be too short before
        // layout; hence the second pass on the next turn.
        sa->horizontalScrollBar()->setValue(p->h);
        sa->verticalScrollBar()->setValue(p->v);
    }
}

// A control that a build left out (a list while its page loads), by page: a later build
// that shows it again gives it the focus back.
QHash<const Pagina *, RitornoFuoco> &fuochiInSospeso()
{
    // Entries are removed in the destructor, so a new page at a freed address inherits none.
    static QHash<const Pagina *, RitornoFuoco> h;
    return h;
}

// Counts the widget and all its ancestors; used only to order disposal deepest first.
int profondita(const QWidget *w)
{
    int d = 0;
    for (; w; w = w->parentWidget()) ++d;
    return d;
}
} // namespace

Pagina::Pagina(QWidget *genitore) : QWidget(genitore)
{
    m_colonna = new QVBoxLayout(this);
    m_colonna->setContentsMargins(0, 0, 0, 0);
    m_colonna->setSpacing(0);
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("tkArea"));
    // Stretch 1 keeps the content filling the space between the title bar, inserted at index 0,
    // and a bottom bar appended after it.
    m_colonna->addWidget(m_area, 1);
}

Pagina::~Pagina()
{
    fuochiInSospeso().remove(this);
    if (!m_eliminata) {
        m_eliminata = true;
        // A page destroyed without `smonta` still gets `segnaChiuso`, but never `eliminazione`.
        segnaChiuso(this);
    }
    disconnect(m_connCiclo);
}

void Pagina::monta()
{
    if (m_montata || m_eliminata) return;
    m_montata = true;
    // Connected before `impostazione` so set-up already sees lifecycle changes.
    m_connCiclo = connect(&OsservatoreCicloVita::istanza(), &OsservatoreCicloVita::cambiato, this,
                          [this](CicloVita s) {
                              if (!m_eliminata) cicloVitaCambiato(s);
                          });
    impostazione();
    // `impostazione` may have led to `smonta`; then the first build is skipped.
    if (!m_eliminata) ricostruisciOra();
}

void Pagina::smonta()
{
    if (m_eliminata) return;
    // Set first so any reentrant call returns early.
    m_eliminata = true;
    segnaChiuso(this);
    disconnect(m_connCiclo);
    // A page never mounted gets no `eliminazione`, just as it got no `impostazione`.
    if (m_montata) eliminazione();
}

void Pagina::montaAlbero(QWidget *radice)
{
    if (!radice) return;
    if (auto *p = qobject_cast<Pagina *>(radice)) p->monta();
    for (Pagina *p : radice->findChildren<Pagina *>())
        if (!p->montata()) p->monta();
}

void Pagina::smontaAlbero(QWidget *radice)
{
    if (!radice) return;
    QList<Pagina *> pagine = radice->findChildren<Pagina *>();
    if (auto *p = qobject_cast<Pagina *>(radice)) pagine << p;
    // Deepest first so inner pages are disposed before the pages holding them; the stable sort
    // keeps findChildren order among equal depths, and the root, shallowest, goes last.
    std::stable_sort(pagine.begin(), pagine.end(),
                     [](const Pagina *a, const Pagina *b) { return profondita(a) > profondita(b); });
    for (Pagina *p : pagine) p->smonta();
}

void Pagina::ricostruisci()
{
    if (!m_montata || m_eliminata || m_ricostruzionePendente) return;
    // The flag coalesces calls: five calls in one turn schedule one timer. A direct
    // `ricostruisciOra` clears it, so the pending timer then does nothing.
    m_ricostruzionePendente = true;
    // With `this` as context the timer never fires after the page is gone.
    QTimer::singleShot(0, this, [this] {
        if (m_ricostruzionePendente) ricostruisciOra();
    });
}

void Pagina::ricostruisciOra()
{
    if (m_eliminata) return;
    // A rebuild requested from inside `costruisci` is deferred to the next turn instead of
    // rebuilding a half-built area; the flag is cleared so `ricostruisci` can schedule.
    if (m_inCostruzione) {   // build asked for another build: do it afterwards
        m_ricostruzionePendente = false;
        ricostruisci();
        return;
    }
    m_ricostruzionePendente = false;
    m_inCostruzione = true;

    const auto scorrimenti = leggiScorrimenti(m_area);
    QPointer<QWidget> fuoco;
    if (QWidget *f = QApplication::focusWidget()) {
        // Only a focus inside a retained widget is noted here, since only retained widgets outlive
        // the old area.
        for (const auto &c : m_conservati)
            if (c && (c == f || c->isAncestorOf(f))) {
                fuoco = f;
                break;
            }
    }
    const bool aggiornamenti = updatesEnabled();
    if (isVisible()) setUpdatesEnabled(false);

    // Retained widgets leave the old area before it goes.
    for (const auto &c : m_conservati)
        if (c && m_area->isAncestorOf(c)) c->setParent(parcheggio());

    QWidget *vecchia = m_area;
    // A focus left in the old area would go to the next Tab stop when it hides
    // (the back arrow, with its ring), or stay on a widget about to go: the page
    // takes it, showing no mark, until the new build's control in its place does.
    RitornoFuoco alRifatto;
    if (QWidget *f = QApplication::focusWidget(); !fuoco && f && vecchia->isAncestorOf(f)) {
        alRifatto = RitornoFuoco::di(f, this);
        setFocus(Qt::OtherFocusReason);
    }
    auto *nuova = new QWidget(this);
    nuova->setObjectName(QStringLiteral("tkArea"));
    // Kept hidden while built so its children do not appear one by one.
    nuova->hide();
    // Nested pages of the old area are disposed before it is deleted.
    smontaAlbero(vecchia);
    vecchia->hide();
    vecchia->deleteLater();
    // Set before `costruisci` so `area()` already returns the new widget during the build.
    m_area = nuova;
    costruisci(nuova);
    // The new area takes the old one's place in the column, between title bar and bottom bar.
    m_colonna->replaceWidget(vecchia, nuova);
    nuova->show();
    // Mounted after showing; this also mounts nested pages that stay hidden and so get no
    // showEvent.
    montaAlbero(nuova);
    // Settles geometry now so scroll ranges and the bottom bar's position are current.
    m_colonna->activate();

    ripristinaScorrimenti(nuova, scorrimenti);
    if (!scorrimenti.empty()) {
        QPointer<QWidget> qn(nuova);
        // The QPointer skips the second pass when a later build has already replaced and deleted
        // this area.
        QTimer::singleShot(0, this, [qn, scorrimenti] {
            if (qn) ripristinaScorrimenti(qn, scorrimenti);
        });
    }
    // A control this build leaves out (a list while its page loads) gets the focus back
    // from a later build that shows it again, unless the focus has moved on meanwhile.
    if (fuoco && fuoco->isVisible()) {
        fuoco->setFocus(Qt::OtherFocusReason);
    } else if (fuoco) {
        // The retained widget is parked by this build; the page holds the focus and the pending
        // entry waits for a build that shows it again.
        fuochiInSospeso().insert(this, RitornoFuoco::di(fuoco, this));
        setFocus(Qt::OtherFocusReason);
    } else if (alRifatto.valido()) {
        if (!alRifatto.ripristina(Qt::OtherFocusReason, RitornoFuoco::Sostituto::Uguale))
            fuochiInSospeso().insert(this, alRifatto);
    } else if (const auto it = fuochiInSospeso().constFind(this); it != fuochiInSospeso().cend() && window()->focusWidget() == this) {
        if (it->ripristina(Qt::OtherFocusReason, RitornoFuoco::Sostituto::Uguale)) fuochiInSospeso().remove(this);
    }
    // Exchanged out first so the stored return is used only once.
    if (m_ritornoDopo.valido()) std::exchange(m_ritornoDopo, RitornoFuoco()).ripristina();
    if (m_fab) {
        posizionaPulsante();
        // Raised because the new area, made later, would otherwise stack above the button.
        m_fab->raise();
    }
    if (isVisible()) setUpdatesEnabled(aggiornamenti);
    m_inCostruzione = false;
    // Emitted after the build flag is cleared, so a handler may request another rebuild normally.
    emit ricostruita();
}

BarraTitolo *Pagina::barraTitolo()
{
    if (!m_barraTitolo) {
        m_barraTitolo = new BarraTitolo(this);
        // Index 0 puts it above the content area.
        m_colonna->insertWidget(0, m_barraTitolo);
    }
    return m_barraTitolo;
}

void Pagina::impostaBarraTitoloVisibile(bool visibile)
{
    if (visibile)
        barraTitolo()->setVisible(true);
    else if (m_barraTitolo)
        m_barraTitolo->setVisible(false);
}

PulsanteFlottante *Pagina::pulsanteFlottante()
{
    if (!m_fab) {
        // Not in the column: it floats over the content, placed by `posizionaPulsante`.
        m_fab = new PulsanteFlottante(this);
        m_fab->show();
        m_fab->raise();
        posizionaPulsante();
    }
    return m_fab;
}

void Pagina::impostaPulsanteFlottanteVisibile(bool visibile)
{
    if (visibile)
        pulsanteFlottante()->setVisible(true);
    else if (m_fab)
        m_fab->setVisible(false);
    // Repositioned even when hidden, so it is right when shown again.
    if (m_fab) {
        posizionaPulsante();
        m_fab->raise();
    }
}

void Pagina::impostaBarraInferiore(QWidget *barra)
{
    if (barra == m_barraInferiore) return;
    // Passing nullptr only removes the current bar; a new one is appended after the area, under
    // the content.
    if (m_barraInferiore) m_barraInferiore->deleteLater();
    m_barraInferiore = barra;
    if (barra) m_colonna->addWidget(barra);
    // The button sits above the bottom bar, so it moves with it.
    posizionaPulsante();
}

bool Pagina::focusNextPrevChild(bool avanti)
{
    // Tab follows the screen, not the order in which widgets were made: the title
    // bar, the content in layout order, the floating button, the bottom bar. A page
    // inside another (a tab of a page view) leaves it to the one that holds it.
    for (QWidget *p = parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<Pagina *>(p)) return QWidget::focusNextPrevChild(avanti);
    QWidget *fuoco = QApplication::focusWidget();
    // A focus outside this page keeps Qt's default chain; the default is also the fallback when no
    // stop is taken.
    if (!fuoco || (fuoco != this && !isAncestorOf(fuoco))) return QWidget::focusNextPrevChild(avanti);
    const QList<QWidget *> fermate = fermateInLettura(this, {m_barraTitolo, m_area, m_fab, m_barraInferiore}, fuoco);
    return passaAllaFermata(fermate, fuoco, avanti) || QWidget::focusNextPrevChild(avanti);
}

void Pagina::registraConservato(QWidget *w)
{
    if (!w) return;
    for (const auto &c : m_conservati)
        if (c == w) return;
    // Dead pointers are pruned only when a new widget is added.
    std::erase_if(m_conservati, [](const QPointer<QWidget> &p) { return !p; });
    m_conservati.emplace_back(w);
    if (!w->parentWidget()) {
        // setParent hides the widget; re-hiding one the caller hid explicitly keeps it hidden when
        // a build adds it to a layout.
        const bool nascosto = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
        w->setParent(parcheggio());
        if (nascosto) w->hide();
    }
}

QWidget *Pagina::parcheggio()
{
    if (!m_parcheggio) {
        m_parcheggio = new QWidget(this);
        m_parcheggio->setObjectName(QStringLiteral("tkConservati"));
        m_parcheggio->hide();
    }
    return m_parcheggio;
}

Navigatore *Pagina::navigatore() const
{
    return Navigatore::di(this);
}

void Pagina::chiudi(QVariant risultato)
{
    if (m_eliminata) return;
    // Without a navigator nothing happens.
    if (Navigatore *n = navigatore()) n->rimuovi(this, std::move(risultato));
}

void Pagina::posizionaPulsante()
{
    if (!m_fab) return;
    const Tema &t = tema();
    const QSize s = m_fab->sizeHint();
    const int fondo = (m_barraInferiore && m_barraInferiore->isVisible()) ? m_barraInferiore->y() : height();
    // Margin inside the bottom-right corner, above a visible bottom bar: width 400, bar at y 720,
    // margin 16, button 56×56 gives x 328, y 648.
    m_fab->setGeometry(width() - t.margine - s.width(), fondo - t.margine - s.height(), s.width(), s.height());
}

void Pagina::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The first show mounts a page that no container mounted.
    if (!m_montata && !m_eliminata) monta();
    posizionaPulsante();
}

void Pagina::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Activating first makes the bottom bar's y current before the button is placed from it.
    if (m_barraInferiore) m_colonna->activate();
    posizionaPulsante();
}

void Pagina::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), tema().sfondoPagina);
}

QVBoxLayout *colonnaScorrevole(QWidget *area, const QString &nome, int margine, int larghezzaMassima)
{
    // Reuses the area's box layout so several calls stack scrolling columns; otherwise a
    // margin-free one is made.
    auto *box = qobject_cast<QBoxLayout *>(area->layout());
    if (!box) {
        auto *v = new QVBoxLayout(area);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        box = v;
    }
    auto *sa = new QScrollArea;
    // The name is what scroll restoring matches after a rebuild.
    sa->setObjectName(nome);
    sa->setWidgetResizable(true);
    sa->setFrameShape(QFrame::NoFrame);
    sa->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sa->viewport()->setAutoFillBackground(false);
    sa->setAutoFillBackground(false);
    auto *interno = new QWidget;
    interno->setObjectName(QStringLiteral("tkInternoScorrevole"));
    interno->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(interno);
    const Tema &t = tema();
    // A negative margin means the theme's margin.
    const int m = margine < 0 ? t.margine : margine;
    col->setContentsMargins(m, m, m, m);
    col->setSpacing(t.spaziatura);
    sa->setWidget(interno);
    interno->setAutoFillBackground(false);
    box->addWidget(sa, 1);
    if (larghezzaMassima <= 0) return col;
    // With a maximum width the column holds only the centred column, so spacing is dropped and the
    // inner column is returned.
    col->setSpacing(0);
    auto *centrata = new ColonnaCentrata(larghezzaMassima);
    centrata->setObjectName(QStringLiteral("tkColonnaCentrata"));
    col->addWidget(centrata, 1);
    return centrata->colonna();
}

} // namespace tk
