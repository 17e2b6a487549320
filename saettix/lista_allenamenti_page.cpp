#include "lista_allenamenti_page.h"

#include "allenamenti_archivio.h"
#include "dati_globali.h"
#include "dettaglio_allenamento_page.h"
#include "selezione_tipo_allenamento.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

ListaAllenamentiPage::ListaAllenamentiPage(int indiceLista, QString nomeSezione, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_indiceLista(indiceLista)
    , m_nomeSezione(std::move(nomeSezione))
{
    setObjectName(QStringLiteral("listaAllenamenti"));
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

QDateTime ListaAllenamentiPage::_estraiData(const QString &data)
{
    const QStringList pezzi = data.split(u'-');
    if (pezzi.size() == 3) {
        bool okG = false, okM = false, okA = false;
        const int g = pezzi[0].toInt(&okG);
        const int m = pezzi[1].toInt(&okM);
        const int a = pezzi[2].toInt(&okA);
        const QDate d = QDate(a, 1, 1).addMonths(m - 1).addDays(g - 1);
        if (okG && okM && okA && d.isValid())
            return d.startOfDay();
    }
    return DatiGlobali::adesso();
}

QString ListaAllenamentiPage::_getNomeMese(int mese)
{
    static const QStringList nomi = {"",       "Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",  "Giugno",
                                     "Luglio", "Agosto",  "Settembre", "Ottobre", "Novembre", "Dicembre"};
    return mese >= 1 && mese <= 12 ? nomi[mese] : QString();
}

QString ListaAllenamentiPage::_getIconaTipo(const QString &tipo)
{
    const QString t = tipo.toLower();
    if (t.contains(QLatin1String("indoor")) || t.contains(QLatin1String("18")))
        return QStringLiteral("home");
    if (t.contains(QLatin1String("3d")) || t.contains(QLatin1String("hf")))
        return QStringLiteral("forest");
    if (t.contains(QLatin1String("targa")))
        return QStringLiteral("wb_sunny");
    return QStringLiteral("track_changes");
}

QList<int> ListaAllenamentiPage::ordineRighe(const Json &lista)
{
    QList<int> ordine;
    QList<QDateTime> date;
    if (!lista.is_array())
        return ordine;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        ordine.append(int(i));
        date.append(_estraiData(lista[i].is_object() ? json::testo(lista[i], "data") : QString()));
    }
    std::stable_sort(ordine.begin(), ordine.end(), [&](int a, int b) { return date[a] > date[b]; });
    return ordine;
}

void ListaAllenamentiPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Allenamenti ") + m_nomeSezione);
    const bool personale = m_indiceLista == 1;
    if (personale) {
        auto *fab = pulsanteFlottante();
        fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo"), [this] { SelezioneTipoAllenamento::apri(this); });
        fab->impostaEtichetta(QStringLiteral("Nuovo"));
    }
    impostaPulsanteFlottanteVisibile(personale);

    const Json &lista = ArchivioAllenamenti::lista(m_indiceLista);
    auto *col = tk::colonnaScorrevole(area);
    col->setSpacing(6);
    if (lista.empty()) {
        col->addStretch();
        auto *vuota = tk::etichetta(QStringLiteral("Non c'è ancora nessun allenamento in questa sezione."));
        vuota->setObjectName(QStringLiteral("listaVuota"));
        vuota->setAlignment(Qt::AlignCenter);
        col->addWidget(vuota);
        col->addStretch();
        return;
    }
    int meseSopra = -1, annoSopra = -1;
    for (int indice : ordineRighe(lista)) {
        const Json &a = lista[std::size_t(indice)];
        const QDate d = _estraiData(a.is_object() ? json::testo(a, "data") : QString()).date();
        if (d.month() != meseSopra || d.year() != annoSopra) {
            meseSopra = d.month();
            annoSopra = d.year();
            col->addSpacing(8);
            auto *testata = tk::etichetta(_getNomeMese(d.month()) + u' ' + QString::number(d.year()),
                                          {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento});
            testata->setObjectName(QStringLiteral("testataMese"));
            col->addWidget(testata);
            col->addWidget(tk::divisore());
        }
        col->addWidget(riga(a, indice));
    }
    col->addSpacing(t.diametroPulsanteFlottante + t.margine);
    col->addStretch();
}

QWidget *ListaAllenamentiPage::riga(const Json &allenamento, int indice)
{
    const tk::Tema &t = tk::tema();
    const QString data = json::testo(allenamento, "data");
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("rigaAllenamento"));
    card->setProperty("indice", indice);
    card->impostaCliccabile(true);
    card->impostaPadding(10);
    auto *r = new QHBoxLayout;
    r->setSpacing(12);
    auto *tile = new tk::Card;
    tile->impostaElevazione(0);
    tile->impostaColore(t.primarioTenue);
    tile->impostaPadding(8);
    tile->colonna()->addWidget(tk::etichettaIcona(_getIconaTipo(json::testo(allenamento, "tipo")), 24, t.primario));
    r->addWidget(tile);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    testi->addWidget(tk::etichetta(data, tk::StileTesto::Grassetto));
    auto *sotto = tk::etichetta(ArchivioAllenamenti::etichettaTipo(allenamento), tk::StileTesto::Piccolo);
    sotto->setObjectName(QStringLiteral("etichettaTipo"));
    testi->addWidget(sotto);
    r->addLayout(testi, 1);
    if (m_indiceLista == 1) {
        auto *m = new QMenu;
        QAction *elimina = m->addAction(tk::icona(QStringLiteral("delete"), t.errore), QStringLiteral("Elimina"));
        elimina->setObjectName(QStringLiteral("azioneElimina"));
        connect(elimina, &QAction::triggered, this, [this, indice, data] { _confermaEliminaAllenamento(indice, data); });
        auto *menu = tk::pulsanteMenu(m);
        menu->setObjectName(QStringLiteral("menuRiga"));
        r->addWidget(menu);
    } else {
        r->addWidget(tk::etichettaIcona(QStringLiteral("chevron_right"), 24, t.testoSecondario));
    }
    card->colonna()->addLayout(r);
    connect(card, &tk::Card::cliccata, this, [this, indice] {
        navigatore()->push(new DettaglioAllenamentoPage(indice, m_indiceLista));
    });
    return card;
}

QCoro::Task<> ListaAllenamentiPage::_confermaEliminaAllenamento(int indice, QString data)
{
    tk::Guardia g(this);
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
    if (!rif.trova() || !lista) {
        tk::console(QStringLiteral("Allenamento non più presente nei dati: nulla eliminato"));
        co_return;
    }
    lista->erase(lista->begin() + rif.indiceAllenamento);
    const ArchivioAllenamenti::EsitoSalvataggio esito = co_await ArchivioAllenamenti::salvaVet(true);
    TK_ESCI_SE_CHIUSA(g);
    if (!esito.errore.isEmpty())
        co_return;
    tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Allenamento eliminato.")});
}
