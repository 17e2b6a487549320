/*
 * Shows and uploads the attachments of one record, as an editor or as a detail. In an editor,
 * files wait in the queue until `invia` or `salva` sends them. In a detail, files go up as soon as
 * they are picked or shot, and the server's list is read again afterwards. Picked or photographed
 * files enter `m_fileDaCaricare` through `accoda` with a stored name unique in the section.
 * `inviaCoda` sends them one by one through `TrasferimentoAPacchetti`, removing each once sent
 * and, when the record keeps uploads, mirroring the queue in `caricamentoIncompleto` so an
 * unfinished upload can be offered later. State flags drive what `costruisci` draws, and every
 * change rebuilds the page.
 */
#include "sezione_allegati.h"

#include "comando.h"
#include "connessione.h"
#include "dati_globali.h"
#include "foto_scattata.h"
#include "lettura_percorsi.h"
#include "nomi_file.h"
#include "scelta_file.h"
#include "tessera_allegato.h"
#include "toolkit/console.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/pagina.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using T = TrasferimentoAPacchetti;

namespace {

// The record's slice command head as text ("carica_file_chunk_bacheca||12||"), for the
// key its unfinished uploads are kept under.
QString testaFette(const RecordAllegati &r)
{
    // With no command, the head is empty.
    return r.comando ? r.comando->testo() + QStringLiteral("||") : QString();
}
// Side of the progress rings drawn by `costruisci`.
constexpr int latoAnello = 48;

QPushButton *comando(const QString &testo, const QString &icona, const QString &nome, tk::TipoPulsante tipo)
{
    auto *b = tk::pulsante(testo, tipo, icona);
    b->setObjectName(nome);
    return b;
}

// "Allegati (%1/%2):" with the count and the limit, as far as the text asks for them.
QString titoloCon(const QString &titolo, int conteggio, int massimo)
{
    // "Allegati (%1/%2):" with 3 and 10 gives "Allegati (3/10):"; a text with only "%1" gets the
    // count, and one with neither is returned unchanged.
    if (titolo.contains(QLatin1String("%2")))
        return titolo.arg(conteggio).arg(massimo);
    if (titolo.contains(QLatin1String("%1")))
        return titolo.arg(conteggio);
    return titolo;
}

} // namespace

// Tiles are 120 in an editor and 160 in a detail.
SezioneAllegati::SezioneAllegati(tk::Pagina *pagina, Opzioni o, bool editor)
    : QObject(pagina), m_pagina(pagina), m_o(std::move(o)), m_editor(editor), m_tessere(pagina, editor ? 120 : 160)
{
    // A detail is busy until its first listing.
    m_caricamentoFoto = !editor && bool(m_o.percorsi);
}

SezioneAllegati *SezioneAllegati::editor(tk::Pagina *pagina, Opzioni o)
{
    return new SezioneAllegati(pagina, std::move(o), true);
}

SezioneAllegati *SezioneAllegati::dettaglio(tk::Pagina *pagina, Opzioni o)
{
    return new SezioneAllegati(pagina, std::move(o), false);
}

// ---- state --------------------------------------------------------------------------

void SezioneAllegati::impostaGestione(bool si)
{
    m_gestioneFile = si;
    m_pagina->ricostruisci();
}

QImage SezioneAllegati::anteprima(int indice) const
{
    // An index out of range gives a null image.
    return indice >= 0 && indice < m_elenco.size() ? m_tessere.anteprimaElenco(m_elenco[indice].path) : QImage();
}

QList<FileDaCaricare> SezioneAllegati::inAttesa() const
{
    QList<FileDaCaricare> out;
    for (const VoceInCoda &v : m_fileDaCaricare)
        out.append(v.file);
    return out;
}

QList<FileDaCaricare> SezioneAllegati::inviati() const
{
    QList<FileDaCaricare> out;
    for (const VoceInCoda &v : m_inviati)
        out.append(v.file);
    return out;
}

int SezioneAllegati::conteggio() const
{
    // An editor counts sent plus waiting files; a detail counts listed plus waiting, since a
    // detail's sent files show up in `m_elenco` after the new listing.
    return int((m_editor ? m_inviati.size() : m_elenco.size()) + m_fileDaCaricare.size());
}

bool SezioneAllegati::pieno()
{
    // A limit of 0 or less means no limit. When full, the limit is shown in a message and true is
    // returned, so callers stop before asking for files.
    if (m_o.massimo <= 0 || conteggio() < m_o.massimo)
        return false;
    tk::BarraMessaggio::mostra(m_pagina, {.testo = (m_o.soloImmagini ? QStringLiteral("Massimo %1 foto.")
                                                                     : QStringLiteral("Massimo %1 file ammessi."))
                                                       .arg(m_o.massimo)});
    return true;
}

QString SezioneAllegati::chiaveArchivio(const RecordAllegati &r) const
{
    // The server, the user and the record's own command head.
    const QString host = DatiGlobali::connessione ? DatiGlobali::connessione->host : QString();
    // Host "h", card "7" and head "cmd||12||" give "h|7|cmd||12||"; with no channel or card those
    // parts are empty, but the separators stay.
    return host + QLatin1Char('|') + DatiGlobali::tesseraUtente.value_or(QString()) + QLatin1Char('|') + testaFette(r);
}

// ---- the queue ----------------------------------------------------------------------

void SezioneAllegati::accoda(FileDaCaricare f)
{
    const bool immagine = NomiFile::isImmagine(NomiFile::estensione(f.nome));
    // A file picked again replaces its copy still waiting, under the same stored name.
    if (!f.origine.isEmpty())
        for (VoceInCoda &v : m_fileDaCaricare)
            if (v.file.origine == f.origine) {
                f.memorizzato = v.file.memorizzato;
                m_tessere.togliFile(v.chiave);
                v.file = std::move(f);
                v.chiave = m_prossima++;
                if (immagine)
                    anteprimaFile(v);
                m_pagina->ricostruisci();
                return;
            }
    if (f.memorizzato.isEmpty()) {
        // Unique within the section: two files of one name must not be stored as one.
        qint64 ms = QDateTime::currentMSecsSinceEpoch();
        const auto preso = [this](const QString &nome) {
            for (const QList<VoceInCoda> *l : {&m_fileDaCaricare, &m_inviati})
                for (const VoceInCoda &v : *l)
                    if (v.file.memorizzato == nome)
                        return true;
            return false;
        };
        do
            f.memorizzato = NomiFile::nomeMemorizzato(f.nome, [ms] { return ms; });
        while (preso(f.memorizzato) && ++ms);
    }
    // Keys come from `m_prossima`, which grows with every entry, so tiles and decodes of different
    // entries never share a key.
    m_fileDaCaricare.append({std::move(f), m_prossima++});
    if (immagine)
        anteprimaFile(m_fileDaCaricare.last());
    m_pagina->ricostruisci();
}

void SezioneAllegati::aggiungi(FileDaCaricare f)
{
    accoda(std::move(f));
}

void SezioneAllegati::togli(int indice)
{
    // Refused during a send, so the queue `inviaCoda` walks is not shortened by the user; a kept
    // upload also loses the file from its archive.
    if (indice < 0 || indice >= m_fileDaCaricare.size() || m_invio)
        return;
    const VoceInCoda v = m_fileDaCaricare.takeAt(indice);
    m_tessere.togliFile(v.chiave);
    if (const std::optional<RecordAllegati> r = m_o.record ? m_o.record() : std::nullopt; r && r->conserva)
        caricamentoIncompleto::togli(chiaveArchivio(*r), v.file.memorizzato);
    m_pagina->ricostruisci();
}

void SezioneAllegati::anteprimaFile(const VoceInCoda &v)
{
    // The callback tells the decoder whether the entry is still in either list, so a decode that
    // ends after the file left or was replaced can be dropped.
    m_tessere.decodificaFile(v.chiave, v.file.b64, [this, chiave = v.chiave] {
        const auto presente = [chiave](const QList<VoceInCoda> &l) {
            return std::any_of(l.cbegin(), l.cend(), [chiave](const VoceInCoda &v) { return v.chiave == chiave; });
        };
        return presente(m_fileDaCaricare) || presente(m_inviati);
    });
}

// ---- picking and the camera -------------------------------------------------------------

// Files are read or prepared: an editor shows its thin bar, a detail its ring and `stato`.
void SezioneAllegati::inizioLavoro(const QString &stato)
{
    // An editor only shows its thin bar; a detail shows the ring with `stato` and progress reset
    // to 0.
    if (m_editor) {
        m_elaborazioneFile = true;
    } else {
        m_caricamentoFoto = true;
        m_progresso = 0;
        m_testoProgresso = stato;
    }
    m_pagina->ricostruisci();
}

QCoro::Task<> SezioneAllegati::_selezionaFile()
{
    tk::Guardia g(m_pagina);
    if (pieno())
        co_return;
    auto scelta = m_o.soloImmagini ? SceltaFile::scegliImmagini() : SceltaFile::scegliFile();
    const QStringList percorsi = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    // An empty list means nothing was chosen: nothing changes.
    if (percorsi.isEmpty())
        co_return;
    auto aggiunta = aggiungiPercorsi(percorsi);
    co_await aggiunta;
}

QCoro::Task<> SezioneAllegati::aggiungiPercorsi(QStringList percorsi)
{
    tk::Guardia g(m_pagina);
    inizioLavoro(QStringLiteral("Elaborazione file..."));
    // The size limit applies only when any file may be attached; unreadable files are logged by
    // their base name.
    OpzioniLettura o{.limiteDimensione = !m_o.soloImmagini,
                     .testoTroppoGrande = m_o.testoTroppoGrande,
                     .illeggibile = [](const QString &p) {
                         tk::console(QStringLiteral("Errore lettura allegato: ") + NomiFile::nomeBase(p)
                                     + QStringLiteral(" illeggibile"));
                     }};
    if (m_o.massimo > 0)
        o.posti = [this] { return m_o.massimo - conteggio(); };
    auto lettura = leggiPercorsi(m_pagina, std::move(percorsi), std::move(o), [this](FileDaCaricare f) -> QCoro::Task<bool> {
        accoda(std::move(f));
        co_return true;
    });
    const EsitoLettura letti = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    // A closed reading ends here with the state as it is.
    if (letti == EsitoLettura::Chiusa)
        co_return;
    if (m_editor) {
        // An editor only hides its bar; the files stay queued until the record is saved.
        m_elaborazioneFile = false;
        m_pagina->ricostruisci();
        co_return;
    }
    // A detail with nothing queued (every file refused or unreadable) leaves the busy state.
    if (m_fileDaCaricare.isEmpty()) {
        m_caricamentoFoto = false;
        m_testoProgresso.clear();
        m_pagina->ricostruisci();
        co_return;
    }
    // Otherwise a detail uploads at once.
    auto invio = _aggiungiNuoviFile(false);
    co_await invio;
}

QCoro::Task<> SezioneAllegati::_scattaNuovaFoto()
{
    tk::Guardia g(m_pagina);
    if (pieno())
        co_return;
    const QString nome = m_o.soloImmagini ? QStringLiteral("Foto_%1.jpg") : QStringLiteral("Foto_Scattata_%1.jpg");
    // The busy state starts only when the photo is being prepared, through the callback.
    auto scatto = fotoScattata(m_pagina, nome, [this] { inizioLavoro(QStringLiteral("Elaborazione foto...")); });
    std::optional<FileDaCaricare> foto = co_await scatto;
    TK_ESCI_SE_CHIUSA(g);
    if (!foto)
        co_return;
    if (m_editor) {
        m_elaborazioneFile = false;
        // The limit is checked again because the photo came after a wait; a photo over the limit
        // is dropped with no message.
        if (m_o.massimo <= 0 || conteggio() < m_o.massimo)
            accoda(std::move(*foto));
        m_pagina->ricostruisci();
        co_return;
    }
    accoda(std::move(*foto));
    auto invio = _aggiungiNuoviFile(true);
    co_await invio;
}

// ---- sending ----------------------------------------------------------------------------

void SezioneAllegati::inizia(const QString &stato)
{
    // A new flag per send: the lambdas of a send hold its own `shared_ptr`, so annulling a later
    // send does not touch an earlier one.
    m_annullato = std::make_shared<bool>(false);
    m_testoProgresso = stato;
    m_progresso = 0;
    // Remembers whether this send had files, for `costruisciInvio`.
    m_conFile = !m_fileDaCaricare.isEmpty();
    m_pagina->ricostruisci();
}

void SezioneAllegati::annulla()
{
    // Needs `inizia` to have run first, since it reads `m_annullato`; a second call does nothing.
    if (*m_annullato)
        return;
    *m_annullato = true;
    // The user drops what was waiting: nothing is offered again.
    if (const std::optional<RecordAllegati> r = m_o.record ? m_o.record() : std::nullopt; r && r->conserva)
        caricamentoIncompleto::dimentica(chiaveArchivio(*r));
    m_pagina->ricostruisci();
}

QCoro::Task<tk::Esito<>> SezioneAllegati::invia()
{
    auto invio = inviaCoda(false);
    co_return co_await invio;
}

QCoro::Task<RecordCreato> SezioneAllegati::salva(RecordUnaVolta &record, Comando crea, QStringList campi,
                                                 std::function<Comando(qint64)> modifica)
{
    tk::Guardia g(m_pagina);
    QCoro::Task<RecordCreato> salvataggio = record.salva(std::move(crea), std::move(campi), std::move(modifica));
    RecordCreato salvato = co_await salvataggio;
    // Attachments are sent only when the page is still open and the record got an id.
    if (!g || !salvato.id)
        co_return salvato;
    QCoro::Task<tk::Esito<>> invio = invia();
    const tk::Esito<> r = co_await invio;
    // A failed attachment send turns into a result with the cause and the connection flag, and
    // with no id.
    if (!r)
        co_return RecordCreato{.causa = r.errore(), .connessione = true};
    co_return salvato;
}

QCoro::Task<tk::Esito<>> SezioneAllegati::inviaCoda(bool fotoSola)
{
    tk::Guardia g(m_pagina);
    const tk::Errore chiusa{QStringLiteral("pagina chiusa")};
    const std::optional<RecordAllegati> r = m_o.record ? m_o.record() : std::nullopt;
    // No record, or a record with no command, fails before anything is sent.
    if (!r || !r->comando)
        co_return tk::Errore{QStringLiteral("nessun record per gli allegati")};
    // A local copy, so an `inizia` that replaces `m_annullato` during the waits does not change
    // this loop's flag.
    const std::shared_ptr<bool> annullato = m_annullato;
    if (m_fileDaCaricare.isEmpty() || *annullato)
        co_return tk::riuscito;
    // A key only when the record keeps unfinished uploads; otherwise nothing is archived.
    const QString chiave = r->conserva ? chiaveArchivio(*r) : QString();
    m_invio = true;
    if (!chiave.isEmpty()) {
        // Written before the first slice; a failed write still sends (the files are here).
        auto scrittura = caricamentoIncompleto::conserva(chiave, inAttesa());
        co_await scrittura;
        if (!g)
            co_return chiusa;
    }
    QPointer<SezioneAllegati> sezione(this);
    const bool foto = m_o.soloImmagini;
    int inviati = 0;
    tk::Esito<> esito = tk::riuscito;
    // The queue is taken afresh before each file; a file sent whole leaves it, so a
    // later try sends only the rest.
    while (!*annullato && !m_fileDaCaricare.isEmpty()) {
        const VoceInCoda v = m_fileDaCaricare.first();
        // `k` is the 1-based position and `n` the total: with 3 files, after the first is sent `k`
        // is 2 and `n` is 1 + 2 = 3.
        const int k = inviati + 1, n = inviati + int(m_fileDaCaricare.size());
        // Held through a `QPointer`, since the callback may run after the section is gone;
        // progress is i/t, or 0 when t is 0.
        auto progresso = [sezione, k, n, fotoSola, foto](int i, int t) {
            if (!sezione)
                return;
            // Three texts: a single photo, numbered photos, or the transfer's generic wording.
            sezione->m_testoProgresso = fotoSola ? QStringLiteral("Caricamento foto...\n(Pacchetto %1 di %2)").arg(i).arg(t)
                             : foto     ? QStringLiteral("Caricamento foto %1 di %2...\n(Pacchetto %3 di %4)")
                                              .arg(k).arg(n).arg(i).arg(t)
                                        : T::testoProgressoCaricamento(k, n, i, t);
            sezione->m_progresso = t > 0 ? double(i) / t : 0;
            sezione->m_pagina->ricostruisci();
        };
        // Nothing more leaves once the page is gone.
        auto fermo = [annullato, pagina = tk::Guardia(m_pagina)] { return *annullato || !pagina; };
        auto carica = T::caricaFile(*r->comando, v.file.memorizzato, v.file.b64, progresso, fermo);
        const tk::Esito<> fatto = co_await carica;
        if (!g)
            co_return chiusa;
        // The first failed file ends the loop; it and every later file stay queued for a retry.
        if (!fatto) {
            esito = fatto;
            break;
        }
        if (*annullato)
            break;
        // The entry is searched by key rather than taken from the front, since the queue may have
        // changed during the wait; a replaced entry has a new key and is not removed.
        for (int i = 0; i < m_fileDaCaricare.size(); ++i)
            if (m_fileDaCaricare[i].chiave == v.chiave) {
                VoceInCoda inviata = m_fileDaCaricare.takeAt(i);
                // An editor keeps sent files in `m_inviati` for its tiles; a detail drops the
                // tile, since the file will appear in the listing.
                if (m_editor)
                    m_inviati.append(std::move(inviata));
                else
                    m_tessere.togliFile(inviata.chiave);
                break;
            }
        if (!chiave.isEmpty())
            caricamentoIncompleto::togli(chiave, v.file.memorizzato);
        ++inviati;
    }
    m_invio = false;
    m_pagina->ricostruisci();
    co_return esito;
}

QCoro::Task<> SezioneAllegati::_aggiungiNuoviFile(bool foto)
{
    tk::Guardia g(m_pagina);
    m_caricamentoFoto = true;
    m_progresso = 0;
    m_pagina->ricostruisci();
    // The size before the send tells, on failure, whether some files still reached the record.
    const qsizetype prima = m_fileDaCaricare.size();
    // The single-photo text is used only when a photo is the only file waiting.
    auto invio = inviaCoda(foto && m_fileDaCaricare.size() == 1);
    const tk::Esito<> r = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!r) {
        tk::console(QStringLiteral("Errore caricamento allegati: ") + r.errore());
        if (m_fileDaCaricare.size() < prima)
            m_modificato = true;   // files reached the record: the opener reloads
        m_caricamentoFoto = false;
        m_testoProgresso.clear();
        m_pagina->ricostruisci();
        QPointer<SezioneAllegati> sezione(this);
        // The Retry action goes through a `QPointer`, so it does nothing once the section is gone.
        tk::BarraMessaggio::mostra(m_pagina, {.testo = QStringLiteral("Errore durante il caricamento degli allegati."),
                                              .tipo = tk::TipoMessaggio::Errore,
                                              .azione = QStringLiteral("Riprova"),
                                              .suAzione = [sezione] {
                                                  if (sezione)
                                                      sezione->riprova();
                                              }});
        co_return;
    }
    // On success the management mode is left and the list is read again from the server.
    m_modificato = true;
    m_gestioneFile = false;
    auto lista = elenca(true);
    co_await lista;
    TK_ESCI_SE_CHIUSA(g);
    const QString messaggio = foto ? QStringLiteral("Foto scattata e aggiunta!") : m_o.testoFileAggiunti;
    if (!messaggio.isEmpty())
        tk::BarraMessaggio::mostra(m_pagina, {.testo = messaggio, .tipo = tk::TipoMessaggio::Successo});
}

QCoro::Task<> SezioneAllegati::riprova()
{
    // Only a detail retries, with files queued and no work running.
    if (m_fileDaCaricare.isEmpty() || m_caricamentoFoto || m_editor)
        co_return;
    auto invio = _aggiungiNuoviFile(false);
    co_await invio;
}

bool SezioneAllegati::lascia()
{
    // True means the page may close. An editor with unsent files, not sending, and a record with a
    // delete command asks first and stays.
    if (!m_editor || m_invio || m_fileDaCaricare.isEmpty())
        return true;
    const std::optional<RecordAllegati> r = m_o.record ? m_o.record() : std::nullopt;
    if (!r || !r->comandoElimina)
        return true;
    // `m_domanda` keeps a second close from asking again while the question is open.
    if (!m_domanda)
        chiediSeTenere(*r);
    return false;
}

QCoro::Task<> SezioneAllegati::chiediSeTenere(RecordAllegati r)
{
    tk::Guardia g(m_pagina);
    m_domanda = true;
    auto domanda = caricamentoIncompleto::chiedi(m_pagina, {.oggetto = r.oggetto, .premessa = r.premessa,
                                                            .mancanti = m_fileDaCaricare.size(),
                                                            .comandoElimina = *r.comandoElimina});
    const bool esci = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    m_domanda = false;
    if (!esci)
        co_return;
    // Leaving forgets the kept archive, then closes the page.
    if (r.conserva)
        caricamentoIncompleto::dimentica(chiaveArchivio(r));
    m_pagina->chiudi(true);
}

// ---- a detail's files -------------------------------------------------------------------

QCoro::Task<> SezioneAllegati::_scaricaInfoImmagini()
{
    tk::Guardia g(m_pagina);
    auto lista = elenca(false);
    co_await lista;
    TK_ESCI_SE_CHIUSA(g);
    // The offer of kept uploads is made once per section, after its first listing.
    if (!m_offerto) {
        m_offerto = true;
        auto offerta = offriInSospeso();
        co_await offerta;
    }
}

QCoro::Task<> SezioneAllegati::elenca(bool rileggi)
{
    tk::Guardia g(m_pagina);
    // Each call takes a new round number. Only the latest round writes `m_elenco`, clears the busy
    // state and decodes. If rounds 1 and 2 start and 1 ends last, 1 sees `m_giro` at 2 and
    // returns.
    const int giro = ++m_giro;
    m_caricamentoFoto = true;
    m_testoProgresso.clear();
    m_pagina->ricostruisci();
    std::optional<QString> percorsi;
    if (m_o.percorsi) {
        auto lettura = m_o.percorsi(rileggi);
        percorsi = co_await lettura;
        TK_ESCI_SE_CHIUSA(g);
    }
    // With no path reader, or when it gives nothing, `m_elenco` keeps its entries.
    if (percorsi) {
        auto elenco = T::elencaAllegati(*percorsi);
        QList<VoceAllegato> voci = co_await elenco;
        TK_ESCI_SE_CHIUSA(g);
        if (giro == m_giro)
            m_elenco = std::move(voci);
    }
    if (giro != m_giro)
        co_return;
    m_caricamentoFoto = false;
    m_pagina->ricostruisci();
    // Previews are decoded only while no newer round has started.
    m_tessere.decodificaElenco(m_elenco, [this, giro] { return giro == m_giro; });
}

QCoro::Task<> SezioneAllegati::offriInSospeso()
{
    tk::Guardia g(m_pagina);
    const std::optional<RecordAllegati> r = m_o.record ? m_o.record() : std::nullopt;
    // Offered only for a record that keeps uploads and has a command.
    if (!r || !r->conserva || !r->comando)
        co_return;
    const QString chiave = chiaveArchivio(*r);
    auto lettura = caricamentoIncompleto::inSospeso(chiave);
    QList<FileDaCaricare> file = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (file.isEmpty())
        co_return;
    for (FileDaCaricare &f : file) {
        // Files whose stored name is already queued are skipped, so a second offer does not queue
        // duplicates.
        const bool gia = std::any_of(m_fileDaCaricare.cbegin(), m_fileDaCaricare.cend(),
                                     [&f](const VoceInCoda &v) { return v.file.memorizzato == f.memorizzato; });
        if (!gia)
            accoda(std::move(f));
    }
    auto domanda = caricamentoIncompleto::offri(m_pagina, r->oggetto, m_fileDaCaricare.size());
    const caricamentoIncompleto::Scelta scelta = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    // Leaving without drops the queue, its tiles and the archive; Send retries at once; any other
    // choice leaves the files queued behind the Retry line.
    if (scelta == caricamentoIncompleto::Scelta::LasciaSenza) {
        m_fileDaCaricare.clear();
        m_tessere.svuotaFile();
        caricamentoIncompleto::dimentica(chiave);
        m_pagina->ricostruisci();
    } else if (scelta == caricamentoIncompleto::Scelta::Invia) {
        auto invio = riprova();
        co_await invio;
    }
}

QCoro::Task<> SezioneAllegati::apri(int indice)
{
    tk::Guardia g(m_pagina);
    if (indice < 0 || indice >= m_elenco.size())
        co_return;
    VoceAllegato voce = m_elenco[indice];
    // A file is downloaded only once. The copy is written back only if the index still holds the
    // same path, since the list may have been read again during the download.
    if (!voce.isDownloaded) {
        auto scarico = T::scaricaFile(m_pagina, voce);
        const std::optional<QString> b64 = co_await scarico;
        TK_ESCI_SE_CHIUSA(g);
        if (!b64)
            co_return;
        voce.b64 = *b64;
        voce.isDownloaded = true;
        if (indice < m_elenco.size() && m_elenco[indice].path == voce.path)
            m_elenco[indice] = voce;
    }
    auto apertura = apriAllegato(m_pagina, voce, m_o.apertura);
    co_await apertura;
}

QCoro::Task<> SezioneAllegati::elimina(QString path)
{
    tk::Guardia g(m_pagina);
    // Refused while busy or when no delete callback is given.
    if (m_caricamentoFoto || !m_o.elimina)
        co_return;
    const auto trovata = std::find_if(m_elenco.cbegin(), m_elenco.cend(), [&path](const VoceAllegato &v) { return v.path == path; });
    if (trovata == m_elenco.cend())
        co_return;
    const VoceAllegato voce = *trovata;
    m_caricamentoFoto = true;
    m_testoProgresso.clear();
    m_pagina->ricostruisci();
    auto eliminazione = m_o.elimina(voce);
    const bool ok = co_await eliminazione;
    TK_ESCI_SE_CHIUSA(g);
    if (ok) {
        m_modificato = true;
        m_tessere.togliElenco(path);
    }
    // Listed again either way: the list shows what the record holds.
    auto lista = elenca(false);
    co_await lista;
}

// ---- building -----------------------------------------------------------------------------

void SezioneAllegati::costruisciTestata(QVBoxLayout *col)
{
    auto *riga = new QHBoxLayout;
    const QString testo = titoloCon(m_o.titolo, conteggio(), m_o.massimo);
    tk::OpzioniEtichetta stile{.stile = tk::StileTesto::Grassetto};
    if (m_editor)
        stile.aCapo = false;
    auto *titolo = tk::etichetta(testo, stile);
    titolo->setObjectName(QStringLiteral("titoloAllegati"));
    if (m_editor) {
        // One line beside the commands, cut with "…".
        const int larghezza = qMax(80, qMin(tk::tema().larghezzaModulo, m_pagina->window()->width()) * 6 / 10);
        titolo->setText(titolo->fontMetrics().elidedText(testo, Qt::ElideRight, larghezza));
        titolo->setToolTip(testo);
        titolo->setMaximumWidth(larghezza);
        // `Ignored` lets the elided title shrink instead of pushing the commands off.
        titolo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    riga->addWidget(titolo, 1);
    if (m_editor) {
        auto *scatta = comando(QStringLiteral("Scatta"), QStringLiteral("photo_camera"), QStringLiteral("scattaAllegato"),
                               tk::TipoPulsante::Testo);
        auto *scegli = comando(QStringLiteral("Scegli"), m_o.soloImmagini ? QStringLiteral("image") : QStringLiteral("attach_file"),
                               QStringLiteral("scegliAllegato"), tk::TipoPulsante::Testo);
        connect(scatta, &QPushButton::clicked, this, [this] { this->_scattaNuovaFoto(); });
        connect(scegli, &QPushButton::clicked, this, [this] { this->_selezionaFile(); });
        for (QPushButton *b : {scatta, scegli}) {
            // Both commands are disabled while files are being prepared.
            b->setEnabled(!m_elaborazioneFile);
            riga->addWidget(b);
        }
    } else if (m_o.record) {
        // A detail gets the management toggle only when it has a record to attach to.
        auto *b = comando(m_gestioneFile ? QStringLiteral("Fine")
                                     : m_o.soloImmagini ? QStringLiteral("Gestisci Foto") : QStringLiteral("Gestisci File"),
                          m_gestioneFile ? QStringLiteral("check") : QStringLiteral("settings"), QStringLiteral("gestisciAllegati"),
                          tk::TipoPulsante::Testo);
        connect(b, &QPushButton::clicked, this, [this] { impostaGestione(!m_gestioneFile); });
        riga->addWidget(b);
    }
    col->addLayout(riga);
}

void SezioneAllegati::costruisciTessere(QVBoxLayout *col)
{
    // In a detail a file waits only after its upload failed.
    col->addWidget(m_tessere.griglia(m_inviati, m_elenco, m_fileDaCaricare,
                                     {.gestione = m_gestioneFile,
                                      .veloAttesa = !m_editor,
                                      .apri = [this](int i) { apri(i); },
                                      .elimina = [this](const QString &path) { elimina(path); },
                                      .togli = [this](quint64 chiave) {
                                          // Looked up by key, since a tile's index need not match
                                          // the queue's.
                                          for (int i = 0; i < m_fileDaCaricare.size(); ++i)
                                              if (m_fileDaCaricare[i].chiave == chiave) {
                                                  togli(i);
                                                  return;
                                              }
                                      }}));
}

void SezioneAllegati::costruisci(QVBoxLayout *col)
{
    const bool vuota = m_elenco.isEmpty() && m_fileDaCaricare.isEmpty() && m_inviati.isEmpty();
    // A detail with no record cannot add files, so it is only read.
    const bool solaLettura = !m_editor && !m_o.record;
    const auto anello = [&] {
        auto *a = new tk::IndicatoreProgresso(latoAnello);
        a->setObjectName(QStringLiteral("anelloAllegati"));
        if (!m_testoProgresso.isEmpty())
            a->impostaValore(m_progresso);
        col->addWidget(a, 0, Qt::AlignCenter);
        auto *t = tk::etichetta(m_testoProgresso.isEmpty() ? QStringLiteral("Recupero informazioni allegati...") : m_testoProgresso,
                                {.allineamento = Qt::AlignCenter, .aCapo = true});
        t->setObjectName(QStringLiteral("statoAllegati"));
        col->addWidget(t);
    };
    // Read-only: no head while there is nothing to show under it.
    if (solaLettura && (m_caricamentoFoto || vuota)) {
        if (m_caricamentoFoto)
            anello();
        return;
    }
    costruisciTestata(col);
    if (m_editor) {
        if (m_elaborazioneFile) {
            auto *barra = new QProgressBar;
            barra->setObjectName(QStringLiteral("preparazioneAllegati"));
            // A range of 0 to 0 makes the bar show activity without a value.
            barra->setRange(0, 0);
            barra->setTextVisible(false);
            barra->setFixedHeight(4);
            col->addWidget(barra);
        }
        if (!vuota)
            costruisciTessere(col);
        return;
    }
    // In a detail, the ring replaces everything under the head while busy.
    if (m_caricamentoFoto) {
        anello();
        return;
    }
    if (!vuota) {
        costruisciTessere(col);
    } else if (!m_o.testoVuoto.isEmpty()) {
        auto *v = tk::etichetta(m_o.testoVuoto, {.colore = tk::Ruolo::TestoSecondario, .aCapo = true});
        v->setObjectName(QStringLiteral("nessunAllegato"));
        col->addWidget(v);
    }
    if (!m_fileDaCaricare.isEmpty()) {
        // Offered until the files are sent or dropped.
        auto *riga = new QHBoxLayout;
        // The count is read from the queue at each build, so it follows every send and every drop.
        auto *t = tk::etichetta(m_fileDaCaricare.size() == 1 ? QStringLiteral("1 file in attesa di invio.")
                                                     : QStringLiteral("%1 file in attesa di invio.").arg(m_fileDaCaricare.size()),
                                {.colore = tk::Ruolo::TestoAvviso, .aCapo = true});
        t->setObjectName(QStringLiteral("attesaAllegati"));
        riga->addWidget(t, 1);
        auto *riprova = comando(QStringLiteral("Riprova"), QStringLiteral("refresh"), QStringLiteral("riprovaAllegati"),
                                tk::TipoPulsante::Contorno);
        connect(riprova, &QPushButton::clicked, this, [this] { this->riprova(); });
        riga->addWidget(riprova);
        col->addLayout(riga);
    }
    if (m_gestioneFile) {
        auto *r = new QHBoxLayout;
        auto *scatta = comando(QStringLiteral("Scatta Foto"), QStringLiteral("photo_camera"), QStringLiteral("scattaAllegato"),
                               tk::TipoPulsante::Contorno);
        auto *scegli = m_o.soloImmagini
                           ? comando(QStringLiteral("Sfoglia"), QStringLiteral("image"), QStringLiteral("scegliAllegato"),
                                     tk::TipoPulsante::Contorno)
                           : comando(QStringLiteral("Allega File"), QStringLiteral("upload"), QStringLiteral("scegliAllegato"),
                                     tk::TipoPulsante::Contorno);
        connect(scatta, &QPushButton::clicked, this, [this] { this->_scattaNuovaFoto(); });
        connect(scegli, &QPushButton::clicked, this, [this] { this->_selezionaFile(); });
        for (QPushButton *b : {scatta, scegli}) {
            b->setFixedHeight(tk::tema().altezzaPulsantePrincipale);
            r->addWidget(b, 1);
        }
        col->addLayout(r);
    }
}

void SezioneAllegati::costruisciInvio(QVBoxLayout *col, const OpzioniInvio &o)
{
    col->addStretch();
    // A send with no files and a text for that case shows only a ring with that text.
    if (!m_conFile && !o.senzaFile.isEmpty()) {
        col->addWidget(new tk::IndicatoreProgresso(latoAnello, o.colore), 0, Qt::AlignCenter);
        auto *t = tk::etichetta(o.senzaFile, {.allineamento = Qt::AlignCenter});
        t->setObjectName(QStringLiteral("statoInvio"));
        col->addWidget(t);
        col->addStretch();
        return;
    }
    auto *anello = new tk::IndicatoreProgresso(64, o.colore);
    anello->setObjectName(QStringLiteral("anelloInvio"));
    // The ring shows a value only once progress has started; before that it only turns.
    if (m_progresso > 0)
        anello->impostaValore(m_progresso);
    col->addWidget(anello, 0, Qt::AlignCenter);
    auto *stato = tk::etichetta(m_testoProgresso, {.stile = tk::StileTesto::Grassetto, .allineamento = Qt::AlignCenter, .aCapo = true});
    stato->setObjectName(QStringLiteral("statoInvio"));
    col->addWidget(stato);
    if (o.annullabile) {
        auto *annulla = tk::pulsante(QStringLiteral("Annulla"), tk::TipoPulsante::Pericolo, QStringLiteral("cancel"));
        annulla->setObjectName(QStringLiteral("annullaInvio"));
        // Disabled once pressed, since `annulla` acts only once per send.
        annulla->setEnabled(!*m_annullato);
        connect(annulla, &QPushButton::clicked, this, [this] { this->annulla(); });
        col->addWidget(annulla, 0, Qt::AlignCenter);
    }
    col->addStretch();
}
