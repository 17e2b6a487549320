#include "admin/gestione_magazzino_page.h"

#include "Contabilita/anno_contabile.h"
#include "Contabilita/scelta_arciere.h"
#include "admin/dettaglio_articolo_magazzino_page.h"
#include "admin/editor_articolo_magazzino_page.h"
#include "admin/riga_tessera.h"
#include "dati_globali.h"
#include "formati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/schede.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor verde(0x38, 0x8E, 0x3C), rosso(0xD3, 0x2F, 0x2F), arancione(0xF5, 0x7C, 0x00);

// An id, a code or a quantity as text: numbers without exponent.
QString testoValore(const Json &o, const char *chiave)
{
    if (!o.is_object() || !o.contains(chiave))
        return {};
    const Json &v = o[chiave];
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    if (v.is_number_float())
        return QString::number(v.get<double>(), 'f', 0);
    return json::qstr(v);
}

qint64 intero(const Json &o, const char *chiave)
{
    return qint64(json::numero(o, chiave, 0));
}

qint64 liberi(const Json &articolo)
{
    return intero(articolo, "quantita_totale") - intero(articolo, "quantita_in_prestito");
}

bool aperto(const Json &prestito)
{
    return !prestito.contains("data_restituzione") || prestito["data_restituzione"].is_null();
}

// The field as a whole number; not one counts as 0.
qint64 quantitaLetta(const QString &testo)
{
    bool ok = false;
    const qint64 v = testo.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QLabel *testo(const QString &t, tk::OpzioniEtichetta o = {})
{
    auto *l = tk::etichetta(t, o);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QWidget *listaScorrevole(QWidget *contenitore, QWidget *&corpo)
{
    delete corpo;
    auto *scorri = new QScrollArea;
    scorri->setWidgetResizable(true);
    scorri->setFrameShape(QFrame::NoFrame);
    auto *interno = new QWidget;
    scorri->setWidget(interno);
    corpo = scorri;
    contenitore->layout()->addWidget(scorri);
    return interno;
}

} // namespace

GestioneMagazzinoPage::GestioneMagazzinoPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("GestioneMagazzinoPage"));
    m_tabInventario = new QWidget;
    new QVBoxLayout(m_tabInventario);
    m_tabInventario->layout()->setContentsMargins(0, 0, 0, 0);

    m_tabPrestiti = new QWidget;
    auto *colP = new QVBoxLayout(m_tabPrestiti);
    colP->setContentsMargins(12, 8, 12, 0);
    auto *riga = new QHBoxLayout;
    m_cerca = new tk::CampoTesto;
    m_cerca->setObjectName(QStringLiteral("cercaPrestiti"));
    m_cerca->impostaSuggerimento(QStringLiteral("Cerca..."));
    m_cerca->editor()->addAction(tk::icona(QStringLiteral("search")), QLineEdit::LeadingPosition);
    connect(m_cerca->editor(), &QLineEdit::textChanged, this, [this](const QString &t) {
        _ricerca = t;
        costruisciPrestiti();
    });
    riga->addWidget(m_cerca, 1);
    auto *filtro = new QComboBox;
    filtro->setObjectName(QStringLiteral("filtroStato"));
    filtro->addItems({QStringLiteral("Tutti"), QStringLiteral("In Corso"), QStringLiteral("Restituiti")});
    connect(filtro, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        _filtroStato = t;
        costruisciPrestiti();
    });
    riga->addWidget(filtro);
    colP->addLayout(riga);

    m_schede = conserva(new tk::Schede(tk::Schede::Stile::SuBarraTitolo));
    m_schede->setObjectName(QStringLiteral("schedeMagazzino"));
    m_schede->aggiungi(QStringLiteral("Inventario"), [this] { return m_tabInventario; });
    m_schede->aggiungi(QStringLiteral("Prestiti & Storico"), [this] { return m_tabPrestiti; });
    m_attesa = conserva(new tk::IndicatoreProgresso);
    m_attesa->setObjectName(QStringLiteral("attesaMagazzino"));
    costruisciInventario();
    costruisciPrestiti();
}

void GestioneMagazzinoPage::impostazione()
{
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { _caricaDati(); });
    _caricaDati();
}

void GestioneMagazzinoPage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void GestioneMagazzinoPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Magazzino"));
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Articolo"), [this] { apriEditor(); });
    pulsanteFlottante()->impostaEtichetta(QStringLiteral("Nuovo Articolo"));
    impostaPulsanteFlottanteVisibile(true);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_schede);
    col->addWidget(m_attesa, 1, Qt::AlignCenter);
    aggiornaAttesa();
}

void GestioneMagazzinoPage::aggiornaAttesa()
{
    // One spinner stands in place of both tabs.
    m_attesa->setVisible(_caricamento);
    m_schede->vista()->setVisible(!_caricamento);
    if (auto *col = m_schede->parentWidget() ? qobject_cast<QVBoxLayout *>(m_schede->parentWidget()->layout()) : nullptr)
        col->setStretchFactor(m_schede, _caricamento ? 0 : 1);
}

// ---- loading -------------------------------------------------------------------

QCoro::Task<> GestioneMagazzinoPage::_caricaDati()
{
    tk::Guardia g(this);
    _caricamento = true;
    aggiornaAttesa();
    const auto leggi = [](const tk::Esito<QString> &r) -> std::optional<Json> {
        if (!r)
            return std::nullopt;
        if (*r == QLatin1String("no") || r->isEmpty())
            return Json::array();
        auto l = json::leggi(*r, json::Atteso::Lista);
        if (!l)
            return std::nullopt;
        return *l;
    };
    const tk::Esito<QString> inv = co_await inviaComando(QStringLiteral("get_inventario"));
    TK_ESCI_SE_CHIUSA(g);
    if (auto l = leggi(inv)) {
        _inventario = std::move(*l);
        const tk::Esito<QString> pre = co_await inviaComando(QStringLiteral("get_prestiti_magazzino"));
        TK_ESCI_SE_CHIUSA(g);
        if (auto p = leggi(pre))
            _prestiti = std::move(*p);
        else
            tk::console(QStringLiteral("Errore caricamento prestiti: ") + (pre ? *pre : pre.errore()));
    } else {
        tk::console(QStringLiteral("Errore caricamento inventario: ") + (inv ? *inv : inv.errore()));
    }
    _caricamento = false;
    costruisciInventario();
    costruisciPrestiti();
    aggiornaAttesa();
}

// ---- inventory tab ---------------------------------------------------------------

void GestioneMagazzinoPage::costruisciInventario()
{
    QWidget *interno = listaScorrevole(m_tabInventario, m_corpoInventario);
    auto *col = new QVBoxLayout(interno);
    col->setContentsMargins(12, 8, 12, 80);
    if (_inventario.empty()) {
        col->addStretch();
        col->addWidget(tk::etichetta(QStringLiteral("Nessun articolo in magazzino."),
                                     {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
        col->addStretch();
        return;
    }
    for (const Json &a : _inventario) {
        const qint64 free = liberi(a);
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardArticolo"));
        card->setProperty("idArticolo", testoValore(a, "id_articolo"));
        card->impostaCliccabile(true);
        auto *riga = new QHBoxLayout;
        card->colonna()->addLayout(riga);
        auto *badge = tk::etichettaIcona(free < 1 ? QStringLiteral("cancel") : QStringLiteral("check_circle"), 36,
                                         free < 1 ? rosso : verde);
        badge->setObjectName(free < 1 ? QStringLiteral("badgeEsaurito") : QStringLiteral("badgeDisponibile"));
        riga->addWidget(badge);
        auto *testi = new QVBoxLayout;
        testi->addWidget(testo(QStringLiteral("%1 (Cod: %2)").arg(json::testo(a, "nome"), testoValore(a, "codice_univoco")),
                               {.stile = tk::StileTesto::Grassetto}));
        const QString categoria = json::testo(a, "nome_categoria");
        testi->addWidget(testo(QStringLiteral("Categoria: ") + (categoria.isEmpty() ? QStringLiteral("N/A") : categoria),
                               {.stile = tk::StileTesto::Piccolo}));
        auto *disp = testo(QStringLiteral("Disponibili: %1 su %2").arg(free).arg(intero(a, "quantita_totale")),
                           {.stile = tk::StileTesto::Piccolo});
        disp->setObjectName(QStringLiteral("disponibili"));
        testi->addWidget(disp);
        riga->addLayout(testi, 1);
        auto *presta = tk::pulsante(QStringLiteral("Presta"), tk::TipoPulsante::Tonale);
        presta->setObjectName(QStringLiteral("presta"));
        presta->setEnabled(free >= 1);
        connect(presta, &QPushButton::clicked, this, [this, a] { _mostraDialogPrestito(a); });
        riga->addWidget(presta);
        connect(card, &tk::Card::cliccata, this, [this, a] { apriDettaglio(a); });
        col->addWidget(card);
    }
    col->addStretch();
}

// ---- loans tab -------------------------------------------------------------------

bool GestioneMagazzinoPage::passaFiltro(const Json &p, const QString &ricerca, const QString &filtroStato)
{
    const QString r = ricerca.toLower();
    const bool testoOk = json::testo(p, "nome_arciere").toLower().contains(r)
                         || json::testo(p, "nome_articolo").toLower().contains(r);
    if (!testoOk)
        return false;
    if (filtroStato == QLatin1String("In Corso"))
        return aperto(p);
    if (filtroStato == QLatin1String("Restituiti"))
        return !aperto(p);
    return true;
}

void GestioneMagazzinoPage::costruisciPrestiti()
{
    QWidget *interno = listaScorrevole(m_tabPrestiti, m_corpoPrestiti);
    auto *col = new QVBoxLayout(interno);
    col->setContentsMargins(0, 8, 0, 80);
    int mostrati = 0;
    for (const Json &p : _prestiti) {
        if (!passaFiltro(p, _ricerca, _filtroStato))
            continue;
        ++mostrati;
        const bool inCorso = aperto(p);
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardPrestito"));
        card->setProperty("idPrestito", testoValore(p, "id_prestito"));
        auto *riga = new QHBoxLayout;
        card->colonna()->addLayout(riga);
        riga->addWidget(tk::etichettaIcona(inCorso ? QStringLiteral("timer") : QStringLiteral("done_all"), 28,
                                           inCorso ? arancione : verde));
        auto *testi = new QVBoxLayout;
        testi->addWidget(testo(QStringLiteral("%1 -> %2").arg(json::testo(p, "nome_arciere"), json::testo(p, "nome_articolo")),
                               {.stile = tk::StileTesto::Grassetto}));
        testi->addWidget(testo(QStringLiteral("Qta: %1 | Prestato il: %2")
                                   .arg(testoValore(p, "quantita_prestata"),
                                        formattaDataIt(json::qstr(p.value("data_prestito", Json())))),
                               {.stile = tk::StileTesto::Piccolo}));
        auto *seconda = testo(inCorso ? QStringLiteral("Scadenza: ") + formattaDataIt(json::qstr(p.value("data_scadenza", Json())))
                                      : QStringLiteral("Restituito il: ")
                                            + formattaDataIt(json::qstr(p.value("data_restituzione", Json()))),
                              {.stile = tk::StileTesto::Piccolo});
        seconda->setObjectName(QStringLiteral("secondaRiga"));
        testi->addWidget(seconda);
        riga->addLayout(testi, 1);
        if (inCorso) {
            auto *ritira = tk::pulsante(QStringLiteral("Ritira"), tk::TipoPulsante::Tonale);
            ritira->setObjectName(QStringLiteral("ritira"));
            connect(ritira, &QPushButton::clicked, this, [this, p] { _mostraDialogRestituzione(p); });
            riga->addWidget(ritira);
        } else {
            riga->addWidget(tk::etichetta(QStringLiteral("Chiuso"), {.stile = tk::StileTesto::Grassetto, .coloreDato = verde}));
        }
        col->addWidget(card);
    }
    if (mostrati == 0) {
        col->addStretch();
        col->addWidget(tk::etichetta(QStringLiteral("Nessun prestito trovato."),
                                     {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
    }
    col->addStretch();
}

// ---- navigation ----------------------------------------------------------------

QCoro::Task<> GestioneMagazzinoPage::apriEditor()
{
    tk::Guardia g(this);
    auto *editor = new EditorArticoloMagazzinoPage;
    co_await tk::Navigatore::di(this)->push(editor);
    TK_ESCI_SE_CHIUSA(g);
    _caricaDati();
}

QCoro::Task<> GestioneMagazzinoPage::apriDettaglio(Json articolo)
{
    tk::Guardia g(this);
    auto *dettaglio = new DettaglioArticoloMagazzinoPage(std::move(articolo));
    const QVariant v = co_await tk::Navigatore::di(this)->push(dettaglio);
    TK_ESCI_SE_CHIUSA(g);
    if (v.toBool())
        _caricaDati();
}

// ---- dialogs ---------------------------------------------------------------------

QCoro::Task<> GestioneMagazzinoPage::inviaModifica(QString comando, QString cosa)
{
    tk::Guardia g(this);
    _caricamento = true;
    aggiornaAttesa();
    const tk::Esito<QString> r = co_await inviaComando(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        tk::console(QStringLiteral("Errore %1: %2").arg(cosa, r.errore()));
        _caricamento = false;
        aggiornaAttesa();
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore di connessione."),
                                          .tipo = tk::TipoMessaggio::Errore});
    }
    _caricaDati();
}

QCoro::Task<> GestioneMagazzinoPage::_mostraDialogPrestito(Json articolo)
{
    tk::Guardia g(this);
    const qint64 free = liberi(articolo);
    if (free <= 0) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Articolo esaurito, impossibile prestare.")});
        co_return;
    }
    const tk::Esito<QString> r = co_await inviaComando(QStringLiteral("get_tessere"));
    TK_ESCI_SE_CHIUSA(g);
    Json righe = Json::array();
    if (!r) {
        tk::console(QStringLiteral("Errore caricamento arcieri: ") + r.errore());
        co_return;
    }
    if (*r != QLatin1String("no") && !r->isEmpty()) {
        auto letto = json::leggi(*r, json::Atteso::Lista);
        if (!letto) {
            tk::console(QStringLiteral("Errore caricamento arcieri: ") + letto.errore());
            co_return;
        }
        for (Json &riga : *letto)
            if (riga.is_array() && riga.size() >= 3 && !RigaTessera::base(riga))
                righe.push_back(std::move(riga));
    }

    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Presta ") + json::testo(articolo, "nome")});
    d->setObjectName(QStringLiteral("dialogPrestito"));
    auto *arciere = new SceltaArciere;
    arciere->campo()->impostaEtichetta(QStringLiteral("Cerca Arciere"));
    arciere->impostaRighe(righe);
    d->contenuto()->addWidget(arciere);
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità da prestare (Max %1)").arg(free));
    quantita->setObjectName(QStringLiteral("quantitaPrestito"));
    quantita->impostaSoloNumeri(true);
    quantita->impostaTesto(QStringLiteral("1"));
    d->contenuto()->addWidget(quantita);
    auto scadenza = std::make_shared<std::optional<QDate>>();
    auto *rigaData = tk::pulsante(QStringLiteral("Data scadenza (Opzionale)"), tk::TipoPulsante::Voce,
                                  QStringLiteral("calendar_today"));
    rigaData->setObjectName(QStringLiteral("dataScadenza"));
    d->contenuto()->addWidget(rigaData);
    auto *testoData = testo(QStringLiteral("Nessuna scadenza fissa"), {.stile = tk::StileTesto::Piccolo});
    testoData->setObjectName(QStringLiteral("testoScadenza"));
    d->contenuto()->addWidget(testoData);
    connect(rigaData, &QPushButton::clicked, d, [d, scadenza, testoData]() -> QCoro::Task<> {
        tk::Guardia gd(d);
        const QDate oggi = QDate::currentDate();
        auto scelta = tk::scegliData(d, {.iniziale = oggi, .primo = oggi, .ultimo = QDate(2100, 1, 1)});
        const std::optional<QDate> data = co_await scelta;
        TK_ESCI_SE_CHIUSA(gd);
        if (!data)
            co_return;
        *scadenza = *data;
        testoData->setText(QStringLiteral("%1/%2/%3").arg(data->day()).arg(data->month()).arg(data->year()));
    });
    d->aggiungiAzione(QStringLiteral("Annulla"));
    const QString idArticolo = testoValore(articolo, "id_articolo");
    d->aggiungiAzione(QStringLiteral("Conferma Prestito"), tk::Dialogo::Ruolo::Primaria,
                      [this, d, arciere, quantita, scadenza, free, idArticolo] {
                          const qint64 q = quantitaLetta(quantita->testo());
                          const std::optional<QString> tessera = arciere->tessera();
                          if (!tessera || q <= 0 || q > free)
                              return;
                          const QString data = *scadenza ? (*scadenza)->toString(QStringLiteral("yyyy-MM-dd"))
                                                         : QStringLiteral("None");
                          const QString comando = QStringLiteral("crea_prestito||%1||%2||%3||%4")
                                                      .arg(idArticolo, *tessera).arg(q).arg(data);
                          d->chiudi(true);
                          inviaModifica(comando, QStringLiteral("creazione prestito"));
                      });
    auto mostra = d->mostra(this);
    co_await mostra;
}

QCoro::Task<> GestioneMagazzinoPage::_mostraDialogRestituzione(Json prestito)
{
    const qint64 lenti = intero(prestito, "quantita_prestata");
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Registra Restituzione")});
    d->setObjectName(QStringLiteral("dialogRestituzione"));
    d->contenuto()->addWidget(testo(QStringLiteral("Stai ritirando l'articolo:\n%1 (Cod: %2)")
                                        .arg(json::testo(prestito, "nome_articolo"), testoValore(prestito, "codice_univoco"))));
    auto *quantita = new tk::CampoTesto(QStringLiteral("Quantità restituita (Max %1)").arg(lenti));
    quantita->setObjectName(QStringLiteral("quantitaRestituita"));
    quantita->impostaSoloNumeri(true);
    quantita->impostaTesto(QString::number(lenti));
    d->contenuto()->addWidget(quantita);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    const QString id = testoValore(prestito, "id_prestito");
    d->aggiungiAzione(QStringLiteral("Conferma Restituzione"), tk::Dialogo::Ruolo::Primaria, [this, d, quantita, lenti, id] {
        const qint64 q = quantitaLetta(quantita->testo());
        if (q <= 0 || q > lenti)
            return;
        d->chiudi(true);
        inviaModifica(QStringLiteral("chiudi_prestito||%1||%2").arg(id).arg(q), QStringLiteral("restituzione prestito"));
    });
    auto mostra = d->mostra(this);
    co_await mostra;
}
