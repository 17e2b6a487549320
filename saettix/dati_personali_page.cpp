/*
 * Shows and edits the logged-in archer's personal data: photo, pass button, fee and loan
 * summaries, certificate expiry, the main fields and the free "agg" fields. Keystrokes write
 * straight into DatiGlobali::arciere and tell the SalvataggioScheda, which later stores the record
 * through memorizza. The saver's signals drive the status text in the title bar. Fields are
 * created once and kept in m_controllers, so every rebuild reuses them and typing survives. A card
 * change seen during a build resets and reloads the photo and summaries. Going back waits for a
 * pending save.
 */
#include "dati_personali_page.h"

#include "archivio_record.h"
#include "cambiamenti.h"
#include "connessione.h"
#include "date_iso.h"
#include "comando.h"
#include "dati_globali.h"
#include "elabora_foto.h"
#include "foto_profilo.h"
#include "lettura_file.h"
#include "riepilogo_personale.h"
#include "saettix_pass_page.h"
#include "scelta_file.h"
#include "segno_non_inviato.h"
#include "sessione_utente.h"

#include "toolkit/avatar.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// The confirmation timer compares the status with this text, so it clears only this status.
const QString salvato = QStringLiteral("Salvato ✓");
const QString chiaveNascita = QStringLiteral("data_di_nascita");

} // namespace

// Parses "d/M/y" by adding months and days to 1 January, so out-of-range parts roll over instead
// of failing: "31/02" of a non-leap year gives 3 March. Anything that is not three numbers, or a
// date before 1900 or after today, falls back to today.
QDate DatiPersonaliPage::dataInizialeNascita(const QString &testo, const QDate &oggi)
{
    const QStringList parti = testo.split(QLatin1Char('/'));
    if (parti.size() != 3)
        return oggi;
    int n[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[i] = parti[i].trimmed().toInt(&ok);
        if (!ok)
            return oggi;
    }
    const QDate d = QDate(n[2], 1, 1).addMonths(n[1] - 1).addDays(n[0] - 1);
    if (!d.isValid() || d < QDate(1900, 1, 1) || d > oggi)
        return oggi;
    return d;
}

QString DatiPersonaliPage::testoCertificato(const QString &scadenza)
{
    // The literal "null" counts as empty. Text that leggiDataIso cannot read is shown as it is.
    if (scadenza.isEmpty() || scadenza == QLatin1String("null"))
        return QStringLiteral("Nessuna data registrata");
    const std::optional<QDate> d = leggiDataIso(scadenza);
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : scadenza;
}

DatiPersonaliPage::DatiPersonaliPage(QWidget *genitore)
    : tk::Pagina(genitore),
      m_riepilogoQuote(RiepilogoPersonale::quote(this)),
      m_prestiti(RiepilogoPersonale::prestiti(this)),
      m_salvataggio(
          [] {
              // Checked at each save: a record that is not a JSON object leaves nothing to write.
              return DatiGlobali::arciere.is_object() ? SalvataggioScheda::Scrittura::NelRecord
                                                      : SalvataggioScheda::Scrittura::Assente;
          },
          {.ritardo = ritardoSalvataggio,
           .contesto = QStringLiteral("Errore auto-salvataggio Dati Personali: "),
           .aggiornaContatore = false,
           .memorizza = [this] { return memorizza(this); }})
{
    SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("DatiPersonaliPage"));
    // Each summary rebuilds the page whenever it changes.
    for (RiepilogoPersonale *r : {m_riepilogoQuote, m_prestiti})
        connect(r, &RiepilogoPersonale::cambiato, this, [this] { ricostruisci(); });
    connect(&m_salvataggio, &SalvataggioScheda::avviato, this,
            [this] { impostaStato(QStringLiteral("Salvataggio...")); });
    // When memorizza kept the unsent change on the device (m_inSospeso), the status is cleared
    // instead of showing an error.
    connect(&m_salvataggio, &SalvataggioScheda::nonSalvato, this,
            [this] { impostaStato(m_inSospeso ? QString() : QStringLiteral("Errore ❌")); });
    connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] {
        impostaStato(salvato);
        // Cleared only if no newer status has replaced the confirmation in the meantime.
        QTimer::singleShot(durataConferma, this, [this] {
            if (m_statoSalvataggio == salvato)
                impostaStato(QString());
        });
    });
}

void DatiPersonaliPage::impostazione()
{
    // Remembered so that costruisci can notice when the session switches to another card.
    m_tesseraCorrente = DatiGlobali::tesseraUtente.value_or(QString());
    auto *nascita = conserva(new tk::CampoTesto(QStringLiteral("Data di Nascita")));
    nascita->setObjectName(QStringLiteral("campo_data_di_nascita"));
    nascita->impostaTesto(json::testoOppureValore(DatiGlobali::arciere, "data_di_nascita"));
    // Read-only: the date is chosen with the picker, which eventFilter opens.
    nascita->editor()->setReadOnly(true);
    nascita->editor()->addAction(tk::icona(QStringLiteral("calendar_today")), QLineEdit::LeadingPosition);
    nascita->editor()->installEventFilter(this);
    // Registered before the first build so that costruisci finds it under this key.
    m_controllers[chiaveNascita] = nascita;
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
    Cambiamenti::contabilita.aggiungiAscoltatore(this, [this] { _caricaRiepilogoContabile(); });
    Cambiamenti::magazzino.aggiungiAscoltatore(this, [this] { _caricaPrestitiUtente(); });
    caricaTutto();
}

// Static and given a QPointer because the page may be destroyed while the store is awaited; the
// flag is set only if the page still exists. Pending means neither sent nor refused, but saved
// locally.
QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio> DatiPersonaliPage::memorizza(QPointer<DatiPersonaliPage> pagina)
{
    QCoro::Task<ArchivioAllenamenti::EsitoSalvataggio> invio = ArchivioRecord::salvaDatiPersonali();
    ArchivioAllenamenti::EsitoSalvataggio esito = co_await invio;
    if (pagina)
        pagina->m_inSospeso = !esito.inviato && !esito.rifiutato && esito.salvatoLocale;
    co_return esito;
}

void DatiPersonaliPage::caricaTutto()
{
    caricaFotoEsistente();
    _caricaRiepilogoContabile();
    _caricaPrestitiUtente();
}

void DatiPersonaliPage::impostaStato(const QString &stato)
{
    m_statoSalvataggio = stato;
    // The status lives in the title bar, so every change needs a full rebuild.
    ricostruisci();
}

void DatiPersonaliPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
    if (tessera != m_tesseraCorrente) {
        m_tesseraCorrente = tessera;
        // Deferred to the event loop so the current build finishes before the old card's photo and
        // summaries are dropped and reloaded. The guard skips the reset if the page is gone.
        QTimer::singleShot(0, this, [this, g = tk::Guardia(this)] {
            if (!g)
                return;
            m_fotoProfilo.reset();
            m_riepilogoQuote->azzera();
            m_prestiti->azzera();
            ricostruisci();
            caricaTutto();
        });
    }

    barraTitolo()->impostaTitolo(QStringLiteral("Dati Personali"));
    barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
    if (m_statoSalvataggio.isEmpty())
        barraTitolo()->impostaAzioni({});
    else
        barraTitolo()->impostaAzioni({{.testo = m_statoSalvataggio, .suggerimento = m_statoSalvataggio}});

    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("datiPersonali"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);

    // Photo.
    {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardFoto"));
        auto *riga = new QHBoxLayout;
        riga->setSpacing(t.spaziatura);
        // The file is read again at every build; with no path, the avatar shows no photo.
        std::optional<QImage> foto = m_fotoProfilo ? leggiFotoProfilo(*m_fotoProfilo) : std::nullopt;
        auto *avatar = new tk::Avatar(80, std::move(foto));
        avatar->setObjectName(avatar->haFoto() ? QStringLiteral("avatarFoto") : QStringLiteral("avatarVuoto"));
        riga->addWidget(avatar);
        auto *destra = new QVBoxLayout;
        destra->addWidget(tk::etichetta(QStringLiteral("Modifica la foto profilo:"), tk::StileTesto::Grassetto));
        auto *cambia = tk::pulsante(QStringLiteral("Cambia foto"), tk::TipoPulsante::Tonale, QStringLiteral("image"));
        cambia->setObjectName(QStringLiteral("pulsanteCambiaFoto"));
        connect(cambia, &QPushButton::clicked, this, [this] { cambiaFotoProfilo(); });
        destra->addWidget(cambia, 0, Qt::AlignLeft);
        riga->addLayout(destra, 1);
        card->colonna()->addLayout(riga);
        col->addWidget(card);
    }

    auto *pass = tk::pulsante(QStringLiteral("Saettix Pass"), tk::TipoPulsante::Pieno, QStringLiteral("qr_code"));
    pass->setObjectName(QStringLiteral("pulsantePass"));
    pass->setMinimumHeight(tk::tema().altezzaPulsanteSecondario);
    connect(pass, &QPushButton::clicked, this, [this] {
        if (auto *nav = navigatore())
            nav->push(new SaettixPassPage);
    });
    col->addWidget(pass);

    col->addWidget(RiepilogoPersonale::intestazione(QStringLiteral("SITUAZIONE QUOTE SOCIETARIE")));
    col->addWidget(_buildSezioneContabilita());
    col->addWidget(RiepilogoPersonale::intestazione(QStringLiteral("MATERIALE IN PRESTITO")));
    col->addWidget(_buildSezioneMagazzino());

    auto *certificato = new tk::CampoTesto(QStringLiteral("Scadenza Certificato Medico"));
    certificato->setObjectName(QStringLiteral("campoCertificato"));
    certificato->impostaTesto(testoCertificato(json::testoOppureValore(DatiGlobali::arciere, "Scadenza_visita_media")));
    certificato->editor()->setReadOnly(true);
    certificato->editor()->setEnabled(false);
    certificato->editor()->setFocusPolicy(Qt::NoFocus);
    certificato->editor()->addAction(tk::icona(QStringLiteral("medical_services"), t.testoSecondario),
                                     QLineEdit::LeadingPosition);
    col->addWidget(certificato);

    col->addWidget(RiepilogoPersonale::intestazione(QStringLiteral("DATI PRINCIPALI")));
    col->addWidget(costruisciCampo(QStringLiteral("Mano (Destro/Sinistro)"), QStringLiteral("mano")));
    // Reuses the birth field created in impostazione instead of building a new one.
    if (tk::CampoTesto *nascita = m_controllers.value(chiaveNascita))
        col->addWidget(nascita);

    col->addWidget(RiepilogoPersonale::intestazione(QStringLiteral("DATI AGGIUNTIVI")));
    // Every key of "agg" becomes a field. costruisciCampo prefixes its controller name with
    // "agg_", so it cannot collide with a main key of the same name.
    const Json &agg = json::oggetto(DatiGlobali::arciere, "agg");
    for (auto it = agg.begin(); it != agg.end(); ++it) {
        const QString nome = json::qstr(it.key());
        col->addWidget(costruisciCampo(nome, nome, true));
    }
    col->addStretch();
}

// Reuses the field kept under this name. Its text is refreshed only when the record differs, so a
// field already in step keeps its cursor; after a refresh the cursor goes to the end.
QWidget *DatiPersonaliPage::costruisciCampo(const QString &etichetta, const QString &chiave, bool isAgg)
{
    const std::string k = chiave.toStdString();
    const Json &fonte = isAgg ? json::oggetto(DatiGlobali::arciere, "agg") : DatiGlobali::arciere;
    const QString testo = json::testoOppureValore(fonte, k.c_str());
    const QString nome = isAgg ? QStringLiteral("agg_") + chiave : chiave;
    tk::CampoTesto *campo = m_controllers.value(nome);
    if (!campo) {
        campo = conserva(new tk::CampoTesto(etichetta));
        campo->setObjectName(QStringLiteral("campo_") + nome);
        campo->impostaTesto(testo);
        if (!isAgg && chiave == QLatin1String("mano")) {
            // A "|" would shift the fields of set_dp.
            campo->editor()->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), campo->editor()));
        }
        // Qt emits textEdited only for user edits, not for setText. Each edit writes the record
        // through scrivi.
        connect(campo->editor(), &QLineEdit::textEdited, this,
                [this, chiave, isAgg](const QString &t) { scrivi(chiave, isAgg, t); });
        m_controllers[nome] = campo;
    } else if (campo->testo() != testo) {
        campo->impostaTesto(testo);
        campo->editor()->setCursorPosition(int(testo.size()));
    }
    return campo;
}

void DatiPersonaliPage::scrivi(const QString &chiave, bool isAgg, const QString &testo)
{
    Json &a = DatiGlobali::arciere;
    // A record that is not a JSON object is left untouched and no save is scheduled.
    if (!a.is_object())
        return;
    const std::string k = chiave.toStdString();
    if (isAgg) {
        // A missing or non-object "agg" is replaced by an empty object before the key is set.
        if (!a.contains("agg") || !a["agg"].is_object())
            a["agg"] = Json::object();
        a["agg"][k] = testo.toStdString();
    } else {
        a[k] = testo.toStdString();
    }
    // With no timing given, the saver waits its delay before storing.
    m_salvataggio.modificato();
}

bool DatiPersonaliPage::eventFilter(QObject *oggetto, QEvent *evento)
{
    tk::CampoTesto *nascita = m_controllers.value(chiaveNascita);
    if (nascita && oggetto == nascita->editor()) {
        // A tap (mouse release), or Return, Enter or Space on the birth field, opens the picker.
        // Only the key press is consumed; the mouse release still reaches the field.
        const bool tocco = evento->type() == QEvent::MouseButtonRelease;
        const bool tasto = evento->type() == QEvent::KeyPress
                           && (static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Return
                               || static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Enter
                               || static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Space);
        if (tocco || tasto) {
            // Not awaited: the picker coroutine carries on by itself.
            selezionaDataNascita();
            return tasto;
        }
    }
    return tk::Pagina::eventFilter(oggetto, evento);
}

QCoro::Task<> DatiPersonaliPage::selezionaDataNascita()
{
    tk::Guardia g(this);
    const QDate oggi = DatiGlobali::oggi();
    tk::OpzioniData opzioni;
    // The picker opens on the stored birth date, or on today when that is missing or unusable, and
    // allows dates from 1900 up to today.
    opzioni.iniziale = dataInizialeNascita(json::testoOppureValore(DatiGlobali::arciere, "data_di_nascita"), oggi);
    opzioni.primo = QDate(1900, 1, 1);
    opzioni.ultimo = oggi;
    auto attesa = tk::scegliData(this, opzioni);
    const std::optional<QDate> scelta = co_await attesa;
    TK_ESCI_SE_CHIUSA(g);
    // The record may have been replaced while the picker was open. A cancelled choice changes
    // nothing.
    if (!scelta || !DatiGlobali::arciere.is_object())
        co_return;
    const QString testo = scelta->toString(QStringLiteral("dd/MM/yyyy"));
    if (tk::CampoTesto *nascita = m_controllers.value(chiaveNascita))
        nascita->impostaTesto(testo);
    DatiGlobali::arciere["data_di_nascita"] = testo.toStdString();
    ricostruisci();
    // Sent now; a keystroke's delay still running sends once more when it ends.
    const bool inAttesa = m_salvataggio.inAttesa();
    m_salvataggio.modificato(SalvataggioScheda::Quando::Subito);
    if (inAttesa)
        m_salvataggio.modificato();
}

bool DatiPersonaliPage::richiestaIndietro()
{
    // A second back press is refused while a save-and-close is already running.
    if (m_uscitaInCorso)
        return false;
    if (!m_salvataggio.inAttesa())
        return true;
    // While a save is still waiting, going back is refused and a detached task stores the record,
    // then closes the page. The QPointer stops that task from touching a destroyed page.
    m_uscitaInCorso = true;
    QPointer<DatiPersonaliPage> pagina(this);
    SessioneUtente::avviaStaccato(
        [pagina]() -> QCoro::Task<> {
            if (pagina)
                co_await pagina->esciDopoSalvataggio();
        },
        QStringLiteral("Errore auto-salvataggio Dati Personali: "));
    return false;
}

QCoro::Task<> DatiPersonaliPage::esciDopoSalvataggio()
{
    tk::Guardia g(this);
    // Closes whatever the save's outcome; only a destroyed page stops the close.
    co_await m_salvataggio.salvaEAttendi();
    TK_ESCI_SE_CHIUSA(g);
    m_uscitaInCorso = false;
    chiudi();
}

void DatiPersonaliPage::eliminazione()
{
    m_salvataggio.eliminazione();
}

// Photo.

std::optional<QString> DatiPersonaliPage::getPercorsoFoto() const
{
    // Nullopt when the card has no photo file of its own. Only the image path is used here.
    const std::optional<FileFotoProfilo> f = percorsoFotoProfilo(DatiGlobali::tesseraUtente);
    if (!f)
        return std::nullopt;
    return f->immagine;
}

void DatiPersonaliPage::caricaFotoEsistente()
{
    const std::optional<QString> file = getPercorsoFoto();
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto esistente: numero di tessera non valido"));
        return;
    }
    // With no photo file yet, the person icon stays and no console line is written.
    if (!QFileInfo::exists(*file))
        return;
    // A file that does not read leaves the person icon.
    if (const tk::Esito<QImage> foto = apriFotoProfilo(*file); !foto) {
        tk::console(QStringLiteral("Errore caricamento foto esistente: ") + foto.errore());
        return;
    }
    m_fotoProfilo = *file;
    ricostruisci();
}

void DatiPersonaliPage::fotoNonCambiata(const QString &errore)
{
    tk::console(QStringLiteral("Errore caricamento foto: ") + errore);
    impostaStato(QStringLiteral("Errore Foto ❌"));
}

// Picks a file, reads it, converts it to base64 on a background thread and sends it with
// set_foto_profilo, expecting "Ok". On success it writes the decoded bytes to the card's photo
// file. A guard check follows every await, since the page may close during any of them.
QCoro::Task<> DatiPersonaliPage::cambiaFotoProfilo()
{
    tk::Guardia g(this);
        QCoro::Task<tk::Esito<QString>> scelta = SceltaFile::scegliUnFile(
        QStringLiteral("Scegli la foto profilo"), QStringLiteral("Immagini"),
        QStringLiteral("jpg jpeg png bmp gif webp").split(QLatin1Char(' ')));
    const tk::Esito<QString> scelto = co_await scelta;
    TK_ESCI_SE_CHIUSA(g);
    if (!scelto) {
        fotoNonCambiata(scelto.errore());
        co_return;
    }
    // An empty path ends here quietly, without changing the status.
    if (scelto->isEmpty())
        co_return;

    impostaStato(QStringLiteral("Elaborazione immagine..."));
    QCoro::Task<tk::Esito<QByteArray>> lettura = LetturaFile::leggiByte(*scelto);
    const tk::Esito<QByteArray> letto = co_await lettura;
    TK_ESCI_SE_CHIUSA(g);
    if (!letto) {
        fotoNonCambiata(letto.errore());
        co_return;
    }
    const QByteArray byte = *letto;
    // The bytes are captured by value, so the background job works on its own copy.
    auto prepara = [byte] { return elaboraFotoInBackground(byte); };
    const QString base64 = co_await tk::inBackground(prepara);
    TK_ESCI_SE_CHIUSA(g);
    // An empty result means the image could not be processed.
    if (base64.isEmpty()) {
        fotoNonCambiata(QStringLiteral("Immagine non supportata"));
        co_return;
    }

    impostaStato(QStringLiteral("Invio al server..."));
    if (!DatiGlobali::connessione) {
        fotoNonCambiata(QStringLiteral("non connesso al server"));
        co_return;
    }
    Comando comando(QStringLiteral("set_foto_profilo"));
    comando << base64;
    QCoro::Task<tk::Esito<QString>> invio = chiediOk(comando, QStringLiteral("Ok"));
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    // A failure that nessunRisultato recognises only gets the server error status. Any other
    // failure is also written to the console.
    if (!risposta && !nessunRisultato(risposta)) {
        fotoNonCambiata(risposta.errore());
        co_return;
    }
    if (!risposta) {
        impostaStato(QStringLiteral("Errore Server ❌"));
        co_return;
    }
    // The card may have no file of its own (not only digits): the server has the photo anyway.
    if (const std::optional<QString> percorso = getPercorsoFoto()) {
        // The local file holds the same decoded bytes the server received.
        const tk::Esito<> scritto = scriviFileIntero(*percorso, QByteArray::fromBase64(base64.toLatin1()));
        if (!scritto) {
            fotoNonCambiata(scritto.errore());
            co_return;
        }
        m_fotoProfilo = *percorso;
    }
    impostaStato(QStringLiteral("Foto Aggiornata ✓"));
    // Raising the shared counter rebuilds this page and any other page listening to it.
    DatiGlobali::triggerAggiornamento.incrementa();
    // Unlike the saved confirmation, this clear does not check that the status is still the
    // photo's.
    QTimer::singleShot(durataConferma, this, [this] { impostaStato(QString()); });
}
