/*
 * Shows one board message from m_msgData, a copy of the record it was handed that edits change in
 * place, while datiMessaggio keeps the record as given. The constructor builds the attachments
 * section with three callbacks: the upload command for this message's id, percorsi for the current
 * path list, and eliminaAllegato for deleting. Saving from the text dialog sends
 * modifica_messaggio_bacheca and, only on success, updates the title and text and rebuilds the
 * page. The result starts false and is set true by a saved edit or a deletion; richiestaIndietro
 * then sets it from modificato().
 */
#include "dettaglio_messaggio_bacheca_page.h"

#include "card_messaggio_bacheca.h"
#include "comando.h"
#include "dati_globali.h"
#include "elenco_messaggi_bacheca.h"
#include "scrittura.h"
#include "sezione_allegati.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/dialoghi.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

DettaglioMessaggioBachecaPage::DettaglioMessaggioBachecaPage(Json dati, QWidget *genitore)
    : tk::Pagina(genitore), datiMessaggio(std::move(dati)), m_msgData(datiMessaggio)
{
    // The result starts false, so backing out without touching anything tells the caller that
    // nothing changed.
    impostaRisultato(false);
    m_allegati = SezioneAllegati::dettaglio(
        this, {.titolo = QStringLiteral("Allegati (PDF, Word, Immagini):"),
               .massimo = massimoAllegati,
               .record = [this] {
                   // The section calls this lambda each time it needs the record, so the id is
                   // read from m_msgData at that moment.
                   return RecordAllegati{.comando = Comando(QStringLiteral("carica_file_chunk_bacheca")) << idMessaggio(m_msgData),
                                         .oggetto = QStringLiteral("messaggio")};
               },
               .testoVuoto = QStringLiteral("Nessun file allegato."),
               .percorsi = [this](bool rileggi) { return percorsi(rileggi); },
               .elimina = [this](VoceAllegato v) { return eliminaAllegato(std::move(v)); }});
}

void DettaglioMessaggioBachecaPage::impostazione()
{
    m_allegati->_scaricaInfoImmagini();
}

bool DettaglioMessaggioBachecaPage::modificato() const
{
    // A text edit saved here counts, and so does any change the section reports for itself.
    return m_modificato || m_allegati->modificato();
}

bool DettaglioMessaggioBachecaPage::richiestaIndietro()
{
    // Going back is never refused; only the result is updated, so the caller knows whether to
    // reload.
    impostaRisultato(modificato());
    return true;
}

QCoro::Task<std::optional<QString>> DettaglioMessaggioBachecaPage::percorsi(bool rileggi)
{
    // After each co_await, a false guard means the page is gone, and no member may be touched.
    tk::Guardia g(this);
    // Without rileggi, the paths already held are returned and no request is made.
    if (rileggi) {
        // After an upload: this message's new paths among the first 200 (kept when it is older).
        Comando c(QStringLiteral("get_messaggi_bacheca"));
        c << 200 << 0 << QStringLiteral("None");
        QCoro::Task<tk::Esito<Json>> rilettura = chiediElenco(c);
        const tk::Esito<Json> lista = co_await rilettura;
        if (!g)
            co_return std::nullopt;
        // If the list fails, or the message is not among those returned, or it has no
        // paths_allegati, the old value stays and is returned.
        if (lista)
            for (const Json &m : *lista)
                if (idMessaggio(m) == idMessaggio(m_msgData)) {
                    if (const auto p = m.find("paths_allegati"); p != m.end())
                        m_msgData["paths_allegati"] = *p;
                    break;
                }
    }
    co_return json::testo(m_msgData, "paths_allegati");
}

QCoro::Task<> DettaglioMessaggioBachecaPage::apriModificaTesto()
{
    tk::Guardia g(this);
    auto *titolo = new QLineEdit(json::testo(m_msgData, "titolo"));
    titolo->setObjectName(QStringLiteral("modificaTitolo"));
    auto *testo = new QPlainTextEdit(json::testo(m_msgData, "testo"));
    testo->setObjectName(QStringLiteral("modificaTesto"));
    testo->setTabChangesFocus(true);
    // Sized for six lines plus the document margin at top and bottom plus 6 px: a line spacing of
    // 17 and a margin of 4 give 17*6 + 8 + 6 = 116.
    testo->setFixedHeight(testo->fontMetrics().lineSpacing() * 6 + 2 * int(testo->document()->documentMargin()) + 6);
    auto *d = new tk::Dialogo({.titolo = QStringLiteral("Modifica Messaggio"), .chiudibileFuori = false});
    d->setObjectName(QStringLiteral("dialogoModifica"));
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Titolo"), tk::StileTesto::Grassetto));
    d->contenuto()->addWidget(titolo);
    d->contenuto()->addWidget(tk::etichetta(QStringLiteral("Testo"), tk::StileTesto::Grassetto));
    d->contenuto()->addWidget(testo);
    d->aggiungiAzione(QStringLiteral("Annulla"));
    // QPointer lets the Salva handler see that the page was destroyed while the dialog was still
    // open.
    QPointer<DettaglioMessaggioBachecaPage> pagina(this);
    d->aggiungiAzione(QStringLiteral("Salva"), tk::Dialogo::Ruolo::Primaria, [pagina, d, titolo, testo] {
        if (!pagina)
            return;
        // The coroutine lambda is called at once and takes its arguments by value, so the texts
        // are fixed at the moment of the click and the click handler does not wait.
        [](QPointer<DettaglioMessaggioBachecaPage> p, tk::Dialogo *d, QString t, QString x) -> QCoro::Task<> {
            tk::Guardia gd(d);
            // The actions stay disabled while the request runs, so Salva cannot send a second
            // time.
            d->impostaAzioniAbilitate(false);
            Comando c(QStringLiteral("modifica_messaggio_bacheca"));
            c << idMessaggio(p->m_msgData) << t << x;
            QCoro::Task<Scrittura> invio = inviaScrittura(d, {.comando = c, .cosa = QStringLiteral("modifica messaggio")});
            const Scrittura r = co_await invio;
            // Either the dialog or the page may be gone after the await; then nothing more is
            // done.
            if (!gd || !p)
                co_return;
            // The actions are enabled again before the result is checked, so after an error the
            // user can retry or cancel.
            d->impostaAzioniAbilitate(true);
            if (!r)
                co_return;   // the dialog stays open with the error, nothing changes
            // The texts stored are the ones that were sent, after testoInviabile, so the rebuilt
            // card shows what the server received.
            p->m_msgData["titolo"] = t.toStdString();
            p->m_msgData["testo"] = x.toStdString();
            p->m_modificato = true;
            p->impostaRisultato(true);
            p->ricostruisci();
            d->chiudi(true);
        }(pagina, d, testoInviabile(titolo->text()), testoInviabile(testo->toPlainText()));
    });
    // The coroutine lasts until the dialog closes.
    tk::Attesa<QVariant> chiusura = d->mostra(this);
    co_await chiusura;
}

QCoro::Task<bool> DettaglioMessaggioBachecaPage::eliminaAllegato(VoceAllegato voce)
{
    tk::Guardia g(this);
    Comando c(QStringLiteral("elimina_allegato_bacheca"));
    c << idMessaggio(m_msgData) << voce.path;
    QCoro::Task<tk::Esito<QString>> invio = chiedi(c);
    const tk::Esito<QString> r = co_await invio;
    if (!g)
        co_return false;
    // On failure the section gets false and the path list stays as it was.
    if (!r) {
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Errore durante l'eliminazione dell'allegato."),
                                          .tipo = tk::TipoMessaggio::Errore});
        co_return false;
    }
    const QString testo = json::testo(m_msgData, "paths_allegati");
    // paths_allegati holds a JSON list as text; empty text is read as "[]", and text that is not a
    // list becomes an empty list.
    tk::Esito<Json> lista = json::leggi(testo.isEmpty() ? QStringLiteral("[]") : testo, json::Atteso::Lista);
    Json paths = lista ? *lista : Json::array();
    // Only the first string equal to the path is removed. For example, ["a.pdf","b.jpg"] without
    // "a.pdf" is stored as ["b.jpg"].
    for (auto it = paths.begin(); it != paths.end(); ++it)
        if (it->is_string() && json::qstr(*it) == voce.path) {
            paths.erase(it);
            break;
        }
    // The list is written back as text, the same form that percorsi returns.
    m_msgData["paths_allegati"] = paths.dump();
    impostaRisultato(true);
    co_return true;
}

void DettaglioMessaggioBachecaPage::costruisci(QWidget *area)
{
    tk::BarraTitolo *b = barraTitolo();
    b->impostaTitolo(QStringLiteral("Dettaglio"));
    b->impostaAzioni({{.icona = QStringLiteral("edit"), .suggerimento = QStringLiteral("Modifica"),
                       .azione = [this] { apriModificaTesto(); }}});

    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, tk::tema().larghezzaColonna);
    // The card is built from the current m_msgData, so a saved edit shows after ricostruisci.
    col->addWidget(cardMessaggioBacheca(m_msgData));

    // The section adds its own widgets below the card, before the stretch that keeps them at the
    // top.
    m_allegati->costruisci(col);
    col->addStretch();
}
