/*
 * Shows the list of accounting years and the dialogs that create or delete one. The page keeps
 * three pieces of state: `m_anni`, `m_caricamento` and `m_ricerca`. `costruisci` redraws the whole
 * area from them, and every other method changes them and then calls `ricostruisci`.
 * `impostazione` subscribes to `Cambiamenti::contabilita` and starts `caricaAnni`, and
 * `eliminazione` removes that listener. Each card opens `DettaglioAnnoContabilePage` or the delete
 * dialog. Every coroutine takes a `tk::Guardia` first and checks it after each `co_await`, before
 * it touches a member.
 */
#include "Contabilita/gestione_contabilita_page.h"

#include "Contabilita/dettaglio_anno_contabile_page.h"
#include "Contabilita/importo.h"
#include "cambiamenti.h"
#include "comando.h"
#include "dati_globali.h"
#include "scrittura.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GestioneContabilitaPage::GestioneContabilitaPage(QWidget *genitore) : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("GestioneContabilitaPage"));
    // The search field is made once here and handed to every build (273), so its text survives the
    // rebuild that each keystroke triggers. The callback only stores the text; the filtering
    // happens in `costruisci`.
    m_cerca = conserva(tk::CampoTesto::ricerca(QStringLiteral("cercaAnni"), QStringLiteral("Cerca un esercizio contabile..."),
                                               [this](const QString &t) {
                                                   m_ricerca = t;
                                                   ricostruisci();
                                               }));
}

void GestioneContabilitaPage::impostazione()
{
    // The list shows the years themselves: a movement or a fee changes nothing here.
    m_ascolto = Cambiamenti::contabilita.aggiungiAscoltatore(this, [this](const QString &soggetto) {
        // An empty subject counts as a change to everything, so it reloads like "anni".
        if (soggetto.isEmpty() || soggetto == QLatin1String("anni"))
            caricaAnni();
    });
    caricaAnni();
}

void GestioneContabilitaPage::eliminazione()
{
    // Pairs with the `aggiungiAscoltatore` in `impostazione`; without it the stored callback would
    // keep calling into this page.
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

QCoro::Task<> GestioneContabilitaPage::caricaAnni()
{
    tk::Guardia g(this);
    // The spinner is shown before the request goes out, so the list never shows stale years while
    // it waits.
    m_caricamento = true;
    ricostruisci();
    QCoro::Task<tk::Esito<QString>> invio = chiedi(Comando(QStringLiteral("get_anni_contabili")));
    // The request object is made first and awaited separately, so the guard check at 104 runs
    // after the reply and before any member is written.
    const tk::Esito<QString> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and nothing are no years, as "[]" is.
    tk::Esito<std::vector<AnnoContabile>> anni = r                    ? decodificaAnni(*r)
                                                 : nessunRisultato(r) ? tk::Esito<std::vector<AnnoContabile>>(std::vector<AnnoContabile>{})
                                                                      : tk::Errore{r.errore()};
    // On a decode or server error the old `m_anni` is kept and only logged, so the list shows what
    // it showed before.
    if (!anni)
        tk::console(QStringLiteral("Errore caricamento anni contabili: ") + anni.errore());
    else
        m_anni = std::move(*anni);
    // Cleared on both the error path and the success path; otherwise the spinner would stay
    // forever.
    m_caricamento = false;
    ricostruisci();
}

QCoro::Task<> GestioneContabilitaPage::mostraDialogNuovoAnno()
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Nuovo Esercizio Contabile")});
    d->setObjectName(QStringLiteral("dialogoNuovoAnno"));
    auto *nome = new tk::CampoTesto(QStringLiteral("Nome (es. Anno 2024)"));
    nome->setObjectName(QStringLiteral("nomeAnno"));
    d->contenuto()->addWidget(nome);
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Vuoi riportare i saldi da un registro precedente?"),
                                            tk::StileTesto::Grassetto));
    auto *precedente = new QComboBox;
    precedente->setObjectName(QStringLiteral("annoPrecedente"));
    precedente->addItem(QStringLiteral("Nessun riporto (Parti da zero)"));
    // Index 0 is "no carry-over". Every year after it carries its `id_anno` as item data, which is
    // read at 179.
    for (const AnnoContabile &a : m_anni)
        precedente->addItem(nomeAnno(*a), QVariant::fromValue((*a)["id_anno"].get<qint64>()));
    d->contenuto()->addWidget(precedente);

    auto *saldi = new QWidget;
    auto *colSaldi = new QVBoxLayout(saldi);
    colSaldi->setContentsMargins(0, 0, 0, 0);
    colSaldi->addWidget(tk::etichetta(QStringLiteral("Inserisci i saldi iniziali:"), tk::StileTesto::Grassetto));
    auto *riga = new QHBoxLayout;
    auto *cassa = new tk::CampoTesto(QStringLiteral("Cassa (€)"));
    auto *banca = new tk::CampoTesto(QStringLiteral("Banca (€)"));
    cassa->setObjectName(QStringLiteral("cassaIniziale"));
    banca->setObjectName(QStringLiteral("bancaIniziale"));
    for (tk::CampoTesto *c : {cassa, banca}) {
        c->impostaTesto(QStringLiteral("0.0"));
        c->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        riga->addWidget(c);
    }
    colSaldi->addLayout(riga);
    d->contenuto()->addWidget(saldi);
    auto *nota = tk::etichetta(QStringLiteral("I saldi di partenza e i debiti degli arcieri verranno calcolati e "
                                              "importati automaticamente dall'anno precedente."),
                               {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter, .aCapo = true});
    QFont f = nota->font();
    f.setItalic(true);
    nota->setFont(f);
    nota->setVisible(false);
    d->contenuto()->addWidget(nota);
    // Opening balances are asked for only when starting from zero; with a previous year chosen,
    // the note replaces them.
    connect(precedente, &QComboBox::currentIndexChanged, d, [=](int i) {
        saldi->setVisible(i == 0);
        nota->setVisible(i != 0);
    });

    struct Scelta {
        QString nome, precedente, cassa, banca;
    };
    // The result is shared through a pointer because the action lambda is copied into the dialog.
    // It stays empty when the user cancels, which is tested at 185.
    auto scelta = std::make_shared<std::optional<Scelta>>();
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Crea"), tk::Dialogo::Ruolo::Primaria, [=, this] {
        // A blank name leaves the dialog open without a message.
        if (nome->testo().isEmpty())
            return;
        const bool daZero = precedente->currentIndex() == 0;
        // With a carried-over year the balances are not read, and `Importo()` is sent as "0.0".
        // From zero, "1.250,50" reads as 125050 cents and is sent as "1250.5". The default
        // `Segno::Qualsiasi` also accepts negatives.
        const tk::Esito<Importo> c = daZero ? Importo::leggiModulo(cassa->testo()) : Importo(),
                                 b = daZero ? Importo::leggiModulo(banca->testo()) : Importo();
        if (!c || !b) {
            // Shows the cash field's message if cash failed, otherwise the bank field's; the
            // dialog stays open.
            tk::BarraMessaggio::mostra(this, {.testo = (c ? b : c).errore(), .tipo = tk::TipoMessaggio::Avviso});
            return;
        }
        *scelta = Scelta{testoInviabile(nome->testo()),
                         daZero ? QStringLiteral("None") : QString::number(precedente->currentData().toLongLong()),
                         c->comando(), b->comando()};
        d->chiudi(true);
    });
    co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    // Nothing was chosen (Annulla), so nothing is sent and the list is not reloaded.
    if (!*scelta)
        co_return;
    const Scelta &s = **scelta;
    // The spinner goes up before the write; `caricaAnni` takes it down after `ricarica` reloads
    // the list.
    m_caricamento = true;
    ricostruisci();
    // Refused or not, the list is loaded again: it shows whether the year was made.
    auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("crea_anno_contabile"))
                                                  << s.nome << s.precedente << s.cassa << s.banca,
                                       .cosa = QStringLiteral("creazione esercizio contabile"),
                                       .ricarica = [this] { caricaAnni(); }});
    co_await invio;
}

QCoro::Task<> GestioneContabilitaPage::eliminaAnno(qint64 idAnno, QString nome)
{
    tk::Guardia g(this);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("ATTENZIONE!")});
    d->setObjectName(QStringLiteral("dialogoEliminaAnno"));
    tk::applicaStile(d->etichettaTitolo(), {.stile = tk::StileTesto::Titolo, .colore = tk::Ruolo::TestoErrore});
    d->contenuto()->addWidget(tk::etichetta(
        QStringLiteral("Sei sicuro di voler eliminare l'intero esercizio '") + nome
            + QStringLiteral("'?\n\nVerranno cancellati TUTTI i movimenti, gli scontrini e le quote assegnate. "
                             "L'operazione è IRREVERSIBILE."),
        {.aCapo = true}));
    d->aggiungiAzione(QStringLiteral("Annulla"));
    d->aggiungiAzione(QStringLiteral("Elimina Definitivamente"), tk::Dialogo::Ruolo::Distruttiva);
    const QVariant v = co_await d->mostra(this);
    TK_ESCI_SE_CHIUSA(g);
    // Only a dialog result that reads as 1 goes on. Any other result, including an invalid
    // `QVariant`, stops with nothing sent.
    if (v.toInt() != 1 || !v.isValid())
        co_return;
    m_caricamento = true;
    ricostruisci();
    auto invio = inviaScrittura(this, {.comando = Comando(QStringLiteral("elimina_anno_contabile")) << idAnno,
                                       .cosa = QStringLiteral("eliminazione esercizio contabile"),
                                       .ricarica = [this] { caricaAnni(); }});
    const Scrittura r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // The confirmation appears only when the write succeeded. The reload through `ricarica`
    // happens either way.
    if (r)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Esercizio Contabile eliminato."),
                                          .tipo = tk::TipoMessaggio::Errore});
}

QCoro::Task<> GestioneContabilitaPage::apriAnno(AnnoContabile anno)
{
    tk::Guardia g(this);
    // Waits until the year screen is popped, then reloads, whatever was done there.
    co_await tk::Navigatore::di(this)->push(new DettaglioAnnoContabilePage(anno));
    TK_ESCI_SE_CHIUSA(g);
    caricaAnni();
}

QWidget *GestioneContabilitaPage::cardAnno(const AnnoContabile &anno)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("cardAnno"));
    c->impostaCliccabile(true);
    auto *riga = new QHBoxLayout;
    riga->addWidget(tk::etichettaIcona(QStringLiteral("folder"), 28, tk::tema().primario));
    auto *testi = new QVBoxLayout;
    testi->addWidget(tk::etichetta(nomeAnno(*anno), tk::StileTesto::Grassetto));
    testi->addWidget(tk::etichetta(annoDaZero(*anno) ? QStringLiteral("registro di partenza")
                                                     : QStringLiteral("Connesso all'registro precedente"),
                                   tk::StileTesto::Piccolo));
    riga->addLayout(testi, 1);
    auto *elimina = tk::pulsanteIcona(QStringLiteral("delete"), QStringLiteral("Elimina Anno"), nullptr,
                                      tk::tema().errore);
    elimina->setObjectName(QStringLiteral("eliminaAnno"));
    // The id and name are copied into the lambda rather than read from `m_anni`, which each
    // `caricaAnni` replaces.
    const qint64 id = (*anno)["id_anno"].get<qint64>();
    const QString nome = nomeAnno(*anno);
    connect(elimina, &QToolButton::clicked, this, [this, id, nome] { eliminaAnno(id, nome); });
    riga->addWidget(elimina);
    c->colonna()->addLayout(riga);
    // The year is captured by value for the same reason, so the card keeps its own copy.
    connect(c, &tk::Card::cliccata, this, [this, anno] { apriAnno(anno); });
    return c;
}

void GestioneContabilitaPage::costruisci(QWidget *area)
{
    // Title and floating button are set again on every build, because the whole area is redrawn.
    barraTitolo()->impostaTitolo(QStringLiteral("Contabilità e Bilanci"));
    pulsanteFlottante()->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Esercizio"),
                                 [this] { mostraDialogNuovoAnno(); });
    impostaPulsanteFlottanteVisibile(true);
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("anni"), -1, tk::tema().larghezzaColonna);
    // While loading, only a centred spinner is drawn; the search field and the cards are left out
    // until `m_caricamento` clears.
    if (m_caricamento) {
        col->addStretch();
        col->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        col->addStretch();
        return;
    }
    col->addWidget(m_cerca);
    // A case-insensitive substring match: "anno" matches "Anno 2024" and so does "2024". An empty
    // search shows every year.
    const QString cerca = m_ricerca.toLower();
    int mostrati = 0;
    for (const AnnoContabile &a : m_anni) {
        if (!cerca.isEmpty() && !nomeAnno(*a).toLower().contains(cerca))
            continue;
        col->addWidget(cardAnno(a));
        ++mostrati;
    }
    // Two empty states: no years at all (with an invitation to create the first), or years that
    // exist but none that matches the search.
    if (mostrati == 0) {
        const bool nessuno = m_anni.empty();
        col->addSpacing(40);
        col->addWidget(tk::etichettaIcona(nessuno ? QStringLiteral("account_balance_wallet")
                                                  : QStringLiteral("search_off"),
                                          72, tk::tema().testoSecondario),
                       0, Qt::AlignCenter);
        auto *titolo = tk::etichetta(nessuno ? QStringLiteral("Nessun esercizio contabile")
                                             : QStringLiteral("Nessun risultato trovato"),
                                     {.stile = tk::StileTesto::Titolo, .allineamento = Qt::AlignCenter});
        titolo->setObjectName(QStringLiteral("vuotoTitolo"));
        col->addWidget(titolo);
        col->addWidget(tk::etichetta(nessuno ? QStringLiteral("Premi il tasto in basso per creare il primo.")
                                             : QStringLiteral("Nessuna contabilità corrisponde alla tua ricerca."),
                                     {.stile = tk::StileTesto::Piccolo, .allineamento = Qt::AlignCenter}));
    }
    col->addSpacing(80);
    col->addStretch();
}
