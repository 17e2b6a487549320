/*
 * A score sheet page whose table of arrow cells is parsed from a score link and written back as a
 * link. Values come from the on-screen keypad or the physical keyboard; typed characters are
 * buffered in m_digitati until they form a key value or the timer confirms them. Each edit moves
 * m_cursore, redraws and starts a save through m_salvataggio, which calls scrivi. Outside Lite
 * mode scrivi writes through m_riferimento into the record, and seguiRecord adopts newer copies
 * from it only while no local edit is pending. In Lite mode the sheet goes to the active Lite
 * archive instead.
 */
#include "native_table_score_page.h"

#include "allenamenti_archivio.h"
#include "cambiamenti.h"
#include "contese_score.h"
#include "dati_globali.h"
#include "lite_archivio_interfaccia.h"
#include "segno_non_inviato.h"
#include "stile_foglio.h"
#include "tabella_score.h"
#include "tastiera_score.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>



// ---- The page ----------------------------------------------------------------

NativeTableScorePage::NativeTableScorePage(QString linkScore, OpzioniScore opzioni, ArchivioScore archivio,
                                           QWidget *genitore)
    : tk::Pagina(genitore),
      m_linkScore(std::move(linkScore)),
      m_indiceAllenamento(opzioni.indiceAllenamento),
      m_indiceScore(opzioni.indiceScore),
      m_indiceLista(opzioni.indiceLista),
      m_solaLettura(opzioni.accesso == AccessoScore::SolaLettura),
      m_modalitaLite(archivio == ArchivioScore::Lite),
      m_linkCorrente(m_linkScore),
      m_salvataggio([this] { return scrivi(); })
{
    // Only a writable sheet of the record, not a Lite one, is followed by SegnoNonInviato.
    if (!m_modalitaLite && !m_solaLettura)
        SegnoNonInviato::segui(this);
    // m_linkCorrente is what scrivi last stored, so listeners get the link as saved, merges
    // included.
    connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] { emit salvato(m_linkCorrente); });
    // Strong focus lets a click or Tab give the page the keys that keyPressEvent reads.
    setFocusPolicy(Qt::StrongFocus);
    // A typed prefix waits 700 ms for a longer value: with keys 1 and 10, a lone 1 is entered only
    // when the wait ends.
    m_attesaDigitati.setSingleShot(true);
    m_attesaDigitati.setInterval(700);
    connect(&m_attesaDigitati, &QTimer::timeout, this, [this] { confermaDigitati(); });
    // The page around the sheet has a colour of its own in the light theme.
    connect(&tk::GestoreTema::istanza(), &tk::GestoreTema::temaCambiato, this, [this] { ricostruisci(); });
    // The kind and the cells are known before set-up, so the page can be inspected at once.
    parseUrl(m_linkScore);
    // m_scritto holds the link last written or adopted; seguiRecord compares the current sheet
    // with it to detect edits not yet saved.
    m_scritto = LinkScore::scriviTabella(m_linkScore, m_scheda);
}

NativeTableScorePage::~NativeTableScorePage()
{
    m_chiusa = true;   // the flush of the saving helper, destroyed next, shows nothing
    // The filter was installed in impostazione; at exit the application object may already be
    // gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

void NativeTableScorePage::impostazione()
{
    // A read-only sheet takes no focus, no record reference and no application-wide filter.
    if (m_solaLettura)
        return;
    setFocus(Qt::OtherFocusReason);
    if (!m_modalitaLite) {
        // The reference is found by list, training and score index plus the starting link; scrivi
        // writes through it and seguiRecord refreshes from it.
        m_riferimento = ArchivioAllenamenti::RiferimentoScore::apri(m_indiceLista, m_indiceAllenamento,
                                                                      m_indiceScore, m_linkScore);
        // Every global refresh checks the record; the handle is removed again in eliminazione.
        m_ascoltoRecord = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { seguiRecord(); });
        // After each save the record is checked too, in case another change arrived meanwhile.
        connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] { seguiRecord(); });
    }
    // Application-wide, so presses on any child widget reach eventFilter before that widget.
    qApp->installEventFilter(this);
}

void NativeTableScorePage::parseUrl(const QString &link)
{
    m_scheda = LinkScore::leggiTabella(link);
    // The cell list always gets the format's count: a short link gains empty cells, a long one
    // loses its extra cells.
    if (m_scheda.celle.size() != m_scheda.formato.celle()) {
        m_scheda.celle.resize(m_scheda.formato.celle());
    }
}

NativeTableScorePage::TotaliVolee NativeTableScorePage::calcolaVolee(int volee) const
{
    TotaliVolee t;
    // End `volee` covers cells volee*fpv up to (volee+1)*fpv, cut at the list end; with fpv 3, end
    // 2 reads cells 6, 7 and 8.
    const int fpv = freccePerVolee();
    for (int i = volee * fpv; i < (volee + 1) * fpv && i < m_scheda.celle.size(); ++i) {
        const QString &c = m_scheda.celle.at(i);
        // Empty cells add nothing to the total or the counts.
        if (c.isEmpty())
            continue;
        const int punti = SchedaTabella::valorePunti(c);
        t.tot += punti;
        // s1 and s2 count the top two scores of each kind: indoor 10 and 9, hf 6 and 5, treD 11
        // and 10.
        switch (tipo()) {
        case TipoTabella::targa:
        case TipoTabella::pinocchio:
        case TipoTabella::coni:
            // An X counts in both, so s2 counts X and 10 together: an end X, 10, 9 gives s1 1 and
            // s2 2.
            if (c == QLatin1String("X")) {
                ++t.s1;
                ++t.s2;
            } else if (punti == 10) {
                ++t.s2;
            }
            break;
        case TipoTabella::indoor:
            if (punti == 10)
                ++t.s1;
            else if (punti == 9)
                ++t.s2;
            break;
        case TipoTabella::hf:
            if (punti == 6)
                ++t.s1;
            else if (punti == 5)
                ++t.s2;
            break;
        case TipoTabella::treD:
            if (punti == 11)
                ++t.s1;
            else if (punti == 10)
                ++t.s2;
            break;
        }
    }
    return t;
}

int NativeTableScorePage::totaleGenerale() const
{
    // Recomputed from the cells on every call, summing each end's tot.
    int totale = 0;
    for (int e = 0; e < numeroVolee(); ++e)
        totale += calcolaVolee(e).tot;
    return totale;
}

bool NativeTableScorePage::salvataggioInAttesa() const
{
    return m_salvataggio.inAttesa();
}

// ---- Keyboard ------------------------------------------------------------------

void NativeTableScorePage::inserisciValore(const QString &valore)
{
    if (m_solaLettura)
        return;
    // The cursor advances after each value but stays on the last cell, so further values overwrite
    // it.
    m_scheda.celle[m_cursore] = valore;
    if (m_cursore < totaleFrecce() - 1)
        ++m_cursore;
    ricostruisci();
    _triggerSalvataggio();
}

void NativeTableScorePage::cancellaValore()
{
    if (m_solaLettura)
        return;
    // A filled cell is cleared in place; on an empty one the cursor steps back and clears the
    // previous cell; on the first cell nothing changes.
    if (!m_scheda.celle[m_cursore].isEmpty()) {
        m_scheda.celle[m_cursore].clear();
    } else if (m_cursore > 0) {
        --m_cursore;
        m_scheda.celle[m_cursore].clear();
    }
    ricostruisci();
    _triggerSalvataggio();
}

void NativeTableScorePage::keyPressEvent(QKeyEvent *e)
{
    const QString t = e->text().toUpper();
    // Only a single digit, X or M is a score character; keypad and Shift are allowed, any other
    // modifier leaves the key to the base page.
    const bool carattere = t.size() == 1 && (t.at(0).isDigit() || t == QLatin1String("X") || t == QLatin1String("M"));
    if (m_solaLettura || (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        tk::Pagina::keyPressEvent(e);
        return;
    }
    if (carattere) {
        digitato(t);
    } else if (e->key() == Qt::Key_Backspace) {
        // A pending prefix is simply dropped; only without one does Backspace clear a cell.
        if (m_digitati.isEmpty())
            cancellaValore();
        m_digitati.clear();
        m_attesaDigitati.stop();
    } else if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        // The pending value is confirmed first, so it lands in the cell it was typed for.
        confermaDigitati();
        spostaCursore(e->key() == Qt::Key_Left ? -1 : 1);
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confermaDigitati();
    } else {
        // Unhandled keys go to the base page and do not bring the keypad back.
        tk::Pagina::keyPressEvent(e);
        return;
    }
    e->accept();
    if (!m_tastieraVisibile) {   // typing shows the cursor and the keys again
        m_tastieraVisibile = true;
        ricostruisci();
    }
}

void NativeTableScorePage::digitato(const QString &carattere)
{
    QStringList valori;
    // The candidate is checked against the values of this sheet type's keys.
    for (const Tasto &t : tastiPer(tipo()))
        valori << t.valore;
    const QString candidato = m_digitati + carattere;
    const bool piuLungo = std::any_of(valori.begin(), valori.end(), [&](const QString &v) {
        return v.size() > candidato.size() && v.startsWith(candidato);
    });
    // A candidate that begins a longer value waits, restarting the timer: with keys 1 and 10,
    // typing 1 then 0 gives the candidate 10, entered at once.
    if (piuLungo) {
        m_digitati = candidato;
        m_attesaDigitati.start();
        return;
    }
    if (valori.contains(candidato)) {
        m_digitati.clear();
        m_attesaDigitati.stop();
        inserisciValore(candidato);
        return;
    }
    // A character that extends no value confirms the pending prefix, then is tried alone: 1 then 5
    // enters 1, then handles 5.
    if (!m_digitati.isEmpty()) {
        confermaDigitati();
        digitato(carattere);
        return;
    }
    // With no pending prefix, a lone 0 that is no key value enters 10 when that key exists.
    if (carattere == QLatin1String("0") && valori.contains(QStringLiteral("10")))
        inserisciValore(QStringLiteral("10"));
}

void NativeTableScorePage::confermaDigitati()
{
    m_attesaDigitati.stop();
    // The pending text is taken and cleared whether or not it matches a key; a prefix that is no
    // exact value is dropped.
    const QString digitati = std::exchange(m_digitati, QString());
    const std::vector<Tasto> tasti = tastiPer(tipo());
    if (std::any_of(tasti.begin(), tasti.end(), [&](const Tasto &t) { return t.valore == digitati; }))
        inserisciValore(digitati);
}

void NativeTableScorePage::spostaCursore(int passo)
{
    const int nuovo = m_cursore + passo;
    // A step past either end is ignored, without a redraw.
    if (nuovo < 0 || nuovo >= totaleFrecce())
        return;
    m_cursore = nuovo;
    ricostruisci();
}

// ---- Saving ------------------------------------------------------------------

SalvataggioScheda::Scrittura NativeTableScorePage::scrivi()
{
    const QString link = LinkScore::scriviTabella(m_linkScore, m_scheda);
    if (m_modalitaLite) {
        // No file or no such training writes nothing, without a message.
        if (ArchivioLite *archivio = ArchivioLite::attivo()) {
            // The archive finds the score by training index and the previous link; only on success
            // does m_linkCorrente move on, so the next save finds the new one.
            if (archivio->salvaScore(m_indiceAllenamento, m_linkCorrente, link, m_scheda.totale()))
                m_linkCorrente = link;
        } else {
            tk::console(QStringLiteral("Errore salvataggio score Lite: archivio non disponibile"));
        }
        return SalvataggioScheda::Scrittura::Memorizzata;
    }
    // The sheet may be gone from the record (reloaded or removed): nothing to store.
    if (!m_riferimento.scrivi(link))
        return SalvataggioScheda::Scrittura::Assente;
    // linkAtteso is what the record now holds, which differs from link when the save merged
    // another device's ends.
    m_linkCorrente = m_riferimento.linkAtteso;
    // What this page wrote, so seguiRecord sees no local edit left.
    m_scritto = link;
    // Merged with another device's ends: the page shows what was stored.
    if (m_linkCorrente != link && !m_chiusa)
        adotta(m_linkCorrente, m_riferimento.fusione.dove, m_riferimento.fusione.contese);
    return SalvataggioScheda::Scrittura::NelRecord;
}

void NativeTableScorePage::seguiRecord()
{
    // Not while a change here is not written yet: its save merges the two.
    if (m_chiusa || m_solaLettura || m_modalitaLite || m_salvataggio.inAttesa() || !m_digitati.isEmpty()
        || LinkScore::scriviTabella(m_linkScore, m_scheda) != m_scritto)
        return;
    // aggiorna yields a link only when the record's copy changed; it is adopted with no moved ends
    // and no contested ends.
    if (const std::optional<QString> link = m_riferimento.aggiorna()) {
        m_linkCorrente = *link;
        adotta(*link, {}, {});
    }
}

void NativeTableScorePage::adotta(const QString &link, const QList<int> &dove, const QList<int> &contese)
{
    // The cursor stays on its end, wherever the merge put that end.
    const int fpv = freccePerVolee();
    // With fpv 3 and cursor 7 (end 2, arrow 1), dove[2] equal to 4 moves the cursor to 13; a
    // missing or negative entry leaves it.
    const int volee = m_cursore / fpv;
    if (volee < dove.size() && dove[volee] >= 0)
        m_cursore = dove[volee] * fpv + m_cursore % fpv;
    parseUrl(link);
    // Rewritten from the parsed sheet, so padded or trimmed cells compare equal later.
    m_scritto = LinkScore::scriviTabella(m_linkScore, m_scheda);
    // The new sheet may have fewer cells; max(0, …) keeps the range valid even with no cells.
    m_cursore = std::clamp(m_cursore, 0, std::max(0, totaleFrecce() - 1));
    ricostruisci();
    avvisaContese(this, contese);
}

bool NativeTableScorePage::richiestaIndietro()
{
    // The sheet goes into the record and onto the device now; the server gets it when it
    // can (pending meanwhile): leaving never waits for it.
    if (!m_solaLettura && m_salvataggio.daSalvare())
        m_salvataggio.salvaInUscita();
    // Leaving is never refused.
    return true;
}

void NativeTableScorePage::eliminazione()
{
    // Set before the saving helper's eliminazione, so any write it makes skips adotta; with the
    // listener removed, seguiRecord no longer runs.
    m_chiusa = true;
    ContatoreOsservabile::rimuoviAscoltatore(m_ascoltoRecord);
    qApp->removeEventFilter(this);
    m_salvataggio.eliminazione();
}

// ---- Taps outside the keyboard hide it -------------------------------------------

bool NativeTableScorePage::eventFilter(QObject *o, QEvent *e)
{
    // Only presses while the keypad is shown matter, and only once the page area exists.
    if (e->type() == QEvent::MouseButtonPress && m_tastieraVisibile && o->isWidgetType() && area()) {
        auto *w = static_cast<QWidget *>(o);
        const bool nellaPagina = w == area() || area()->isAncestorOf(w);
        const bool nellaTastiera = m_pannelloTastiera && (w == m_pannelloTastiera || m_pannelloTastiera->isAncestorOf(w));
        // A press in the page but outside the keypad and the table hides the keypad; the table
        // handles its own taps through its callbacks.
        if (nellaPagina && !nellaTastiera && w != m_tabella) {
            m_tastieraVisibile = false;
            ricostruisci();
        }
    }
    // The press is always passed on, so the tapped widget still gets it.
    return tk::Pagina::eventFilter(o, e);
}

// ---- Screen --------------------------------------------------------------------

void NativeTableScorePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Gestione Score"));

    // The light theme uses the sheet style's own page colour; the theme signal in the constructor
    // rebuilds the page for this choice.
    if (tk::tema().scuro)
        tk::riempi(area, tk::Ruolo::SfondoPagina);
    else
        tk::riempi(area, stileFoglio().sfondoPaginaChiaro);

    auto *colonna = new QVBoxLayout(area);
    colonna->setContentsMargins(0, 0, 0, 0);
    colonna->setSpacing(0);

    auto *contenitore = new QWidget(area);
    auto *scorrevole = tk::colonnaScorrevole(contenitore, QStringLiteral("foglio"));
    auto *riga = new QHBoxLayout;
    riga->addStretch(1);
    // Stretches of 1, 100, 1 centre the card, whose width is capped by the sheet style.
    riga->addWidget(_buildWrapper(), 100);
    riga->addStretch(1);
    scorrevole->addLayout(riga);
    scorrevole->addStretch(1);
    colonna->addWidget(contenitore, 1);

    // Reset on each build so eventFilter never tests a panel from an earlier build; built only
    // when editable and shown.
    m_pannelloTastiera = nullptr;
    if (!m_solaLettura && m_tastieraVisibile) {
        m_pannelloTastiera = _buildTastiera();
        colonna->addWidget(m_pannelloTastiera, 0);
    }
}

QWidget *NativeTableScorePage::_buildWrapper()
{
    const StileFoglio &s = stileFoglio();
    auto *carta = new CartaFoglio;
    carta->setMaximumWidth(s.larghezzaMassima);
    carta->setObjectName(QStringLiteral("foglio"));
    auto *col = new QVBoxLayout(carta);
    col->setContentsMargins(20, 16, 20, 22);
    col->setSpacing(10);

    auto *testata = new QHBoxLayout;
    testata->setSpacing(10);
    testata->addWidget(tk::logo(QStringLiteral("assets/images/logo.png"), s.lato));

    // Black on the white paper in both themes.
    auto testo = [&](const QString &t, int pixel, bool grassetto) {
        return tk::etichetta(t, {.dimensione = pixel, .grassetto = grassetto, .coloreDato = s.testo, .aCapo = false});
    };

    auto *titolo = testo(QStringLiteral("Score"), s.testoTitolo, true);
    titolo->setObjectName(QStringLiteral("titoloFoglio"));
    testata->addWidget(titolo);
    testata->addStretch(1);
    auto *giorno = testo(m_scheda.giorno, s.testoArciere, false);
    giorno->setObjectName(QStringLiteral("giorno"));
    giorno->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    giorno->setWordWrap(true);
    // The day takes at most two lines in 160 px: it is elided to 2*160-20 = 300 px of single-line
    // width, which wraps into about two lines.
    giorno->setMaximumHeight(giorno->fontMetrics().lineSpacing() * 2);
    giorno->setMaximumWidth(160);
    giorno->setText(giorno->fontMetrics().elidedText(m_scheda.giorno, Qt::ElideRight, 2 * 160 - 20));
    testata->addWidget(giorno);
    col->addLayout(testata);

    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(s.testoArciere);
    auto rigaArciere = [&](const QString &etichetta, const QString &valore, const QString &nome) {
        auto *r = new QHBoxLayout;
        r->setSpacing(0);
        auto *e = testo(etichetta, s.testoArciere, false);
        e->setFont(arial);
        auto *v = testo(valore, s.testoArciere, true);
        QFont f = arial;
        f.setBold(true);
        v->setFont(f);
        v->setObjectName(nome);
        r->addWidget(e);
        r->addWidget(v, 1);
        return r;
    };
    col->addLayout(rigaArciere(QStringLiteral("Arciere: "), m_scheda.nome, QStringLiteral("nomeArciere")));
    col->addLayout(rigaArciere(QStringLiteral("Tessera: "), m_scheda.tessera, QStringLiteral("tesseraArciere")));

    // The table scrolls sideways when it is wider than the card.
    QWidget *tabella = _buildTabella();

    // On the card's paper (the scroll area is transparent).
    auto *scorri = tk::scorrimento(tabella, Qt::Horizontal);
    scorri->setObjectName(QStringLiteral("scorrimentoTabella"));
    // Not resizable: the table keeps its natural width and scrolls sideways when wider than the
    // card.
    scorri->setWidgetResizable(false);
    scorri->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Table height plus the horizontal bar, so the bar never covers the last row.
    scorri->setFixedHeight(tabella->height() + scorri->horizontalScrollBar()->sizeHint().height());
    // The minimum width is the table's width, but never more than 280 px.
    scorri->setMinimumWidth(std::min(tabella->width(), 280));
    col->addWidget(scorri);
    return carta;
}

QWidget *NativeTableScorePage::_buildTabella()
{
    DatiTabella dati;
    dati.tipo = tipo();
    dati.volee = numeroVolee();
    dati.freccePerVolee = freccePerVolee();
    dati.celle = m_scheda.celle;
    for (int e = 0; e < numeroVolee(); ++e)
        dati.totali.push_back(calcolaVolee(e));
    dati.interattiva = !m_solaLettura;
    // -1 hides the cursor when the sheet is read-only or the keypad is hidden.
    dati.cursore = (!m_solaLettura && m_tastieraVisibile) ? m_cursore : -1;
    // The guard makes each callback do nothing once the page is gone.
    QPointer<NativeTableScorePage> pagina(this);
    auto *tabella = new TabellaScore(
        std::move(dati),
        [pagina](int i) {
            if (!pagina)
                return;
            // A tapped cell becomes the cursor and shows the keypad.
            pagina->m_cursore = i;
            pagina->m_tastieraVisibile = true;
            pagina->ricostruisci();
        },
        [pagina] {
            // The second callback hides the keypad, redrawing only when it was shown.
            if (pagina && pagina->m_tastieraVisibile) {
                pagina->m_tastieraVisibile = false;
                pagina->ricostruisci();
            }
        },
        nullptr);
    // Kept so eventFilter leaves taps on the table to the table.
    m_tabella = tabella;
    return tabella;
}

QWidget *NativeTableScorePage::_buildTastiera()
{
    // The keypad's buttons call the same methods as the physical keys, so both share the read-only
    // check and the cursor limits.
    return new PannelloTastiera(tipo(), m_cursore, totaleFrecce(),
                                {.inserisci = [this](const QString &valore) { inserisciValore(valore); },
                                 .cancella = [this] { cancellaValore(); },
                                 .sposta = [this](int passo) { spostaCursore(passo); }});
}
