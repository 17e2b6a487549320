#include "gare_page.h"

#include "allenamenti_archivio.h"
#include "competizioni.h"
#include "dati_globali.h"
#include "dettaglio_gara_page.h"
#include "gare_italia_page.h"
#include "iscritti_gare_page.h"

#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Competizioni;

GarePage::GarePage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("GarePage"));
}

void GarePage::impostazione()
{
    ArchivioAllenamenti::avviaStaccato([this] { return _pulisciGarePassateAsync(); },
                                       QStringLiteral("Errore durante la pulizia asincrona delle gare: "));
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { _onDatiAggiornati(); });
}

void GarePage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

void GarePage::_onDatiAggiornati()
{
    ricostruisci();
    ArchivioAllenamenti::avviaStaccato([this] { return _pulisciGarePassateAsync(); },
                                       QStringLiteral("Errore durante la pulizia asincrona delle gare: "));
}

QDateTime GarePage::_estraiData(const QString &testo) { return estraiData(testo, Variante::Elenco); }

QString GarePage::_getNomeMese(int mese) { return nomeMese(mese); }

std::vector<Json> GarePage::gareElencate()
{
    std::vector<Json> gare;
    for (const Json &g : ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)) {
        const QString primo = voceTurno(g, 0);
        if (primo.contains(QLatin1String("Note")) && primo.startsWith(prefissoDisiscrizione) && numeroTurni(g) == 1)
            continue;
        gare.push_back(g);
    }
    std::stable_sort(gare.begin(), gare.end(), [](const Json &a, const Json &b) {
        return _estraiData(json::testo(a, "data")) < _estraiData(json::testo(b, "data"));
    });
    return gare;
}

QCoro::Task<> GarePage::_pulisciGarePassateAsync()
{
    const Json &vet = json::lista(DatiGlobali::arciere, "vet");
    if (vet.empty() || !vet[0].is_array())
        co_return;
    Json *lista = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::gareSeguite);
    if (!lista || rimuoviManualiPassate(*lista, adesso().addSecs(-172800)) == 0)
        co_return;
    // salvaVet reports its own failures; the records stay removed in memory.
    co_await ArchivioAllenamenti::salvaVet(true);
}

void GarePage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    auto *principale = new QVBoxLayout(area);
    principale->setContentsMargins(t.margine, t.margine, t.margine, 0);
    principale->setSpacing(t.spaziatura);

    auto *pulsanti = new QHBoxLayout;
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
    principale->addLayout(pulsanti);

    const std::vector<Json> gare = gareElencate();
    if (gare.empty()) {
        principale->addStretch();
        auto *vuoto = tk::etichetta(QStringLiteral("Al momento non ci sono gare disponibili."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario,
                                     .allineamento = Qt::AlignCenter});
        vuoto->setObjectName(QStringLiteral("nessunaGara"));
        principale->addWidget(vuoto);
        principale->addStretch();
        return;
    }

    auto *contenuto = new QWidget;
    contenuto->setObjectName(QStringLiteral("elencoGare"));
    auto *col = new QVBoxLayout(contenuto);
    col->setContentsMargins(0, 0, 0, t.margine);
    col->setSpacing(8);
    QDate precedente;
    for (size_t i = 0; i < gare.size(); ++i) {
        const Json &g = gare[i];
        const QDate giorno = _estraiData(json::testo(g, "data")).date();
        if (i == 0 || giorno.month() != precedente.month() || giorno.year() != precedente.year()) {
            auto *titolo = tk::etichetta(_getNomeMese(giorno.month()) + ' ' + QString::number(giorno.year()),
                                         {.stile = tk::StileTesto::Grassetto, .dimensione = 16,
                                          .colore = tk::Ruolo::TestoAccento});
            titolo->setObjectName(QStringLiteral("meseGare"));
            titolo->setContentsMargins(0, 8, 0, 0);
            col->addWidget(titolo);
            col->addWidget(tk::divisore());
        }
        precedente = giorno;

        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardGara"));
        card->setProperty("codice", json::testo(g, "codice"));
        card->impostaCliccabile(true);
        auto *riga = new QHBoxLayout;
        riga->setSpacing(12);
        auto *tessera = new QWidget;
        tessera->setFixedSize(44, 44);
        tk::riempi(tessera, tk::Ruolo::PrimarioTenue);
        auto *l = new QVBoxLayout(tessera);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(tk::etichettaIcona(iconaGara(json::testo(g, "tipo")), 26, t.testoPrimario), 0, Qt::AlignCenter);
        riga->addWidget(tessera, 0, Qt::AlignVCenter);
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        auto *luogo = tk::etichetta(luogoBreve(json::testo(g, "luogo")), tk::StileTesto::Grassetto);
        luogo->setObjectName(QStringLiteral("luogoGara"));
        luogo->setWordWrap(true);
        testi->addWidget(luogo);
        testi->addWidget(tk::etichetta(json::testo(g, "data") + QStringLiteral(" • ") + json::testo(g, "tipo"),
                                       tk::StileTesto::Piccolo));
        riga->addLayout(testi, 1);
        riga->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario), 0, Qt::AlignVCenter);
        card->colonna()->addLayout(riga);
        const QString codice = json::testo(g, "codice");
        connect(card, &tk::Card::cliccata, this, [this, codice] {
            // The very record of vet[0], found again by its code.
            const Json &lista = ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite);
            const int i = trovaIndice(lista, codice);
            if (i >= 0)
                tk::Navigatore::di(this)->push(new DettaglioGaraPage(lista[size_t(i)], false));
        });
        col->addWidget(card);
    }
    col->addStretch();
    auto *s = tk::scorrimento(contenuto);
    s->setObjectName(QStringLiteral("scorrimentoGare"));
    principale->addWidget(s, 1);
}
