/*
 * Shows the instructor's attachment library. impostazione starts caricaAllegati, which sets the
 * loading flag, rebuilds to a spinner, fetches the list and rebuilds again with cards or an empty
 * note. Each card and the floating button go through apriEditorAllegato, which pushes an
 * EditorAllegatoPage and reloads the whole list only when the editor closes with true.
 */
#include "admin/gestione_allegati_admin_page.h"

#include "admin/editor_allegato_page.h"
#include "comando.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsante_flottante.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

GestioneAllegatiAdminPage::GestioneAllegatiAdminPage(QWidget *genitore)
    : tk::Pagina(genitore)
{
    setObjectName(QStringLiteral("gestioneAllegati"));
}

void GestioneAllegatiAdminPage::impostazione() { caricaAllegati(); }

void GestioneAllegatiAdminPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    barraTitolo()->impostaTitolo(QStringLiteral("Allegati Allenamenti"));
    auto *fab = pulsanteFlottante();
    // The floating button is set again on every rebuild, in each of the three states below.
    fab->imposta(QStringLiteral("add"), QStringLiteral("Nuovo Allegato"), [this] { apriEditorAllegato(); });
    fab->impostaEtichetta(QStringLiteral("Nuovo Allegato"));
    fab->setObjectName(QStringLiteral("nuovoAllegato"));
    impostaPulsanteFlottanteVisibile(true);

    // m_caricamento starts true, so the first build shows only the spinner.
    if (m_caricamento) {
        auto *l = new QVBoxLayout(area);
        l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        return;
    }
    if (m_allegati.empty()) {
        auto *l = new QVBoxLayout(area);
        auto *vuota = tk::etichetta(QStringLiteral("Nessun allegato creato.\nPremi + per iniziare."),
                                    {.stile = tk::StileTesto::Corpo, .colore = tk::Ruolo::TestoSecondario,
                                     .allineamento = Qt::AlignCenter});
        vuota->setObjectName(QStringLiteral("libreriaVuota"));
        l->addWidget(vuota, 1, Qt::AlignCenter);
        return;
    }
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(8);
    for (const Json &a : m_allegati)
        col->addWidget(cardAllegato(a));
    // Trailing space as tall as the floating button plus a margin, so the last card can scroll
    // clear of it.
    col->addSpacing(t.diametroPulsanteFlottante + t.margine);
    col->addStretch();
}

QWidget *GestioneAllegatiAdminPage::cardAllegato(const Json &allegato)
{
    const tk::Tema &t = tk::tema();
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("cardAllegato"));
    // The id is kept on the card's property, as text or as the raw value.
    card->setProperty("idAllegato", json::testoOppureValore(allegato, "id"));
    card->impostaCliccabile(true);
    card->impostaPadding(12);
    auto *r = new QHBoxLayout;
    r->setSpacing(12);
    r->addWidget(tk::etichettaIcona(QStringLiteral("attach_file"), 26, tk::tema().iconaAllegato));
    // A non-object entry, or one without "titolo", gives a null Json, which is shown as "Senza
    // titolo".
    const Json &titolo = allegato.is_object() && allegato.contains("titolo") ? allegato["titolo"] : Json();
    auto *nome = tk::etichetta(titolo.is_null() ? QStringLiteral("Senza titolo") : json::qstr(titolo),
                               tk::StileTesto::Grassetto);
    nome->setObjectName(QStringLiteral("titoloAllegato"));
    r->addWidget(nome, 1);
    r->addWidget(tk::etichettaIcona(QStringLiteral("edit"), 22, t.testoSecondario));
    card->colonna()->addLayout(r);
    // The lambda holds its own copy of the entry. The editor therefore opens with the data the
    // card was built from, even after m_allegati is replaced.
    connect(card, &tk::Card::cliccata, this, [this, allegato] { apriEditorAllegato(allegato); });
    return card;
}

QCoro::Task<> GestioneAllegatiAdminPage::caricaAllegati()
{
    tk::Guardia g(this);
    m_caricamento = true;
    // Rebuild now so the spinner shows while the request waits.
    ricostruisci();
    QCoro::Task<tk::Esito<Json>> invio = chiediElenco(Comando(QStringLiteral("get_allegati_allenamenti_propri")));
    const tk::Esito<Json> lista = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // "no" and "" keep the list shown; "[]" empties it.
    if (lista)
        m_allegati = *lista;
    else if (motivo(lista) == Motivo::ElencoVuoto)
        m_allegati = Json::array();
    else if (!nessunRisultato(lista))
        tk::console(QStringLiteral("Errore caricamento allegati: ") + lista.errore());
    // Cleared on every outcome, error included, and caricamentoFinito is emitted each time.
    m_caricamento = false;
    ricostruisci();
    emit caricamentoFinito();
}

QCoro::Task<> GestioneAllegatiAdminPage::apriEditorAllegato(std::optional<Json> allegatoEsistente)
{
    tk::Guardia g(this);
    tk::Navigatore *nav = navigatore();
    // Without a navigator nothing opens.
    if (!nav)
        co_return;
    tk::Attesa<QVariant> chiusa = nav->push(new EditorAllegatoPage(std::move(allegatoEsistente)));
    const QVariant r = co_await chiusa;
    TK_ESCI_SE_CHIUSA(g);
    // A false or empty result leaves the list untouched. True reloads it, and this task waits for
    // that reload.
    if (r.toBool())
        co_await caricaAllegati();
}
