/*
 * Builds one new training card for an athlete and hands it to AllenamentiAssegnati::modifica as an
 * edit that appends it. impostazione starts caricaAllegati, which loads the instructor's
 * attachment library and replaces the spinner with the form. Each setter stores its value and
 * rebuilds, so costruisci always draws the form from the members. allenamentoDaAssegnare turns the
 * date, round type, mode, instructions and chosen attachment ids into the card. salva sends that
 * card and closes with true on success; on failure it shows an error and leaves the page open.
 */
#include "admin/nuovo_allenamento_admin_page.h"

#include "admin/allenamenti_assegnati.h"
#include "allenamenti_archivio.h"
#include "comando.h"
#include "cose_da_fare.h"
#include "dati_globali.h"
#include "tipi_allenamento.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/interruttore.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace AA = ArchivioAllenamenti;

namespace {

// Built outside the coroutine: g++ 12 mishandles lambdas made inside one.
std::function<bool(Json &)> aggiunta(Json nuovo)
{
    // The card is moved into the closure. Each call appends a copy of it to the list it is given
    // and returns true, whatever the list holds.
    return [nuovo = std::move(nuovo)](Json &lista) {
        lista.push_back(nuovo);
        return true;
    };
}

} // namespace

NuovoAllenamentoAdminPage::NuovoAllenamentoAdminPage(QString tessera, Json allenamenti, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_allenamenti(std::move(allenamenti))
    , m_data(DatiGlobali::adesso().date())
{
    setObjectName(QStringLiteral("nuovoAllenamento"));
    m_coseDaFare = conserva(new QPlainTextEdit);
    m_coseDaFare->setObjectName(QStringLiteral("coseDaFare"));
    m_coseDaFare->setTabChangesFocus(true);
    // The height fits four lines of text, plus the document margin on both sides, plus 6 pixels.
    // For example, a line spacing of 17 and a margin of 4 give 68 + 8 + 6 = 82.
    m_coseDaFare->setFixedHeight(m_coseDaFare->fontMetrics().lineSpacing() * 4
                                 + 2 * int(m_coseDaFare->document()->documentMargin()) + 6);
}

// The first pair is always "Score" with an empty code. A category not listed here, including an
// empty one, gets only that pair. For example, "Targa" gives three modes and "HF" gives two.
QList<QPair<QString, QString>> NuovoAllenamentoAdminPage::modalitaPerCategoria(const QString &macro)
{
    using M = QList<QPair<QString, QString>>;
    const QPair<QString, QString> score{QStringLiteral("Score"), QString()};
    if (macro == QLatin1String("Indoor"))
        return M{score, {"Visuale 40cm", "V.40cm"}, {"Visuale 40cm Ridotta", "V.40cmR."}};
    if (macro == QLatin1String("Targa"))
        return M{score, {"Visuale 122cm", "V.122cm"}, {"Visuale 80cm Ridotta", "V.80cmR."}};
    if (macro == QLatin1String("HF"))
        return M{score, {"Visuale HF", "V.HF"}};
    if (macro == QLatin1String("Trofeo Pinocchio"))
        return M{score, {"Visuale 80cm", "V.80cm"}, {"Visuale 80cm Ridotta", "V.80cmR."}};
    if (macro == QLatin1String("Trofeo Coni"))
        return M{score, {"Visuale 80cm", "V.80cm"}};
    return M{score};
}

void NuovoAllenamentoAdminPage::impostazione() { caricaAllegati(); }

void NuovoAllenamentoAdminPage::impostaData(QDate data)
{
    // An invalid date is ignored, but the page rebuilds either way.
    if (data.isValid())
        m_data = data;
    ricostruisci();
}

void NuovoAllenamentoAdminPage::impostaTipoGara(const QString &tipo)
{
    m_tipoGara = tipo;
    // The old label may be missing from the new category's modes, while "Score" is in every list.
    m_modalita = QStringLiteral("Score");
    ricostruisci();
}

void NuovoAllenamentoAdminPage::impostaModalita(const QString &etichetta)
{
    m_modalita = etichetta;
    ricostruisci();
}

void NuovoAllenamentoAdminPage::impostaSelezionato(const QString &id, bool acceso)
{
    // Removing first keeps each id at most once. Switching an attachment on again moves it to the
    // end, so the list keeps the order in which attachments were last switched on.
    m_selezionati.removeAll(id);
    if (acceso)
        m_selezionati.append(id);
}

Json NuovoAllenamentoAdminPage::allenamentoDaAssegnare() const
{
    const QString macro = TipiAllenamento::getMacroCategoria(m_tipoGara);
    QString codice;
    // The label is matched against the modes of the current macro category. "Score", or a label
    // that is not found, leaves the code empty.
    for (const auto &[etichetta, c] : modalitaPerCategoria(macro))
        if (etichetta == m_modalita)
            codice = c;
    // Example: for a round type whose macro category is "Indoor" and the mode "Visuale 40cm
    // Ridotta", tipo is "Indoor, V.40cmR."; with "Score" it is just "Indoor". The instructions are
    // trimmed before the chosen ids are combined with them.
    return AA::nuovaSchedaAllenamento(
        {.data = m_data.toString(QStringLiteral("dd-MM-yyyy")),
         .coseDaFare = AA::componiCoseDaFare(m_coseDaFare->toPlainText().trimmed(), m_selezionati),
         .descrizione = QString(),
         .tipo = codice.isEmpty() ? macro : macro + QStringLiteral(", ") + codice,
         .tipoGaraUfficiale = m_tipoGara,
         .allenamentoPrivato = true});
}

void NuovoAllenamentoAdminPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Assegna Allenamento"));
    if (m_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    // A form: at most the theme's form width, centred on a wide window.
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);

    // The card shows the selected day, and a click anywhere on it opens the date picker.
    auto *data = new tk::Card;
    data->setObjectName(QStringLiteral("rigaData"));
    data->impostaCliccabile(true);
    auto *rd = new QHBoxLayout;
    auto *testiData = new QVBoxLayout;
    testiData->setSpacing(2);
    testiData->addWidget(tk::etichetta(QStringLiteral("Data Allenamento"), tk::StileTesto::Piccolo));
    auto *giorno = tk::etichetta(m_data.toString(QStringLiteral("dd-MM-yyyy")), tk::StileTesto::Grassetto);
    giorno->setObjectName(QStringLiteral("dataSelezionata"));
    testiData->addWidget(giorno);
    rd->addLayout(testiData, 1);
    rd->addWidget(tk::etichettaIcona(QStringLiteral("calendar_today"), 24, t.testoPrimario));
    data->colonna()->addLayout(rd);
    connect(data, &tk::Card::cliccata, this, [this] { scegliDataAllenamento(); });
    col->addWidget(data);

    col->addWidget(tk::etichetta(QStringLiteral("Tipo di Gara Fitarco"), tk::StileTesto::Piccolo));
    auto *tipi = new QComboBox;
    tipi->setObjectName(QStringLiteral("tipoGara"));
    tipi->addItems(TipiAllenamento::tipiGaraUfficiali());
    tipi->setCurrentText(m_tipoGara);
    tipi->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    tipi->setMinimumHeight(40);
    // activated is emitted only for a choice made by the user, so setCurrentText during a rebuild
    // cannot call back into impostaTipoGara and rebuild again.
    connect(tipi, &QComboBox::activated, this, [this, tipi](int i) { impostaTipoGara(tipi->itemText(i)); });
    col->addWidget(tipi);

    const auto modi = modalitaPerCategoria(TipiAllenamento::getMacroCategoria(m_tipoGara));
    // A mode the current category does not offer, for instance after the round type changed, falls
    // back to "Score", so the combo and the saved code agree.
    if (std::none_of(modi.begin(), modi.end(), [&](const auto &m) { return m.first == m_modalita; }))
        m_modalita = QStringLiteral("Score");
    col->addWidget(tk::etichetta(QStringLiteral("Visuale / Inserimento Punti"), tk::StileTesto::Piccolo));
    auto *modalita = new QComboBox;
    modalita->setObjectName(QStringLiteral("modalita"));
    for (const auto &m : modi)
        modalita->addItem(m.first);
    modalita->setCurrentText(m_modalita);
    modalita->setMinimumHeight(40);
    connect(modalita, &QComboBox::activated, this, [this, modalita](int i) { impostaModalita(modalita->itemText(i)); });
    col->addWidget(modalita);

    col->addWidget(tk::etichetta(QStringLiteral("Cose da fare"), tk::StileTesto::Piccolo));
    // The same field is added again on each rebuild, so the typed instructions survive changes of
    // date, type or mode.
    col->addWidget(m_coseDaFare);

    col->addWidget(tk::etichetta(QStringLiteral("Allega Schede Tecniche:"), tk::StileTesto::Grassetto));
    // If the first load fails, m_libreria is still the initial empty array, so this text is shown
    // then too.
    if (m_libreria.empty()) {
        auto *vuota = tk::etichetta(QStringLiteral("Nessun allegato salvato nel tuo profilo."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario});
        vuota->setObjectName(QStringLiteral("libreriaVuota"));
        col->addWidget(vuota);
    }
    for (const Json &voce : m_libreria) {
        const QString id = json::testoOppureValore(voce, "id");
        auto *riga = new QHBoxLayout;
        riga->addWidget(tk::etichetta(json::testoOppureValore(voce, "titolo")), 1);
        auto *s = new tk::Interruttore;
        s->setObjectName(QStringLiteral("allegato_") + id);
        s->setAccessibleName(json::testoOppureValore(voce, "titolo"));
        // The state is set before toggled is connected, so restoring it during a rebuild does not
        // call impostaSelezionato again.
        s->setChecked(m_selezionati.contains(id));
        connect(s, &QAbstractButton::toggled, this, [this, id](bool si) { impostaSelezionato(id, si); });
        riga->addWidget(s);
        col->addLayout(riga);
    }

    auto *assegna = tk::pulsante(QStringLiteral("Assegna"), tk::TipoPulsante::Pieno);
    assegna->setObjectName(QStringLiteral("assegna"));
    assegna->setMinimumHeight(tk::tema().altezzaPulsanteModulo);
    // The button is disabled while a save is pending; salva itself also refuses a second call.
    assegna->setEnabled(!m_salvataggio);
    connect(assegna, &QPushButton::clicked, this, [this] { salva(); });
    col->addSpacing(8);
    col->addWidget(assegna);
    col->addStretch();
}

QCoro::Task<> NuovoAllenamentoAdminPage::caricaAllegati()
{
    tk::Guardia g(this);
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(Comando(QStringLiteral("get_allegati_allenamenti_propri")));
    const tk::Esito<Json> lista = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // A failure leaves the library as it was; "[]" empties it.
    if (lista)
        m_libreria = *lista;
    else if (motivo(lista) == Motivo::ElencoVuoto)
        m_libreria = Json::array();
    // The form replaces the spinner whatever the outcome.
    m_caricamento = false;
    ricostruisci();
    emit allegatiCaricati();
}

QCoro::Task<> NuovoAllenamentoAdminPage::scegliDataAllenamento()
{
    tk::Guardia g(this);
    // The picker opens on the current date and is limited to its fixed first and last day.
    tk::Attesa<std::optional<QDate>> scelta =
        tk::scegliData(this, {.iniziale = m_data, .primo = QDate(2020, 1, 1), .ultimo = QDate(2100, 1, 1)});
    const std::optional<QDate> d = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    // When no date comes back, m_data stays unchanged.
    if (d)
        impostaData(*d);
}

QCoro::Task<> NuovoAllenamentoAdminPage::salva()
{
    tk::Guardia g(this);
    if (m_salvataggio)
        co_return;
    m_salvataggio = true;
    // The card and the tessera are taken before the await, so edits to the form while the request
    // runs do not change what is sent. The tessera copy lives in the coroutine frame.
    const Json nuovo = allenamentoDaAssegnare();
    const QString tessera = m_tessera;
    AllenamentiAssegnati::EsitoModifica esito;
    {
        // The spinner covers only the request. Leaving the block ends it, before the page-closed
        // check and before the outcome is handled.
        tk::GuardiaSpinner spinner(this);
        const std::function<bool(Json &)> aggiungi = aggiunta(nuovo);
        esito = co_await AllenamentiAssegnati::modifica(tessera, aggiungi);
    }
    TK_ESCI_SE_CHIUSA(g);
    // The flag is cleared on either outcome, so a failed save can be retried.
    m_salvataggio = false;
    if (esito.stato == AllenamentiAssegnati::Stato::Inviato) {
        chiudi(true);
        co_return;
    }
    // Any state other than Inviato counts as a failure. The cause goes to the console, the user
    // sees a generic message, and the rebuild re-enables Assegna.
    tk::console(QStringLiteral("Errore assegnazione allenamento: ") + esito.errore);
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante il salvataggio."),
                                      .tipo = tk::TipoMessaggio::Errore});
    ricostruisci();
}
