/*
 * Lets the administrator edit the extra fields of five sections: personal data and four bow types.
 * The fields are stored as the keys of an "agg" object inside the record loaded with get_base.
 * Each section has a text field and a "+" button that add a key, and each key appears as a chip
 * whose action removes it. Every change edits the local record, rebuilds the page, then sends all
 * five sections at once with update_campi and reloads the record. m_occupato prevents a new change
 * or save from starting while one is in flight.
 */
#include "admin/gestione_campi_admin_page.h"

#include "comando.h"
#include "connessione.h"
#include "scrittura.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/flusso.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Indexed by section: 0 is the personal data at the record's top level, and 1 to 4 match the
// entries of the "Archi" array in order.
const char *const titoliSezioni[GestioneCampiAdminPage::sezioni] = {
    "Dati Personali", "Dati Arco Olimpico", "Dati Arco Compound", "Dati Arco Nudo", "Dati Arco Longbow"};

// Field names are sent joined by this separator, so a name containing it could not be told apart
// from two names; aggiungiCampo refuses such names.
const QString separatore = QStringLiteral(", ");

} // namespace

GestioneCampiAdminPage::GestioneCampiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    // The inputs are created once here and only placed again by _buildSezione on each rebuild.
    // Pressing Enter in one adds that section's field.
    for (int i = 0; i < sezioni; ++i) {
        auto *c = conserva(new tk::CampoTesto(QStringLiteral("Nuovo campo...")));
        c->setObjectName(QStringLiteral("nuovoCampo%1").arg(i + 1));
        connect(c->editor(), &QLineEdit::returnPressed, this, [this, i] { aggiungiCampo(i); });
        m_nuovi[size_t(i)] = c;
    }
}

void GestioneCampiAdminPage::impostazione() { caricaDatiBase(); }

// Section 0 uses the record itself as parent; section n uses Archi[n-1], e.g. section 2 (compound)
// needs at least two Archi entries and reads Archi[1]. Any missing or wrongly typed step gives
// null. With crea set, a missing or non-object "agg" is replaced by an empty object; only the add
// path asks for this.
Json *GestioneCampiAdminPage::oggettoSezione(int sezione, bool crea)
{
    if (!m_base || !m_base->is_object())
        return nullptr;
    Json *padre = &*m_base;
    if (sezione > 0) {
        auto archi = m_base->find("Archi");
        if (archi == m_base->end() || !archi->is_array() || int(archi->size()) < sezione
            || !(*archi)[size_t(sezione - 1)].is_object())
            return nullptr;
        padre = &(*archi)[size_t(sezione - 1)];
    }
    auto it = padre->find("agg");
    if (it == padre->end() || !it->is_object()) {
        if (!crea)
            return nullptr;
        (*padre)["agg"] = Json::object();
        return &(*padre)["agg"];
    }
    return &*it;
}

// Keys follow the Json object's iteration order, e.g. {"a":"","b":""} gives "a, b". A non-object
// or empty agg gives an empty string.
QString GestioneCampiAdminPage::estraiStringaCampi(const Json &agg)
{
    QStringList nomi;
    if (agg.is_object())
        for (auto it = agg.begin(); it != agg.end(); ++it)
            nomi.append(testoInviabile(QString::fromStdString(it.key())));
    return nomi.join(separatore);
}

QCoro::Task<> GestioneCampiAdminPage::caricaDatiBase()
{
    tk::Guardia g(this);
    m_caricamento = true;
    ricostruisci();
    // The loading flag is raised and drawn before the request, so a first load shows the progress
    // indicator.
    QCoro::Task<tk::Esito<Json>> invio = chiediOggetto(Comando(QStringLiteral("get_base")));
    tk::Esito<Json> base = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "" keep what is shown.
    if (base)
        m_base = std::move(*base);
    else if (!nessunRisultato(base))
        tk::console(QStringLiteral("Errore caricamento campi: ") + base.errore());
    // Whatever the outcome, the flag drops and the page redraws. Errors other than an empty result
    // are only logged and leave any earlier record shown; with no record at all, costruisci offers
    // "Riprova".
    m_caricamento = false;
    ricostruisci();
}

QCoro::Task<> GestioneCampiAdminPage::aggiungiCampo(int sezione)
{
    tk::CampoTesto *campo = m_nuovi[size_t(sezione)];
    const QString nome = campo->testo().trimmed();
    // A blank name, no record yet, or a save in progress ends here without feedback.
    if (nome.isEmpty() || !m_base || m_occupato)
        co_return;
    if (nome.contains(separatore)) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Il nome del campo non può contenere \", \" (virgola e spazio)."),
                                          .tipo = tk::TipoMessaggio::Avviso});
        co_return;
    }
    // The name passes through testoInviabile, the same treatment estraiStringaCampi applies to
    // keys, so the stored key matches what is sent.
    const QString pulito = testoInviabile(nome);
    if (pulito.isEmpty())
        co_return;
    Json *agg = oggettoSezione(sezione, true);
    if (!agg)
        co_return;
    const std::string chiave = pulito.toStdString();
    // An existing key is left as is, so a duplicate name only clears the input and resends the
    // same lists.
    if (!agg->contains(chiave))
        (*agg)[chiave] = "";
    // The input is cleared and the new chip drawn before the save, so the change shows at once.
    campo->impostaTesto(QString());
    ricostruisci();
    co_await salvaEInviaAlServer();
}

QCoro::Task<> GestioneCampiAdminPage::eliminaCampo(int sezione, QString nome)
{
    if (!m_base || m_occupato)
        co_return;
    // Removing from a section without "agg" changes nothing but still resends all sections.
    if (Json *agg = oggettoSezione(sezione, false))
        agg->erase(nome.toStdString());
    ricostruisci();
    co_await salvaEInviaAlServer();
}

QCoro::Task<> GestioneCampiAdminPage::salvaEInviaAlServer()
{
    // Returns at once while another save runs, so two update_campi commands are not sent side by
    // side from here.
    if (!m_base || m_occupato)
        co_return;
    tk::Guardia g(this);
    m_occupato = true;
    tk::GuardiaSpinner spinner(this);
    QStringList liste;
    // All five sections are sent in order, an absent section as an empty string. For example, two
    // fields only in personal data give "a, b" followed by four empty arguments.
    for (int i = 0; i < sezioni; ++i) {
        const Json *agg = oggettoSezione(i, false);
        liste.append(agg ? estraiStringaCampi(*agg) : QString());
    }
    Comando comando(QStringLiteral("update_campi"));
    for (const QString &l : liste)
        comando << l;
    QCoro::Task<Scrittura> invio = inviaScrittura(this, {.comando = comando, .cosa = QStringLiteral("salvataggio campi"),
                                                         .successo = QStringLiteral("Campi aggiornati con successo!")});
    const Scrittura inviato = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // Unless the channel failed, the fields reload as the server kept them.
    if (inviato.esito != Scrittura::Esito::Fallita) {
        QCoro::Task<> ricarica = caricaDatiBase();
        co_await ricarica;
        TK_ESCI_SE_CHIUSA(g);
    }
    // The spinner and m_occupato stay up through the reload, so no add or delete can start before
    // the record is fresh.
    spinner.chiudi();
    m_occupato = false;
}

// Builds one section's card: the title, the input with its "+" button, then either an italic empty
// note or one chip per key. Each chip captures its name by value, so it removes that key even
// after the record has reloaded.
QWidget *GestioneCampiAdminPage::_buildSezione(int sezione)
{
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("sezione%1").arg(sezione + 1));
    card->colonna()->addWidget(tk::etichetta(QString::fromUtf8(titoliSezioni[sezione]),
                                             {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoAccento}));
    auto *riga = new QHBoxLayout;
    riga->addWidget(m_nuovi[size_t(sezione)], 1);
    auto *piu = tk::pulsante(QStringLiteral("+"), tk::TipoPulsante::Tonale);
    piu->setObjectName(QStringLiteral("aggiungi%1").arg(sezione + 1));
    connect(piu, &QPushButton::clicked, this, [this, sezione] { aggiungiCampo(sezione); });
    riga->addWidget(piu, 0, Qt::AlignBottom);
    card->colonna()->addLayout(riga);
    const Json *agg = oggettoSezione(sezione, false);
    if (!agg || agg->empty()) {
        card->colonna()->addWidget(tk::etichetta(QStringLiteral("Nessun campo aggiuntivo presente."),
                                                 {.stile = tk::StileTesto::Piccolo, .corsivo = true}));
        return card;
    }
    auto *contenitore = new QWidget;
    auto *flusso = new tk::LayoutFlusso(8, 8, contenitore);
    for (auto it = agg->begin(); it != agg->end(); ++it) {
        const QString nome = QString::fromStdString(it.key());
        auto *chip = new tk::Chip(nome, QStringLiteral("delete"), tk::tema().errore);
        chip->setObjectName(QStringLiteral("chipCampo"));
        connect(chip, &tk::Chip::azione, this, [this, sezione, nome] { eliminaCampo(sezione, nome); });
        flusso->addWidget(chip);
    }
    card->colonna()->addWidget(contenitore);
    return card;
}

void GestioneCampiAdminPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Campi"));
    // While loading with no record yet, only the progress indicator shows; once a record exists,
    // later reloads keep the sections on screen.
    if (m_caricamento && !m_base) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    // No record after loading means the load failed or returned nothing; "Riprova" starts a new
    // load.
    if (!m_base) {
        auto *l = new QVBoxLayout(area);
        l->addStretch();
        l->addWidget(tk::etichetta(QStringLiteral("Impossibile caricare i campi."),
                                   {.allineamento = Qt::AlignCenter}));
        auto *riprova = tk::pulsante(QStringLiteral("Riprova"), tk::TipoPulsante::Tonale);
        riprova->setObjectName(QStringLiteral("riprova"));
        connect(riprova, &QPushButton::clicked, this, [this] { caricaDatiBase(); });
        l->addWidget(riprova, 0, Qt::AlignCenter);
        l->addStretch();
        return;
    }
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    col->addWidget(tk::etichetta(QStringLiteral("Aggiungi o rimuovi i campi personalizzati che gli arcieri potranno "
                                                "compilare per ogni sezione.")));
    for (int i = 0; i < sezioni; ++i)
        col->addWidget(_buildSezione(i));
    col->addStretch();
}
