/*
 * Builds the digital membership pass from `DatiGlobali::arciere` under an orange title bar. It
 * lays out a scrolling white card with a header band, the name, a photo, data rows, a certificate
 * box and Code128 and QR codes of the card number. Set-up looks for a local profile photo and
 * rebuilds once it finds one, so a build before that shows the grey person placeholder. Two
 * painted widgets do the drawing: `Superficie` for the card and band, and `Riquadro` for rounded
 * boxes holding a photo or icon.
 */
#include "saettix_pass_page.h"

#include "codice_zint.h"
#include "date_iso.h"
#include "dati_globali.h"
#include "foto_profilo.h"

#include "toolkit/asset.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor arancio(0xFFFF7F2A);

QString valore(const Json &o, const char *k) { return json::testoOppureValore(o, k); }

// The top-level key wins when present and not null, even if its text is empty. Otherwise the "agg"
// object is tried at `a`, then at `b`. For example, no "classe" and an agg of {"Classe":"X"} gives
// "X". An agg that is not an object gives "".
QString campoAgg(const char *chiave, const char *a, const char *b)
{
    const QString v = json::testo(DatiGlobali::arciere, chiave);
    if (DatiGlobali::arciere.contains(chiave) && !DatiGlobali::arciere[chiave].is_null())
        return v;
    const Json agg = DatiGlobali::arciere.contains("agg") ? DatiGlobali::arciere["agg"] : Json::object();
    if (agg.is_object() && agg.contains(a))
        return json::testoOppureValore(agg, a);
    if (agg.is_object() && agg.contains(b))
        return json::testoOppureValore(agg, b);
    return {};
}

// A white card (radius 20, 20 px padding) or the orange header band (radius 14).
class Superficie : public QWidget
{
public:
    Superficie(bool testata) : m_testata(testata) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 1 px inset keeps the 1 px outline inside the widget, where it is not clipped.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_testata) {
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, arancio);
            g.setColorAt(1, QColor(0xFFE65C00));
            p.setBrush(g);
            p.setPen(QPen(QColor(0xFFCC5500), 1));
            p.drawRoundedRect(r, 14, 14);
        } else {
            // A soft shadow in the margin kept around the card.
            const int m = tk::Card::margineOmbra();
            // The card is drawn inset by the shadow margin, leaving room on each side for
            // `dipingiOmbra`.
            const QRectF carta = QRectF(rect()).adjusted(m, m, -m, -m);
            tk::dipingiOmbra(p, carta, 20, tk::tema().elevazioneCard);
            p.setPen(QPen(QColor(0, 0, 0, 30), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(carta.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        }
    }

private:
    bool m_testata;
};

class Riquadro : public QWidget
{
public:
    Riquadro(QColor fondo, QColor bordo, int raggio) : m_fondo(fondo), m_bordo(bordo), m_raggio(raggio) {}
    std::optional<QImage> foto;
    bool persona = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half-pixel inset puts the 1 px border on pixel centres, so it draws sharp.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath via;
        via.addRoundedRect(r, m_raggio, m_raggio);
        p.fillPath(via, m_fondo);
        if (foto) {
            p.save();
            p.setClipPath(via);
            // The photo is scaled to cover the box and centred, and the rounded clip trims what
            // spills over. A 300×300 photo in a 115×145 box becomes 145×145, drawn at x = −15.
            const QSize s = foto->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRect((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), *foto);
            p.restore();
        } else if (persona) {
            // Without a photo, a 64 px grey person icon is centred in the box.
            const QPixmap ic = tk::pixmapIcona(QStringLiteral("person"), 64, QColor(0xFF9E9E9E), devicePixelRatioF());
            p.drawPixmap(QRect((width() - 64) / 2, (height() - 64) / 2, 64, 64), ic);
        }
        p.setPen(QPen(m_bordo, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(via);
    }

private:
    QColor m_fondo, m_bordo;
    int m_raggio;
};

QLabel *ricca(const QString &html)
{
    auto *l = tk::etichettaRicca(html);
    l->setWordWrap(true);
    return l;
}

} // namespace

SaettixPassPage::SaettixPassPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("SaettixPassPage"));
}

void SaettixPassPage::impostazione()
{
    caricaFotoLocale();
}

QCoro::Task<> SaettixPassPage::caricaFotoLocale()
{
    tk::Guardia g(this);
    // No photo path, meaning an unusable card, is only logged. With no awaits here the guard check
    // is done at once, and the page rebuilds only if the file exists.
    const std::optional<FileFotoProfilo> file = percorsoFotoProfilo(DatiGlobali::tesseraUtente);
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto nel pass: tessera non valida"));
        co_return;
    }
    if (QFileInfo::exists(file->immagine) && g) {
        fotoLocale = file->immagine;
        ricostruisci();
    }
}

// Missing, blank, "null" and "None" give "N/D". A text with no '-' only has '/' swapped for '-'.
// An ISO text that reads is shown as dd-MM-yyyy; one that does not read is returned as it came.
QString SaettixPassPage::formattaData(const std::optional<QString> &s)
{
    if (!s || s->trimmed().isEmpty() || *s == QLatin1String("null") || *s == QLatin1String("None"))
        return QStringLiteral("N/D");
    if (!s->contains(QLatin1Char('-')))
        return QString(*s).replace(QLatin1Char('/'), QLatin1Char('-'));
    const std::optional<QDate> d = leggiDataIso(*s);
    return d ? d->toString(QStringLiteral("dd-MM-yyyy")) : *s;
}

// Both strings are HTML-escaped before they go into the markup. A highlighted row gets a 16 px
// value instead of 14.5 px.
QString SaettixPassPage::_buildDatoRow(const QString &label, const QString &value, bool isHighlight)
{
    return QStringLiteral("<span style=\"color:#555555; font-size:14.5px; line-height:1.2\">%1 </span>"
                          "<span style=\"color:#000000; font-weight:bold; font-size:%3px\">%2</span>")
        .arg(label.toHtmlEscaped(), value.toHtmlEscaped(), isHighlight ? QStringLiteral("16") : QStringLiteral("14.5"));
}

// Falls back from the record's "tessera" to the session card, then to "000000", so the barcodes
// always get some text.
QString SaettixPassPage::numeroTessera()
{
    const QString t = json::testoOppureValore(DatiGlobali::arciere, "tessera");
    if (!t.isEmpty())
        return t;
    if (DatiGlobali::tesseraUtente && !DatiGlobali::tesseraUtente->isEmpty())
        return *DatiGlobali::tesseraUtente;
    return QStringLiteral("000000");
}

// Blank, "null" and unreadable dates never count as expired. An expiry equal to today is still
// valid, because the comparison is strict.
bool SaettixPassPage::scaduto(const Json &arciere, const QDate &oggi)
{
    const QString s = json::testo(arciere, "Scadenza_visita_media");
    if (s.isEmpty() || s == QLatin1String("null"))
        return false;
    const std::optional<QDate> d = leggiDataIso(s);
    return d && *d < oggi;
}

void SaettixPassPage::costruisci(QWidget *area)
{
    tk::BarraTitolo *barra = barraTitolo();
    barra->impostaTitolo(QStringLiteral("Saettix Pass"));
    barra->impostaSfondo(arancio);
    tk::riempi(area, tk::Ruolo::SfondoPass);

    const Json &a = DatiGlobali::arciere;
    // Surname upper-cased, then the name as given, each trimmed.
    const QString nomeRiga = valore(a, "cognome").trimmed().toUpper() + QLatin1Char(' ') + valore(a, "nome").trimmed();
    const QString tessera = numeroTessera();
    const QString classe = campoAgg("classe", "Classe", "classe");
    const QString categoria = campoAgg("categoria", "Categoria", "categoria");
    const QString societa = valore(a, "Societa");
    // Present and not null gives the text, otherwise none, which `formattaData` shows as "N/D".
    const std::optional<QString> scadenzaTesto =
        a.contains("Scadenza_visita_media") && !a["Scadenza_visita_media"].is_null()
            ? std::optional<QString>(valore(a, "Scadenza_visita_media")) : std::nullopt;
    const std::optional<QString> nascita =
        a.contains("data_di_nascita") && !a["data_di_nascita"].is_null() ? std::optional<QString>(valore(a, "data_di_nascita"))
                                                                         : std::nullopt;
    const bool isScaduto = scaduto(a, DatiGlobali::oggi());

    // The card is at most 420 px wide; its shadow lies in a margin around it.
    const int ombra = tk::Card::margineOmbra();
    // The outer margin is reduced by the shadow margin so the visible card edge sits 16 px from
    // the sides. The width adds the shadow on both sides to the 420 px card.
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("pass"), qMax(0, 16 - ombra), 420 + 2 * ombra);
    auto *card = new Superficie(false);
    card->setObjectName(QStringLiteral("cardPass"));
    auto *c = new QVBoxLayout(card);
    // The 20 px inner padding is added on top of the shadow margin, which the painted card leaves
    // empty.
    c->setContentsMargins(20 + ombra, 20 + ombra, 20 + ombra, 20 + ombra);
    c->setSpacing(12);

    // Header band.
    auto *testata = new Superficie(true);
    auto *rt = new QHBoxLayout(testata);
    rt->setContentsMargins(12, 10, 12, 10);
    // A radius of 28 on a 56 px square draws a circle.
    auto *cerchio = new Riquadro(Qt::white, Qt::white, 28);
    cerchio->setFixedSize(56, 56);
    auto *lc = new QHBoxLayout(cerchio);
    lc->setContentsMargins(6, 6, 6, 6);
    // Its header only: the logo reads the image itself, at the size it is drawn.
    if (QImageReader(tk::percorsoAsset(DatiGlobali::percorsoLogo())).canRead())
        lc->addWidget(tk::logo(DatiGlobali::percorsoLogo(), 44), 0, Qt::AlignCenter);
    else
        lc->addWidget(tk::etichettaIcona(QStringLiteral("sports_martial_arts"), 36, arancio), 0, Qt::AlignCenter);
    rt->addWidget(cerchio);
    auto *marchio = new QVBoxLayout;
    marchio->addWidget(ricca(QStringLiteral("<span style=\"color:#FFFFFF; font-size:24px; font-weight:900; letter-spacing:1px\">SAETTIX </span>"
                                            "<span style=\"color:#FFE082; font-size:26px; font-style:italic\">Pass</span>")));
    marchio->addWidget(tk::etichetta(QStringLiteral("Saettix Divur"), {.dimensione = 12, .coloreDato = Qt::white}));
    rt->addLayout(marchio, 1);
    c->addWidget(testata);

    auto *nome = tk::etichetta(nomeRiga, {.dimensione = 22, .grassetto = true, .coloreDato = Qt::black});
    nome->setObjectName(QStringLiteral("rigaNome"));
    c->addWidget(nome);

    auto *riga = new QHBoxLayout;
    auto *foto = new Riquadro(QColor(0xFFEEEEEE), QColor(0xFFBDBDBD), 8);
    // The object name tells whether a photo path was set, not whether the image read.
    foto->setObjectName(fotoLocale ? QStringLiteral("fotoPass") : QStringLiteral("fotoVuota"));
    foto->setFixedSize(115, 145);
    foto->persona = true;
    // If the image does not read, `foto` stays empty and the person icon is drawn instead.
    if (fotoLocale)
        foto->foto = leggiFotoProfilo(*fotoLocale);
    riga->addWidget(foto, 0, Qt::AlignTop);
    auto *dati = new QVBoxLayout;
    auto *rigaTessera = ricca(_buildDatoRow(QStringLiteral("N° Tessera:"), tessera, true));
    rigaTessera->setObjectName(QStringLiteral("rigaTessera"));
    dati->addWidget(rigaTessera);
    dati->addWidget(ricca(_buildDatoRow(QStringLiteral("Nato il:"), formattaData(nascita))));
    if (!classe.isEmpty())
        dati->addWidget(ricca(_buildDatoRow(QStringLiteral("Classe:"), classe)));
    if (!categoria.isEmpty())
        dati->addWidget(ricca(_buildDatoRow(QStringLiteral("Categoria:"), categoria)));
    dati->addStretch();
    riga->addLayout(dati, 1);
    c->addLayout(riga);
    if (!societa.isEmpty())
        c->addWidget(ricca(_buildDatoRow(QStringLiteral("Società:"), societa)));

    // Certificate box.
    auto *box = new Riquadro(isScaduto ? QColor(0xFFFFEBEE) : QColor(0xFFF5F5F5),
                             isScaduto ? QColor(0xFFD32F2F) : QColor(0xFFBDBDBD), 10);
    // An expired certificate gets a red tint and border; otherwise a grey box.
    box->setObjectName(isScaduto ? QStringLiteral("certificatoScaduto") : QStringLiteral("certificatoValido"));
    auto *bc = new QVBoxLayout(box);
    bc->setContentsMargins(12, 10, 12, 10);
    auto *r1 = new QHBoxLayout;
    const QColor rosso(0xFFD32F2F);
    r1->addWidget(tk::etichettaIcona(isScaduto ? QStringLiteral("warning") : QStringLiteral("medical_information"), 20,
                                     isScaduto ? rosso : QColor(0xFF424242)));
    r1->addWidget(tk::etichetta(QStringLiteral("Certificato Medico:"),
                                {.grassetto = true, .coloreDato = isScaduto ? rosso : QColor(0xFF424242)}), 1);
    bc->addLayout(r1);
    auto *r2 = new QHBoxLayout;
    auto *scad = tk::etichetta(QStringLiteral("Scadenza: ") + formattaData(scadenzaTesto),
                               {.grassetto = true, .coloreDato = isScaduto ? QColor(0xFFC62828) : QColor(0xFF212121)});
    scad->setObjectName(QStringLiteral("rigaScadenza"));
    r2->addWidget(scad, 1);
    // The "SCADUTO" badge is added only when expired, beside the expiry line.
    if (isScaduto) {
        auto *badge = new Riquadro(rosso, rosso, 6);
        auto *lb = new QHBoxLayout(badge);
        lb->setContentsMargins(6, 2, 6, 2);
        lb->addWidget(tk::etichetta(QStringLiteral("SCADUTO"), {.dimensione = 11, .grassetto = true, .coloreDato = Qt::white}));
        badge->setObjectName(QStringLiteral("badgeScaduto"));
        r2->addWidget(badge);
    }
    bc->addLayout(r2);
    c->addWidget(box);

    auto *linea = new QWidget;
    linea->setFixedHeight(1);
    tk::riempi(linea, QColor(0xFFE0E0E0));
    c->addWidget(linea);

    auto *codici = new QHBoxLayout;
    codici->setSpacing(20);
    // Both codes encode the same card number text that the "N° Tessera" row shows.
    auto *barre = new CodiceZint(CodiceZint::Tipo::Code128, tessera);
    barre->setObjectName(QStringLiteral("code128"));
    barre->setFixedHeight(60);
    codici->addWidget(barre, 1, Qt::AlignBottom);
    auto *qr = new CodiceZint(CodiceZint::Tipo::QrCode, tessera);
    qr->setObjectName(QStringLiteral("qrcode"));
    qr->setFixedSize(95, 95);
    codici->addWidget(qr, 0, Qt::AlignBottom);
    c->addLayout(codici);

    c->addWidget(tk::etichetta(QStringLiteral("Generato digitalmente da Saettix Divur"),
                               {.dimensione = 11, .corsivo = true, .coloreDato = QColor(0xFF9E9E9E), .allineamento = Qt::AlignCenter}));
    col->addWidget(card);
    // The stretch after the card keeps it at the top of the scrolling column.
    col->addStretch();
}
