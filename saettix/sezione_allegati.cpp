#include "sezione_allegati.h"

#include "Contabilita/tessera_file.h"
#include "dati_globali.h"
#include "fotocamera.h"
#include "preparazione_immagini.h"
#include "tessera_allegato.h"
#include "toolkit/card.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using T = TrasferimentoAPacchetti;

namespace {

constexpr int spazio = 8;

QAbstractButton *pulsanteDi(const ComandoAllegati &c, bool soloIcona)
{
    QAbstractButton *b = soloIcona ? static_cast<QAbstractButton *>(tk::pulsanteIcona(c.icona, c.testo))
                                   : tk::pulsante(c.testo, c.tipo, c.icona);
    b->setObjectName(c.nome);
    QObject::connect(b, &QAbstractButton::clicked, b, [azione = c.azione] {
        if (azione)
            azione();
    });
    return b;
}

QHBoxLayout *testata(QWidget *pagina, const OpzioniSezioneAllegati &o)
{
    auto *riga = new QHBoxLayout;
    const bool comandi = !o.comandi.isEmpty();
    tk::OpzioniEtichetta stile{.stile = tk::StileTesto::Grassetto};
    if (comandi)
        stile.aCapo = false;
    auto *titolo = tk::etichetta(o.titolo, stile);
    titolo->setObjectName(o.nomeTitolo);
    if (o.larghezzaTitolo > 0) {
        titolo->setText(titolo->fontMetrics().elidedText(o.titolo, Qt::ElideRight, o.larghezzaTitolo));
        titolo->setMaximumWidth(o.larghezzaTitolo);
        titolo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    riga->addWidget(titolo, 1);
    for (const ComandoAllegati &c : o.comandi) {
        QAbstractButton *b = pulsanteDi(c, o.soloIcone);
        b->setEnabled(!o.preparazione);
        riga->addWidget(b);
    }
    if (o.gestione) {
        const GestioneAllegati &g = *o.gestione;
        auto *b = tk::pulsante(g.attiva ? QStringLiteral("Fine") : g.testo, tk::TipoPulsante::Testo,
                               g.attiva ? QStringLiteral("check") : QStringLiteral("settings"));
        b->setObjectName(g.nome);
        QObject::connect(b, &QPushButton::clicked, pagina, [cambia = g.cambia] {
            if (cambia)
                cambia();
        });
        riga->addWidget(b);
    }
    return riga;
}

void tessere(QVBoxLayout *col, QWidget *pagina, const OpzioniSezioneAllegati &o)
{
    const int larghezza = qMin(tk::tema().larghezzaModulo, pagina->window()->width()) - 32;
    if (o.tessereCard) {
        // As many columns as fit `lato`, the tiles shrunk to fill them.
        const int colonne = qMax(1, (larghezza + spazio) / (o.lato + spazio));
        const int lato = qMin(o.lato, (larghezza - (colonne - 1) * spazio) / colonne);
        auto *griglia = new QGridLayout;
        griglia->setSpacing(spazio);
        for (int i = 0; i < o.voci.size(); ++i) {
            const VoceAllegati &v = o.voci[i];
            QWidget *t = v.badge ? tesseraFile(v.nome, v.b64, lato, o.iconaBadge, v.badge) : tesseraFile(v.nome, v.b64, lato);
            if (v.tocco && !v.badge) {
                auto *c = static_cast<tk::Card *>(t);
                c->impostaCliccabile(true);
                QObject::connect(c, &tk::Card::cliccata, pagina, v.tocco);
            }
            griglia->addWidget(t, i / colonne, i % colonne, Qt::AlignLeft | Qt::AlignTop);
        }
        griglia->setColumnStretch(colonne, 1);
        col->addLayout(griglia);
        return;
    }
    const int lato = o.trePerRiga ? qMax(60, (larghezza - 2 * spazio) / 3 - 1) : o.lato;
    auto *griglia = new GrigliaTessere(lato, spazio);
    for (const VoceAllegati &v : o.voci)
        griglia->aggiungi(new TesseraAllegato(v.nome, v.anteprima, lato, v.tocco, v.badge, o.iconaBadge));
    col->addWidget(griglia);
}

} // namespace

void costruisciSezioneAllegati(QVBoxLayout *col, QWidget *pagina, const OpzioniSezioneAllegati &o)
{
    col->addLayout(testata(pagina, o));
    if (o.preparazione) {
        auto *barra = new QProgressBar;
        barra->setObjectName(o.nomePreparazione);
        barra->setRange(0, 0);
        barra->setTextVisible(false);
        barra->setFixedHeight(4);
        col->addWidget(barra);
    }
    if (o.inCorso) {
        auto *anello = new tk::IndicatoreProgresso(o.latoAnello);
        anello->setObjectName(o.nomeAnello);
        col->addWidget(anello, 0, Qt::AlignCenter);
        if (o.conStato) {
            if (!o.stato.isEmpty())
                anello->impostaValore(o.progresso);
            auto *t = tk::etichetta(o.stato.isEmpty() ? QStringLiteral("Recupero informazioni allegati...") : o.stato,
                                    {.allineamento = Qt::AlignCenter, .aCapo = true});
            t->setObjectName(o.nomeStato);
            col->addWidget(t);
        }
        return;
    }
    if (!o.voci.isEmpty()) {
        tessere(col, pagina, o);
    } else if (!o.testoVuoto.isEmpty()) {
        auto *v = tk::etichetta(o.testoVuoto, {.stile = o.stileVuoto, .colore = tk::Ruolo::TestoSecondario});
        v->setObjectName(o.nomeVuoto);
        col->addWidget(v);
    }
    if (o.gestione && o.gestione->attiva && !o.gestione->comandi.isEmpty()) {
        auto *r = new QHBoxLayout;
        for (const ComandoAllegati &c : o.gestione->comandi) {
            QAbstractButton *b = pulsanteDi(c, false);
            if (o.gestione->altezzaComandi > 0)
                b->setFixedHeight(o.gestione->altezzaComandi);
            r->addWidget(b, 1);
        }
        col->addLayout(r);
    }
}

QCoro::Task<EsitoLettura> leggiPercorsi(QWidget *pagina, QStringList percorsi, OpzioniLettura o,
                                        std::function<QCoro::Task<bool>(FileDaCaricare)> prendi)
{
    tk::Guardia g(pagina);
    const auto pieno = [&o] { return o.posti && o.posti() <= 0; };
    for (const QString &p : percorsi) {
        if (pieno())
            co_return EsitoLettura::Piena;
        if (o.limiteDimensione && QFileInfo(p).size() > T::dimensioneMassimaFile) {
            if (!o.testoTroppoGrande.isEmpty())
                tk::BarraMessaggio::mostra(pagina, {.testo = o.testoTroppoGrande.arg(T::nomeBase(p)),
                                                    .tipo = tk::TipoMessaggio::Avviso});
            continue;
        }
        auto lettura = T::leggiFile(p);
        std::optional<FileDaCaricare> f = co_await lettura;
        if (!g)
            co_return EsitoLettura::Chiusa;
        if (!f) {
            if (o.illeggibile)
                o.illeggibile(p);
            if (o.fermaSeIlleggibile)
                co_return EsitoLettura::Fermata;
            continue;
        }
        if (pieno())
            co_return EsitoLettura::Piena;
        QCoro::Task<bool> presa = prendi(std::move(*f));
        const bool avanti = co_await presa;
        if (!g)
            co_return EsitoLettura::Chiusa;
        if (!avanti)
            co_return EsitoLettura::Fermata;
    }
    co_return EsitoLettura::Finita;
}

QCoro::Task<std::optional<FileDaCaricare>> fotoScattata(QWidget *pagina, QString nome, std::function<void()> presa)
{
    tk::Guardia g(pagina);
    auto scatto = fotocamera::scatta(pagina);
    const std::optional<QByteArray> jpeg = co_await scatto;
    if (!g || !jpeg || jpeg->isEmpty())
        co_return std::nullopt;
    if (presa)
        presa();
    auto preparazione = immagini::prepara(*jpeg);
    const std::optional<QString> b64 = co_await preparazione;
    if (!g)
        co_return std::nullopt;
    co_return FileDaCaricare{nome.arg(QDateTime::currentMSecsSinceEpoch()), b64.value_or(QString::fromLatin1(jpeg->toBase64()))};
}

QCoro::Task<RecordCreato> creaRecord(QString comando)
{
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(comando);
    const tk::Esito<QString> r = co_await invio;
    if (!r)
        co_return RecordCreato{.causa = r.errore(), .connessione = true};
    // "Errore", empty, or no id: no record.
    bool ok = false;
    const qint64 id = r->trimmed().toLongLong(&ok);
    if (!ok || id < 1)
        co_return RecordCreato{.causa = QStringLiteral("risposta ") + *r};
    co_return RecordCreato{.id = id};
}
