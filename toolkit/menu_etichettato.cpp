/*
 * Builds a small label over a combo box; the combo writes each new non-empty choice into the
 * caller's string and then runs the callback.
 */
#include "toolkit/menu_etichettato.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace tk {

MenuEtichettato menuEtichettato(const QString &etichetta, const QStringList &voci, QString *scelta,
                                std::function<void()> cambiata)
{
    auto *box = new QWidget;
    auto *c = new QComboBox;
    c->setObjectName(QStringLiteral("menu") + etichetta);
    c->setAccessibleName(etichetta);
    c->setToolTip(etichetta);
    c->addItems(voci);
    // Selected before the connection is made, so setting the initial text neither writes *scelta
    // nor runs cambiata.
    c->setCurrentText(*scelta);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(6);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(c, &QComboBox::currentTextChanged, c, [scelta, cambiata = std::move(cambiata)](const QString &t) {
        // Empty text, as from a cleared list, and the text already held are ignored.
        if (t.isEmpty() || *scelta == t)
            return;
        *scelta = t;
        if (cambiata)
            cambiata();
    });
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(tk::etichetta(etichetta, {.stile = StileTesto::Piccolo, .aCapo = false}));
    l->addWidget(c);
    return {box, c};
}

} // namespace tk
