#pragma once
// tk::menuEtichettato: a drop-down under its small label, the pair one widget that
// takes the width its cell gives (the chart controls, two to a row). It shows the
// text in `*scelta`; a new choice (not empty, not the one held) is written there,
// then `cambiata` runs.
//
//     const tk::MenuEtichettato m = tk::menuEtichettato(QStringLiteral("Periodo"), voci, &m_periodo,
//                                                       [this] { aggiorna(); });
//     griglia->addWidget(m.widget, 0, 1);
//
// `scelta` must outlive the drop-down (a member of the widget that shows it). The
// drop-down is named "menu" + the label, which is also its accessible name and
// tooltip; it keeps at least six characters readable. A setCurrentText under a
// QSignalBlocker changes neither `*scelta` nor runs `cambiata`.
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QWidget;

namespace tk {

struct MenuEtichettato
{
    QWidget *widget;
    QComboBox *tendina;
};

MenuEtichettato menuEtichettato(const QString &etichetta, const QStringList &voci, QString *scelta,
                                std::function<void()> cambiata);

} // namespace tk
