/*
 * Builds the form for one accounting movement in two shapes. `Forma::Pagina` uses segmented
 * buttons, an amount card and a date card; `Forma::Dialogo` uses drop-downs and a date button. The
 * type, method and date live in `m_tipo`, `m_metodoScelto` and `m_data`, and the controls only
 * show them. A user action sets the member, calls `aggiorna` to repaint and emits `cambiato`.
 * `impostaMovimento` fills the form from a JSON row, and `impostaSupporto` takes the category and
 * archer lists loaded by `SupportoMovimento::carica`. `dati` reads everything back into a
 * `DatiMovimento`, whose `rifiuto` gives the first reason to refuse it and whose `campi` gives the
 * command arguments.
 */
#include "Contabilita/modulo_movimento.h"

#include "Contabilita/anno_contabile.h"
#include "comando.h"
#include "dati_globali.h"
#include "riga_tessera.h"
#include "scelta_arciere.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {

QString testoDi(const Json &m, const char *k)
{
    // An absent key, a null value or a non-object all give an empty string, which callers treat as
    // "not set".
    return m.is_object() && m.contains(k) && !m[k].is_null() ? json::qstr(m[k]) : QString();
}

QPushButton *segmento(QButtonGroup *gruppo, const QString &testo, const QString &icona, const QString &valore)
{
    auto *b = tk::pulsante(testo, tk::TipoPulsante::Contorno, icona);
    b->setCheckable(true);
    // The property holds the value sent to the server, which can differ from the label ("Banca" is
    // "Telematico"). `aggiorna` and the click handlers compare against it, not the text.
    b->setProperty("valore", valore);
    b->setObjectName(QStringLiteral("segmento") + valore);
    gruppo->addButton(b);
    return b;
}

void messaggio(QWidget *pagina, const QString &console, const QString &testo)
{
    tk::console(console);
    // The log line is always written; the bar only appears while the page still exists, because
    // `pagina` comes from a `QPointer`.
    if (pagina)
        tk::BarraMessaggio::mostra(pagina, {.testo = testo, .tipo = tk::TipoMessaggio::Errore});
}

} // namespace

// ---- the suggestion lists -----------------------------------------------------------

QCoro::Task<SupportoMovimento> SupportoMovimento::carica(QWidget *pagina)
{
    // The page may be closed during the awaits, so it is held weakly and checked inside
    // `messaggio`.
    QPointer<QWidget> p(pagina);
    SupportoMovimento s;
    // Both requests start before either is awaited, so categories and archers load at the same
    // time.
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(Comando(QStringLiteral("get_categorie_contabili")));
    QCoro::Task<tk::Esito<RigaTessera::Tessere>> tessere = RigaTessera::carica();
    const tk::Esito<Json> categorie = elencoOppureVuoto(co_await invio);
    // A failed category load shows a message but does not stop the archer list from loading; the
    // caller always gets a `SupportoMovimento`, partly empty on error.
    if (categorie) {
        for (const Json &o : *categorie)
            if (o.is_object() && o.contains("nome_categoria"))
                s.categorie << json::qstr(o["nome_categoria"]);
    } else {
        messaggio(p, QStringLiteral("Errore caricamento categorie: ") + categorie.errore(),
                  QStringLiteral("Impossibile caricare le categorie."));
    }
    tk::Esito<RigaTessera::Tessere> t = co_await tessere;
    // The archers can fail at two levels: the whole load, or its `arcieri` part, which is itself
    // an `Esito`. Whichever message is non-empty decides.
    const QString errore = !t ? t.errore() : t->arcieri.errore();
    if (errore.isEmpty()) {
        for (Json &riga : *t->arcieri)
            if (riga.is_array())
                s.arcieri.push_back(std::move(riga));
    } else {
        messaggio(p, QStringLiteral("Errore caricamento tessere: ") + errore, QStringLiteral("Impossibile caricare gli arcieri."));
    }
    co_return s;
}

QStringList DatiMovimento::campi() const
{
    // The order is date, category, description, amount, type, method, archer card ("None" when
    // absent). An unreadable amount is written as "0.0", so `rifiuto` has to be checked before
    // this is sent.
    return {giorno.toString(QStringLiteral("yyyy-MM-dd")), categoria, descrizione, importo.valoreOppure(Importo()).comando(),
            tipo, metodo, tessera.value_or(QStringLiteral("None"))};
}

std::optional<QString> DatiMovimento::rifiuto() const
{
    // The amount's own message comes first. Then 0 is refused, which a blank field reads as, and
    // negatives too, which `leggiModulo` with its default sign accepts. Only then is the category
    // checked.
    if (!importo)
        return importo.errore();
    if (importo->centesimi() <= 0)
        return Importo::testoPositivo();
    if (categoria.isEmpty())
        return QStringLiteral("Inserisci una Categoria.");
    return std::nullopt;
}

// ---- the form -------------------------------------------------------------------------

ModuloMovimento::ModuloMovimento(Forma forma, QWidget *genitore) : QWidget(genitore), m_forma(forma)
{
    const bool pagina = forma == Forma::Pagina;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(pagina ? 12 : 6);

    m_importo = new tk::CampoTesto(QStringLiteral("Importo (€)"));
    m_importo->setObjectName(pagina ? QStringLiteral("campoImporto") : QStringLiteral("importoModifica"));
    m_importo->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_categoria = new tk::CampoTesto(pagina ? QStringLiteral("Categoria (es. Utenze)") : QStringLiteral("Categoria"));
    m_categoria->setObjectName(pagina ? QStringLiteral("campoCategoria") : QStringLiteral("categoriaModifica"));
    m_categorie = new QStringListModel(this);
    auto *completa = new QCompleter(m_categorie, this);
    completa->setCaseSensitivity(Qt::CaseInsensitive);
    completa->setFilterMode(Qt::MatchContains);
    m_categoria->editor()->setCompleter(completa);
    m_descrizione = new QPlainTextEdit;
    m_descrizione->setObjectName(pagina ? QStringLiteral("campoDescrizione") : QStringLiteral("descrizioneModifica"));
    m_descrizione->setPlaceholderText(pagina ? QStringLiteral("Descrizione opzionale") : QStringLiteral("Descrizione"));
    // Two text lines plus 18 px of frame, fixed so the description never grows.
    m_descrizione->setFixedHeight(m_descrizione->fontMetrics().lineSpacing() * 2 + 18);
    // Not expanding: the form keeps its height on a tall page, the page's end takes the rest.
    m_descrizione->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_descrizione->setTabChangesFocus(true);
    m_arciere = new SceltaArciere;
    // Picking an archer is forwarded as a change of the whole form.
    connect(m_arciere, &SceltaArciere::cambiata, this, &ModuloMovimento::cambiato);

    if (pagina) {
        m_tipi = new QButtonGroup(this);
        m_metodi = new QButtonGroup(this);
        auto *tipi = new QHBoxLayout;
        tipi->setSpacing(0);
        tipi->addWidget(segmento(m_tipi, QStringLiteral("Uscita"), QStringLiteral("arrow_upward"), QStringLiteral("Uscita")), 1);
        tipi->addWidget(segmento(m_tipi, QStringLiteral("Entrata"), QStringLiteral("arrow_downward"), QStringLiteral("Entrata")), 1);
        auto *metodi = new QHBoxLayout;
        metodi->setSpacing(0);
        // Labels and values differ: "Banca" sends "Telematico" and "Cassa" sends "Contanti", the
        // same pairs as the drop-downs at 890.
        metodi->addWidget(segmento(m_metodi, QStringLiteral("Banca"), QStringLiteral("account_balance"), QStringLiteral("Telematico")), 1);
        metodi->addWidget(segmento(m_metodi, QStringLiteral("Cassa"), QStringLiteral("payments"), QStringLiteral("Contanti")), 1);
        // A type click goes through `impostaTipo`, so choosing an expense also clears the archer.
        connect(m_tipi, &QButtonGroup::buttonClicked, this,
                [this](QAbstractButton *b) { impostaTipo(b->property("valore").toString()); });
        connect(m_metodi, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
            m_metodoScelto = b->property("valore").toString();
            aggiorna();
            emit cambiato();
        });
        col->addLayout(tipi);
        col->addLayout(metodi);

        m_importo->editor()->addAction(tk::icona(QStringLiteral("euro")), QLineEdit::LeadingPosition);
        QFont f = m_importo->editor()->font();
        f.setPixelSize(22);
        f.setBold(true);
        m_importo->editor()->setFont(f);
        m_cardImporto = new tk::Card;
        m_cardImporto->impostaElevazione(0);
        m_cardImporto->impostaPadding(6);
        m_cardImporto->colonna()->addWidget(m_importo);
        auto *data = new tk::Card;
        data->setObjectName(QStringLiteral("boxData"));
        data->impostaCliccabile(true);
        data->impostaElevazione(0);
        data->colonna()->addWidget(tk::etichetta(QStringLiteral("Data"), tk::StileTesto::Piccolo));
        m_testoData = tk::etichetta(QString(), tk::StileTesto::Grassetto);
        m_testoData->setObjectName(QStringLiteral("testoData"));
        data->colonna()->addWidget(m_testoData);
        connect(data, &tk::Card::cliccata, this, [this] { scegliData(); });
        auto *riga = new QHBoxLayout;
        riga->addWidget(m_cardImporto, 2);
        riga->addWidget(data, 1);
        col->addLayout(riga);
        col->addWidget(m_categoria);
        col->addWidget(m_descrizione);
        col->addWidget(m_arciere);
        // The amount's tint differs between the themes.
        connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { aggiorna(); });
    } else {
        col->addWidget(tk::etichetta(QStringLiteral("Data del movimento"), tk::StileTesto::Piccolo));
        m_pulsanteData = tk::pulsante(QString(), tk::TipoPulsante::Contorno, QStringLiteral("calendar_today"));
        m_pulsanteData->setObjectName(QStringLiteral("dataMovimento"));
        connect(m_pulsanteData, &QPushButton::clicked, this, [this] { scegliData(); });
        col->addWidget(m_pulsanteData);
        m_sceltaTipo = new QComboBox;
        m_sceltaTipo->setObjectName(QStringLiteral("tipoMovimento"));
        // Entrata is index 0 and Cassa is index 0; `aggiorna` relies on this order when it sets
        // the current index.
        m_sceltaTipo->addItem(QStringLiteral("Entrata"), QStringLiteral("Entrata"));
        m_sceltaTipo->addItem(QStringLiteral("Uscita"), QStringLiteral("Uscita"));
        m_sceltaMetodo = new QComboBox;
        m_sceltaMetodo->setObjectName(QStringLiteral("metodoMovimento"));
        m_sceltaMetodo->addItem(QStringLiteral("Cassa"), QStringLiteral("Contanti"));
        m_sceltaMetodo->addItem(QStringLiteral("Banca"), QStringLiteral("Telematico"));
        // `activated` fires only on a user choice, not on the `setCurrentIndex` calls in
        // `aggiorna`, so repainting does not loop back here.
        connect(m_sceltaTipo, &QComboBox::activated, this,
                [this](int i) { impostaTipo(m_sceltaTipo->itemData(i).toString()); });
        connect(m_sceltaMetodo, &QComboBox::activated, this, [this](int i) {
            m_metodoScelto = m_sceltaMetodo->itemData(i).toString();
            emit cambiato();
        });
        auto *riga = new QHBoxLayout;
        riga->addWidget(m_sceltaTipo);
        riga->addWidget(m_sceltaMetodo);
        col->addLayout(riga);
        col->addWidget(m_importo);
        col->addWidget(m_arciere);
        col->addWidget(m_categoria);
        col->addWidget(m_descrizione);
    }
    aggiorna();
}

void ModuloMovimento::impostaMovimento(const Json &m, const std::optional<QString> &etichetta)
{
    // Only the text before the first blank is parsed, so a date followed by a time still reads. An
    // absent or unreadable date becomes today.
    const QDate letta = QDate::fromString(testoDi(m, "data_movimento").section(QLatin1Char(' '), 0, 0), Qt::ISODate);
    m_data = letta.isValid() ? letta : QDate::currentDate();
    // A missing type is shown as an expense.
    m_tipo = testoDi(m, "tipo_movimento").isEmpty() ? QStringLiteral("Uscita") : testoDi(m, "tipo_movimento");
    // An absent or unknown method counts as the bank, where the balances put it.
    m_metodoScelto = testoDi(m, "metodo_pagamento") == QLatin1String("Contanti") ? QStringLiteral("Contanti")
                                                                          : QStringLiteral("Telematico");
    // `testoCampo` keeps the number as received unless that text would read back as another
    // amount.
    m_importo->impostaTesto(m.is_object() && m.contains("importo") ? Importo::testoCampo(m["importo"]) : QString());
    m_categoria->impostaTesto(testoDi(m, "nome_categoria"));
    // The stored "||" separators are shown as spaces in the editor.
    m_descrizione->setPlainText(testoDi(m, "descrizione").replace(QStringLiteral("||"), QStringLiteral(" ")));
    const QString t = testoDi(m, "tessera_arciere");
    // An empty card and the literal text "null" both mean no archer. The label falls back to the
    // card number when none is given.
    if (!t.isEmpty() && t != QLatin1String("null"))
        m_arciere->impostaScelta(t, etichetta.value_or(t));
    else
        m_arciere->impostaScelta(std::nullopt);
    // Loading a movement repaints but emits no `cambiato`, unlike `impostaData` and `impostaTipo`.
    aggiorna();
}

void ModuloMovimento::impostaSupporto(const SupportoMovimento &supporto)
{
    m_categorie->setStringList(supporto.categorie);
    m_arciere->impostaRighe(supporto.arcieri);
}

void ModuloMovimento::impostaData(QDate d)
{
    m_data = d;
    aggiorna();
    emit cambiato();
}

void ModuloMovimento::impostaTipo(const QString &tipo)
{
    m_tipo = tipo;
    // An expense never carries an archer, so the choice is dropped as soon as the type becomes
    // Uscita.
    if (tipo == QLatin1String("Uscita"))
        m_arciere->impostaScelta(std::nullopt);
    aggiorna();
    emit cambiato();
}

std::optional<QString> ModuloMovimento::tessera() const
{
    // Even if an archer is still chosen, it is sent only for an income.
    return m_tipo == QLatin1String("Entrata") ? m_arciere->tessera() : std::nullopt;
}

DatiMovimento ModuloMovimento::dati() const
{
    DatiMovimento d{.giorno = m_data, .tipo = m_tipo, .metodo = m_metodoScelto};
    // Read with the default sign; the "above zero" rule is applied later by `rifiuto`.
    d.importo = Importo::leggiModulo(m_importo->testo());
    d.categoria = testoInviabile(m_categoria->testo());
    d.descrizione = rigaInviabile(m_descrizione->toPlainText());
    d.tessera = tessera();
    d.etichetta = m_arciere->testo();
    return d;
}

QCoro::Task<> ModuloMovimento::scegliData()
{
    tk::Guardia g(this);
    auto scelta = tk::scegliData(this, opzioniDataContabile(m_data));
    const std::optional<QDate> d = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    // No date chosen leaves `m_data` untouched and emits nothing.
    if (d)
        impostaData(*d);
}

// The controls show the state: the chosen segments in the type's colour and the amount's
// tint (the page), the drop-downs and the date; the archer only for an income.
void ModuloMovimento::aggiorna()
{
    const bool entrata = m_tipo == QLatin1String("Entrata");
    // The archer picker is hidden for expenses; `tessera()` ignores it then as well.
    m_arciere->setVisible(entrata);
    // The dialog shape has no segments or amount card, so it only syncs the date button and the
    // two drop-downs.
    if (m_forma == Forma::Dialogo) {
        m_pulsanteData->setText(m_data.toString(QStringLiteral("dd/MM/yyyy")));
        m_sceltaTipo->setCurrentIndex(entrata ? 0 : 1);
        m_sceltaMetodo->setCurrentIndex(m_metodoScelto == QLatin1String("Contanti") ? 0 : 1);
        return;
    }
    m_testoData->setText(m_data.toString(QStringLiteral("d/M/yyyy")));
    for (QButtonGroup *g : {m_tipi, m_metodi}) {
        const QString scelto = g == m_tipi ? m_tipo : m_metodoScelto;
        for (QAbstractButton *b : g->buttons()) {
            auto *p = static_cast<QPushButton *>(b);
            const bool si = p->property("valore").toString() == scelto;
            p->setChecked(si);
            const tk::TipoPulsante pieno =
                g != m_tipi ? tk::TipoPulsante::Pieno : entrata ? tk::TipoPulsante::Successo : tk::TipoPulsante::Pericolo;
            tk::impostaTipoPulsante(p, si ? pieno : tk::TipoPulsante::Contorno);
        }
    }
    m_cardImporto->impostaColore(tk::tema().colore(entrata ? tk::Ruolo::TintaEntrata : tk::Ruolo::TintaUscita));
}
