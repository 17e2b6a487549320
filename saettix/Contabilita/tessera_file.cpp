/*
 * Builds the square tile for one attachment as an unparented tk::Card of side `lato`. When the
 * extension is an image type and the base64 data decodes, it shows a centred crop of the decoded
 * picture. For any other extension, or when decoding gives a null image, it shows a PDF or generic
 * file icon above the name. An optional icon button sits by absolute position over the top-right
 * corner and runs the given callback.
 */
#include "Contabilita/tessera_file.h"

#include "preparazione_immagini.h"
#include "toolkit/card.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/testi.h"
#include "trasferimento_a_pacchetti.h"

#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

QWidget *tesseraFile(const QString &nome, const QString &b64, int lato, const QString &iconaAngolo,
                     std::function<void()> suAngolo)
{
    const QColor rosso(0xD3, 0x2F, 0x2F);
    auto *t = new tk::Card;
    t->setObjectName(QStringLiteral("tesseraFile"));
    t->setFixedSize(lato, lato);
    t->impostaPadding(4);
    const QString ext = TrasferimentoAPacchetti::estensione(nome);
    // Set only once the picture is in the tile, so a non-image extension and a failed decode both
    // fall through to the icon layout.
    bool mostrata = false;
    if (TrasferimentoAPacchetti::isImmagine(ext)) {
        const QImage img = immagini::decodificaCoprente(QByteArray::fromBase64(b64.toLatin1()), lato);
        if (!img.isNull()) {
            auto *l = new QLabel;
            // Crops the centred square of side lato-8, leaving room for the 4-pixel padding on
            // each side; e.g. a 140×120 image with lato 120 gives origin (14, 4) and a 112×112
            // square.
            l->setPixmap(QPixmap::fromImage(img).copy(
                QRect(QPoint((img.width() - lato + 8) / 2, (img.height() - lato + 8) / 2), QSize(lato - 8, lato - 8))));
            t->colonna()->addWidget(l, 1, Qt::AlignCenter);
            mostrata = true;
        }
    }
    if (!mostrata) {
        const bool pdf = ext == QLatin1String("pdf");
        t->colonna()->addStretch();
        t->colonna()->addWidget(tk::etichettaIcona(pdf ? QStringLiteral("picture_as_pdf") : QStringLiteral("insert_drive_file"),
                                                   40, pdf ? rosso : QColor(0x19, 0x76, 0xD2)),
                                0, Qt::AlignCenter);
        auto *n = tk::etichetta(nome, {.stile = tk::StileTesto::Grassetto, .dimensione = 11,
                                       .allineamento = Qt::AlignCenter, .aCapo = true});
        n->setObjectName(QStringLiteral("nomeFile"));
        // Limits the name to two lines (plus 2 px), so a long wrapped name cannot push the icon
        // out of the fixed-size tile.
        n->setMaximumHeight(n->fontMetrics().lineSpacing() * 2 + 2);
        t->colonna()->addWidget(n);
        t->colonna()->addStretch();
    }
    if (!iconaAngolo.isEmpty()) {
        auto *x = tk::pulsanteIcona(iconaAngolo, QStringLiteral("Rimuovi"), t, rosso);
        x->setObjectName(QStringLiteral("rimuoviFile"));
        x->setFixedSize(26, 26);
        // Placed by hand outside the card's layout, 2 px in from the top and right edges (26 px
        // button plus 2 px margin); raise() keeps it above the picture or icon added before it.
        x->move(lato - 28, 2);
        x->raise();
        // An empty std::function is checked, so a corner button given no handler does nothing when
        // clicked.
        QObject::connect(x, &QToolButton::clicked, t, [suAngolo] { if (suAngolo) suAngolo(); });
    }
    return t;
}
