/*
 * Builds the new-training sheet: a round-type combo box above a scrolling column of scoring-option
 * cards, rebuilt whenever the type changes. Each option's picture is the bundled asset, or else a
 * face drawn with the target painter and cached per picture and pixel ratio. Tapping a card
 * creates the training once, puts it first in the personal list and starts saving it. It then
 * closes the sheet, opens the training's detail and waits for the save.
 */
#include "selezione_tipo_allenamento.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "dettaglio_allenamento_page.h"
#include "target_painter.h"
#include "tipi_allenamento.h"
#include "toolkit/asset.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A picture scaled to the label's width, kept in proportion, at most `altezzaMassima` tall.
class Immagine : public QLabel
{
public:
    static constexpr int altezzaMassima = 150;
    explicit Immagine(QPixmap p) : m_p(std::move(p))
    {
        setObjectName(QStringLiteral("immagineOpzione"));
        // An ignored horizontal policy lets the layout give any width, and `resizeEvent` fixes the
        // height from that width.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(1);
        setAlignment(Qt::AlignCenter);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // The height keeps the picture's proportion, up to the cap. A 600×200 picture at width 300
        // gives 100; at width 600 it would give 200, capped to 150. A null picture takes no
        // height.
        return m_p.isNull() ? 0 : std::min(altezzaMassima, w * m_p.height() / m_p.width());
    }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        setFixedHeight(heightForWidth(width()));
        // Each resize scales from the original at the screen's pixel ratio, so repeated resizes do
        // not blur the picture.
        QPixmap scalata = m_p.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scalata.setDevicePixelRatio(devicePixelRatioF());
        setPixmap(scalata);
    }

private:
    QPixmap m_p;
};

// The faces a picture shows: how many of which face.
struct FacceImmagine
{
    const VisualeConfig *config = nullptr;
    int quante = 0;
};
// Only these four face pictures are known. Any other name, the score sheets included, gives no
// config, and `disegnoVisuale` then returns a null image.
FacceImmagine facceDi(const QString &immagine)
{
    if (immagine == QLatin1String("Visuale40.png"))
        return {&VisualeConfig::config40(), 1};
    if (immagine == QLatin1String("Visuale40Ridotta.png"))
        return {&VisualeConfig::config40R(), 3};
    if (immagine == QLatin1String("Visuale80Ridotta.png"))
        return {&VisualeConfig::config80R(), 1};
    if (immagine == QLatin1String("visualeHF.png"))
        return {&VisualeConfig::configHF(), 1};
    return {};
}

} // namespace

QImage SelezioneTipoAllenamento::disegnoVisuale(const QString &immagine, qreal dpr)
{
    const FacceImmagine f = facceDi(immagine);
    if (!f.config)
        return {};
    // The canvas is 600×200 logical pixels, backed by `dpr` physical pixels per unit.
    const QSizeF dimensione(600, 200);
    QImage img((dimensione * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest face that fits the height with a small margin; R = 0.455 × base.
    const double estensione = f.config->isHF ? 1.08 : 1.0;
    const double lato = dimensione.height() * 0.92;
    const double base = lato / 2 / estensione / 0.455;
    const double passo = lato + 12;
    const double inizio = (dimensione.width() - passo * (f.quante - 1)) / 2 - lato / 2;
    CacheFaccia cache;
    for (int i = 0; i < f.quante; ++i) {
        p.save();
        p.translate(inizio + i * passo, (dimensione.height() - lato) / 2);
        cache.disegna(p, *f.config, QSizeF(lato, lato), base);
        cache.invalida();
        p.restore();
    }
    return img;
}

QPixmap SelezioneTipoAllenamento::immagineOpzione(const QString &immagine)
{
    // A bundled file is returned as it is. Otherwise the drawing is used, and for a name with no
    // known faces the cached pixmap is null, so the card falls back to its icon.
    const QPixmap file(tk::percorsoAsset(QStringLiteral("assets/immagini_visuali/") + immagine));
    if (!file.isNull())
        return file;
    static QHash<QString, QPixmap> disegnate;
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // Keyed by name and pixel ratio, for example "Visuale40.png@1", so a different ratio draws
    // again. Drawing uses a ratio of at least 2, so the scaled picture stays sharp on low-density
    // screens.
    const QString chiave = immagine + QLatin1Char('@') + QString::number(dpr);
    auto it = disegnate.find(chiave);
    if (it == disegnate.end())
        it = disegnate.insert(chiave, QPixmap::fromImage(disegnoVisuale(immagine, qMax(dpr, 2.0))));
    return *it;
}

SelezioneTipoAllenamento::SelezioneTipoAllenamento(QWidget *genitore)
    : QWidget(genitore)
    , m_elencoTipi(TipiAllenamento::tipiGaraUfficiali())
{
    setObjectName(QStringLiteral("selezioneTipoAllenamento"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(tk::etichetta(QStringLiteral("Nuovo Allenamento"), tk::StileTesto::Titolo));
    l->addWidget(tk::etichetta(QStringLiteral("Tipo di Gara"), tk::StileTesto::Piccolo));
    m_tipi = new QComboBox;
    m_tipi->setObjectName(QStringLiteral("tipoDiGara"));
    m_tipi->setAccessibleName(QStringLiteral("Tipo di Gara"));
    m_tipi->addItems(m_elencoTipi);
    // The default type "18 m" is selected before the change signal is connected, so it does not go
    // through `scegliTipo`.
    m_tipi->setCurrentText(m_tipoScelto);
    m_tipi->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_tipi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_tipi, &QComboBox::currentTextChanged, this, [this](const QString &t) { scegliTipo(t); });
    l->addWidget(m_tipi);

    auto *scorri = new QScrollArea;
    scorri->setObjectName(QStringLiteral("opzioniScorrevoli"));
    scorri->setFrameShape(QFrame::NoFrame);
    scorri->setWidgetResizable(true);
    scorri->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scorri->viewport()->setAutoFillBackground(false);
    m_opzioni = new QWidget;
    m_opzioni->setAutoFillBackground(false);
    m_colonnaOpzioni = new QVBoxLayout(m_opzioni);
    m_colonnaOpzioni->setContentsMargins(0, 0, 0, 0);
    m_colonnaOpzioni->setSpacing(8);
    scorri->setWidget(m_opzioni);
    l->addWidget(scorri, 1);
    // The first cards come from the default type's macro category.
    costruisciOpzioni();
}

tk::FoglioInferiore *SelezioneTipoAllenamento::apri(QWidget *da)
{
    // Every call builds a new selector, so `m_creato` starts false for each opening; the sheet's
    // `altezzaMassima` is 0.8.
    auto *f = new tk::FoglioInferiore({.altezzaMassima = 0.8});
    auto *s = new SelezioneTipoAllenamento;
    // Kept so `creaAllenamento` can close this sheet. The QPointer lets a sheet that is already
    // gone be skipped.
    s->m_foglio = f;
    f->contenuto()->addWidget(s);
    f->mostra(da);
    return f;
}

// The second field of each entry is `codice`. Any macro category not named here, an empty one
// included, gets the last list: the score sheet and the full face.
std::vector<SelezioneTipoAllenamento::Opzione> SelezioneTipoAllenamento::opzioniPer(const QString &macro)
{
    const QString classico = QStringLiteral("Score Classico");
    const QString intera = QStringLiteral("Visuale Intera");
    const QString foglio = QStringLiteral("assignment");
    if (macro == QLatin1String("Indoor"))
        return {{classico, "Score", "Score/Score18.png", foglio},
                {intera, "V.40cm", "Visuale40.png", "crop_square"},
                {"Visuale Ridotta (Tripla)", "V.40cmR.", "Visuale40Ridotta.png", "view_compact"}};
    if (macro == QLatin1String("Targa"))
        return {{classico, "Score", "Score/ScoreT.png", foglio},
                {intera, "V.122cm", "Visuale40.png", "check_box_outline_blank"},
                {"Visuale Ridotta", "V.80cmR.", "Visuale80Ridotta.png", "view_compact"}};
    if (macro == QLatin1String("HF"))
        return {{classico, "Score", "Score/ScoreHF.png", foglio}, {"Visuale HF", "V.HF", "visualeHF.png", "forest"}};
    if (macro == QLatin1String("3D"))
        return {{classico, "Score", "Score/Score3D.png", foglio}};
    if (macro == QLatin1String("Trofeo Pinocchio"))
        return {{classico, "Score", "Score/ScorePinocchio.png", foglio},
                {intera, "V.80cm", "Visuale40.png", "crop_square"},
                {"Visuale Ridotta", "V.80cmR.", "Visuale80Ridotta.png", "view_compact"}};
    return {{classico, "Score", "Score/ScoreConi.png", foglio}, {intera, "V.80cm", "Visuale40.png", "crop_square"}};
}

void SelezioneTipoAllenamento::scegliTipo(const QString &tipo)
{
    // Empty text and the type already chosen do nothing, so nothing is rebuilt twice.
    if (tipo.isEmpty() || tipo == m_tipoScelto)
        return;
    m_tipoScelto = tipo;
    if (m_tipi->currentText() != tipo) {
        // Blocked so that syncing the combo does not emit `currentTextChanged` back into this
        // method.
        const QSignalBlocker b(m_tipi);
        m_tipi->setCurrentText(tipo);
    }
    costruisciOpzioni();
}

void SelezioneTipoAllenamento::costruisciOpzioni()
{
    // Removes the old cards and the trailing stretch. The stretch item has no widget, so for it
    // only the item itself is deleted.
    while (QLayoutItem *i = m_colonnaOpzioni->takeAt(0)) {
        delete i->widget();
        delete i;
    }
    for (const Opzione &o : opzioniPer(TipiAllenamento::getMacroCategoria(m_tipoScelto)))
        m_colonnaOpzioni->addWidget(costruisciOpzioneConImmagine(o));
    // The stretch keeps the cards at the top of the scroll area.
    m_colonnaOpzioni->addStretch();
}

QWidget *SelezioneTipoAllenamento::costruisciOpzioneConImmagine(const Opzione &o)
{
    const tk::Tema &t = tk::tema();
    auto *card = new tk::Card;
    // The object name and the "etichetta" property identify the card, for example "opzione_Score".
    card->setObjectName(QStringLiteral("opzione_") + o.codice);
    card->setProperty("etichetta", o.etichetta);
    card->impostaCliccabile(true);
    const QPixmap p = immagineOpzione(o.immagine);
    if (!p.isNull()) {
        card->colonna()->addWidget(new Immagine(p));
    } else {
        auto *icona = tk::etichettaIcona(o.icona, 50, t.testoSecondario);
        icona->setObjectName(QStringLiteral("iconaRiserva"));
        card->colonna()->addWidget(icona, 0, Qt::AlignHCenter);
    }
    auto *r = new QHBoxLayout;
    r->addWidget(tk::etichetta(o.etichetta, tk::StileTesto::Grassetto), 1);
    r->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
    card->colonna()->addLayout(r);
    // The code is copied into the lambda, because the Opzione belongs to a temporary vector that
    // is gone once the cards are built.
    connect(card, &tk::Card::cliccata, this, [this, codice = o.codice] { creaAllenamento(codice); });
    return card;
}

QCoro::Task<> SelezioneTipoAllenamento::creaAllenamento(QString codice)
{
    // One training per sheet: a second tap while it closes makes nothing.
    if (m_creato)
        co_return;
    const QString macro = TipiAllenamento::getMacroCategoria(m_tipoScelto);
    ArchivioAllenamenti::DatiAllenamento d;
    // For macro Indoor, the triple card gives the type "Indoor, V.40cmR.", while the plain score
    // card gives just "Indoor".
    d.tipo = codice == QLatin1String("Score") ? macro : macro + QStringLiteral(", ") + codice;
    d.data = DatiGlobali::oggi().toString(QStringLiteral("dd-MM-yyyy"));
    d.tipoGaraUfficiale = m_tipoScelto;
    // A missing or short `vet` is padded before slot 1 is written.
    Json *personali = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::allenamentiPersonali);
    // With no writable list nothing is created and `m_creato` stays false, so another tap can try
    // again.
    if (!personali) {
        tk::console(QStringLiteral("Impossibile creare l'allenamento: dati degli allenamenti non validi"));
        co_return;
    }
    // The new training goes first in the list, which is why its detail page opens at index 0.
    personali->insert(personali->begin(), ArchivioAllenamenti::nuovaSchedaAllenamento(d));
    // Set before the first wait, so a second tap during the save returns at once.
    m_creato = true;
    // Made, and kept on the device (pending) before the store's first wait: the sheet
    // closes and the detail opens at once, whatever the server answers and when.
    QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio> salvataggio = ArchivioAllenamenti::salvaVet(true);
    QString errore;
    // The local copy is written here only when `DatiGlobali::connessione` is set. A failure is
    // only logged and does not stop the navigation.
    if (DatiGlobali::connessione && !DatiGlobali::salvaDatiLocale(&errore))
        tk::console(QStringLiteral("Errore salvataggio locale: ") + errore);
    tk::Navigatore *nav = tk::Navigatore::di(this);
    // The sheet closes and the detail opens without waiting for the save. If no navigator is
    // found, no page is opened.
    if (m_foglio)
        m_foglio->chiudi();
    if (nav)
        nav->push(new DettaglioAllenamentoPage(0, ArchivioAllenamenti::allenamentiPersonali));
    // The save's result is not used here.
    co_await salvataggio;
}
