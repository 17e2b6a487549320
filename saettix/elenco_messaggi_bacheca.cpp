/*
 * Shows the board as a paged, searchable list of cards. caricaMessaggi asks `get_messaggi_bacheca`
 * for `limite` messages from `m_offset` and appends them to `m_messaggi`. ModelloBacheca reads
 * that array through a pointer and exposes the rows already shown plus a spinner row while more
 * may follow. Scrolling near the end loads the next page; a search, clearing it, or a pull
 * restarts from offset 0. A generation counter drops replies from superseded loads, and with no
 * messages and nothing loading the stack shows the empty label.
 */
#include "elenco_messaggi_bacheca.h"

#include "comando.h"
#include "dati_globali.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"
#include "toolkit/tira_per_aggiornare.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

// `paths_allegati` holds a JSON list encoded as a string. A missing key, a non-string or text that
// does not parse as a list counts as 0.
int numeroAllegati(const MessaggioBacheca &messaggio)
{
    if (!messaggio.is_object())
        return 0;
    const auto it = messaggio.find("paths_allegati");
    if (it == messaggio.end() || !it->is_string())
        return 0;
    const tk::Esito<Json> lista = json::leggi(json::qstr(*it), json::Atteso::Lista);
    return lista ? int(lista->size()) : 0;
}

// Takes an integer or a numeric string, trimmed, so " 42 " gives 42. Any other type or unparsable
// text gives 0.
qint64 idMessaggio(const MessaggioBacheca &messaggio)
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

// The messages as cards, then the spinner row while more may follow. Rows are
// appended with the pages, so the view keeps its place.
class ModelloBacheca : public tk::ModelloSchede
{
public:
    ModelloBacheca(const Json *messaggi, QObject *genitore) : tk::ModelloSchede(genitore), m_messaggi(messaggi) {}

    int rowCount(const QModelIndex &p = {}) const override
    {
        return p.isValid() ? 0 : int(m_mostrati) + (m_altri ? 1 : 0);
    }
    tk::Scheda scheda(int riga) const override
    {
        // The row right after the shown messages is the spinner: with 20 shown, row 20 is the
        // spinner.
        if (riga == int(m_mostrati))
            return {.tipo = tk::Scheda::Tipo::Caricamento};
        // Rows past the array give an empty card, which guards against a view asking before
        // allinea catches up.
        if (riga < 0 || riga > int(m_mostrati) || size_t(riga) >= m_messaggi->size())
            return {};
        const Json &m = (*m_messaggi)[size_t(riga)];
        const auto titolo = m.is_object() ? m.find("titolo") : m.end();
        tk::Scheda s{.chiave = idMessaggio(m),
                     .titolo = m.is_object() && titolo != m.end() && titolo->is_string() ? json::qstr(*titolo)
                                                                                         : QStringLiteral("Senza Titolo"),
                     .dimensioneTitolo = tk::tema().testoCorpo,
                     .righe = {{.testo = json::testo(m, "testo").simplified(),
                                .dimensione = tk::tema().testoCorpo,
                                .colore = tk::Ruolo::Testo,
                                .righe = 2},
                               {.testo = QStringLiteral("Pubblicato il: ") + json::testo(m, "data_creazione")}}};
        if (const int n = numeroAllegati(m); n > 0)
            s.pulsanti.push_back({.id = QStringLiteral("allegati"), .tipo = tk::PulsanteScheda::Tipo::Etichetta,
                                  .icona = QStringLiteral("attach_file"), .testo = QString::number(n)});
        // The decorator runs last, so it can change the attachments badge as well.
        if (m_decoratore)
            m_decoratore(s, m);
        return s;
    }

    // The list of messages changed: `svuotato` when it was emptied, else grown at its end.
    void allinea(bool svuotato, bool altri)
    {
        const size_t n = m_messaggi->size();
        // An emptied or shrunk list resets the model. Otherwise the new rows are inserted, then
        // the spinner row is added or removed. Example: 20 shown, 35 now, altri false: rows 20–34
        // are inserted ahead of the spinner, then the spinner at row 35 is removed.
        if (svuotato || n < m_mostrati) {
            beginResetModel();
            m_mostrati = n;
            m_altri = altri;
            endResetModel();
            return;
        }
        if (n > m_mostrati) {
            beginInsertRows({}, int(m_mostrati), int(n) - 1);
            m_mostrati = n;
            endInsertRows();
        }
        if (altri != m_altri) {
            if (altri) {
                beginInsertRows({}, int(n), int(n));
                m_altri = true;
                endInsertRows();
            } else {
                beginRemoveRows({}, int(n), int(n));
                m_altri = false;
                endRemoveRows();
            }
        }
    }
    void aggiorna()
    {
        // Signals every row as changed, so a new decorator repaints the cards without a reset that
        // would lose the scroll position.
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    }

    std::function<void(tk::Scheda &, const Json &)> m_decoratore;

private:
    const Json *m_messaggi;
    size_t m_mostrati = 0;
    bool m_altri = true;
};

ElencoMessaggiBacheca::ElencoMessaggiBacheca(QWidget *genitore) : QWidget(genitore)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_campoRicerca = new QLineEdit;
    m_campoRicerca->setObjectName(QStringLiteral("campoRicerca"));
    m_campoRicerca->setPlaceholderText(QStringLiteral("Cerca in bacheca..."));
    m_campoRicerca->addAction(tk::icona(QStringLiteral("search"), tk::tema().testoSecondario), QLineEdit::LeadingPosition);
    m_svuota = m_campoRicerca->addAction(tk::icona(QStringLiteral("clear"), tk::tema().testoSecondario),
                                        QLineEdit::TrailingPosition);
    m_svuota->setObjectName(QStringLiteral("svuotaRicerca"));
    m_svuota->setVisible(false);
    connect(m_svuota, &QAction::triggered, this, &ElencoMessaggiBacheca::svuotaRicerca);
    connect(m_campoRicerca, &QLineEdit::returnPressed, this, &ElencoMessaggiBacheca::cerca);
    // The field keeps the cards' column on wide windows.
    auto *centro = new tk::ColonnaCentrata(tk::tema().larghezzaColonna);
    centro->colonna()->addWidget(m_campoRicerca);
    auto *rigaCampo = new QHBoxLayout;
    rigaCampo->setContentsMargins(tk::tema().margine, tk::tema().margine, tk::tema().margine, 8);
    rigaCampo->addWidget(centro);
    col->addLayout(rigaCampo);

    m_pila = new QStackedLayout;
    col->addLayout(m_pila, 1);

    m_scorrimento = new tk::ElencoSchede;
    m_scorrimento->setObjectName(QStringLiteral("elencoBacheca"));
    m_modello = new ModelloBacheca(&m_messaggi, m_scorrimento);
    m_scorrimento->impostaModello(m_modello);
    m_scorrimento->indicatoreCaricamento()->setObjectName(QStringLiteral("rigaSpinner"));
    // The spinner row is skipped, since its index is not below the size of `m_messaggi`.
    connect(m_scorrimento, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        if (i.row() >= 0 && size_t(i.row()) < m_messaggi.size())
            emit messaggioToccato(m_messaggi[size_t(i.row())]);
    });
    m_pila->addWidget(m_scorrimento);
    m_tira = new tk::TiraPerAggiornare(m_scorrimento, [this]() -> QCoro::Task<> { co_await caricaMessaggi(true); });
    // Checking on range changes as well loads another page when a short page leaves nothing to
    // scroll, since value 0 is then within 200 of maximum 0.
    connect(m_scorrimento->verticalScrollBar(), &QScrollBar::valueChanged, this, &ElencoMessaggiBacheca::controllaScorrimento);
    connect(m_scorrimento->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ElencoMessaggiBacheca::controllaScorrimento);

    m_vuota = tk::etichetta(QStringLiteral("La bacheca è vuota."),
                            {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
    m_vuota->setObjectName(QStringLiteral("bachecaVuota"));
    m_pila->addWidget(m_vuota);
    aggiorna();
}

QAbstractScrollArea *ElencoMessaggiBacheca::scorrimento() const
{
    return m_scorrimento;
}

void ElencoMessaggiBacheca::impostaDecoratore(std::function<void(tk::Scheda &, const Json &)> d)
{
    m_modello->m_decoratore = std::move(d);
    aggiornaRighe();
}

void ElencoMessaggiBacheca::aggiornaRighe()
{
    m_modello->aggiorna();
}

void ElencoMessaggiBacheca::impostaTesti(const QString &suggerimento, const QString &vuota)
{
    m_campoRicerca->setPlaceholderText(suggerimento);
    m_vuota->setText(vuota);
}

void ElencoMessaggiBacheca::cerca()
{
    m_testoRicerca = m_campoRicerca->text();
    m_svuota->setVisible(!m_testoRicerca.isEmpty());
    caricaMessaggi(true);
}

void ElencoMessaggiBacheca::svuotaRicerca()
{
    m_campoRicerca->clear();
    m_testoRicerca.clear();
    m_svuota->setVisible(false);
    caricaMessaggi(true);
}

void ElencoMessaggiBacheca::aggiorna()
{
    // The list stays shown while loading, even when empty, so the spinner row is visible on the
    // first load.
    const bool elenco = !m_messaggi.empty() || m_inCaricamento;
    m_pila->setCurrentIndex(elenco ? 0 : 1);
    m_modello->allinea(false, m_altriDisponibili);
}

void ElencoMessaggiBacheca::controllaScorrimento()
{
    QScrollBar *b = m_scorrimento->verticalScrollBar();
    // Loads when the view is within 200 pixels of the bottom, but never while a load runs, after
    // the end, or before the first page arrived.
    if (!m_inCaricamento && m_altriDisponibili && !m_messaggi.empty() && b->value() >= b->maximum() - 200)
        caricaMessaggi();
}

QCoro::Task<> ElencoMessaggiBacheca::caricaMessaggi(bool refresh)
{
    tk::Guardia g(this);
    // Each call takes a new generation; a reply that comes back for an older one is dropped.
    const quint64 generazione = ++m_generazione;
    if (refresh) {
        m_offset = 0;
        m_altriDisponibili = true;
        // A refresh empties the list and resets the model at once, before the request goes out.
        m_messaggi = Json::array();
        m_modello->allinea(true, true);
    }
    if (!m_altriDisponibili)
        co_return;
    m_inCaricamento = true;
    aggiorna();

    QString ricerca = testoInviabile(m_testoRicerca);
    // An empty search is sent as "None".
    if (ricerca.isEmpty())
        ricerca = QStringLiteral("None");
    Comando comando(QStringLiteral("get_messaggi_bacheca"));
    comando << limite << m_offset << ricerca;

    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(comando);
    const tk::Esito<Json> lista = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;   // superseded by a refresh or a search
    m_inCaricamento = false;
    QString errore;
    if (lista) {
        for (const Json &m : *lista)
            m_messaggi.push_back(m);
        // The offset grows by `limite`, not by the rows received. A page shorter than `limite`
        // ends the paging.
        m_offset += limite;
        if (lista->size() < size_t(limite))
            m_altriDisponibili = false;
    } else if (nessunRisultato(lista)) {
        m_altriDisponibili = false;   // "no", "[]" or nothing: the end of the board
    } else {
        // On an error `m_altriDisponibili` stays true, so scrolling near the end tries the same
        // page again.
        errore = lista.errore();
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore caricamento bacheca: ") + errore);
    aggiorna();
}
