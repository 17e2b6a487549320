#include "native_table_score_page.h"

#include "allenamenti_archivio.h"
#include "lite_archivio_interfaccia.h"
#include "segno_non_inviato.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/barriera_uscita.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>


namespace {

// The sheet is drawn like the printed score card, in both themes.
struct StileFoglio
{
    QColor carta = QColor::fromRgb(0xFFFFFFFF);
    QColor linee = QColor::fromRgb(0xFF000000);
    QColor testo = QColor::fromRgb(0xFF000000);
    QColor intestazione = QColor::fromRgb(0xFFF4F4F4);   // header cells and end numbers
    QColor cursore = QColor::fromRgb(0xFFFFE0B2);        // light orange, shade 100
    QColor sfondoPaginaChiaro = QColor::fromRgb(0xFFF4F4F4);
    int larghezzaMassima = 600;
    int raggio = 10;
    int colonnaVolee = 33;
    int colonnaFreccia = 35;
    int colonnaParziale = 46;
    int colonnaTotale = 50;
    int colonnaContatore = 40;
    int riga = 35;
    int testoCella = 14;
    int testoArciere = 15;
    int testoTitolo = 28;
    int lato = 60;   // logo
};
const StileFoglio &stile()
{
    static const StileFoglio s;
    return s;
}

// Keys follow the colours of the target rings.
struct Tasto
{
    QString valore;
    QRgb sfondo;
    QRgb testo;
    bool contorno = false;
};
constexpr QRgb kAmbra = 0xFFFFC107, kRosso = 0xFFF44336, kAzzurro = 0xFF03A9F4, kNero = 0xFF000000,
               kBianco = 0xFFFFFFFF, kGrigio400 = 0xFFBDBDBD, kRosso700 = 0xFFD32F2F, kNero26 = 0x42000000;

std::vector<Tasto> tastiPer(TipoTabella tipo)
{
    const std::vector<Tasto> indoor = {
        {"10", kAmbra, kNero}, {"9", kAmbra, kNero},   {"8", kRosso, kBianco},       {"7", kRosso, kBianco},
        {"6", kAzzurro, kNero}, {"5", kAzzurro, kNero}, {"4", kNero, kBianco},        {"3", kNero, kBianco},
        {"2", kBianco, kNero, true}, {"1", kBianco, kNero, true}, {"M", kGrigio400, kNero},
    };
    switch (tipo) {
    case TipoTabella::targa:
    case TipoTabella::pinocchio:
    case TipoTabella::coni: {
        std::vector<Tasto> t = {{"X", kAmbra, kNero}};
        t.insert(t.end(), indoor.begin(), indoor.end());
        return t;
    }
    case TipoTabella::hf:
        return {{"6", kAmbra, kNero}, {"5", kAmbra, kNero}, {"4", kNero, kBianco}, {"3", kNero, kBianco},
                {"2", kNero, kBianco}, {"1", kNero, kBianco}, {"M", kGrigio400, kNero}};
    case TipoTabella::treD:
        return {{"11", kAmbra, kNero}, {"10", kAmbra, kNero}, {"8", kNero, kBianco}, {"5", kNero, kBianco},
                {"M", kGrigio400, kNero}};
    case TipoTabella::indoor:
        break;
    }
    return indoor;
}

struct Contatori
{
    QString titolo1, titolo2;
};
Contatori contatoriPer(TipoTabella tipo)
{
    switch (tipo) {
    case TipoTabella::targa:
    case TipoTabella::pinocchio:
    case TipoTabella::coni:
        return {"X", "10+X"};
    case TipoTabella::hf:
        return {"6", "5"};
    case TipoTabella::treD:
        return {"11", "10"};
    case TipoTabella::indoor:
        break;
    }
    return {"10", "9"};
}

// ---- Widgets -----------------------------------------------------------------

// Rows of widgets wrapped to the width and centred.
class LayoutFlusso : public QLayout
{
public:
    explicit LayoutFlusso(QWidget *genitore, int spazio) : QLayout(genitore), m_spazio(spazio)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~LayoutFlusso() override
    {
        while (QLayoutItem *i = takeAt(0))
            delete i;
    }
    void addItem(QLayoutItem *i) override { m_voci.append(i); }
    int count() const override { return int(m_voci.size()); }
    QLayoutItem *itemAt(int i) const override { return m_voci.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_voci.size() ? m_voci.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return disponi(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        disponi(r, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *i : m_voci)
            s = s.expandedTo(i->minimumSize());
        return s;
    }

private:
    int disponi(const QRect &r, bool applica) const
    {
        int y = r.y(), altezzaRiga = 0;
        QList<QLayoutItem *> riga;
        int larghezzaRiga = 0;
        auto chiudiRiga = [&] {
            int x = r.x() + std::max(0, (r.width() - larghezzaRiga) / 2);
            for (QLayoutItem *i : riga) {
                if (applica)
                    i->setGeometry(QRect(QPoint(x, y), i->sizeHint()));
                x += i->sizeHint().width() + m_spazio;
            }
            y += altezzaRiga + m_spazio;
            riga.clear();
            larghezzaRiga = altezzaRiga = 0;
        };
        for (QLayoutItem *i : m_voci) {
            const QSize s = i->sizeHint();
            const int nuova = riga.isEmpty() ? s.width() : larghezzaRiga + m_spazio + s.width();
            if (!riga.isEmpty() && nuova > r.width())
                chiudiRiga();
            larghezzaRiga = riga.isEmpty() ? s.width() : larghezzaRiga + m_spazio + s.width();
            altezzaRiga = std::max(altezzaRiga, s.height());
            riga.append(i);
        }
        if (!riga.isEmpty())
            chiudiRiga();
        return std::max(0, y - m_spazio - r.y());
    }

    QList<QLayoutItem *> m_voci;
    int m_spazio;
};

// One key of the score keyboard: 55 x 50, rounded by 8.
class TastoScore : public QAbstractButton
{
public:
    TastoScore(const Tasto &t, QWidget *genitore) : QAbstractButton(genitore), m_tasto(t)
    {
        setFixedSize(55, 50);
        setFocusPolicy(Qt::NoFocus);   // the page keeps the keyboard
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setText(t.valore);
        setAccessibleName(t.valore);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor sfondo = QColor::fromRgba(m_tasto.sfondo);
        if (isDown())
            sfondo = sfondo.darker(115);
        p.setPen(m_tasto.contorno ? QPen(QColor::fromRgba(kNero26), 1) : Qt::NoPen);
        p.setBrush(sfondo);
        p.drawRoundedRect(r, 8, 8);
        if (m_tasto.valore.isEmpty()) {
            p.drawPixmap(QRect(QPoint(0, 0), QSize(24, 24)).translated((width() - 24) / 2, (height() - 24) / 2),
                         tk::pixmapIcona(QStringLiteral("backspace"), 24, QColor::fromRgba(m_tasto.testo),
                                         devicePixelRatioF()));
            return;
        }
        QFont f = font();
        f.setPixelSize(20);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor::fromRgba(m_tasto.testo));
        p.drawText(rect(), Qt::AlignCenter, m_tasto.valore);
    }

private:
    Tasto m_tasto;
};

// The keyboard panel: on the theme's surface with a shadow above; taps on its
// background do nothing (and so do not hide it).
class PannelloTastiera : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const tk::Tema &t = tk::tema();
        p.fillRect(rect(), t.superficie);
        QLinearGradient ombra(0, 0, 0, 6);
        QColor c = t.ombra;
        c.setAlpha(60);
        ombra.setColorAt(0, c);
        c.setAlpha(0);
        ombra.setColorAt(1, c);
        p.fillRect(QRect(0, 0, width(), 6), ombra);
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
};

// The white sheet card, rounded by 10 with a light shadow.
class CartaFoglio : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF superficie = QRectF(rect()).adjusted(4, 2, -4, -6);
        tk::dipingiOmbra(p, superficie, stile().raggio, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(stile().carta);
        p.drawRoundedRect(superficie, stile().raggio, stile().raggio);
    }
};

// What the painted table shows; built from the page's state at every build.
struct DatiTabella
{
    TipoTabella tipo = TipoTabella::indoor;
    int volee = 0;
    int freccePerVolee = 0;
    QStringList celle;
    std::vector<NativeTableScorePage::TotaliVolee> totali;
    int cursore = -1;   // -1: no highlight
    bool interattiva = false;
};

// The score table, painted: header, one row per end, footer. Widths and
// heights are those of the paper sheet; `targa` ends stand in two lines of 3.
class TabellaScore : public QWidget
{
public:
    TabellaScore(DatiTabella dati, std::function<void(int)> suCella, std::function<void()> suAltro,
                 QWidget *genitore)
        : QWidget(genitore), m_d(std::move(dati)), m_suCella(std::move(suCella)), m_suAltro(std::move(suAltro))
    {
        setFixedSize(larghezza(), altezza());
        setObjectName(QStringLiteral("tabellaScore"));
    }

    int colonneFreccia() const { return m_d.tipo == TipoTabella::targa ? 3 : m_d.freccePerVolee; }
    int lineePerVolee() const { return m_d.tipo == TipoTabella::targa ? 2 : 1; }
    int altezzaVolee() const { return stile().riga * lineePerVolee(); }
    int larghezza() const
    {
        const StileFoglio &s = stile();
        return s.colonnaVolee + s.colonnaFreccia * colonneFreccia() + s.colonnaParziale + s.colonnaTotale
               + 2 * s.colonnaContatore;
    }
    int altezza() const { return stile().riga * 2 + altezzaVolee() * m_d.volee; }

    // Rectangle of an arrow cell.
    QRect rettangoloCella(int indice) const
    {
        const StileFoglio &s = stile();
        const int e = indice / m_d.freccePerVolee, a = indice % m_d.freccePerVolee;
        const int colonna = a % colonneFreccia(), linea = a / colonneFreccia();
        return QRect(s.colonnaVolee + colonna * s.colonnaFreccia, s.riga + e * altezzaVolee() + linea * s.riga,
                     s.colonnaFreccia, s.riga);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const StileFoglio &s = stile();
        p.fillRect(rect(), s.carta);
        QFont normale = font();
        normale.setPixelSize(s.testoCella);
        QFont grassetto = normale;
        grassetto.setBold(true);

        const int nc = colonneFreccia();
        const int xPr = s.colonnaVolee + nc * s.colonnaFreccia;
        const int xTot = xPr + s.colonnaParziale;
        const int xC1 = xTot + s.colonnaTotale;
        const int xC2 = xC1 + s.colonnaContatore;
        const Contatori titoli = contatoriPer(m_d.tipo);

        auto cella = [&](const QRect &r, const QString &testo, bool intestazione, bool bordoSinistro = false,
                         bool bordoInferiore = true, bool bordoDestro = true, QColor sfondo = {}) {
            p.fillRect(r, sfondo.isValid() ? sfondo : (intestazione ? s.intestazione : s.carta));
            p.setPen(s.linee);
            if (bordoDestro)
                p.drawLine(r.right(), r.top(), r.right(), r.bottom());
            if (bordoInferiore)
                p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
            if (bordoSinistro)
                p.drawLine(r.left(), r.top(), r.left(), r.bottom());
            p.setPen(s.testo);
            p.setFont(intestazione ? grassetto : normale);
            p.drawText(r, Qt::AlignCenter, testo);
        };

        // Header
        cella(QRect(0, 0, s.colonnaVolee, s.riga), QStringLiteral(" "), true, true);
        for (int c = 0; c < nc; ++c)
            cella(QRect(s.colonnaVolee + c * s.colonnaFreccia, 0, s.colonnaFreccia, s.riga), QString::number(c + 1),
                  true);
        cella(QRect(xPr, 0, s.colonnaParziale, s.riga), QStringLiteral("Pr."), true);
        cella(QRect(xTot, 0, s.colonnaTotale, s.riga), QStringLiteral("Tot."), true);
        cella(QRect(xC1, 0, s.colonnaContatore, s.riga), titoli.titolo1, true);
        cella(QRect(xC2, 0, s.colonnaContatore, s.riga), titoli.titolo2, true);

        // Ends
        int progressivo = 0, somma1 = 0, somma2 = 0;
        for (int e = 0; e < m_d.volee; ++e) {
            const int y = s.riga + e * altezzaVolee();
            const int h = altezzaVolee();
            const NativeTableScorePage::TotaliVolee &t = m_d.totali[size_t(e)];
            progressivo += t.tot;
            somma1 += t.s1;
            somma2 += t.s2;
            cella(QRect(0, y, s.colonnaVolee, h), QString::number(e + 1), true, true);
            for (int a = 0; a < m_d.freccePerVolee; ++a) {
                const int i = e * m_d.freccePerVolee + a;
                const bool evidenziata = i == m_d.cursore;
                const QRect r = rettangoloCella(i);
                p.fillRect(r, evidenziata ? s.cursore : s.carta);
                p.setPen(s.linee);
                p.drawLine(r.right(), r.top(), r.right(), r.bottom());
                p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
                QFont f = evidenziata ? grassetto : normale;
                p.setFont(f);
                p.setPen(s.testo);
                p.drawText(r, Qt::AlignCenter, m_d.celle.value(i));
            }
            cella(QRect(xPr, y, s.colonnaParziale, h), QString::number(t.tot), false);
            cella(QRect(xTot, y, s.colonnaTotale, h), QString::number(progressivo), false);
            cella(QRect(xC1, y, s.colonnaContatore, h), QString::number(t.s1), false);
            cella(QRect(xC2, y, s.colonnaContatore, h), QString::number(t.s2), false);
        }

        // Footer
        const int y = s.riga + m_d.volee * altezzaVolee();
        cella(QRect(xPr, y, s.colonnaParziale, s.riga), QString(), false, false, false);
        cella(QRect(xTot, y, s.colonnaTotale, s.riga), QString::number(progressivo), true, false, true, true,
              s.carta);
        cella(QRect(xC1, y, s.colonnaContatore, s.riga), QString::number(somma1), true, false, true, true, s.carta);
        cella(QRect(xC2, y, s.colonnaContatore, s.riga), QString::number(somma2), true, false, true, true, s.carta);
        // "Totale" may spill into the empty space on its left.
        p.setFont(grassetto);
        p.setPen(s.testo);
        p.drawText(QRect(xPr - s.colonnaFreccia, y, s.colonnaFreccia + s.colonnaParziale - 4, s.riga),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Totale"));
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        e->accept();
        if (!m_d.interattiva)
            return;
        for (int i = 0; i < int(m_d.celle.size()); ++i) {
            if (rettangoloCella(i).contains(e->position().toPoint())) {
                m_suCella(i);
                return;
            }
        }
        m_suAltro();
    }

private:
    DatiTabella m_d;
    std::function<void(int)> m_suCella;
    std::function<void()> m_suAltro;
};

} // namespace

// ---- The page ----------------------------------------------------------------

NativeTableScorePage::NativeTableScorePage(QString linkScore, int indiceAllenamento, int indiceScore,
                                           int indiceLista, bool solaLettura, bool modalitaLite,
                                           QWidget *genitore)
    : tk::Pagina(genitore),
      m_linkScore(std::move(linkScore)),
      m_indiceAllenamento(indiceAllenamento),
      m_indiceScore(indiceScore),
      m_indiceLista(indiceLista),
      m_solaLettura(solaLettura),
      m_modalitaLite(modalitaLite),
      m_linkCorrente(m_linkScore),
      m_salvataggio([this] { return _scrivi(); })
{
    if (!modalitaLite && !solaLettura)
        SegnoNonInviato::segui(this);
    connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] { emit salvato(m_linkCorrente); });
    setFocusPolicy(Qt::StrongFocus);
    m_attesaDigitati.setSingleShot(true);
    m_attesaDigitati.setInterval(700);
    connect(&m_attesaDigitati, &QTimer::timeout, this, [this] { _confermaDigitati(); });
    // The page around the sheet has a colour of its own in the light theme.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
    // The kind and the cells are known before set-up, so the page can be inspected at once.
    _parseUrl(m_linkScore);
}

NativeTableScorePage::~NativeTableScorePage()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void NativeTableScorePage::impostazione()
{
    if (m_solaLettura)
        return;
    setFocus(Qt::OtherFocusReason);
    if (!m_modalitaLite)
        m_riferimento = ArchivioAllenamenti::RiferimentoScore::apri(m_indiceLista, m_indiceAllenamento,
                                                                      m_indiceScore, m_linkScore);
    qApp->installEventFilter(this);
}

void NativeTableScorePage::_parseUrl(const QString &link)
{
    m_scheda = LinkScore::leggiTabella(link);
    if (m_scheda.celle.size() != m_scheda.formato.celle()) {
        m_scheda.celle.resize(m_scheda.formato.celle());
    }
}

NativeTableScorePage::TotaliVolee NativeTableScorePage::_calcolaVolee(int volee) const
{
    TotaliVolee t;
    const int fpv = freccePerVolee();
    for (int i = volee * fpv; i < (volee + 1) * fpv && i < m_scheda.celle.size(); ++i) {
        const QString &c = m_scheda.celle.at(i);
        if (c.isEmpty())
            continue;
        const int punti = SchedaTabella::valorePunti(c);
        t.tot += punti;
        switch (tipo()) {
        case TipoTabella::targa:
        case TipoTabella::pinocchio:
        case TipoTabella::coni:
            if (c == QLatin1String("X")) {
                ++t.s1;
                ++t.s2;
            } else if (punti == 10) {
                ++t.s2;
            }
            break;
        case TipoTabella::indoor:
            if (punti == 10)
                ++t.s1;
            else if (punti == 9)
                ++t.s2;
            break;
        case TipoTabella::hf:
            if (punti == 6)
                ++t.s1;
            else if (punti == 5)
                ++t.s2;
            break;
        case TipoTabella::treD:
            if (punti == 11)
                ++t.s1;
            else if (punti == 10)
                ++t.s2;
            break;
        }
    }
    return t;
}

int NativeTableScorePage::totaleGenerale() const
{
    int totale = 0;
    for (int e = 0; e < numeroVolee(); ++e)
        totale += _calcolaVolee(e).tot;
    return totale;
}

bool NativeTableScorePage::salvataggioInAttesa() const
{
    return m_salvataggio.inAttesa();
}

// ---- Keyboard ------------------------------------------------------------------

void NativeTableScorePage::_inserisciValore(const QString &valore)
{
    if (m_solaLettura)
        return;
    m_scheda.celle[m_cursore] = valore;
    if (m_cursore < totaleFrecce() - 1)
        ++m_cursore;
    ricostruisci();
    m_salvataggio.modificato();
}

void NativeTableScorePage::_cancellaValore()
{
    if (m_solaLettura)
        return;
    if (!m_scheda.celle[m_cursore].isEmpty()) {
        m_scheda.celle[m_cursore].clear();
    } else if (m_cursore > 0) {
        --m_cursore;
        m_scheda.celle[m_cursore].clear();
    }
    ricostruisci();
    m_salvataggio.modificato();
}

void NativeTableScorePage::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text().toUpper();
    const bool carattere = t.size() == 1 && (t.at(0).isDigit() || t == QLatin1String("X") || t == QLatin1String("M"));
    if (m_solaLettura || (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        tk::Pagina::keyPressEvent(e);
        return;
    }
    if (carattere) {
        _digitato(t);
    } else if (e->key() == Qt::Key_Backspace) {
        if (m_digitati.isEmpty())
            _cancellaValore();
        m_digitati.clear();
        m_attesaDigitati.stop();
    } else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        _confermaDigitati();
        _spostaCursore(e->key() == Qt::Key_Left ? -1 : 1);
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        _confermaDigitati();
    } else {
        tk::Pagina::keyPressEvent(e);
        return;
    }
    e->accept();
    if (!m_tastieraVisibile) {   // typing shows the cursor and the keys again
        m_tastieraVisibile = true;
        ricostruisci();
    }
}

void NativeTableScorePage::_digitato(const QString &carattere)
{
    QStringList valori;
    for (const Tasto &t : tastiPer(tipo()))
        valori << t.valore;
    const QString candidato = m_digitati + carattere;
    const bool piuLungo = std::any_of(valori.begin(), valori.end(), [&](const QString &v) {
        return v.size() > candidato.size() && v.startsWith(candidato);
    });
    if (piuLungo) {
        m_digitati = candidato;
        m_attesaDigitati.start();
        return;
    }
    if (valori.contains(candidato)) {
        m_digitati.clear();
        m_attesaDigitati.stop();
        _inserisciValore(candidato);
        return;
    }
    if (!m_digitati.isEmpty()) {
        _confermaDigitati();
        _digitato(carattere);
        return;
    }
    if (carattere == QLatin1String("0") && valori.contains(QStringLiteral("10")))
        _inserisciValore(QStringLiteral("10"));
}

void NativeTableScorePage::_confermaDigitati()
{
    m_attesaDigitati.stop();
    const QString digitati = std::exchange(m_digitati, QString());
    const std::vector<Tasto> tasti = tastiPer(tipo());
    if (std::any_of(tasti.begin(), tasti.end(), [&](const Tasto &t) { return t.valore == digitati; }))
        _inserisciValore(digitati);
}

void NativeTableScorePage::_spostaCursore(int passo)
{
    const int nuovo = m_cursore + passo;
    if (nuovo < 0 || nuovo >= totaleFrecce())
        return;
    m_cursore = nuovo;
    ricostruisci();
}

// ---- Saving ------------------------------------------------------------------

SalvataggioScheda::Scrittura NativeTableScorePage::_scrivi()
{
    const QString link = LinkScore::scriviTabella(m_linkScore, m_scheda);
    if (m_modalitaLite) {
        // No file or no such training writes nothing, without a message.
        if (ArchivioLite *archivio = ArchivioLite::attivo()) {
            if (archivio->salvaScore(m_indiceAllenamento, m_linkCorrente, link, m_scheda.totale()))
                m_linkCorrente = link;
        } else {
            tk::console(QStringLiteral("Errore salvataggio score Lite: archivio non disponibile"));
        }
        return SalvataggioScheda::Scrittura::Memorizzata;
    }
    // The sheet may be gone from the record (reloaded or removed): nothing to store.
    if (!m_riferimento.scrivi(link))
        return SalvataggioScheda::Scrittura::Assente;
    m_linkCorrente = link;
    return SalvataggioScheda::Scrittura::NelRecord;
}

bool NativeTableScorePage::richiestaIndietro()
{
    if (m_solaLettura)
        return true;
    if (m_uscitaInCorso)
        return false;
    if (!m_salvataggio.daSalvare())
        return true;
    QPointer<NativeTableScorePage> pagina(this);
    ArchivioAllenamenti::avviaStaccato(
        [pagina]() -> QCoro::Task<> {
            if (pagina)
                co_await pagina->esciDopoSalvataggio();
        },
        QStringLiteral("Errore salvataggio score: "));
    return false;
}

QCoro::Task<> NativeTableScorePage::esciDopoSalvataggio()
{
    tk::Guardia guardia(this);
    m_uscitaInCorso = true;
    const bool memorizzato = co_await m_salvataggio.salvaEAttendi();
    TK_ESCI_SE_CHIUSA(guardia);
    m_uscitaInCorso = false;
    if (memorizzato)
        chiudi();
}

void NativeTableScorePage::eliminazione()
{
    qApp->removeEventFilter(this);
    m_salvataggio.eliminazione();
}

bool NativeTableScorePage::completaSalvataggiInSospeso(std::chrono::milliseconds limite)
{
    return tk::BarrieraUscita::completa(limite);
}

// ---- Taps outside the keyboard hide it -------------------------------------------

bool NativeTableScorePage::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress && m_tastieraVisibile && o->isWidgetType() && area()) {
        auto *w = static_cast<QWidget *>(o);
        const bool nellaPagina = w == area() || area()->isAncestorOf(w);
        const bool nellaTastiera = m_pannelloTastiera && (w == m_pannelloTastiera || m_pannelloTastiera->isAncestorOf(w));
        if (nellaPagina && !nellaTastiera && w != m_tabella) {
            m_tastieraVisibile = false;
            ricostruisci();
        }
    }
    return tk::Pagina::eventFilter(o, e);
}

// ---- Screen --------------------------------------------------------------------

void NativeTableScorePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Score"));

    if (tk::tema().scuro)
        tk::riempi(area, tk::Ruolo::SfondoPagina);
    else
        tk::riempi(area, stile().sfondoPaginaChiaro);

    auto *colonna = new QVBoxLayout(area);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);

    auto *contenitore = new QWidget(area);
    auto *scorrevole = tk::colonnaScorrevole(contenitore, QStringLiteral("foglio"));
    auto *riga = new QHBoxLayout;
    riga->addStretch(1);
    riga->addWidget(_buildWrapper(), 100);
    riga->addStretch(1);
    scorrevole->addLayout(riga);
    scorrevole->addStretch(1);
    colonna->addWidget(contenitore, 1);

    m_pannelloTastiera = nullptr;
    if (!m_solaLettura && m_tastieraVisibile) {
        m_pannelloTastiera = _buildTastiera();
        colonna->addWidget(m_pannelloTastiera, 0);
    }
}

QWidget *NativeTableScorePage::_buildWrapper()
{
    const StileFoglio &s = stile();
    auto *carta = new CartaFoglio;
    carta->setMaximumWidth(s.larghezzaMassima);
    carta->setObjectName(QStringLiteral("foglio"));
    auto *col = new QVBoxLayout(carta);
    col->setContentsMargins(20, 16, 20, 22);
    col->setSpacing(10);

    auto *testata = new QHBoxLayout;
    testata->setSpacing(10);
    testata->addWidget(tk::logo(QStringLiteral("assets/images/logo.png"), s.lato));

    // Black on the white paper in both themes.
    auto testo = [&](const QString &t, int pixel, bool grassetto) {
        return tk::etichetta(t, {.dimensione = pixel, .grassetto = grassetto, .coloreDato = s.testo, .aCapo = false});
    };

    auto *titolo = testo(QStringLiteral("Score"), s.testoTitolo, true);
    titolo->setObjectName(QStringLiteral("titoloFoglio"));
    testata->addWidget(titolo);
    testata->addStretch(1);
    auto *giorno = testo(m_scheda.giorno, s.testoArciere, false);
    giorno->setObjectName(QStringLiteral("giorno"));
    giorno->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    giorno->setWordWrap(true);
    giorno->setMaximumHeight(giorno->fontMetrics().lineSpacing() * 2);
    giorno->setMaximumWidth(160);
    giorno->setText(giorno->fontMetrics().elidedText(m_scheda.giorno, Qt::ElideRight, 2 * 160 - 20));
    testata->addWidget(giorno);
    col->addLayout(testata);

    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(s.testoArciere);
    auto rigaArciere = [&](const QString &etichetta, const QString &valore, const QString &nome) {
        auto *r = new QHBoxLayout;
        r->setSpacing(0);
        auto *e = testo(etichetta, s.testoArciere, false);
        e->setFont(arial);
        auto *v = testo(valore, s.testoArciere, true);
        QFont f = arial;
        f.setBold(true);
        v->setFont(f);
        v->setObjectName(nome);
        r->addWidget(e);
        r->addWidget(v, 1);
        return r;
    };
    col->addLayout(rigaArciere(QStringLiteral("Arciere: "), m_scheda.nome, QStringLiteral("nomeArciere")));
    col->addLayout(rigaArciere(QStringLiteral("Tessera: "), m_scheda.tessera, QStringLiteral("tesseraArciere")));

    // The table scrolls sideways when it is wider than the card.
    QWidget *tabella = _buildTabella();

    // On the card's paper (the scroll area is transparent).
    auto *scorri = tk::scorrimento(tabella, Qt::Horizontal);
    scorri->setObjectName(QStringLiteral("scorrimentoTabella"));
    scorri->setWidgetResizable(false);
    scorri->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scorri->setFixedHeight(tabella->height() + scorri->horizontalScrollBar()->sizeHint().height());
    scorri->setMinimumWidth(std::min(tabella->width(), 280));
    col->addWidget(scorri);
    return carta;
}

QWidget *NativeTableScorePage::_buildTabella()
{
    DatiTabella dati;
    dati.tipo = tipo();
    dati.volee = numeroVolee();
    dati.freccePerVolee = freccePerVolee();
    dati.celle = m_scheda.celle;
    for (int e = 0; e < numeroVolee(); ++e)
        dati.totali.push_back(_calcolaVolee(e));
    dati.interattiva = !m_solaLettura;
    dati.cursore = (!m_solaLettura && m_tastieraVisibile) ? m_cursore : -1;
    QPointer<NativeTableScorePage> pagina(this);
    auto *tabella = new TabellaScore(
        std::move(dati),
        [pagina](int i) {
            if (!pagina)
                return;
            pagina->m_cursore = i;
            pagina->m_tastieraVisibile = true;
            pagina->ricostruisci();
        },
        [pagina] {
            if (pagina && pagina->m_tastieraVisibile) {
                pagina->m_tastieraVisibile = false;
                pagina->ricostruisci();
            }
        },
        nullptr);
    m_tabella = tabella;
    return tabella;
}

QWidget *NativeTableScorePage::_buildTastiera()
{
    const tk::Tema &t = tk::tema();
    auto *pannello = new PannelloTastiera;
    pannello->setObjectName(QStringLiteral("tastiera"));
    auto *col = new QVBoxLayout(pannello);
    col->setContentsMargins(12, 12, 12, 14);
    col->setSpacing(10);

    auto *riga = new QHBoxLayout;
    auto *sinistra = tk::pulsanteIcona(QStringLiteral("arrow_back_ios"), QStringLiteral("Freccia precedente"),
                                       nullptr, t.testoSuSuperficie);
    sinistra->setObjectName(QStringLiteral("frecciaPrecedente"));
    auto *destra = tk::pulsanteIcona(QStringLiteral("arrow_forward_ios"), QStringLiteral("Freccia successiva"),
                                     nullptr, t.testoSuSuperficie);
    destra->setObjectName(QStringLiteral("frecciaSuccessiva"));
    auto *posizione = tk::etichetta(QStringLiteral("Freccia %1 di %2").arg(m_cursore + 1).arg(totaleFrecce()),
                                    {.dimensione = 16, .grassetto = true, .allineamento = Qt::AlignCenter,
                                     .aCapo = false});
    posizione->setObjectName(QStringLiteral("posizioneCursore"));
    riga->addWidget(sinistra);
    riga->addWidget(posizione, 1);
    riga->addWidget(destra);
    col->addLayout(riga);
    QObject::connect(sinistra, &QToolButton::clicked, this, [this] { _spostaCursore(-1); });
    QObject::connect(destra, &QToolButton::clicked, this, [this] { _spostaCursore(+1); });

    auto *tasti = new QWidget;
    auto *flusso = new LayoutFlusso(tasti, 8);
    for (const Tasto &tasto : tastiPer(tipo())) {
        auto *b = new TastoScore(tasto, tasti);
        b->setObjectName(QStringLiteral("tasto_") + tasto.valore);
        flusso->addWidget(b);
        const QString valore = tasto.valore;
        QObject::connect(b, &QAbstractButton::clicked, this, [this, valore] { _inserisciValore(valore); });
    }
    auto *cancella = new TastoScore(Tasto{QString(), kRosso700, kBianco}, tasti);
    cancella->setObjectName(QStringLiteral("tasto_cancella"));
    cancella->setAccessibleName(QStringLiteral("Cancella"));
    flusso->addWidget(cancella);
    QObject::connect(cancella, &QAbstractButton::clicked, this, [this] { _cancellaValore(); });
    col->addWidget(tasti);
    return pannello;
}
