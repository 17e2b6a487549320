/*
 * Draws one athlete's score totals per day for the instructor's hub. The assigned trainings come
 * in with the constructor, and the shared ones are fetched once when it is built. Until that fetch
 * ends, the widget shows only a spinner. Then it rebuilds with the choice row and the chart box
 * and emits `caricato`. Each change of choice recomputes `m_punti` through `preparaDati` and
 * repaints. The box's painter reads `m_punti` when it paints, and a tap maps back to the same list
 * by index.
 */
#include "admin/grafico_atleta_admin_widget.h"

#include "comando.h"
#include "dati_globali.h"
#include "generic_web_view_page.h"
#include "grafico_allenamenti_widget.h"
#include "link_score.h"
#include "tipi_allenamento.h"
#include "toolkit/guardia.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

// ---- ChartPainterAdmin: the trend chart's painter ---------------------------

ChartPainter ChartPainterAdmin::pittore() const
{
    ChartPainter cp;
    // The trend painter takes dates only, so each point's midnight time is dropped, and its
    // surface colour is this painter's background.
    cp.punti.reserve(punti.size());
    for (const PuntoGraficoAdmin &pt : punti)
        cp.punti.append({pt.data.date(), pt.valore});
    cp.coloreLinea = coloreLinea;
    cp.coloreTesto = coloreTesto;
    cp.coloreGriglia = coloreGriglia;
    cp.coloreSuperficie = coloreSfondo;
    return cp;
}

void ChartPainterAdmin::paint(QPainter &p, QSizeF dimensione) const { pittore().paint(p, dimensione); }

// ---- the widget -------------------------------------------------------------

const QStringList &GraficoAtletaAdminWidget::opzioniSorgente()
{
    // `preparaDati` tests the source only against "Assegnati" and "Condivisi", so "Entrambi" takes
    // both lists.
    static const QStringList o = {"Condivisi", "Assegnati", "Entrambi"};
    return o;
}

GraficoAtletaAdminWidget::GraficoAtletaAdminWidget(QString tessera, Json allenamentiAssegnati, QWidget *genitore)
    : QWidget(genitore)
    , m_tessera(std::move(tessera))
    , m_allenamentiAssegnati(allenamentiAssegnati.is_array() ? std::move(allenamentiAssegnati) : Json::array())
    , m_scelte(opzioniSorgente(), QStringLiteral("Assegnati"))
{
    setObjectName(QStringLiteral("graficoAtleta"));
    auto *colonna = new QVBoxLayout(this);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);
    costruisci();
    // Not awaited: the constructor returns while the request runs, and the first `costruisci`
    // shows the spinner because `m_caricamento` starts true.
    scaricaPersonali();
}

QWidget *GraficoAtletaAdminWidget::area() const { return m_area; }

void GraficoAtletaAdminWidget::costruisci()
{
    QLayout *colonna = layout();
    // The old widgets are freed with `deleteLater` because a rebuild can start from a callback of
    // a widget being replaced.
    while (QLayoutItem *it = colonna->takeAt(0)) {
        if (QWidget *w = it->widget())
            w->deleteLater();
        delete it;
    }
    // Cleared on every rebuild, so `aggiorna` and `tocco` do nothing while the spinner is shown.
    m_area = nullptr;
    if (m_caricamento) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(20, 20, 20, 20);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        colonna->addWidget(box);
        return;
    }
    auto *corpo = new QWidget;
    auto *c = new QVBoxLayout(corpo);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    c->addLayout(m_scelte.costruisci([this] { aggiorna(); }));
    c->addSpacing(16);
    m_area = new AreaGrafico(
        [this] {
            ChartPainterAdmin cp;
            cp.punti = m_punti;
            cp.coloreLinea = coloreDelTipo();
            return cp.pittore();
        },
        [this](double x) { tocco(x); }, this);
    c->addWidget(m_area);
    colonna->addWidget(corpo);
    aggiorna();
}

void GraficoAtletaAdminWidget::impostaScelte(const QString &tipo, const QString &periodo, const QString &sorgente,
                                             const QString &calcolo)
{
    m_scelte.imposta(tipo, periodo, sorgente, calcolo);
    aggiorna();
}

void GraficoAtletaAdminWidget::aggiorna()
{
    m_punti = preparaDati();
    if (m_area)
        m_area->ridisegna();
}

QCoro::Task<> GraficoAtletaAdminWidget::scaricaPersonali()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(Comando(QStringLiteral("get_allenamenti_publici")) << m_tessera);
    tk::Esito<Json> lista = co_await invio;
    // Returns without touching members if the widget was destroyed during the request.
    TK_ESCI_SE_CHIUSA(g);
    // A failure keeps what is shown; "[]" shows none.
    if (lista)
        m_condivisi = std::move(*lista);
    else if (motivo(lista) == Motivo::ElencoVuoto)
        m_condivisi = Json::array();
    m_caricamento = false;
    costruisci();
    emit caricato();
}

QColor GraficoAtletaAdminWidget::coloreDelTipo() const
{
    return TipiAllenamento::getColorePerTipo(m_scelte.tipo());
}

QList<PuntoGraficoAdmin> GraficoAtletaAdminWidget::preparaDati() const
{
    // Pointers into the member lists avoid copying them; they stay valid because nothing changes
    // those lists during this const call.
    QList<const Json *> sorgenti;
    auto prendi = [&](const Json &lista) {
        for (const Json &a : lista)
            sorgenti.append(&a);
    };
    if (m_scelte.sorgente() != QLatin1String("Assegnati"))
        prendi(m_condivisi);
    if (m_scelte.sorgente() != QLatin1String("Condivisi"))
        prendi(m_allenamentiAssegnati);
    if (sorgenti.isEmpty())
        return {};

    // The start is a day: a training dated exactly on it counts.
    const std::optional<int> periodo = m_scelte.giorniPeriodo();
    // With no period every date from 1900 on passes, which in practice means all trainings.
    const QDate inizio = periodo ? DatiGlobali::adesso().date().addDays(-*periodo) : QDate(1900, 1, 1);

    struct Giorno
    {
        QList<int> totali;
        QString url;
    };
    // The map keeps days in ascending order, which gives the oldest-first order the painter
    // expects. Only days with at least one usable total get an entry.
    std::map<QDate, Giorno> giorni;
    for (const Json *p : sorgenti) {
        const Json &a = *p;
        if (!a.is_object())
            continue;
        if (TipiAllenamento::macroCategoriaDiTipo(json::testo(a, "tipo")) != m_scelte.tipo())
            continue;
        const QDate giorno = GraficoAllenamentiWidget::parseData(json::testo(a, "data")).date();
        if (giorno < inizio)
            continue;
        const Json &score = json::lista(a, "score");
        for (const Json &voce : score) {
            const QString link = json::qstr(voce);
            // Only links that carry a total count, and `LinkScore::totale` must also read a number
            // from them.
            if (!link.contains(QLatin1String("tot=")))
                continue;
            const std::optional<int> t = LinkScore::totale(link);
            if (!t)
                continue;
            Giorno &g = giorni[giorno];
            g.totali.append(*t);
            // Overwritten on each total, so the day keeps the link read last. For example, two
            // sheets on one day with totals 300 and 320 give `totali` = {300, 320}, which
            // `valoreGiorno` reduces to one value. The URL is that of the 320 sheet.
            g.url = link;
        }
    }

    QList<PuntoGraficoAdmin> punti;
    for (const auto &[data, g] : giorni)
        punti.append({data.startOfDay(), m_scelte.valoreGiorno(g.totali), g.url});
    return punti;
}

std::optional<QString> GraficoAtletaAdminWidget::tocco(double x)
{
    if (!m_area)
        return std::nullopt;
    // The index is derived only from the point count, the box width and `x`, the same layout the
    // painter used, so it indexes `m_punti` directly.
    const std::optional<int> i = ChartPainter::puntoToccato(int(m_punti.size()), m_area->width(), x);
    if (!i)
        return std::nullopt;
    const QString url = m_punti[*i].url;
    if (tk::Navigatore *nav = tk::Navigatore::di(this))
        nav->push(new GenericWebViewPage(url));
    // The link is returned even when no navigator is found and nothing is opened.
    return url;
}
