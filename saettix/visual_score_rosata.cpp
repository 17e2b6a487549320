/*
 * Gathers the arrows for a rosette and labels them. apri records the mode and index and sends the
 * selection to the retained drawing area; _buildRosetteView installs the title bar and re-adds
 * that area on each page rebuild. frecce, titolo and sottotitolo all read the same mode and index.
 * End and target indices are zero-based, while in arrow mode the index is an arrow number.
 */
#include "visual_score_rosata.h"

#include "visual_score_rosette_view.h"
#include "visual_score_scheda_in_corso.h"
#include "visual_score_widgets_p.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/pagina.h"

#include <QVBoxLayout>

namespace visual_score {

Rosata::Rosata(const SchedaInCorso &scheda, tk::Pagina *pagina)
    : QObject(pagina), m_scheda(scheda), m_pagina(pagina)
{
    // Retained across rebuilds; hidden while the view is not shown.
    m_area = new VisualScoreRosetteView;
    m_area->hide();
    pagina->conserva(m_area);
}

void Rosata::apri(Modo modo, int indice)
{
    m_modoRosata = modo;
    // A negative index keeps the previous one, so a caller can switch mode without choosing again.
    if (indice >= 0)
        m_indiceRosata = indice;
    m_area->impostaFrecce(m_scheda.config(), frecce());
}

void Rosata::nascondi()
{
    m_area->hide();
}

void Rosata::_buildRosetteView(QWidget *area)
{
    m_pagina->barraTitolo()->impostaWidgetTitolo(titoloInterno(titolo(), sottotitolo(), [this] { emit indietroScelto(); }));
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // Resets the arrows only when the selection changed, because impostaFrecce also resets the
    // zoom; a plain rebuild keeps the user's zoom and pan.
    if (m_area->frecce() != frecce())
        m_area->impostaFrecce(m_scheda.config(), frecce());
    col->addWidget(m_area, 1);
    m_area->show();
}

QList<Freccia> Rosata::frecce() const
{
    QList<Freccia> frecce;
    const auto &volee = m_scheda.scheda().volee;
    switch (m_modoRosata) {
    case Modo::volee:
        // An index outside the ends yields an empty list rather than failing.
        if (m_indiceRosata >= 0 && m_indiceRosata < volee.size())
            for (const BersaglioFrecce &b : volee[m_indiceRosata])
                frecce += b;
        break;
    case Modo::arrow:
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                for (const Freccia &f : b)
                    if (f.numero == m_indiceRosata)
                        frecce.append(f);
        break;
    case Modo::target:
        // Takes target m_indiceRosata from every end that has it; ends with fewer targets
        // contribute nothing.
        for (const VoleeFrecce &v : volee)
            if (m_indiceRosata >= 0 && m_indiceRosata < v.size())
                frecce += v[m_indiceRosata];
        break;
    case Modo::total:
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                frecce += b;
        break;
    }
    return frecce;
}

QString Rosata::titolo() const
{
    switch (m_modoRosata) {
    case Modo::volee:
        return QStringLiteral("Rosata Volée %1").arg(m_indiceRosata + 1);
    case Modo::arrow:
        // No +1 here, because arrow numbers already start at 1.
        return QStringLiteral("Rosata Freccia %1").arg(m_indiceRosata);
    case Modo::target:
        return QStringLiteral("Rosata Bersaglio %1").arg(m_indiceRosata + 1);
    case Modo::total:
        break;
    }
    return QStringLiteral("Rosata Totale");
}

QString Rosata::sottotitolo() const
{
    const SchedaVisuale &s = m_scheda.scheda();
    switch (m_modoRosata) {
    case Modo::volee:
        return QStringLiteral("Totale: %1").arg(m_scheda.voleeSum(m_indiceRosata));
    case Modo::arrow: {
        const SchedaVisuale::PuntiFreccia p = s.puntiFreccia(m_indiceRosata, m_scheda.config());
        return QStringLiteral("Tiri: %1 — Media: %2").arg(p.conteggio).arg(testoFrecciaMedia(p.somma, p.conteggio));
    }
    case Modo::target:
        return QStringLiteral("Totale Bersaglio: %1").arg(s.totaleBersaglio(m_indiceRosata, m_scheda.config()));
    case Modo::total:
        break;
    }
    // Total mode gives, for example, "Totale: 540 — 20 volée", counting every end in the sheet.
    return QStringLiteral("Totale: %1 — %2 volée").arg(m_scheda.totale()).arg(s.volee.size());
}

} // namespace visual_score
