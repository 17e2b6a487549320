#include "admin/allenamenti_personali_atleta_page.h"

#include "admin/dettaglio_allenamento_personale_condiviso_page.h"
#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

AllenamentiPersonaliAtletaPage::AllenamentiPersonaliAtletaPage(QString tessera, QString nomeAtleta, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tessera(std::move(tessera))
    , m_nomeAtleta(std::move(nomeAtleta))
{
    setObjectName(QStringLiteral("allenamentiCondivisi"));
}

void AllenamentiPersonaliAtletaPage::impostazione() { _caricaAllenamenti(); }

QCoro::Task<> AllenamentiPersonaliAtletaPage::_caricaAllenamenti()
{
    tk::Guardia g(this);
    const std::shared_ptr<Connessione> c = DatiGlobali::connessione;
    QString risposta;
    try {
        if (!c)
            throw ErroreConnessione(QStringLiteral("nessuna connessione"));
        const QString comando = QStringLiteral("get_allenamenti_publici||") + m_tessera;
        risposta = co_await c->send(comando);
    } catch (const ErroreConnessione &e) {
        if (!g)
            co_return;
        tk::console(QStringLiteral("Errore caricamento allenamenti condivisi: ") + e.messaggio());
    }
    TK_ESCI_SE_CHIUSA(g);
    if (!risposta.isEmpty() && risposta != QLatin1String("no")) {
        const tk::Esito<Json> lista = json::leggi(risposta, json::Atteso::Lista);
        if (lista)
            m_allenamenti = *lista;
        else
            tk::console(QStringLiteral("Errore caricamento allenamenti condivisi: ") + lista.errore());
    }
    _caricamento = false;
    ricostruisci();
    emit caricamentoFinito();
}

void AllenamentiPersonaliAtletaPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Condivisi da ") + m_nomeAtleta);
    if (_caricamento || m_allenamenti.empty()) {
        auto *l = new QVBoxLayout(area);
        if (_caricamento) {
            l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        } else {
            auto *vuota = tk::etichetta(QStringLiteral("Nessun allenamento personale condiviso."),
                                        {.colore = tk::Ruolo::TestoSecondario, .allineamento = Qt::AlignCenter});
            vuota->setObjectName(QStringLiteral("nessunCondiviso"));
            l->addWidget(vuota, 1, Qt::AlignCenter);
        }
        return;
    }
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(8);
    for (const Json &a : m_allenamenti) {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("rigaCondiviso"));
        card->impostaCliccabile(true);
        card->impostaPadding(10);
        auto *r = new QHBoxLayout;
        r->setSpacing(12);
        r->addWidget(tk::etichettaIcona(QStringLiteral("directions_run"), 26, t.testoPrimario));
        auto *testi = new QVBoxLayout;
        testi->setSpacing(2);
        auto *data = tk::etichetta(json::testo(a, "data"), tk::StileTesto::Grassetto);
        data->setObjectName(QStringLiteral("dataAllenamento"));
        testi->addWidget(data);
        auto *tipo = tk::etichetta(ArchivioAllenamenti::etichettaTipoIstruttore(a), tk::StileTesto::Piccolo);
        tipo->setObjectName(QStringLiteral("etichettaTipo"));
        testi->addWidget(tipo);
        r->addLayout(testi, 1);
        r->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
        card->colonna()->addLayout(r);
        connect(card, &tk::Card::cliccata, this, [this, a] {
            if (tk::Navigatore *nav = navigatore())
                nav->push(new DettaglioAllenamentoPersonaleCondivisoPage(a));
        });
        col->addWidget(card);
    }
    col->addStretch();
}
