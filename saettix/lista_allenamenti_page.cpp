/*
 * Builds one training list as a flat model of value rows. The stored trainings are ordered newest
 * first, and a month header is emitted whenever month or year changes between consecutive rows.
 * Dates are parsed from "d-M-yyyy" text by `giornoDi`. `momentiDi` and `ordineDi` compute the
 * order once per build, and `ordineRighe` exposes the same order. Row keys are indices into the
 * stored list, so taps and the delete menu map back to the Json record. Deletion finds the record
 * again through a reference taken before the confirmation, then saves.
 */
#include "lista_allenamenti_page.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "dettaglio_allenamento_page.h"
#include "segno_non_inviato.h"
#include "selezione_tipo_allenamento.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

ListaAllenamentiPage::ListaAllenamentiPage(int indiceLista, QString nomeSezione, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_indiceLista(indiceLista)
    , m_nomeSezione(std::move(nomeSezione))
{
    SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("listaAllenamenti"));
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoAllenamenti"));
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    // Only the personal list (index 1) has the floating "Nuovo" button, so only it leaves room for
    // it.
    m_elenco->impostaSpazioPulsanteFlottante(m_indiceLista == 1);
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        // RuoloChiave holds the stored position set as `.chiave` in costruisci, so the detail page
        // receives the index into the stored list.
        navigatore()->push(new DettaglioAllenamentoPage(i.data(tk::ModelloSchede::RuoloChiave).toInt(), m_indiceLista));
    });
    if (m_indiceLista == 1)
        m_elenco->impostaMenu([this](tk::Menu *m, const QModelIndex &i) {
            const int indice = i.data(tk::ModelloSchede::RuoloChiave).toInt();
            const QString data = i.data(Qt::DisplayRole).toString();
            m->aggiungi(QStringLiteral("delete"), QStringLiteral("Elimina"),
                        [this, indice, data] { confermaEliminaAllenamento(indice, data); },
                        {.distruttiva = true, .nome = QStringLiteral("azioneElimina")});
        });
    // Any global data change rebuilds the page, which reads the list again from
    // ArchivioAllenamenti.
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

QDate ListaAllenamentiPage::giornoDi(const QString &data)
{
    const QStringList pezzi = data.split(u'-');
    if (pezzi.size() != 3)
        return {};
    bool okG = false, okM = false, okA = false;
    const int g = pezzi[0].toInt(&okG);
    const int m = pezzi[1].toInt(&okM);
    const int a = pezzi[2].toInt(&okA);
    // Starting from 1 January and adding months, then days, lets out-of-range parts carry over.
    // For example, "31-2-2024" is 1 Jan + 1 month = 1 Feb, then + 30 days = 2 March 2024. A day of
    // 0 gives the last day of the previous month.
    const QDate d = QDate(a, 1, 1).addMonths(m - 1).addDays(g - 1);
    // Any piece that is not an integer yields an invalid date, even when the other pieces parse.
    return okG && okM && okA ? d : QDate();
}

QDateTime ListaAllenamentiPage::dataDaTesto(const QString &data)
{
    const QDate d = giornoDi(data);
    // The fallback to now means an unreadable date sorts as if the training were made at this
    // moment.
    return d.isValid() ? d.startOfDay() : DatiGlobali::adesso();
}

QString ListaAllenamentiPage::getNomeMese(int mese)
{
    // Index 0 is blank so that month numbers 1 to 12 index the list directly.
    static const QStringList nomi = {"",       "Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",  "Giugno",
                                     "Luglio", "Agosto",  "Settembre", "Ottobre", "Novembre", "Dicembre"};
    return mese >= 1 && mese <= 12 ? nomi[mese] : QString();
}

QString ListaAllenamentiPage::getIconaTipo(const QString &tipo)
{
    const QString t = tipo.toLower();
    // The tests run in this order, so "Indoor 3D" gets the indoor icon. "18" matches anywhere in
    // the text, for instance inside "180".
    if (t.contains(QLatin1String("indoor")) || t.contains(QLatin1String("18")))
        return QStringLiteral("home");
    if (t.contains(QLatin1String("3d")) || t.contains(QLatin1String("hf")))
        return QStringLiteral("forest");
    if (t.contains(QLatin1String("targa")))
        return QStringLiteral("wb_sunny");
    return QStringLiteral("track_changes");
}

namespace {

// When a training stands in the list: its day at midnight, or now when its date does
// not read (a local QDateTime per row costs a time-zone lookup each: a thousand rows
// took milliseconds).
struct Momento
{
    QDate giorno;
    int ms = 0;
    // Orders by day, then by milliseconds. Dated rows have ms 0, so an undated row (now) sorts
    // ahead of a dated row from today.
    bool operator>(const Momento &o) const { return giorno != o.giorno ? giorno > o.giorno : ms > o.ms; }
};

std::vector<Momento> momentiDi(const Json &lista)
{
    const QDateTime adesso = DatiGlobali::adesso();
    // Read once, so every undated row gets the same moment and those rows keep their stored order
    // among themselves.
    const Momento ora{adesso.date(), adesso.time().msecsSinceStartOfDay()};
    std::vector<Momento> m;
    m.reserve(lista.size());
    for (const Json &a : lista) {
        // An element that is not an object is treated as undated.
        const QDate d = ListaAllenamentiPage::giornoDi(a.is_object() ? json::testo(a, "data") : QString());
        m.push_back(d.isValid() ? Momento{d, 0} : ora);
    }
    return m;
}

QList<int> ordineDi(const std::vector<Momento> &momenti)
{
    QList<int> ordine(qsizetype(momenti.size()));
    std::iota(ordine.begin(), ordine.end(), 0);
    // stable_sort with a strict greater-than keeps equal moments in stored order and puts the
    // newest first.
    std::stable_sort(ordine.begin(), ordine.end(), [&](int a, int b) { return momenti[size_t(a)] > momenti[size_t(b)]; });
    return ordine;
}

} // namespace

QList<int> ListaAllenamentiPage::ordineRighe(const Json &lista)
{
    // Anything other than an array yields no rows.
    return lista.is_array() ? ordineDi(momentiDi(lista)) : QList<int>();
}

void ListaAllenamentiPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Allenamenti ") + m_nomeSezione);
    const bool personale = m_indiceLista == 1;
    if (personale) {
        auto *fab = pulsanteFlottante();
        fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo"), [this] { SelezioneTipoAllenamento::apri(this); });
        fab->impostaEtichetta(QStringLiteral("Nuovo"));
    }
    impostaPulsanteFlottanteVisibile(personale);

    const Json &lista = ArchivioAllenamenti::lista(m_indiceLista);
    auto *col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // An empty list empties the model and hides the list, so only the placeholder text shows.
    if (lista.empty()) {
        m_modello->imposta({});
        m_elenco->hide();
        auto *vuota = tk::etichetta(QStringLiteral("Non c'è ancora nessun allenamento in questa sezione."));
        vuota->setObjectName(QStringLiteral("listaVuota"));
        vuota->setAlignment(Qt::AlignCenter);
        col->addWidget(vuota);
        return;
    }
    // Rows of a thousand trainings are values made in a few milliseconds: no widget each.
    std::vector<tk::Scheda> righe;
    // At most one header per training, hence room for twice the count.
    righe.reserve(lista.size() * 2);
    // -1 forces a header before the first row.
    int meseSopra = -1, annoSopra = -1;
    const std::vector<Momento> momenti = momentiDi(lista);
    for (int indice : ordineDi(momenti)) {
        const Json &a = lista[std::size_t(indice)];
        // The day comes from `momenti`, so an undated row is grouped under the current month's
        // header.
        const QDate d = momenti[size_t(indice)].giorno;
        if (d.month() != meseSopra || d.year() != annoSopra) {
            meseSopra = d.month();
            annoSopra = d.year();
            righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione,
                             .titolo = getNomeMese(d.month()) + u' ' + QString::number(d.year()),
                             .dimensioneTitolo = tk::tema().testoCorpo});
        }
        tk::PulsanteScheda fine = personale
            ? tk::PulsanteScheda{.tipo = tk::PulsanteScheda::Tipo::Menu, .suggerimento = QStringLiteral("Altre azioni")}
            : tk::PulsanteScheda{.tipo = tk::PulsanteScheda::Tipo::Chevron};
        // The key is the stored position, which the open and delete handlers read back through
        // RuoloChiave.
        righe.push_back({.chiave = indice,
                         .titolo = json::testo(a, "data"),
                         .dimensioneTitolo = tk::tema().testoCorpo,
                         .righe = {{.testo = ArchivioAllenamenti::etichettaTipo(a)}},
                         .icona = getIconaTipo(json::testo(a, "tipo")),
                         .forma = tk::Scheda::Forma::Tessera,
                         .coloreIcona = tk::Ruolo::Primario,
                         .pulsanti = {std::move(fine)}});
    }
    m_modello->imposta(std::move(righe));
    m_elenco->show();
    col->addWidget(m_elenco);
}

QCoro::Task<> ListaAllenamentiPage::confermaEliminaAllenamento(int indice, QString data)
{
    tk::Guardia g(this);
    // The reference is taken before the dialog so the same training can be located afterwards,
    // even if the list changes while the question is open.
    ArchivioAllenamenti::RiferimentoAllenamento rif = ArchivioAllenamenti::RiferimentoAllenamento::apri(m_indiceLista, indice);
    // Arguments of awaited calls are locals: g++ 12 may destroy temporaries of a
    // co_await expression twice.
    tk::Attesa<bool> domanda = tk::conferma(
        this, {.titolo = QStringLiteral("Elimina Allenamento"),
               .testo = QStringLiteral("Sei sicuro di voler eliminare l'allenamento del ") + data + u'?',
               .conferma = QStringLiteral("Elimina"),
               .distruttiva = true});
    const bool si = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    if (!si)
        co_return;
    // The record may have been reloaded while the dialog was open.
    Json *lista = ArchivioAllenamenti::listaPerScrittura(m_indiceLista);
    // Nothing is deleted when the training can no longer be found or the list cannot be written.
    if (!rif.trova() || !lista) {
        tk::console(QStringLiteral("Allenamento non più presente nei dati: nulla eliminato"));
        co_return;
    }
    // Erases at the position `rif` holds after `trova`, which may differ from the tapped `indice`.
    lista->erase(lista->begin() + rif.indiceAllenamento);
    // A non-empty error ends here, without the success message.
    const ArchivioAllenamenti::EsitoSalvataggio esito = co_await ArchivioAllenamenti::salvaVet(true);
    TK_ESCI_SE_CHIUSA(g);
    if (!esito.errore.isEmpty())
        co_return;
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Allenamento eliminato.")});
}
