#include "admin/iscritti_gare_admin_page.h"

#include "allenamenti_archivio.h"
#include "competizioni.h"
#include "connessione.h"
#include "dati_globali.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/foglio_inferiore.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/pulsanti.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Competizioni;

namespace {

QString dettaglioErrore(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

IscrittiGareAdminPage::IscrittiGareAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{}

void IscrittiGareAdminPage::impostazione()
{
    m_ascoltatore = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { _caricaIscritti(); });
    _caricaIscritti();
}

void IscrittiGareAdminPage::eliminazione() { ContatoreOsservabile::rimuoviAscoltatore(m_ascoltatore); }

QCoro::Task<> IscrittiGareAdminPage::_caricaIscritti()
{
    tk::Guardia g(this);
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    try {
        if (!c)
            throw ErroreConnessione(QStringLiteral("nessuna connessione"));
        const QString comando = QStringLiteral("get_vet_iscritti_gare");
        const QString risposta = co_await c->send(comando);
        TK_ESCI_SE_CHIUSA(g);
        if (!risposta.isEmpty() && risposta != QLatin1String("no")) {
            tk::Esito<Json> o = json::leggi(risposta, json::Atteso::Oggetto);
            if (!o)
                throw std::runtime_error(o.errore().toStdString());
            _iscritti = std::move(*o);
        }
    } catch (const std::exception &e) {
        if (!g)
            co_return;
        tk::console(QStringLiteral("Errore caricamento iscritti gare admin: ") + dettaglioErrore(e));
    }
    _caricamento = false;
    ricostruisci();
}

QCoro::Task<> IscrittiGareAdminPage::_cambiaStato(QString codice, int turno, QString tessera, QString stato,
                                                  bool disiscrizione)
{
    if (_occupato)
        co_return;
    tk::Guardia g(this);
    _occupato = true;
    tk::GuardiaSpinner spinner(this);
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    try {
        if (!c)
            throw ErroreConnessione(QStringLiteral("nessuna connessione"));
        const QString lettura = QStringLiteral("get_gare_from_arciere||") + tessera;
        const QString risposta = co_await c->send(lettura);
        TK_ESCI_SE_CHIUSA(g);
        tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
        if (!lista)
            throw std::runtime_error(lista.errore().toStdString());
        const int i = trovaIndice(*lista, codice);
        if (i >= 0) {
            if (!applicaStato((*lista)[size_t(i)], turno, stato, disiscrizione))
                throw std::runtime_error("turno " + std::to_string(turno + 1) + " non presente");
            const QString scrittura = QStringLiteral("set_gare_from_arciere||") + tessera + QStringLiteral("||")
                                      + ArchivioAllenamenti::testoPerComando(*lista);
            co_await c->send(scrittura);
            TK_ESCI_SE_CHIUSA(g);
        }
        co_await _caricaIscritti();
        TK_ESCI_SE_CHIUSA(g);
    } catch (const std::exception &e) {
        if (!g)
            co_return;
        tk::console(QStringLiteral("Errore aggiornamento stato: ") + dettaglioErrore(e));
    }
    spinner.chiudi();
    _occupato = false;
}

void IscrittiGareAdminPage::espansioneCambiata(const QString &codice, bool aperta)
{
    _espanse[codice] = aperta;
    if (!aperta) {
        _tuttoEspanso = false;
    } else {
        int aperte = 0;
        for (auto it = _iscritti.begin(); it != _iscritti.end(); ++it)
            aperte += _espanse.value(QString::fromStdString(it.key())) ? 1 : 0;
        if (aperte == int(_iscritti.size()))
            _tuttoEspanso = true;
    }
    ricostruisci();
}

void IscrittiGareAdminPage::alternaTutto()
{
    _tuttoEspanso = !_tuttoEspanso;
    for (auto it = _iscritti.begin(); it != _iscritti.end(); ++it)
        _espanse[QString::fromStdString(it.key())] = _tuttoEspanso;
    ricostruisci();
}

void IscrittiGareAdminPage::_mostraLegenda()
{
    auto *f = new tk::FoglioInferiore({});
    f->setObjectName(QStringLiteral("foglioLegenda"));
    f->contenuto()->addWidget(tk::etichetta(QStringLiteral("Legenda Stati"), {.dimensione = 20, .grassetto = true}));
    const std::pair<QString, const char *> voci[] = {{attesa, "Attesa"},
                                                     {confermato, "Confermato"},
                                                     {listaAttesa, "Lista d'attesa"},
                                                     {annullato, "Annullato"}};
    for (const auto &[segno, testo] : voci) {
        auto *h = new QHBoxLayout;
        h->addWidget(tk::etichetta(segno, {.dimensione = 20}));
        h->addWidget(tk::etichetta(QString::fromUtf8(testo)), 1);
        f->contenuto()->addLayout(h);
    }
    auto *h = new QHBoxLayout;
    h->addWidget(tk::etichettaIcona(QStringLiteral("cancel"), 24, tk::tema().testoSecondario));
    h->addWidget(tk::etichetta(QStringLiteral("Barrato = Disiscritto"),
                               {.barrato = true, .colore = tk::Ruolo::TestoSecondario}),
                 1);
    f->contenuto()->addLayout(h);
    f->mostra(this);
}

QWidget *IscrittiGareAdminPage::rigaRichiesta(const QString &codice, int turno, const Json &riga)
{
    const RigaIscrizione r = leggiRigaIscrizione(riga);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("rigaRichiesta"));
    w->setProperty("tessera", r.tessera);
    w->setProperty("disiscrizione", r.disiscrizione);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(8, 6, 8, 6);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    const std::optional<tk::Ruolo> grigio = r.disiscrizione ? std::optional(tk::Ruolo::TestoSecondario) : std::nullopt;
    auto *nome = tk::etichetta(r.nome, {.grassetto = true, .barrato = r.disiscrizione, .colore = grigio});
    nome->setObjectName(QStringLiteral("nomeRichiesta"));
    testi->addWidget(nome);
    const QString sotto = (r.dettaglio.isEmpty() ? QString() : r.dettaglio + u'\n') + QStringLiteral("Tessera: ") + r.tessera;
    auto *dettaglio = tk::etichetta(sotto, {.dimensione = 13, .colore = tk::Ruolo::TestoSecondario});
    dettaglio->setObjectName(QStringLiteral("dettaglioRichiesta"));
    testi->addWidget(dettaglio);
    h->addLayout(testi, 1);

    const QString attuale = r.disiscrizione ? r.statoDisiscrizione : r.stato;
    auto *menu = new QMenu(w);
    const QStringList scelte = r.disiscrizione ? QStringList{confermato, attesa}
                                               : QStringList{confermato, listaAttesa, annullato, attesa};
    for (const QString &s : scelte) {
        QAction *a = menu->addAction(s);
        connect(a, &QAction::triggered, this, [=, this] {
            if (s != attuale)
                _cambiaStato(codice, turno, r.tessera, s, r.disiscrizione);
        });
    }
    auto *stato = new QToolButton;
    stato->setObjectName(QStringLiteral("statoRichiesta"));
    stato->setText(attuale);
    stato->setMenu(menu);
    stato->setPopupMode(QToolButton::InstantPopup);
    stato->setAutoRaise(true);
    stato->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont f = stato->font();
    f.setPixelSize(20);
    stato->setFont(f);
    h->addWidget(stato, 0, Qt::AlignVCenter);
    return w;
}

void IscrittiGareAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Conferma Iscrizioni"));
    barraTitolo()->impostaAzioni({{.icona = QStringLiteral("info"), .suggerimento = QStringLiteral("Legenda"),
                                   .azione = [this] { _mostraLegenda(); }}});
    if (_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    if (_iscritti.empty()) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(tk::etichetta(QStringLiteral("Nessuna gara o iscritto trovato."), {.allineamento = Qt::AlignCenter}));
        return;
    }
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    auto *interruttore = tk::pulsante(_tuttoEspanso ? QStringLiteral("Comprimi tutto") : QStringLiteral("Espandi tutto"),
                                      tk::TipoPulsante::Testo,
                                      _tuttoEspanso ? QStringLiteral("unfold_less") : QStringLiteral("unfold_more"));
    interruttore->setObjectName(QStringLiteral("espandiTutto"));
    connect(interruttore, &QPushButton::clicked, this, [this] { alternaTutto(); });
    col->addWidget(interruttore, 0, Qt::AlignLeft);

    for (auto it = _iscritti.begin(); it != _iscritti.end(); ++it) {
        const QString codice = QString::fromStdString(it.key());
        const Json &voce = it.value();
        const QString descrizione = voce.is_array() && !voce.empty() ? json::qstr(voce[0]) : QString();
        auto *s = new tk::SezioneEspandibile({.titolo = QStringLiteral("Gara ") + codice,
                                              .sottotitolo = tk::etichetta(descrizione, {.dimensione = 12}),
                                              .aperta = _espanse.value(codice)});
        s->setObjectName(QStringLiteral("gara_") + codice);
        connect(s, &tk::SezioneEspandibile::apertaCambiata, this,
                [this, codice](bool aperta) { espansioneCambiata(codice, aperta); });
        const Json turni = voce.is_array() && voce.size() > 1 && voce[1].is_array() ? voce[1] : Json::array();
        for (size_t t = 0; t < turni.size(); ++t) {
            auto *testata = new QWidget;
            tk::riempi(testata, tk::Ruolo::PrimarioTenue);
            auto *ht = new QHBoxLayout(testata);
            ht->setContentsMargins(8, 4, 8, 4);
            ht->addWidget(tk::etichetta(QStringLiteral("Turno %1").arg(t + 1), tk::StileTesto::Grassetto));
            s->contenuto()->addWidget(testata);
            if (!turni[t].is_array())
                continue;
            for (const Json &riga : turni[t]) {
                s->contenuto()->addWidget(rigaRichiesta(codice, int(t), riga));
                auto *linea = new QFrame;
                linea->setFrameShape(QFrame::HLine);
                linea->setFrameShadow(QFrame::Plain);
                s->contenuto()->addWidget(linea);
            }
        }
        col->addWidget(s);
    }
    col->addStretch();
}
