#include "saettix/native_visual_score_page.h"

#include "saettix/dati_globali.h"
#include "saettix/visual_score_rosette_view.h"
#include "saettix/visual_score_target_area.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace std::chrono_literals;

namespace {

// Colours that belong to the sheet's data, not to the theme.
const QColor coloreCestino(0xFFD32F2F);
const QColor coloreSpunta(0xFF4CAF50);
const QColor grigioVuoto(0xFF9E9E9E);

constexpr int diametroChip = 42;
constexpr int larghezzaMassimaScheda = 310;
constexpr int spazioSchede = 16;

QString testoFrecciaMedia(double somma, int conteggio)
{
    return conteggio == 0 ? QStringLiteral("-") : QString::number(somma / conteggio, 'f', 1);
}

// A clickable widget that paints itself; `clic` runs on a left click.
class Cliccabile : public QWidget
{
public:
    using QWidget::QWidget;
    std::function<void()> clic;

protected:
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && clic)
            clic();
    }
};

// Disc in an arrow's colour with a white text (number or ring label).
void disegnaDisco(QPainter &p, QPointF c, double raggio, const QColor &colore, const QString &testo,
                  int pixel)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colore);
    p.drawEllipse(c, raggio, raggio);
    p.setPen(Qt::white);
    p.setFont(tk::tema().font(pixel, true));
    p.drawText(QRectF(c.x() - raggio, c.y() - raggio, 2 * raggio, 2 * raggio), Qt::AlignCenter, testo);
}

// One target cell of the scorecard: an optional "B<n>" caption, then a grey dot
// for an empty target or one disc per arrow labelled with its ring.
class CellaBersaglio : public Cliccabile
{
public:
    CellaBersaglio(const VisualeConfig &config, bool compound, const BersaglioFrecce &frecce,
                   QString didascalia)
        : m_config(config)
        , m_compound(compound)
        , m_frecce(frecce)
        , m_didascalia(std::move(didascalia))
    {
        setAutoFillBackground(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    const BersaglioFrecce &frecce() const { return m_frecce; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int perRiga = std::max(1, (w - 8) / passo);
        const int righe = std::max(1, int((m_frecce.size() + perRiga - 1) / perRiga));
        return 8 + (m_didascalia.isEmpty() ? 0 : 14) + righe * passo;
    }
    QSize sizeHint() const override { return QSize(60, heightForWidth(60)); }
    QSize minimumSizeHint() const override { return QSize(passo + 8, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const tk::Tema &t = tk::tema();
        p.fillRect(rect(), t.superficieCard);
        double y = 4;
        if (!m_didascalia.isEmpty()) {
            p.setPen(grigioVuoto);
            p.setFont(t.font(10, true));
            p.drawText(QRectF(0, y, width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, m_didascalia);
            y += 14;
        }
        if (m_frecce.isEmpty()) {
            p.setPen(grigioVuoto);
            p.setFont(t.font(16, true));
            p.drawText(QRectF(0, y, width(), passo), Qt::AlignCenter, QStringLiteral("·"));
            return;
        }
        const int perRiga = std::max(1, (width() - 8) / passo);
        const int inRiga = std::min<int>(perRiga, int(m_frecce.size()));
        const double x0 = (width() - inRiga * passo) / 2.0;
        for (int i = 0; i < m_frecce.size(); ++i) {
            const Freccia &f = m_frecce[i];
            const QPointF c(x0 + (i % perRiga) * passo + passo / 2.0, y + (i / perRiga) * passo + passo / 2.0);
            disegnaDisco(p, c, passo / 2.0 - 1.5, coloreFreccia(f.numero),
                         m_config.getScore(f.x, f.y, m_compound), 10);
        }
    }

private:
    static constexpr int passo = 22;
    const VisualeConfig &m_config;
    bool m_compound;
    BersaglioFrecce m_frecce;
    QString m_didascalia;
};

// A disc with an arrow number (statistics rows).
class DiscoFreccia : public QWidget
{
public:
    explicit DiscoFreccia(int numero) : m_numero(numero) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        disegnaDisco(p, QPointF(15, 15), 14, coloreFreccia(m_numero), QString::number(m_numero), 13);
    }

private:
    int m_numero;
};

// A round chip of the arrow strip.
class ChipFreccia : public QAbstractButton
{
public:
    ChipFreccia(int numero, bool posizionata, bool selezionata)
        : m_numero(numero)
        , m_posizionata(posizionata)
        , m_selezionata(selezionata)
    {
        setFixedSize(diametroChip + 4, diametroChip + 4);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("chip%1").arg(numero));
        setToolTip(QStringLiteral("Freccia %1").arg(numero));
    }
    bool posizionata() const { return m_posizionata; }
    bool selezionata() const { return m_selezionata; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const tk::Tema &t = tk::tema();
        const QRectF r(2, 2, diametroChip, diametroChip);
        const QColor colore = coloreFreccia(m_numero);
        const double bordo = m_selezionata ? 3 : 1;
        const QColor coloreBordo = m_selezionata ? t.primario : (m_posizionata ? colore : grigioVuoto);
        p.setBrush(m_posizionata ? colore : t.superficie);
        p.setPen(QPen(coloreBordo, bordo));
        p.drawEllipse(r.adjusted(bordo / 2, bordo / 2, -bordo / 2, -bordo / 2));
        p.setPen(m_posizionata ? QColor(Qt::white) : t.testoSuSuperficie);
        p.setFont(t.font(16, true));
        p.drawText(r, Qt::AlignCenter, QString::number(m_numero));
        if (m_posizionata) {
            const QPointF c(r.right() - 5, r.top() + 5);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(coloreSpunta);
            p.drawEllipse(c, 7, 7);
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            const QPointF tick[] = {c + QPointF(-3.2, 0.2), c + QPointF(-0.8, 2.6), c + QPointF(3.4, -2.2)};
            p.drawPolyline(tick, 3);
        }
    }

private:
    int m_numero;
    bool m_posizionata;
    bool m_selezionata;
};

// A card of the target selection: caption, small face, points strip.
class SchedaBersaglio : public Cliccabile
{
public:
    SchedaBersaglio(const VisualeConfig &config, const ElencoVolee &volee, int volee_, int bersaglio, int punti)
        : m_config(config)
        , m_volee(volee)
        , m_indiceVolee(volee_)
        , m_bersaglio(bersaglio)
        , m_punti(punti)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("bersaglio%1").arg(bersaglio));
    }
    QString didascalia() const
    {
        return (width() >= 130 ? QStringLiteral("Bersaglio %1") : QStringLiteral("B. %1")).arg(m_bersaglio + 1);
    }
    bool mostraFaccia() const { return height() >= 120; }
    QString testoPunti() const { return QStringLiteral("Punti: %1").arg(m_punti); }

protected:
    void resizeEvent(QResizeEvent *) override { setAccessibleName(didascalia()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const tk::Tema &t = tk::tema();
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        tk::dipingiOmbra(p, r, t.raggioCard, t.elevazioneCard);
        QPainterPath forma;
        forma.addRoundedRect(r, t.raggioCard, t.raggioCard);
        p.fillPath(forma, t.superficieCard);
        p.save();
        p.setClipPath(forma);
        const double altezzaTitolo = 30, altezzaPunti = 34;
        p.setPen(t.testoSuSuperficie);
        p.setFont(t.font(t.testoCorpo, true));
        p.drawText(QRectF(r.left() + 8, r.top() + 4, r.width() - 16, altezzaTitolo), Qt::AlignCenter,
                   didascalia());
        const QRectF striscia(r.left(), r.bottom() - altezzaPunti, r.width(), altezzaPunti);
        p.fillRect(striscia, t.primarioTenue);
        p.setPen(t.primario);
        p.drawText(striscia, Qt::AlignCenter, testoPunti());
        if (mostraFaccia()) {
            const QRectF libero(r.left() + 6, r.top() + altezzaTitolo + 4, r.width() - 12,
                                r.height() - altezzaTitolo - altezzaPunti - 8);
            const double lato = std::min(libero.width(), libero.height());
            if (lato > 10) {
                p.translate(libero.center() - QPointF(lato / 2, lato / 2));
                TargetPainter(m_config, m_bersaglio, m_indiceVolee, -1, m_volee).paint(p, QSizeF(lato, lato));
            }
        }
        p.restore();
    }

private:
    const VisualeConfig &m_config;
    const ElencoVolee &m_volee;
    int m_indiceVolee;
    int m_bersaglio;
    int m_punti;
};

// Lays out the target cards: columns of at most 310 pixels, 16 apart, width to
// height 0.8, a 16-pixel margin.
class GrigliaSchede : public QWidget
{
public:
    void aggiungi(QWidget *w)
    {
        w->setParent(this);
        m_schede.append(w);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const auto [colonne, lato] = misure(w);
        const int righe = int((m_schede.size() + colonne - 1) / colonne);
        return int(2 * spazioSchede + righe * lato / 0.8 + std::max(0, righe - 1) * spazioSchede);
    }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const auto [colonne, lato] = misure(width());
        const double alto = lato / 0.8;
        for (int i = 0; i < m_schede.size(); ++i) {
            const int c = i % colonne, r = i / colonne;
            m_schede[i]->setGeometry(QRectF(spazioSchede + c * (lato + spazioSchede),
                                            spazioSchede + r * (alto + spazioSchede), lato, alto)
                                         .toRect());
        }
    }

private:
    static std::pair<int, double> misure(int w)
    {
        const double utile = std::max(1, w - 2 * spazioSchede);
        const int colonne = std::max(1, int(std::ceil(utile / (larghezzaMassimaScheda + spazioSchede))));
        const double lato = (utile - (colonne - 1) * spazioSchede) / colonne;
        return {colonne, lato};
    }
    QList<QWidget *> m_schede;
};

QToolButton *pulsanteRosata(const QString &nome, std::function<void()> azione)
{
    auto *b = tk::pulsanteIcona(QStringLiteral("track_changes"), QStringLiteral("Rosata"), nullptr,
                                tk::tema().primario);
    b->setObjectName(nome);
    QObject::connect(b, &QToolButton::clicked, b, std::move(azione));
    return b;
}

QLabel *etichettaCella(const QString &testo, bool grassetto, QColor colore = {})
{
    auto *l = new QLabel(testo);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(tk::tema().font(13, grassetto));
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, tk::tema().superficieCard);
    pal.setColor(QPalette::WindowText, colore.isValid() ? colore : tk::tema().testoSuSuperficie);
    l->setPalette(pal);
    l->setContentsMargins(4, 6, 4, 6);
    return l;
}

// A title bar content for the inner views: own back arrow, title and line under it,
// then trailing widgets.
QWidget *titoloInterno(const QString &titolo, const QString &sottotitolo, std::function<void()> indietro,
                       const QList<QWidget *> &coda = {})
{
    const tk::Tema &t = tk::tema();
    auto *w = new QWidget;
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 0, 0, 0);
    riga->setSpacing(8);
    auto *b = tk::pulsanteIcona(QStringLiteral("arrow_back"), QStringLiteral("Indietro"), nullptr, t.testoBarraTitolo);
    b->setObjectName(QStringLiteral("indietroVista"));
    QObject::connect(b, &QToolButton::clicked, w, std::move(indietro));
    riga->addWidget(b);
    auto *colonna = new QVBoxLayout;
    colonna->setSpacing(0);
    auto *lt = new QLabel(titolo);
    lt->setObjectName(QStringLiteral("titoloVista"));
    lt->setTextFormat(Qt::PlainText);
    lt->setFont(t.font(sottotitolo.isEmpty() ? t.testoTitoloBarra : t.testoTitolo, true));
    lt->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.testoBarraTitolo.name()));
    colonna->addWidget(lt);
    if (!sottotitolo.isEmpty()) {
        auto *ls = new QLabel(sottotitolo);
        ls->setObjectName(QStringLiteral("sottotitoloVista"));
        ls->setTextFormat(Qt::PlainText);
        ls->setFont(t.font(t.testoPiccolo));
        ls->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.testoBarraTitolo.name()));
        colonna->addWidget(ls);
    }
    riga->addLayout(colonna, 1);
    for (QWidget *c : coda)
        riga->addWidget(c);
    return w;
}

QScrollArea *scorrimento(QWidget *contenuto, Qt::ScrollBarPolicy orizzontale, Qt::ScrollBarPolicy verticale)
{
    auto *s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setHorizontalScrollBarPolicy(orizzontale);
    s->setVerticalScrollBarPolicy(verticale);
    s->setWidget(contenuto);
    s->viewport()->setAutoFillBackground(false);
    contenuto->setAutoFillBackground(false);
    return s;
}

} // namespace

// ---- Construction and lifecycle -----------------------------------------------

NativeVisualScorePage::NativeVisualScorePage(QString linkScore, int indiceAllenamento, int indiceScore,
                                             int indiceLista, bool solaLettura, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_linkScore(std::move(linkScore))
    , m_indiceAllenamento(indiceAllenamento)
    , m_indiceScore(indiceScore)
    , m_indiceLista(indiceLista)
    , m_solaLettura(solaLettura)
{
    setObjectName(QStringLiteral("NativeVisualScorePage"));
    m_timerSalvataggio = new tk::Antirimbalzo(300ms, this);
    // Retained across rebuilds; hidden while their view is not shown.
    m_area = new VisualScoreTargetArea;
    m_area->hide();
    conserva(m_area);
    m_rosetta = new VisualScoreRosetteView;
    m_rosetta->hide();
    conserva(m_rosetta);
    connect(m_area, &VisualScoreTargetArea::trascinamentoIniziato, this,
            &NativeVisualScorePage::_iniziaTrascinamento);
    connect(m_area, &VisualScoreTargetArea::trascinamentoMosso, this,
            &NativeVisualScorePage::_muoviTrascinamento);
    connect(m_area, &VisualScoreTargetArea::trascinamentoFinito, this,
            &NativeVisualScorePage::_fineTrascinamento);
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
    // Set-up: the state is read from the link at once so that it is complete
    // before the page is first shown; the sheet's place is remembered as opened.
    _parseUrl(m_linkScore);
    m_riferimento = ArchivioAllenamenti::RiferimentoScore::apri(m_indiceLista, m_indiceAllenamento,
                                                                m_indiceScore, m_linkScore);
}

NativeVisualScorePage::~NativeVisualScorePage()
{
    // Destroyed without being disposed (its window went away): still store the sheet.
    _salvaInSospeso(true);
}

void NativeVisualScorePage::eliminazione()
{
    _salvaInSospeso(false);
}

void NativeVisualScorePage::cicloVitaCambiato(tk::CicloVita stato)
{
    switch (stato) {
    case tk::CicloVita::Inactive:
    case tk::CicloVita::Hidden:
    case tk::CicloVita::Paused:
        _salvaInSospeso(false);
        break;
    case tk::CicloVita::Detached:
        // The event loop is ending: the server may never answer, so the record
        // is also saved on the device now.
        _salvaInSospeso(true);
        break;
    case tk::CicloVita::Resumed:
        break;
    }
}

void NativeVisualScorePage::resizeEvent(QResizeEvent *e)
{
    tk::Pagina::resizeEvent(e);
    if (m_vista == ViewState::score && colonneBersagli(width(), m_scheda.bersagli) != m_colonneCostruite)
        ricostruisci();
}

bool NativeVisualScorePage::richiestaIndietro()
{
    if (m_vista == ViewState::setup || m_vista == ViewState::score)
        return true;
    mostraVista(ViewState::score);
    return false;
}

// ---- Reading ---------------------------------------------------------------------

void NativeVisualScorePage::_parseUrl(const QString &link)
{
    m_config = &LinkScore::visualePerLink(link);
    const SchedaVisuale letta = LinkScore::leggiVisuale(link);
    if (letta.iniziata) {
        m_scheda = letta;
        m_vista = ViewState::score;
    } else {
        m_scheda = SchedaVisuale();
        m_scheda.volee = {_creaVoleeVota()};
        m_vista = ViewState::setup;
    }
    m_voleeCorrente = 0;
    m_bersaglioCorrente = 0;
    _selezionaPrimaFrecciaLibera();
}

VoleeFrecce NativeVisualScorePage::_creaVoleeVota() const
{
    return SchedaVisuale::voleeVuota(m_scheda.bersagli);
}

void NativeVisualScorePage::_selezionaPrimaFrecciaLibera()
{
    QList<int> usati;
    const VoleeFrecce *volee = (m_voleeCorrente >= 0 && m_voleeCorrente < m_scheda.volee.size())
                                   ? &m_scheda.volee[m_voleeCorrente]
                                   : nullptr;
    if (volee)
        for (const BersaglioFrecce &b : *volee)
            for (const Freccia &f : b)
                usati.append(f.numero);
    m_frecciaSelezionata = 1;
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        if (!usati.contains(n)) {
            m_frecciaSelezionata = n;
            break;
        }
    }
    if (volee && m_bersaglioCorrente >= 0 && m_bersaglioCorrente < volee->size()) {
        const BersaglioFrecce &corrente = (*volee)[m_bersaglioCorrente];
        if (!corrente.isEmpty() && usati.contains(m_frecciaSelezionata))
            m_frecciaSelezionata = corrente.first().numero;
    }
}

void NativeVisualScorePage::_rimuoviFreccia(int numero)
{
    if (m_voleeCorrente < 0 || m_voleeCorrente >= m_scheda.volee.size())
        return;
    for (BersaglioFrecce &b : m_scheda.volee[m_voleeCorrente])
        b.removeIf([numero](const Freccia &f) { return f.numero == numero; });
}

// ---- Sums -------------------------------------------------------------------------

int NativeVisualScorePage::voleeSum(int i) const
{
    return m_scheda.sommaVolee(i, *m_config);
}

int NativeVisualScorePage::cumSum(int i) const
{
    int somma = 0;
    for (int v = 0; v <= i && v < m_scheda.volee.size(); ++v)
        somma += voleeSum(v);
    return somma;
}

int NativeVisualScorePage::grandSum() const
{
    return m_scheda.volee.isEmpty() ? 0 : cumSum(int(m_scheda.volee.size()) - 1);
}

QString NativeVisualScorePage::getScore(double x, double y) const
{
    return m_config->getScore(x, y, m_scheda.compound);
}

QColor NativeVisualScorePage::getScoreBgColor(const QString &etichetta) const
{
    return m_config->getScoreBgColor(etichetta);
}

QColor NativeVisualScorePage::getScoreTextColor(const QString &etichetta) const
{
    return m_config->getScoreTextColor(etichetta);
}

// ---- Editing rules -----------------------------------------------------------------

void NativeVisualScorePage::bersaglioSuccessivo()
{
    if (m_bersaglioCorrente < m_scheda.bersagli - 1) {
        ++m_bersaglioCorrente;
        _selezionaPrimaFrecciaLibera();
    } else {
        bool limite = false;
        if (m_voleeCorrente >= m_scheda.volee.size() - 1) {
            if (m_scheda.volee.size() >= massimoVolee) {
                tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Raggiunto il limite massimo di 20 volée."),
                                                  .durata = 2s});
                limite = true;
            } else {
                m_scheda.volee.append(_creaVoleeVota());
            }
        }
        if (!limite) {
            ++m_voleeCorrente;
            m_bersaglioCorrente = 0;
            _selezionaPrimaFrecciaLibera();
        }
    }
    ricostruisci();
    _salvaBackground();
}

void NativeVisualScorePage::bersaglioPrecedente()
{
    if (m_bersaglioCorrente >= 1) {
        --m_bersaglioCorrente;
    } else if (m_voleeCorrente > 0) {
        --m_voleeCorrente;
        m_bersaglioCorrente = std::max(0, int(m_scheda.volee[m_voleeCorrente].size()) - 1);
    }
    _selezionaPrimaFrecciaLibera();
    ricostruisci();
}

void NativeVisualScorePage::scegliFreccia(int numero)
{
    _rimuoviFreccia(numero);
    m_frecciaSelezionata = numero;
    ricostruisci();
    _salvaBackground();
}

void NativeVisualScorePage::eliminaFrecciaSelezionata()
{
    _rimuoviFreccia(m_frecciaSelezionata);
    ricostruisci();
    _salvaBackground();
}

void NativeVisualScorePage::posizionaFreccia()
{
    if (!m_puntoTocco)
        return;
    if (m_voleeCorrente < 0 || m_voleeCorrente >= m_scheda.volee.size()
        || m_bersaglioCorrente < 0 || m_bersaglioCorrente >= m_scheda.volee[m_voleeCorrente].size()) {
        m_inPosizionamento = false;
        m_puntoTocco.reset();
        _aggiornaArea();
        return;
    }
    const QPointF r = VisualScoreTargetArea::inRaggiFaccia(*m_puntoTocco, m_area->size());
    _rimuoviFreccia(m_frecciaSelezionata);
    Freccia f;
    f.numero = m_frecciaSelezionata;
    f.x = r.x();
    f.y = r.y();
    BersaglioFrecce &bersaglio = m_scheda.volee[m_voleeCorrente][m_bersaglioCorrente];
    bersaglio.append(scattaMillesimi(f));
    m_inPosizionamento = false;
    m_puntoTocco.reset();
    if (bersaglio.size() >= m_scheda.frecce && m_scheda.bersagli > 1) {
        if (m_bersaglioCorrente >= m_scheda.bersagli - 1)
            m_vista = ViewState::targetSelection;
        else
            ++m_bersaglioCorrente;
    }
    _selezionaPrimaFrecciaLibera();
    _aggiornaArea();
    ricostruisci();
    _salvaBackground();
}

void NativeVisualScorePage::nuovaVoleeDaSelezione()
{
    if (m_scheda.volee.size() >= massimoVolee) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Limite massimo di 20 volée."), .durata = 2s});
        return;
    }
    m_scheda.volee.append(_creaVoleeVota());
    ++m_voleeCorrente;
    ricostruisci();
    _salvaOra();
}

void NativeVisualScorePage::voleeSuccessiva()
{
    if (m_voleeCorrente < m_scheda.volee.size() - 1) {
        ++m_voleeCorrente;
        ricostruisci();
    }
}

void NativeVisualScorePage::voleePrecedente()
{
    if (m_voleeCorrente > 0) {
        --m_voleeCorrente;
        ricostruisci();
    }
}

void NativeVisualScorePage::aggiungiVoleeDaScorecard()
{
    if (m_solaLettura || m_scheda.volee.size() >= massimoVolee)
        return;
    m_scheda.volee.append(_creaVoleeVota());
    ricostruisci();
    _salvaOra();
}

void NativeVisualScorePage::apriVolee(int indice)
{
    if (indice < 0 || indice >= m_scheda.volee.size())
        return;
    m_voleeCorrente = indice;
    if (m_scheda.bersagli == 1) {
        m_bersaglioCorrente = 0;
        _selezionaPrimaFrecciaLibera();
        m_vista = ViewState::target;
    } else {
        m_vista = ViewState::targetSelection;
    }
    ricostruisci();
}

void NativeVisualScorePage::scegliBersaglio(int indice)
{
    if (indice < 0 || indice >= m_scheda.bersagli)
        return;
    m_bersaglioCorrente = indice;
    _selezionaPrimaFrecciaLibera();
    m_vista = ViewState::target;
    ricostruisci();
}

void NativeVisualScorePage::iniziaScore()
{
    m_scheda.iniziata = true;
    m_scheda.volee = {_creaVoleeVota()};
    m_voleeCorrente = 0;
    m_bersaglioCorrente = 0;
    _selezionaPrimaFrecciaLibera();
    m_vista = ViewState::score;
    ricostruisci();
    _salvaOra();
}

void NativeVisualScorePage::impostaFrecceVolee(int n)
{
    m_scheda.frecce = std::clamp(n, 1, 12);
    ricostruisci();
}

void NativeVisualScorePage::impostaBersagliVolee(int n)
{
    m_scheda.bersagli = std::clamp(n, 1, 12);
    ricostruisci();
}

void NativeVisualScorePage::impostaArcoCompound(bool si)
{
    m_scheda.compound = si;
    ricostruisci();
}

void NativeVisualScorePage::apriRosata(const QString &modo, int indice)
{
    m_modoRosata = modo;
    if (indice >= 0)
        m_indiceRosata = indice;
    m_rosetta->impostaFrecce(*m_config, frecceRosata());
    mostraVista(ViewState::rosette);
}

void NativeVisualScorePage::mostraVista(ViewState vista)
{
    m_vista = vista;
    ricostruisci();
}

// ---- Drag on the face -----------------------------------------------------------

void NativeVisualScorePage::_aggiornaArea()
{
    m_area->impostaDati({.config = m_config, .volee = &m_scheda.volee, .indiceVolee = m_voleeCorrente,
                         .indiceBersaglio = m_bersaglioCorrente, .frecciaSelezionata = m_frecciaSelezionata,
                         .compound = m_scheda.compound, .trascinabile = !m_solaLettura});
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void NativeVisualScorePage::_iniziaTrascinamento(QPointF punto)
{
    if (m_solaLettura)
        return;
    m_inPosizionamento = true;
    m_puntoTocco = punto;
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void NativeVisualScorePage::_muoviTrascinamento(QPointF punto)
{
    if (m_solaLettura || !m_inPosizionamento)
        return;
    m_puntoTocco = punto;
    m_area->impostaTocco(m_inPosizionamento, m_puntoTocco);
}

void NativeVisualScorePage::_fineTrascinamento()
{
    if (m_solaLettura)
        return;
    posizionaFreccia();
}

// ---- Saving ---------------------------------------------------------------------

bool NativeVisualScorePage::salvataggioInAttesa() const
{
    return m_timerSalvataggio && m_timerSalvataggio->inAttesa();
}

void NativeVisualScorePage::_salvaBackground()
{
    if (m_solaLettura)
        return;
    m_timerSalvataggio->chiama([this] { _salvaOra(); });
}

void NativeVisualScorePage::_salvaOra()
{
    if (m_solaLettura)
        return;
    m_timerSalvataggio->annulla();
    const QString nuovo = LinkScore::scriviVisuale(m_linkScore, m_scheda);
    // Written into the record at once; the network and the device follow in the
    // background, without the page.
    if (!m_riferimento.scrivi(nuovo))
        return;
    m_modificato = true;
    ArchivioAllenamenti::avviaStaccato(
        []() -> QCoro::Task<> { co_await ArchivioAllenamenti::salvaVet(true); },
        QStringLiteral("Errore salvataggio score: "));
}

void NativeVisualScorePage::_salvaInSospeso(bool ancheLocale)
{
    if (m_solaLettura)
        return;
    if (salvataggioInAttesa())
        _salvaOra();
    if (ancheLocale && m_modificato) {
        QString errore;
        if (!DatiGlobali::salvaDatiLocale(&errore))
            tk::console(QStringLiteral("Errore salvataggio locale: ") + errore);
    }
}

// ---- Rosette data -------------------------------------------------------------------

QList<Freccia> NativeVisualScorePage::frecceRosata() const
{
    QList<Freccia> frecce;
    const auto &volee = m_scheda.volee;
    if (m_modoRosata == QLatin1String("volee")) {
        if (m_indiceRosata >= 0 && m_indiceRosata < volee.size())
            for (const BersaglioFrecce &b : volee[m_indiceRosata])
                frecce += b;
    } else if (m_modoRosata == QLatin1String("arrow")) {
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                for (const Freccia &f : b)
                    if (f.numero == m_indiceRosata)
                        frecce.append(f);
    } else if (m_modoRosata == QLatin1String("target")) {
        for (const VoleeFrecce &v : volee)
            if (m_indiceRosata >= 0 && m_indiceRosata < v.size())
                frecce += v[m_indiceRosata];
    } else {
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                frecce += b;
    }
    return frecce;
}

QString NativeVisualScorePage::titoloRosata() const
{
    if (m_modoRosata == QLatin1String("volee"))
        return QStringLiteral("Rosata Volée %1").arg(m_indiceRosata + 1);
    if (m_modoRosata == QLatin1String("arrow"))
        return QStringLiteral("Rosata Freccia %1").arg(m_indiceRosata);
    if (m_modoRosata == QLatin1String("target"))
        return QStringLiteral("Rosata Bersaglio %1").arg(m_indiceRosata + 1);
    return QStringLiteral("Rosata Totale");
}

QString NativeVisualScorePage::sottotitoloRosata() const
{
    const QList<Freccia> frecce = frecceRosata();
    int somma = 0;
    for (const Freccia &f : frecce)
        somma += VisualeConfig::valoreAnello(getScore(f.x, f.y));
    if (m_modoRosata == QLatin1String("volee"))
        return QStringLiteral("Totale: %1").arg(voleeSum(m_indiceRosata));
    if (m_modoRosata == QLatin1String("arrow"))
        return QStringLiteral("Tiri: %1 — Media: %2").arg(frecce.size()).arg(testoFrecciaMedia(somma, int(frecce.size())));
    if (m_modoRosata == QLatin1String("target"))
        return QStringLiteral("Totale Bersaglio: %1").arg(somma);
    return QStringLiteral("Totale: %1 — %2 volée").arg(grandSum()).arg(m_scheda.volee.size());
}

int NativeVisualScorePage::colonneBersagli(int w, int bersagli)
{
    const int perLarghezza = w < 270 ? 1 : w < 360 ? 2 : w < 600 ? 3 : w < 800 ? 4 : w < 1000 ? 6 : 12;
    return std::max(1, std::min(bersagli, perLarghezza));
}

// ---- Views -----------------------------------------------------------------------------

void NativeVisualScorePage::_impostaTitolo(QWidget *titolo)
{
    // The bar deletes the previous content later; hide it now so that it never
    // shows (or takes a click) beside the new one.
    if (m_titolo && m_titolo != titolo)
        m_titolo->hide();
    barraTitolo()->impostaWidgetTitolo(titolo);
    m_titolo = titolo;
}

void NativeVisualScorePage::costruisci(QWidget *area)
{
    if (m_vista != ViewState::target)
        m_area->hide();
    if (m_vista != ViewState::rosette)
        m_rosetta->hide();
    impostaPulsanteFlottanteVisibile(false);
    auto *barra = barraTitolo();
    barra->impostaAzioni({});
    barra->impostaTitolo(QString());
    const bool esterna = m_vista == ViewState::setup || m_vista == ViewState::score;
    barra->impostaIndietro(esterna ? tk::BarraTitolo::Indietro::Auto : tk::BarraTitolo::Indietro::Mai);
    switch (m_vista) {
    case ViewState::setup:
        _buildSetupView(area);
        break;
    case ViewState::score:
        _buildScoreView(area);
        break;
    case ViewState::targetSelection:
        _buildTargetSelectionView(area);
        break;
    case ViewState::target:
        _buildTargetView(area);
        break;
    case ViewState::rosette:
        _buildRosetteView(area);
        break;
    }
}

void NativeVisualScorePage::_buildSetupView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    _impostaTitolo(nullptr);
    barraTitolo()->impostaTitolo(QStringLiteral("Impostazioni Iniziali"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info_outline"),
                                   .suggerimento = QStringLiteral("Informazioni"),
                                   .azione = [this] { _mostraInfoSetup(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("impostazioni"));
    col->addStretch();
    auto *card = new tk::Card;
    card->setMaximumWidth(480);
    card->setObjectName(QStringLiteral("cardImpostazioni"));
    auto *c = card->colonna();
    c->setSpacing(10);
    auto *titolo = tk::etichetta(QStringLiteral("Score Visuale"), tk::StileTesto::Grande);
    titolo->setAlignment(Qt::AlignCenter);
    titolo->setStyleSheet(QStringLiteral("color: %1;").arg(t.primario.name()));
    c->addWidget(titolo);

    auto cursore = [&](const QString &testo, int valore, const QString &nome, auto imposta) {
        auto *l = tk::etichetta(testo + QString::number(valore), tk::StileTesto::Grassetto);
        l->setObjectName(nome + QStringLiteral("Etichetta"));
        c->addWidget(l);
        auto *s = new QSlider(Qt::Horizontal);
        s->setObjectName(nome);
        s->setRange(1, 12);
        s->setPageStep(1);
        s->setTickPosition(QSlider::TicksBelow);
        s->setTickInterval(1);
        s->setValue(valore);
        s->setToolTip(QString::number(valore));
        connect(s, &QSlider::valueChanged, this, [this, l, s, testo, imposta](int v) {
            l->setText(testo + QString::number(v));
            s->setToolTip(QString::number(v));
            (this->*imposta)(v);
        });
        c->addWidget(s);
    };
    cursore(QStringLiteral("Frecce per volée: "), m_scheda.frecce, QStringLiteral("cursoreFrecce"),
            &NativeVisualScorePage::impostaFrecceVolee);
    cursore(QStringLiteral("Bersagli per volée: "), m_scheda.bersagli, QStringLiteral("cursoreBersagli"),
            &NativeVisualScorePage::impostaBersagliVolee);

    if (m_config == &VisualeConfig::config40() || m_config == &VisualeConfig::config40R()) {
        auto *riga = new QHBoxLayout;
        auto *testi = new QVBoxLayout;
        testi->setSpacing(0);
        testi->addWidget(tk::etichetta(QStringLiteral("Arco Compound"), tk::StileTesto::Grassetto));
        testi->addWidget(tk::etichetta(QStringLiteral("Il 10 vale solo sulla X"), tk::StileTesto::Piccolo));
        riga->addLayout(testi, 1);
        auto *sw = new QCheckBox;
        sw->setObjectName(QStringLiteral("interruttoreCompound"));
        sw->setChecked(m_scheda.compound);
        sw->setToolTip(QStringLiteral("Arco Compound"));
        connect(sw, &QCheckBox::toggled, this, &NativeVisualScorePage::impostaArcoCompound);
        riga->addWidget(sw);
        c->addLayout(riga);
    }
    auto *inizia = tk::pulsante(QStringLiteral("Inizia Score →"), tk::TipoPulsante::Pieno);
    inizia->setObjectName(QStringLiteral("iniziaScore"));
    inizia->setMinimumHeight(44);
    connect(inizia, &QPushButton::clicked, this, &NativeVisualScorePage::iniziaScore);
    c->addSpacing(8);
    c->addWidget(inizia);
    col->addWidget(card, 0, Qt::AlignHCenter);
    col->addStretch();
}

void NativeVisualScorePage::_mostraInfoSetup()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Come funziona?")});
    auto *testo = tk::etichetta(
        QStringLiteral("Configura le regole per questa sessione di tiro:\n\n"
                       "• Frecce per volée: quante frecce tiri ogni volta.\n"
                       "• Bersagli per volée: se usi visuali multiple (es. visuale tripla = 3 bersagli).\n"
                       "• Arco Compound: se attivo, il punteggio di 10 viene assegnato solo se tocchi "
                       "l'anello interno della X."),
        tk::StileTesto::Corpo);
    testo->setWordWrap(true);
    d->contenuto()->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Capito"), tk::Dialogo::Ruolo::Primaria);
    d->mostra(this);
}

void NativeVisualScorePage::_buildScoreView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *titolo = new QLabel(QStringLiteral("Totale: %1").arg(grandSum()));
    titolo->setObjectName(QStringLiteral("titoloTotale"));
    titolo->setTextFormat(Qt::PlainText);
    titolo->setAlignment(Qt::AlignCenter);
    titolo->setFont(t.font(t.testoTitoloBarra, true));
    titolo->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.testoBarraTitolo.name()));
    _impostaTitolo(titolo);

    auto *griglia = new QGridLayout(area);
    griglia->setContentsMargins(0, 0, 0, 0);
    auto *corpo = new QWidget;
    griglia->addWidget(corpo, 0, 0);
    auto *col = tk::colonnaScorrevole(corpo, QStringLiteral("scorecard"), t.margine);
    col->setSpacing(t.spaziatura);

    const int B = m_scheda.bersagli;
    const int N = colonneBersagli(width(), B);
    m_colonneCostruite = N;
    const int righePerVolee = (B + N - 1) / N;

    // Scorecard: a grid on the divider colour, 1 pixel apart, so the gaps are the lines.
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardScorecard"));
    card->impostaPadding(0);
    auto *tabella = new QWidget;
    tabella->setObjectName(QStringLiteral("tabellaScore"));
    tabella->setAutoFillBackground(true);
    QPalette pal = tabella->palette();
    pal.setColor(QPalette::Window, t.divisore);
    tabella->setPalette(pal);
    auto *g = new QGridLayout(tabella);
    g->setSpacing(1);
    g->setContentsMargins(0, 0, 0, 0);
    auto intestazione = [&](const QString &testo, int colonna) {
        auto *l = etichettaCella(testo, true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, t.primarioTenue);
        l->setPalette(p);
        g->addWidget(l, 0, colonna);
    };
    intestazione(QStringLiteral("Vol."), 0);
    for (int c = 0; c < N; ++c)
        intestazione(B == 1 ? QStringLiteral("B1") : QStringLiteral("Bersagli"), 1 + c);
    intestazione(QStringLiteral("Tot."), N + 1);
    intestazione(QStringLiteral("Cum."), N + 2);
    intestazione(QStringLiteral("🎯"), N + 3);
    for (int c = 0; c < N; ++c)
        g->setColumnStretch(1 + c, 1);

    int riga = 1;
    for (int e = 0; e < m_scheda.volee.size(); ++e) {
        const VoleeFrecce &volee = m_scheda.volee[e];
        for (int r = 0; r < righePerVolee; ++r, ++riga) {
            const bool prima = r == 0, ultima = r == righePerVolee - 1;
            g->addWidget(etichettaCella(prima ? QString::number(e + 1) : QString(), true), riga, 0);
            for (int c = 0; c < N; ++c) {
                const int b = r * N + c;
                if (b >= B) {
                    g->addWidget(etichettaCella(QString(), false), riga, 1 + c);
                    continue;
                }
                auto *cella = new CellaBersaglio(*m_config, m_scheda.compound,
                                                 b < volee.size() ? volee[b] : BersaglioFrecce(),
                                                 B > 1 ? QStringLiteral("B%1").arg(b + 1) : QString());
                cella->setObjectName(QStringLiteral("cella_%1_%2").arg(e).arg(b));
                cella->clic = [this, e] { apriVolee(e); };
                g->addWidget(cella, riga, 1 + c);
            }
            auto *tot = etichettaCella(ultima ? QString::number(voleeSum(e)) : QString(), true, t.primario);
            auto *cum = etichettaCella(ultima ? QString::number(cumSum(e)) : QString(), false);
            if (ultima) {
                tot->setObjectName(QStringLiteral("totaleVolee%1").arg(e));
                cum->setObjectName(QStringLiteral("cumulativoVolee%1").arg(e));
            }
            g->addWidget(tot, riga, N + 1);
            g->addWidget(cum, riga, N + 2);
            if (ultima) {
                auto *contenitore = new QWidget;
                contenitore->setAutoFillBackground(true);
                QPalette p = contenitore->palette();
                p.setColor(QPalette::Window, t.superficieCard);
                contenitore->setPalette(p);
                auto *l = new QHBoxLayout(contenitore);
                l->setContentsMargins(0, 0, 0, 0);
                l->addWidget(pulsanteRosata(QStringLiteral("rosataVolee%1").arg(e),
                                            [this, e] { apriRosata(QStringLiteral("volee"), e); }),
                             0, Qt::AlignCenter);
                g->addWidget(contenitore, riga, N + 3);
            } else {
                g->addWidget(etichettaCella(QString(), false), riga, N + 3);
            }
        }
    }
    card->colonna()->addWidget(tabella);
    col->addWidget(card);

    // Averages by arrow number.
    auto *stat = new tk::Card;
    stat->setObjectName(QStringLiteral("cardStatistiche"));
    stat->colonna()->addWidget(tk::etichetta(QStringLiteral("Statistiche per Freccia"), tk::StileTesto::Titolo));
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        double somma = 0;
        int conteggio = 0;
        for (const VoleeFrecce &v : m_scheda.volee)
            for (const BersaglioFrecce &b : v)
                for (const Freccia &f : b)
                    if (f.numero == n) {
                        somma += VisualeConfig::valoreAnello(getScore(f.x, f.y));
                        ++conteggio;
                    }
        auto *r = new QHBoxLayout;
        r->addWidget(new DiscoFreccia(n));
        auto *media = tk::etichetta(QStringLiteral("Media: ") + testoFrecciaMedia(somma, conteggio));
        media->setObjectName(QStringLiteral("mediaFreccia%1").arg(n));
        r->addWidget(media, 1);
        r->addWidget(pulsanteRosata(QStringLiteral("rosataFreccia%1").arg(n),
                                    [this, n] { apriRosata(QStringLiteral("arrow"), n); }));
        stat->colonna()->addLayout(r);
    }
    col->addWidget(stat);

    if (B > 1) {
        auto *rosate = new tk::Card;
        rosate->setObjectName(QStringLiteral("cardRosateBersaglio"));
        rosate->colonna()->addWidget(tk::etichetta(QStringLiteral("Rosate per Bersaglio"), tk::StileTesto::Titolo));
        for (int b = 0; b < B; ++b) {
            int somma = 0;
            for (const VoleeFrecce &v : m_scheda.volee)
                if (b < v.size())
                    for (const Freccia &f : v[b])
                        somma += VisualeConfig::valoreAnello(getScore(f.x, f.y));
            auto *r = new QHBoxLayout;
            r->addWidget(tk::etichetta(QStringLiteral("Bersaglio %1").arg(b + 1), tk::StileTesto::Grassetto));
            auto *tot = tk::etichetta(QStringLiteral("Totale: %1").arg(somma));
            tot->setObjectName(QStringLiteral("totaleBersaglio%1").arg(b));
            r->addWidget(tot, 1);
            r->addWidget(pulsanteRosata(QStringLiteral("rosataBersaglio%1").arg(b),
                                        [this, b] { apriRosata(QStringLiteral("target"), b); }));
            rosate->colonna()->addLayout(r);
        }
        col->addWidget(rosate);
    }
    col->addSpacing(80);
    col->addStretch();

    // Floating buttons over the list.
    auto *flottanti = new QWidget;
    flottanti->setAttribute(Qt::WA_TranslucentBackground);
    auto *fc = new QVBoxLayout(flottanti);
    fc->setContentsMargins(t.margine, t.margine, t.margine, t.margine);
    fc->setSpacing(12);
    auto *fab = new tk::PulsanteFlottante;
    fab->setObjectName(QStringLiteral("rosataTotale"));
    fab->imposta(QStringLiteral("track_changes"), QStringLiteral("Rosata Totale"),
                 [this] { apriRosata(QStringLiteral("total"), -1); });
    fc->addWidget(fab, 0, Qt::AlignRight);
    if (!m_solaLettura) {
        auto *aggiungi = tk::pulsante(QStringLiteral("Aggiungi Volée"), tk::TipoPulsante::Pieno, QStringLiteral("add"));
        aggiungi->setObjectName(QStringLiteral("aggiungiVolee"));
        aggiungi->setMinimumHeight(48);
        aggiungi->setEnabled(m_scheda.volee.size() < massimoVolee);
        connect(aggiungi, &QPushButton::clicked, this, &NativeVisualScorePage::aggiungiVoleeDaScorecard);
        fc->addWidget(aggiungi, 0, Qt::AlignRight);
    }
    griglia->addWidget(flottanti, 0, 0, Qt::AlignRight | Qt::AlignBottom);
}

void NativeVisualScorePage::_buildTargetSelectionView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    _impostaTitolo(titoloInterno(QStringLiteral("Volée %1 - Scegli Bersaglio").arg(m_voleeCorrente + 1), QString(),
                                 [this] { mostraVista(ViewState::score); }));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *griglia = new GrigliaSchede;
    griglia->setObjectName(QStringLiteral("grigliaBersagli"));
    const VoleeFrecce vuota;
    const VoleeFrecce &volee = m_voleeCorrente < m_scheda.volee.size() ? m_scheda.volee[m_voleeCorrente] : vuota;
    for (int b = 0; b < m_scheda.bersagli; ++b) {
        int punti = 0;
        if (b < volee.size())
            for (const Freccia &f : volee[b])
                punti += VisualeConfig::valoreAnello(getScore(f.x, f.y));
        auto *scheda = new SchedaBersaglio(*m_config, m_scheda.volee, m_voleeCorrente, b, punti);
        scheda->clic = [this, b] { scegliBersaglio(b); };
        griglia->aggiungi(scheda);
    }
    auto *s = scorrimento(griglia, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
    s->setObjectName(QStringLiteral("scorrimentoBersagli"));
    col->addWidget(s, 1);

    auto *barra = new QWidget;
    barra->setObjectName(QStringLiteral("barraVolee"));
    barra->setAutoFillBackground(true);
    QPalette pal = barra->palette();
    pal.setColor(QPalette::Window, t.superficie);
    barra->setPalette(pal);
    auto *r = new QHBoxLayout(barra);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    auto *prec = tk::pulsante(QStringLiteral("Prec"), tk::TipoPulsante::Tonale, QStringLiteral("arrow_back"));
    prec->setObjectName(QStringLiteral("voleePrecedente"));
    prec->setEnabled(m_voleeCorrente > 0);
    connect(prec, &QPushButton::clicked, this, &NativeVisualScorePage::voleePrecedente);
    r->addWidget(prec);
    auto *mezzo = tk::etichetta(QStringLiteral("Volée %1 / %2").arg(m_voleeCorrente + 1).arg(m_scheda.volee.size()),
                                tk::StileTesto::Grassetto);
    mezzo->setObjectName(QStringLiteral("numeroVolee"));
    mezzo->setWordWrap(false);
    mezzo->setAlignment(Qt::AlignCenter);
    r->addWidget(mezzo, 1);
    const bool ultima = m_voleeCorrente >= m_scheda.volee.size() - 1;
    auto *succ = tk::pulsante(ultima ? QStringLiteral("Nuova") : QStringLiteral("Succ"), tk::TipoPulsante::Pieno,
                              QStringLiteral("arrow_forward"));
    succ->setObjectName(QStringLiteral("voleeSuccessiva"));
    succ->setLayoutDirection(Qt::RightToLeft);
    connect(succ, &QPushButton::clicked, this, ultima ? &NativeVisualScorePage::nuovaVoleeDaSelezione
                                                      : &NativeVisualScorePage::voleeSuccessiva);
    r->addWidget(succ);
    col->addWidget(barra);
}

void NativeVisualScorePage::_buildTargetView(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *aiuto = tk::pulsanteIcona(QStringLiteral("help_outline"), QStringLiteral("Aiuto"), nullptr, t.testoBarraTitolo);
    aiuto->setObjectName(QStringLiteral("aiuto"));
    connect(aiuto, &QToolButton::clicked, this, &NativeVisualScorePage::_mostraInfoTarget);
    auto *tot = new QLabel(QStringLiteral("Tot: %1").arg(voleeSum(m_voleeCorrente)));
    tot->setObjectName(QStringLiteral("totaleVoleeCorrente"));
    tot->setTextFormat(Qt::PlainText);
    tot->setFont(t.font(t.testoGrande, true));
    tot->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.testoBarraTitolo.name()));
    const bool unBersaglio = m_scheda.bersagli == 1;
    _impostaTitolo(titoloInterno(
        QStringLiteral("Volée %1 · B%2").arg(m_voleeCorrente + 1).arg(m_bersaglioCorrente + 1), QString(),
        [this, unBersaglio] { mostraVista(unBersaglio ? ViewState::score : ViewState::targetSelection); },
        {aiuto, tot}));

    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Arrow strip.
    auto *striscia = new QWidget;
    auto *chips = new QHBoxLayout(striscia);
    chips->setContentsMargins(t.margine, 6, t.margine, 6);
    chips->setSpacing(6);
    const VoleeFrecce vuota;
    const VoleeFrecce &volee = m_voleeCorrente < m_scheda.volee.size() ? m_scheda.volee[m_voleeCorrente] : vuota;
    const BersaglioFrecce nessuna;
    const BersaglioFrecce &bersaglio = m_bersaglioCorrente < volee.size() ? volee[m_bersaglioCorrente] : nessuna;
    auto posizionata = [&](int n) {
        return std::any_of(bersaglio.begin(), bersaglio.end(), [n](const Freccia &f) { return f.numero == n; });
    };
    chips->addStretch();
    for (int n = 1; n <= m_scheda.frecce; ++n) {
        auto *chip = new ChipFreccia(n, posizionata(n), n == m_frecciaSelezionata);
        connect(chip, &QAbstractButton::clicked, this, [this, n] { scegliFreccia(n); });
        chips->addWidget(chip);
    }
    chips->addStretch();
    auto *s = scorrimento(striscia, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff);
    s->setObjectName(QStringLiteral("strisciaFrecce"));
    s->setAutoFillBackground(true);
    QPalette pal = s->palette();
    pal.setColor(QPalette::Window, t.primarioTenue);
    s->setPalette(pal);
    s->setFixedHeight(diametroChip + 4 + 12 + 10);
    col->addWidget(s);

    _aggiornaArea();
    col->addWidget(m_area, 1);
    m_area->show();

    auto *righe = new QWidget;
    righe->setAutoFillBackground(true);
    QPalette pr = righe->palette();
    pr.setColor(QPalette::Window, t.superficie);
    righe->setPalette(pr);
    auto *r = new QHBoxLayout(righe);
    r->setContentsMargins(t.margine, 8, t.margine, 8);
    auto *prec = tk::pulsante(m_bersaglioCorrente > 0 ? QStringLiteral("← B. Prec") : QStringLiteral("← Prec"),
                              tk::TipoPulsante::Tonale);
    prec->setObjectName(QStringLiteral("bersaglioPrecedente"));
    prec->setEnabled(m_voleeCorrente > 0 || m_bersaglioCorrente > 0);
    connect(prec, &QPushButton::clicked, this, &NativeVisualScorePage::bersaglioPrecedente);
    r->addWidget(prec, 1);
    auto *cestino = new QPushButton;
    cestino->setObjectName(QStringLiteral("cestino"));
    cestino->setToolTip(QStringLiteral("Elimina freccia"));
    cestino->setIcon(tk::icona(QStringLiteral("delete"), Qt::white));
    cestino->setIconSize(QSize(24, 24));
    cestino->setFixedSize(56, 44);
    cestino->setEnabled(posizionata(m_frecciaSelezionata));
    cestino->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }"
                                          "QPushButton:disabled { background: %3; }")
                               .arg(coloreCestino.name())
                               .arg(t.raggioPulsante)
                               .arg(t.divisore.name()));
    connect(cestino, &QPushButton::clicked, this, &NativeVisualScorePage::eliminaFrecciaSelezionata);
    r->addWidget(cestino);
    const bool ultimoBersaglio = m_bersaglioCorrente >= m_scheda.bersagli - 1;
    auto *succ = tk::pulsante(ultimoBersaglio ? QStringLiteral("Succ →") : QStringLiteral("B. Succ →"),
                              tk::TipoPulsante::Pieno);
    succ->setObjectName(QStringLiteral("bersaglioSuccessivo"));
    connect(succ, &QPushButton::clicked, this, &NativeVisualScorePage::bersaglioSuccessivo);
    r->addWidget(succ, 1);
    col->addWidget(righe);
}

void NativeVisualScorePage::_mostraInfoTarget()
{
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Inserimento Punti")});
    auto *testo = tk::etichetta(
        QStringLiteral("• Posiziona la freccia: Tocca lo schermo, tieni premuto e trascina il dito. La freccia "
                       "seguirà i tuoi movimenti.\n\n"
                       "• Lente d'ingrandimento: Guarda il cerchio in alto mentre trascini per posizionare la "
                       "freccia con precisione estrema, senza che il tuo dito copra il centro.\n\n"
                       "• Regola Line-Cutter: Il cerchio che posizioni ha lo spessore dell'asta reale. Se il bordo "
                       "del cerchio tocca o taglia la riga nera/bianca, ti viene assegnato il punteggio superiore!\n\n"
                       "• Eliminare/Cambiare: Usa il pannello in alto per selezionare una freccia diversa o premi il "
                       "cestino rosso per cancellarla."),
        tk::StileTesto::Corpo);
    testo->setWordWrap(true);
    auto *s = scorrimento(testo, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded);
    s->setMinimumHeight(220);
    d->contenuto()->addWidget(s);
    d->aggiungiAzione(QStringLiteral("Capito"), tk::Dialogo::Ruolo::Primaria);
    d->mostra(this);
}

void NativeVisualScorePage::_buildRosetteView(QWidget *area)
{
    _impostaTitolo(titoloInterno(titoloRosata(), sottotitoloRosata(), [this] { mostraVista(ViewState::score); }));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    if (m_rosetta->frecce() != frecceRosata())
        m_rosetta->impostaFrecce(*m_config, frecceRosata());
    col->addWidget(m_rosetta, 1);
    m_rosetta->show();
}
