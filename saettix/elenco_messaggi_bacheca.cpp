#include "elenco_messaggi_bacheca.h"

#include "dati_globali.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/testi.h"
#include "toolkit/tira_per_aggiornare.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

int numeroAllegati(const Json &messaggio)
{
    if (!messaggio.is_object())
        return 0;
    const auto it = messaggio.find("paths_allegati");
    if (it == messaggio.end() || !it->is_string())
        return 0;
    const tk::Esito<Json> lista = json::leggi(json::qstr(*it), json::Atteso::Lista);
    return lista ? int(lista->size()) : 0;
}

qint64 idMessaggio(const Json &messaggio)
{
    if (!messaggio.is_object())
        return 0;
    const auto it = messaggio.find("id_messaggio");
    if (it == messaggio.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = json::qstr(*it).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    return 0;
}

ElencoMessaggiBacheca::ElencoMessaggiBacheca(QWidget *genitore) : QWidget(genitore)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    _campoRicerca = new QLineEdit;
    _campoRicerca->setObjectName(QStringLiteral("campoRicerca"));
    _campoRicerca->setPlaceholderText(QStringLiteral("Cerca in bacheca..."));
    _campoRicerca->addAction(tk::icona(QStringLiteral("search"), tk::tema().testoSecondario), QLineEdit::LeadingPosition);
    m_svuota = _campoRicerca->addAction(tk::icona(QStringLiteral("clear"), tk::tema().testoSecondario),
                                        QLineEdit::TrailingPosition);
    m_svuota->setObjectName(QStringLiteral("svuotaRicerca"));
    m_svuota->setVisible(false);
    connect(m_svuota, &QAction::triggered, this, &ElencoMessaggiBacheca::svuotaRicerca);
    connect(_campoRicerca, &QLineEdit::returnPressed, this, &ElencoMessaggiBacheca::cerca);
    auto *rigaCampo = new QHBoxLayout;
    rigaCampo->setContentsMargins(tk::tema().margine, tk::tema().margine, tk::tema().margine, 8);
    rigaCampo->addWidget(_campoRicerca);
    col->addLayout(rigaCampo);

    m_pila = new QStackedLayout;
    col->addLayout(m_pila, 1);

    auto *contenuto = new QWidget;
    m_colonna = new QVBoxLayout(contenuto);
    m_colonna->setContentsMargins(tk::tema().margine, 0, tk::tema().margine, tk::tema().margine);
    m_colonna->setSpacing(tk::tema().spaziatura - 2 * tk::Card::margineOmbra());
    m_rigaSpinner = new QWidget;
    m_rigaSpinner->setObjectName(QStringLiteral("rigaSpinner"));
    auto *rs = new QHBoxLayout(m_rigaSpinner);
    rs->addWidget(new tk::IndicatoreProgresso(32), 0, Qt::AlignCenter);
    m_colonna->addWidget(m_rigaSpinner);
    m_colonna->addStretch();
    _scorrimento = tk::scorrimento(contenuto);
    _scorrimento->setObjectName(QStringLiteral("elencoBacheca"));
    m_pila->addWidget(_scorrimento);
    m_tira = new tk::TiraPerAggiornare(_scorrimento, [this]() -> QCoro::Task<> { co_await _caricaMessaggi(true); });
    connect(_scorrimento->verticalScrollBar(), &QScrollBar::valueChanged, this, &ElencoMessaggiBacheca::controllaScorrimento);
    connect(_scorrimento->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ElencoMessaggiBacheca::controllaScorrimento);

    m_vuota = tk::etichetta(QStringLiteral("La bacheca è vuota."),
                            {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
    m_vuota->setObjectName(QStringLiteral("bachecaVuota"));
    m_pila->addWidget(m_vuota);
    aggiorna();
}

void ElencoMessaggiBacheca::impostaTesti(const QString &suggerimento, const QString &vuota)
{
    _campoRicerca->setPlaceholderText(suggerimento);
    m_vuota->setText(vuota);
}

void ElencoMessaggiBacheca::cerca()
{
    _testoRicerca = _campoRicerca->text();
    m_svuota->setVisible(!_testoRicerca.isEmpty());
    _caricaMessaggi(true);
}

void ElencoMessaggiBacheca::svuotaRicerca()
{
    _campoRicerca->clear();
    _testoRicerca.clear();
    m_svuota->setVisible(false);
    _caricaMessaggi(true);
}

void ElencoMessaggiBacheca::aggiorna()
{
    const bool elenco = !_messaggi.empty() || _inCaricamento;
    m_pila->setCurrentIndex(elenco ? 0 : 1);
    m_rigaSpinner->setVisible(_altriDisponibili);
}

void ElencoMessaggiBacheca::aggiungiCard(const Json &m)
{
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardMessaggio"));
    card->impostaCliccabile(true);
    auto *riga = new QHBoxLayout;
    const auto titolo = m.find("titolo");
    auto *t = tk::etichetta(titolo != m.end() && titolo->is_string() ? json::qstr(*titolo) : QStringLiteral("Senza Titolo"),
                            tk::StileTesto::Grassetto);
    t->setObjectName(QStringLiteral("titoloMessaggio"));
    t->setWordWrap(true);
    riga->addWidget(t, 1);
    if (const int n = numeroAllegati(m); n > 0) {
        riga->addWidget(tk::etichettaIcona(QStringLiteral("attach_file"), 18, tk::tema().testoSecondario));
        auto *conto = tk::etichetta(QString::number(n), tk::StileTesto::Piccolo);
        conto->setObjectName(QStringLiteral("numeroAllegati"));
        riga->addWidget(conto);
    }
    card->colonna()->addLayout(riga);
    auto *testo = tk::etichetta(json::testo(m, "testo"), {.aCapo = true});
    testo->setObjectName(QStringLiteral("testoMessaggio"));
    // Two lines at most, the rest cut with an ellipsis.
    const QFontMetrics fm(testo->font());
    testo->setMaximumHeight(fm.lineSpacing() * 2);
    testo->setText(fm.elidedText(json::testo(m, "testo").simplified(), Qt::ElideRight, 2 * 320));
    card->colonna()->addWidget(testo);
    card->colonna()->addWidget(
        tk::etichetta(QStringLiteral("Pubblicato il: ") + json::testo(m, "data_creazione"), tk::StileTesto::Piccolo));
    if (m_decoratore)
        m_decoratore(card, m);
    const Json copia = m;
    connect(card, &tk::Card::cliccata, this, [this, copia] { emit messaggioToccato(copia); });
    m_colonna->insertWidget(m_colonna->indexOf(m_rigaSpinner), card);
}

void ElencoMessaggiBacheca::controllaScorrimento()
{
    QScrollBar *b = _scorrimento->verticalScrollBar();
    if (!_inCaricamento && _altriDisponibili && !_messaggi.empty() && b->value() >= b->maximum() - 200)
        _caricaMessaggi();
}

QCoro::Task<> ElencoMessaggiBacheca::_caricaMessaggi(bool refresh)
{
    tk::Guardia g(this);
    const quint64 generazione = ++m_generazione;
    if (refresh) {
        _offset = 0;
        _altriDisponibili = true;
        _messaggi = Json::array();
        while (m_colonna->count() > 2) {
            QLayoutItem *it = m_colonna->takeAt(0);
            delete it->widget();
            delete it;
        }
    }
    if (!_altriDisponibili)
        co_return;
    _inCaricamento = true;
    aggiorna();

    QString ricerca = _testoRicerca.trimmed();
    ricerca.replace(QStringLiteral("||"), QStringLiteral(" "));
    if (ricerca.isEmpty())
        ricerca = QStringLiteral("None");
    const QString comando = QStringLiteral("get_messaggi_bacheca||%1||%2||").arg(limite).arg(_offset) + ricerca;

    QString risposta;
    QString errore;
    if (std::shared_ptr<Connessione> canale = DatiGlobali::connessione) {
        try {
            risposta = co_await canale->send(comando);
        } catch (const ErroreConnessione &e) {
            errore = e.messaggio();
        }
    } else {
        errore = QStringLiteral("nessuna connessione");
    }
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;   // superseded by a refresh or a search
    _inCaricamento = false;
    if (errore.isEmpty() &&
        (risposta == QLatin1String("no") || risposta == QLatin1String("[]") || risposta.isEmpty())) {
        _altriDisponibili = false;
    } else if (errore.isEmpty()) {
        const tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
        if (lista) {
            for (const Json &m : *lista) {
                _messaggi.push_back(m);
                aggiungiCard(m);
            }
            _offset += limite;
            if (lista->size() < size_t(limite))
                _altriDisponibili = false;
        } else {
            errore = lista.errore();
        }
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento bacheca: ") + errore);
    aggiorna();
}
