/*
 * Lists the competitions this archer follows, taken from ArchivioAllenamenti::gareSeguite, as
 * cards under month headings with the oldest first. Buttons above the list open the enrolments
 * page and the national search. Opening a card looks the entry up again by its codice and pushes
 * DettaglioGaraPage on it. impostazione starts a detached cleanup and subscribes to
 * DatiGlobali::triggerAggiornamento, and each notice rebuilds the page and runs the cleanup again;
 * eliminazione drops the subscription. The cleanup removes old entries through
 * rimuoviManualiPassate and saves only when something was removed.
 */
#include "gare_page.h"

#include "allenamenti_archivio.h"
#include "competizioni.h"
#include "dati_globali.h"
#include "dettaglio_gara_page.h"
#include "gare_italia_page.h"
#include "iscritti_gare_page.h"
#include "sessione_utente.h"

#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/elenco_schede.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Competizioni;

GarePage::GarePage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("GarePage"));
    m_elenco = conserva(new tk::ElencoSchede);
    m_elenco->setObjectName(QStringLiteral("elencoGare"));
    m_modello = new tk::ModelloSchedeFisse(m_elenco);
    m_elenco->impostaModello(m_modello);
    connect(m_elenco, &tk::ElencoSchede::aperta, this, [this](const QModelIndex &i) {
        // The very record of vet[0], found again by its code.
        const Json &lista = ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite);
        // The entry is looked up when the card is opened, not when it is built, so the page gets
        // the current entry. A code no longer in the list (-1) opens nothing.
        const int k = trovaIndice(lista, i.data(tk::ModelloSchede::RuoloChiave).toString());
        if (k >= 0)
            tk::Navigatore::di(this)->push(new DettaglioGaraPage(lista[size_t(k)], false));
    });
}

void GarePage::impostazione()
{
    // The cleanup is started detached, with a message prefix for its errors, and the page does not
    // wait for it.
    SessioneUtente::avviaStaccato([this] { return pulisciGarePassateAsync(); },
                                       QStringLiteral("Errore durante la pulizia asincrona delle gare: "));
    // The handle is kept so that eliminazione can remove this listener.
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { onDatiAggiornati(); });
}

void GarePage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void GarePage::onDatiAggiornati()
{
    // The list is rebuilt from the current data before the cleanup runs on it again.
    ricostruisci();
    SessioneUtente::avviaStaccato([this] { return pulisciGarePassateAsync(); },
                                       QStringLiteral("Errore durante la pulizia asincrona delle gare: "));
}

QDateTime GarePage::dataDaTesto(const QString &testo) { return estraiData(testo, Variante::Elenco); }

QString GarePage::getNomeMese(int mese) { return nomeMese(mese); }

// Entries are skipped when they have a single turn whose first turn text starts with
// prefissoDisiscrizione and contains Note.
std::vector<Json> GarePage::gareElencate()
{
    std::vector<Json> gare;
    for (const Json &g : ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)) {
        const QString primo = voceTurno(g, 0);
        if (primo.contains(QLatin1String("Note")) && primo.startsWith(prefissoDisiscrizione) && numeroTurni(g) == 1)
            continue;
        gare.push_back(g);
    }
    // The sort is stable and uses the parsed date, so entries on the same date keep their stored
    // order.
    std::stable_sort(gare.begin(), gare.end(), [](const Json &a, const Json &b) {
        return dataDaTesto(json::testo(a, "data")) < dataDaTesto(json::testo(b, "data"));
    });
    return gare;
}

QCoro::Task<> GarePage::pulisciGarePassateAsync()
{
    const Json &vet = json::lista(DatiGlobali::arciere, "vet");
    // With no vet, or with a vet[0] that is not an array, there is nothing to clean.
    if (vet.empty() || !vet[0].is_array())
        co_return;
    Json *lista = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::gareSeguite);
    // The cutoff is 172800 seconds (48 hours) before now. A null list or zero removals returns
    // without saving.
    if (!lista || rimuoviManualiPassate(*lista, adesso().addSecs(-172800)) == 0)
        co_return;
    // salvaVet reports its own failures; the records stay removed in memory.
    co_await ArchivioAllenamenti::salvaVet(true);
}

void GarePage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *principale = new QVBoxLayout(area);
    principale->setContentsMargins(0, t.margine, 0, 0);
    principale->setSpacing(4);

    // The two buttons keep the list's column on wide windows.
    auto *testa = new tk::ColonnaCentrata(t.larghezzaColonna);
    auto *pulsanti = new QHBoxLayout;
    pulsanti->setContentsMargins(t.margine, 0, t.margine, 0);
    pulsanti->setSpacing(t.spaziatura);
    auto *iscritti = tk::pulsante(QStringLiteral("Iscritti"), tk::TipoPulsante::Contorno, QStringLiteral("groups"));
    iscritti->setObjectName(QStringLiteral("iscritti"));
    auto *cerca = tk::pulsante(QStringLiteral("Cerca Gare"), tk::TipoPulsante::Pieno, QStringLiteral("travel_explore"));
    cerca->setObjectName(QStringLiteral("cercaGare"));
    for (QPushButton *b : {iscritti, cerca}) {
        b->setFixedHeight(72);
        b->setIconSize(QSize(28, 28));
        pulsanti->addWidget(b, 1);
    }
    connect(iscritti, &QPushButton::clicked, this, [this] { tk::Navigatore::di(this)->push(new IscrittiGarePage); });
    connect(cerca, &QPushButton::clicked, this, [this] { tk::Navigatore::di(this)->push(new GareItaliaPage(false)); });
    testa->colonna()->addLayout(pulsanti);
    principale->addWidget(testa);

    const std::vector<Json> gare = gareElencate();
    if (gare.empty()) {
        // With no cards, the model is emptied and the list hidden, and a centred message sits
        // between two stretches.
        m_modello->imposta({});
        m_elenco->hide();
        principale->addStretch();
        auto *vuoto = tk::etichetta(QStringLiteral("Al momento non ci sono gare disponibili."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario,
                                     .allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunaGara"));
        principale->addWidget(vuoto);
        principale->addStretch();
        return;
    }

    std::vector<tk::Scheda> righe;
    // There is at most one heading per card, hence twice the count.
    righe.reserve(gare.size() * 2);
    QDate precedente;
    for (size_t i = 0; i < gare.size(); ++i) {
        const Json &g = gare[i];
        const QDate giorno = dataDaTesto(json::testo(g, "data")).date();
        // A heading goes before the first card and wherever the month or year changes, so the same
        // month in two years gets two headings.
        if (i == 0 || giorno.month() != precedente.month() || giorno.year() != precedente.year())
            righe.push_back({.tipo = tk::Scheda::Tipo::Intestazione,
                             .titolo = getNomeMese(giorno.month()) + ' ' + QString::number(giorno.year())});
        precedente = giorno;
        // chiave holds codice, the key the aperta handler searches by.
        righe.push_back({.chiave = json::testo(g, "codice"),
                         .titolo = luogoBreve(json::testo(g, "luogo")),
                         .dimensioneTitolo = t.testoCorpo,
                         .righe = {{.testo = json::testo(g, "data") + QStringLiteral(" • ") + json::testo(g, "tipo")}},
                         .icona = getIconaGara(json::testo(g, "tipo")),
                         .forma = tk::Scheda::Forma::Tessera,
                         .pulsanti = {{.tipo = tk::PulsanteScheda::Tipo::Chevron}}});
    }
    m_modello->imposta(std::move(righe));
    m_elenco->show();
    principale->addWidget(m_elenco, 1);
}
