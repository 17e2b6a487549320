// State, editing rules, sums and saving of the visual score page; the views
// are built in visual_score_viste.cpp.
#include "native_visual_score_page.h"

#include "segno_non_inviato.h"
#include "visual_score_rosette_view.h"
#include "visual_score_target_area.h"
#include "visual_score_widgets_p.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"

#include <QResizeEvent>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;
using namespace visual_score;

// ---- Construction and lifecycle -----------------------------------------------

NativeVisualScorePage::NativeVisualScorePage(QString linkScore, int indiceAllenamento, int indiceScore,
                                             int indiceLista, bool solaLettura, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_linkScore(std::move(linkScore))
    , m_indiceAllenamento(indiceAllenamento)
    , m_indiceScore(indiceScore)
    , m_indiceLista(indiceLista)
    , m_solaLettura(solaLettura)
    // Into the record at once; the network and the device follow in the background.
    , m_salvataggio(SalvataggioScheda::nelloScore(m_riferimento,
                                                  [this] { return LinkScore::scriviVisuale(m_linkScore, m_scheda); }))
{
    if (!solaLettura)
        SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("NativeVisualScorePage"));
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

NativeVisualScorePage::~NativeVisualScorePage() = default;

void NativeVisualScorePage::eliminazione()
{
    if (!m_solaLettura)
        m_salvataggio.eliminazione();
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
    return m_scheda.totale(*m_config);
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

void NativeVisualScorePage::apriRosata(ModoRosata modo, int indice)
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
    return m_salvataggio.inAttesa();
}

void NativeVisualScorePage::_salvaBackground()
{
    if (!m_solaLettura)
        m_salvataggio.modificato();
}

void NativeVisualScorePage::_salvaOra()
{
    if (!m_solaLettura)
        m_salvataggio.modificato(SalvataggioScheda::Quando::Subito);
}

// ---- Rosette data -------------------------------------------------------------------

QList<Freccia> NativeVisualScorePage::frecceRosata() const
{
    QList<Freccia> frecce;
    const auto &volee = m_scheda.volee;
    switch (m_modoRosata) {
    case ModoRosata::volee:
        if (m_indiceRosata >= 0 && m_indiceRosata < volee.size())
            for (const BersaglioFrecce &b : volee[m_indiceRosata])
                frecce += b;
        break;
    case ModoRosata::arrow:
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                for (const Freccia &f : b)
                    if (f.numero == m_indiceRosata)
                        frecce.append(f);
        break;
    case ModoRosata::target:
        for (const VoleeFrecce &v : volee)
            if (m_indiceRosata >= 0 && m_indiceRosata < v.size())
                frecce += v[m_indiceRosata];
        break;
    case ModoRosata::total:
        for (const VoleeFrecce &v : volee)
            for (const BersaglioFrecce &b : v)
                frecce += b;
        break;
    }
    return frecce;
}

QString NativeVisualScorePage::titoloRosata() const
{
    switch (m_modoRosata) {
    case ModoRosata::volee:
        return QStringLiteral("Rosata Volée %1").arg(m_indiceRosata + 1);
    case ModoRosata::arrow:
        return QStringLiteral("Rosata Freccia %1").arg(m_indiceRosata);
    case ModoRosata::target:
        return QStringLiteral("Rosata Bersaglio %1").arg(m_indiceRosata + 1);
    case ModoRosata::total:
        break;
    }
    return QStringLiteral("Rosata Totale");
}

QString NativeVisualScorePage::sottotitoloRosata() const
{
    switch (m_modoRosata) {
    case ModoRosata::volee:
        return QStringLiteral("Totale: %1").arg(voleeSum(m_indiceRosata));
    case ModoRosata::arrow: {
        const SchedaVisuale::PuntiFreccia p = m_scheda.puntiFreccia(m_indiceRosata, *m_config);
        return QStringLiteral("Tiri: %1 — Media: %2").arg(p.conteggio).arg(testoFrecciaMedia(p.somma, p.conteggio));
    }
    case ModoRosata::target:
        return QStringLiteral("Totale Bersaglio: %1").arg(m_scheda.totaleBersaglio(m_indiceRosata, *m_config));
    case ModoRosata::total:
        break;
    }
    return QStringLiteral("Totale: %1 — %2 volée").arg(grandSum()).arg(m_scheda.volee.size());
}

int NativeVisualScorePage::colonneBersagli(int w, int bersagli)
{
    const int perLarghezza = w < 270 ? 1 : w < 360 ? 2 : w < 600 ? 3 : w < 800 ? 4 : w < 1000 ? 6 : 12;
    return std::max(1, std::min(bersagli, perLarghezza));
}

