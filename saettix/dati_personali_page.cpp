#include "dati_personali_page.h"

#include "archivio_record.h"
#include "connessione.h"
#include "Contabilita/importo.h"
#include "date_iso.h"
#include "dati_globali.h"
#include "elabora_foto.h"
#include "formati.h"
#include "foto_profilo.h"
#include "saettix_pass_page.h"
#include "segno_non_inviato.h"

#include "toolkit/avatar.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/canali.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/scelta_data.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

const QString salvato = QStringLiteral("Salvato ✓");
const QString chiaveNascita = QStringLiteral("data_di_nascita");

// The list of a loading command; nullopt for "no", "", "[]", a failure or a reply
// that is not a JSON list.
QCoro::Task<std::optional<Json>> caricaLista(QString comando)
{
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(std::move(comando));
    const tk::Esito<QString> risposta = co_await invio;
    if (!risposta || risposta->isEmpty() || *risposta == QLatin1String("no") || *risposta == QLatin1String("[]"))
        co_return std::nullopt;
    tk::Esito<Json> lista = json::leggi(*risposta, json::Atteso::Lista);
    if (!lista)
        co_return std::nullopt;
    co_return std::move(*lista);
}

QLabel *intestazione(const QString &testo)
{
    return tk::etichetta(testo, {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoSecondario});
}

// A label at the left and a value at the right.
QHBoxLayout *rigaValore(QWidget *sinistra, QWidget *destra)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(sinistra, 1);
    r->addWidget(destra, 0, Qt::AlignRight | Qt::AlignVCenter);
    return r;
}

QLabel *valore(const QString &testo, bool grassetto = false, std::optional<tk::Ruolo> colore = std::nullopt)
{
    return tk::etichetta(testo, {.grassetto = grassetto, .colore = colore, .aCapo = false});
}

const Json &oggettoOVuoto(const Json &v)
{
    static const Json vuoto = Json::object();
    return v.is_object() ? v : vuoto;
}

} // namespace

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
    if (scadenza.isEmpty() || scadenza == QLatin1String("null"))
        return QStringLiteral("Nessuna data registrata");
    const std::optional<QDate> d = leggiDataIso(scadenza);
    return d ? d->toString(QStringLiteral("dd/MM/yyyy")) : scadenza;
}

DatiPersonaliPage::DatiPersonaliPage(QWidget *genitore)
    : tk::Pagina(genitore),
      m_salvataggio(
          [] {
              return DatiGlobali::arciere.is_object() ? SalvataggioScheda::Scrittura::NelRecord
                                                      : SalvataggioScheda::Scrittura::Assente;
          },
          {.ritardo = ritardoSalvataggio,
           .contesto = QStringLiteral("Errore auto-salvataggio Dati Personali: "),
           .aggiornaContatore = false,
           .memorizza = [] { return ArchivioRecord::salvaDatiPersonali(); }})
{
    SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("DatiPersonaliPage"));
    connect(&m_salvataggio, &SalvataggioScheda::avviato, this,
            [this] { impostaStato(QStringLiteral("Salvataggio...")); });
    connect(&m_salvataggio, &SalvataggioScheda::nonSalvato, this,
            [this] { impostaStato(QStringLiteral("Errore ❌")); });
    connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] {
        impostaStato(salvato);
        QTimer::singleShot(durataConferma, this, [this] {
            if (_statoSalvataggio == salvato)
                impostaStato(QString());
        });
    });
}

void DatiPersonaliPage::impostazione()
{
    _tesseraCorrente = DatiGlobali::tesseraUtente.value_or(QString());
    auto *nascita = conserva(new tk::CampoTesto(QStringLiteral("Data di Nascita")));
    nascita->setObjectName(QStringLiteral("campo_data_di_nascita"));
    nascita->impostaTesto(json::testoOppureValore(DatiGlobali::arciere, "data_di_nascita"));
    nascita->editor()->setReadOnly(true);
    nascita->editor()->addAction(tk::icona(QStringLiteral("calendar_today")), QLineEdit::LeadingPosition);
    nascita->editor()->installEventFilter(this);
    _controllers[chiaveNascita] = nascita;
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
    caricaTutto();
}

void DatiPersonaliPage::caricaTutto()
{
    _caricaFotoEsistente();
    _caricaRiepilogoContabile();
    _caricaPrestitiUtente();
}

void DatiPersonaliPage::impostaStato(const QString &stato)
{
    _statoSalvataggio = stato;
    ricostruisci();
}

void DatiPersonaliPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const QString tessera = DatiGlobali::tesseraUtente.value_or(QString());
    if (tessera != _tesseraCorrente) {
        _tesseraCorrente = tessera;
        QTimer::singleShot(0, this, [this, g = tk::Guardia(this)] {
            if (!g)
                return;
            ++m_generazione;
            _fotoProfilo.reset();
            _riepilogoQuote = Json::array();
            _prestiti = Json::array();
            _caricamentoQuote = _caricamentoPrestiti = true;
            ricostruisci();
            caricaTutto();
        });
    }

    barraTitolo()->impostaTitolo(QStringLiteral("Dati Personali"));
    barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
    if (_statoSalvataggio.isEmpty())
        barraTitolo()->impostaAzioni({});
    else
        barraTitolo()->impostaAzioni({{.testo = _statoSalvataggio, .suggerimento = _statoSalvataggio}});

    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("datiPersonali"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);

    // Photo.
    {
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardFoto"));
        auto *riga = new QHBoxLayout;
        riga->setSpacing(t.spaziatura);
        std::optional<QImage> foto = _fotoProfilo ? leggiFotoProfilo(*_fotoProfilo) : std::nullopt;
        auto *avatar = new tk::Avatar(80, std::move(foto));
        avatar->setObjectName(avatar->haFoto() ? QStringLiteral("avatarFoto") : QStringLiteral("avatarVuoto"));
        riga->addWidget(avatar);
        auto *destra = new QVBoxLayout;
        destra->addWidget(tk::etichetta(QStringLiteral("Modifica la foto profilo:"), tk::StileTesto::Grassetto));
        auto *cambia = tk::pulsante(QStringLiteral("Cambia foto"), tk::TipoPulsante::Tonale, QStringLiteral("image"));
        cambia->setObjectName(QStringLiteral("pulsanteCambiaFoto"));
        connect(cambia, &QPushButton::clicked, this, [this] { _cambiaFotoProfilo(); });
        destra->addWidget(cambia, 0, Qt::AlignLeft);
        riga->addLayout(destra, 1);
        card->colonna()->addLayout(riga);
        col->addWidget(card);
    }

    auto *pass = tk::pulsante(QStringLiteral("Saettix Pass"), tk::TipoPulsante::Pieno, QStringLiteral("qr_code"));
    pass->setObjectName(QStringLiteral("pulsantePass"));
    pass->setMinimumHeight(45);
    connect(pass, &QPushButton::clicked, this, [this] {
        if (auto *nav = navigatore())
            nav->push(new SaettixPassPage);
    });
    col->addWidget(pass);

    col->addWidget(intestazione(QStringLiteral("SITUAZIONE QUOTE SOCIETARIE")));
    col->addWidget(_buildSezioneContabilita());
    col->addWidget(intestazione(QStringLiteral("MATERIALE IN PRESTITO")));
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

    col->addWidget(intestazione(QStringLiteral("DATI PRINCIPALI")));
    col->addWidget(_creaCampo(QStringLiteral("Mano (Destro/Sinistro)"), QStringLiteral("mano")));
    if (tk::CampoTesto *nascita = _controllers.value(chiaveNascita))
        col->addWidget(nascita);

    col->addWidget(intestazione(QStringLiteral("DATI AGGIUNTIVI")));
    const Json &agg = json::oggetto(DatiGlobali::arciere, "agg");
    for (auto it = agg.begin(); it != agg.end(); ++it) {
        const QString nome = json::qstr(it.key());
        col->addWidget(_creaCampo(nome, nome, true));
    }
    col->addStretch();
}

QWidget *DatiPersonaliPage::_creaCampo(const QString &etichetta, const QString &chiave, bool isAgg)
{
    const std::string k = chiave.toStdString();
    const Json &fonte = isAgg ? json::oggetto(DatiGlobali::arciere, "agg") : DatiGlobali::arciere;
    const QString testo = json::testoOppureValore(fonte, k.c_str());
    const QString nome = isAgg ? QStringLiteral("agg_") + chiave : chiave;
    tk::CampoTesto *campo = _controllers.value(nome);
    if (!campo) {
        campo = conserva(new tk::CampoTesto(etichetta));
        campo->setObjectName(QStringLiteral("campo_") + nome);
        campo->impostaTesto(testo);
        if (!isAgg && chiave == QLatin1String("mano")) {
            // A "|" would shift the fields of set_dp.
            campo->editor()->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|]*")), campo->editor()));
        }
        connect(campo->editor(), &QLineEdit::textEdited, this,
                [this, chiave, isAgg](const QString &t) { scrivi(chiave, isAgg, t); });
        _controllers[nome] = campo;
    } else if (campo->testo() != testo) {
        campo->impostaTesto(testo);
        campo->editor()->setCursorPosition(int(testo.size()));
    }
    return campo;
}

void DatiPersonaliPage::scrivi(const QString &chiave, bool isAgg, const QString &testo)
{
    Json &a = DatiGlobali::arciere;
    if (!a.is_object())
        return;
    const std::string k = chiave.toStdString();
    if (isAgg) {
        if (!a.contains("agg") || !a["agg"].is_object())
            a["agg"] = Json::object();
        a["agg"][k] = testo.toStdString();
    } else {
        a[k] = testo.toStdString();
    }
    m_salvataggio.modificato();
}

bool DatiPersonaliPage::eventFilter(QObject *oggetto, QEvent *evento)
{
    tk::CampoTesto *nascita = _controllers.value(chiaveNascita);
    if (nascita && oggetto == nascita->editor()) {
        const bool tocco = evento->type() == QEvent::MouseButtonRelease;
        const bool tasto = evento->type() == QEvent::KeyPress
                           && (static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Return
                               || static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Enter
                               || static_cast<QKeyEvent *>(evento)->key() == Qt::Key_Space);
        if (tocco || tasto) {
            _selezionaDataNascita();
            return tasto;
        }
    }
    return tk::Pagina::eventFilter(oggetto, evento);
}

QCoro::Task<> DatiPersonaliPage::_selezionaDataNascita()
{
    tk::Guardia g(this);
    const QDate oggi = DatiGlobali::oggi();
    tk::OpzioniData opzioni;
    opzioni.iniziale = dataInizialeNascita(json::testoOppureValore(DatiGlobali::arciere, "data_di_nascita"), oggi);
    opzioni.primo = QDate(1900, 1, 1);
    opzioni.ultimo = oggi;
    auto attesa = tk::scegliData(this, opzioni);
    const std::optional<QDate> scelta = co_await attesa;
    TK_ESCI_SE_CHIUSA(g);
    if (!scelta || !DatiGlobali::arciere.is_object())
        co_return;
    const QString testo = scelta->toString(QStringLiteral("dd/MM/yyyy"));
    if (tk::CampoTesto *nascita = _controllers.value(chiaveNascita))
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
    if (m_uscitaInCorso)
        return false;
    if (!m_salvataggio.inAttesa())
        return true;
    m_uscitaInCorso = true;
    QPointer<DatiPersonaliPage> pagina(this);
    ArchivioAllenamenti::avviaStaccato(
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

std::optional<QString> DatiPersonaliPage::_getPercorsoFoto() const
{
    const std::optional<FileFotoProfilo> f = percorsoFotoProfilo(DatiGlobali::tesseraUtente);
    if (!f)
        return std::nullopt;
    return f->immagine;
}

void DatiPersonaliPage::_caricaFotoEsistente()
{
    const std::optional<QString> file = _getPercorsoFoto();
    if (!file) {
        tk::console(QStringLiteral("Errore caricamento foto esistente: numero di tessera non valido"));
        return;
    }
    if (!QFileInfo::exists(*file))
        return;
    // A file that does not read leaves the person icon.
    if (const tk::Esito<QImage> foto = apriFotoProfilo(*file); !foto) {
        tk::console(QStringLiteral("Errore caricamento foto esistente: ") + foto.errore());
        return;
    }
    _fotoProfilo = *file;
    ricostruisci();
}

void DatiPersonaliPage::fotoNonCambiata(const QString &errore)
{
    tk::console(QStringLiteral("Errore caricamento foto: ") + errore);
    impostaStato(QStringLiteral("Errore Foto ❌"));
}

QCoro::Task<> DatiPersonaliPage::_cambiaFotoProfilo()
{
    tk::Guardia g(this);
    QVariantMap gruppo;
    gruppo.insert(QStringLiteral("etichetta"), QStringLiteral("Immagini"));
    gruppo.insert(QStringLiteral("estensioni"), QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                                            QStringLiteral("png"), QStringLiteral("bmp"),
                                                            QStringLiteral("gif"), QStringLiteral("webp")});
    QVariantMap argomenti;
    argomenti.insert(QStringLiteral("titolo"), QStringLiteral("Scegli la foto profilo"));
    argomenti.insert(QStringLiteral("gruppi"), QVariantList{gruppo});
    const QString canale = QStringLiteral("saettix/file_selector");
    const QString metodo = QStringLiteral("openFiles");
    const tk::RisultatoCanale scelta = co_await tk::Canali::invoca(canale, metodo, argomenti);
    TK_ESCI_SE_CHIUSA(g);
    if (!scelta.ok) {
        fotoNonCambiata(scelta.errore);
        co_return;
    }
    const QStringList scelti = scelta.valore.toStringList();
    if (scelti.isEmpty())
        co_return;

    impostaStato(QStringLiteral("Elaborazione immagine..."));
    QFile file(scelti.first());
    if (!file.open(QIODevice::ReadOnly)) {
        fotoNonCambiata(file.errorString());
        co_return;
    }
    const QByteArray byte = file.readAll();
    file.close();
    auto prepara = [byte] { return _elaboraFotoInBackground(byte); };
    const QString base64 = co_await tk::inBackground(prepara);
    TK_ESCI_SE_CHIUSA(g);
    if (base64.isEmpty()) {
        fotoNonCambiata(QStringLiteral("Immagine non supportata"));
        co_return;
    }

    impostaStato(QStringLiteral("Invio al server..."));
    if (!DatiGlobali::connessione) {
        fotoNonCambiata(QStringLiteral("non connesso al server"));
        co_return;
    }
    QCoro::Task<tk::Esito<QString>> invio = DatiGlobali::invia(QStringLiteral("set_foto_profilo||") + base64);
    const tk::Esito<QString> risposta = co_await invio;
    TK_ESCI_SE_CHIUSA(g);
    if (!risposta) {
        fotoNonCambiata(risposta.errore());
        co_return;
    }
    if (*risposta != QLatin1String("Ok")) {
        impostaStato(QStringLiteral("Errore Server ❌"));
        co_return;
    }
    // The card may have no file of its own (not only digits): the server has the photo anyway.
    if (const std::optional<QString> percorso = _getPercorsoFoto()) {
        const tk::Esito<> scritto = scriviFileIntero(*percorso, QByteArray::fromBase64(base64.toLatin1()));
        if (!scritto) {
            fotoNonCambiata(scritto.errore());
            co_return;
        }
        _fotoProfilo = *percorso;
    }
    impostaStato(QStringLiteral("Foto Aggiornata ✓"));
    DatiGlobali::triggerAggiornamento.incrementa();
    QTimer::singleShot(durataConferma, this, [this] { impostaStato(QString()); });
}

// Fees and loans.

QCoro::Task<> DatiPersonaliPage::_caricaRiepilogoContabile()
{
    tk::Guardia g(this);
    const int generazione = m_generazione;
    const QString comando = QStringLiteral("get_riepilogo_contabile_utente");
    std::optional<Json> lista = co_await caricaLista(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;
    if (lista)
        _riepilogoQuote = std::move(*lista);
    _caricamentoQuote = false;
    ricostruisci();
}

QCoro::Task<> DatiPersonaliPage::_caricaPrestitiUtente()
{
    tk::Guardia g(this);
    const int generazione = m_generazione;
    const QString comando = QStringLiteral("get_prestiti_utente");
    std::optional<Json> lista = co_await caricaLista(comando);
    TK_ESCI_SE_CHIUSA(g);
    if (generazione != m_generazione)
        co_return;
    if (lista)
        _prestiti = std::move(*lista);
    _caricamentoPrestiti = false;
    ricostruisci();
}

QWidget *DatiPersonaliPage::cardSezione(QWidget *contenuto)
{
    auto *card = new tk::Card;
    // A label takes the card's width and centres its own text: an aligned wrapping label
    // would get a narrow width and one line's height, and lose its other lines.
    if (qobject_cast<QLabel *>(contenuto))
        card->colonna()->addWidget(contenuto);
    else
        card->colonna()->addWidget(contenuto, 0, Qt::AlignHCenter);
    return card;
}

QWidget *DatiPersonaliPage::_buildSezioneContabilita()
{
    if (_caricamentoQuote) {
        QWidget *c = cardSezione(new tk::IndicatoreProgresso(32));
        c->setObjectName(QStringLiteral("quoteInCaricamento"));
        return c;
    }
    if (!_riepilogoQuote.is_array() || _riepilogoQuote.empty()) {
        QWidget *c = cardSezione(tk::etichetta(QStringLiteral("Nessuna quota registrata a tuo nome."),
                                               {.corsivo = true, .allineamento = Qt::AlignCenter}));
        c->setObjectName(QStringLiteral("quoteVuote"));
        return c;
    }
    const tk::Tema &t = tk::tema();
    auto *blocco = new QWidget;
    blocco->setObjectName(QStringLiteral("quote"));
    auto *l = new QVBoxLayout(blocco);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(t.spaziatura / 2);
    for (size_t i = 0; i < _riepilogoQuote.size(); ++i) {
        const Json &riga = oggettoOVuoto(_riepilogoQuote[i]);
        const Importo dovuto = Importo::daJson(riga, "totale_dovuto");
        const Importo pagato = Importo::daJson(riga, "totale_pagato");
        const Importo debito = dovuto - pagato;
        const bool saldata = debito <= Importo();
        const tk::Ruolo colore = saldata ? tk::Ruolo::TestoSuccesso : tk::Ruolo::TestoAvviso;
        auto *sotto = tk::etichetta(saldata ? QStringLiteral("Quota saldata") : QStringLiteral("Da saldare: ") + debito.semplice(),
                                    {.stile = tk::StileTesto::Grassetto, .colore = colore});
        sotto->setObjectName(QStringLiteral("statoQuota"));
        const QString chiave = QStringLiteral("quota_%1").arg(i);
        auto *s = new tk::SezioneEspandibile({.titolo = json::testoOppureValore(riga, "nome_anno"),
                                              .icona = saldata ? QStringLiteral("check_circle") : QStringLiteral("warning"),
                                              .coloreIcona = t.colore(colore),
                                              .sottotitolo = sotto,
                                              .aperta = m_aperte.value(chiave, false)});
        s->setObjectName(QStringLiteral("cardQuota"));
        connect(s, &tk::SezioneEspandibile::apertaCambiata, this, [this, chiave](bool a) { m_aperte[chiave] = a; });
        QVBoxLayout *c = s->contenuto();
        c->addWidget(intestazione(QStringLiteral("Dettaglio Voci:")));
        const Json &dettagli = json::lista(riga, "dettagli");
        for (const Json &voce : dettagli) {
            const Json &v = oggettoOVuoto(voce);
            c->addLayout(rigaValore(tk::etichetta(QStringLiteral("• ") + json::testoOppureValore(v, "nome_quota")),
                                    valore(Importo::daJson(v, "importo").semplice())));
        }
        c->addWidget(tk::divisore());
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Totale Dovuto:")), valore(dovuto.semplice(), true)));
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Totale Versato:")),
                                valore(pagato.semplice(), true, tk::Ruolo::TestoSuccesso)));
        l->addWidget(s);
    }
    return blocco;
}

QWidget *DatiPersonaliPage::_buildSezioneMagazzino()
{
    if (_caricamentoPrestiti) {
        QWidget *c = cardSezione(new tk::IndicatoreProgresso(32));
        c->setObjectName(QStringLiteral("prestitiInCaricamento"));
        return c;
    }
    if (!_prestiti.is_array() || _prestiti.empty()) {
        QWidget *c = cardSezione(tk::etichetta(QStringLiteral("Nessun materiale in prestito."),
                                               {.corsivo = true, .allineamento = Qt::AlignCenter}));
        c->setObjectName(QStringLiteral("prestitiVuoti"));
        return c;
    }
    const tk::Tema &t = tk::tema();
    auto *blocco = new QWidget;
    blocco->setObjectName(QStringLiteral("prestiti"));
    auto *l = new QVBoxLayout(blocco);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(t.spaziatura / 2);
    for (size_t i = 0; i < _prestiti.size(); ++i) {
        const Json &p = oggettoOVuoto(_prestiti[i]);
        auto *sotto = tk::etichetta(QStringLiteral("Quantità: ") + json::testoOppureValore(p, "quantita_prestata"),
                                    {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoInfo});
        const QString chiave = QStringLiteral("prestito_%1").arg(i);
        auto *s = new tk::SezioneEspandibile({.titolo = json::testoOppureValore(p, "nome_articolo"),
                                              .icona = QStringLiteral("inventory_2"),
                                              .coloreIcona = t.colore(tk::Ruolo::TestoInfo),
                                              .sottotitolo = sotto,
                                              .aperta = m_aperte.value(chiave, false)});
        s->setObjectName(QStringLiteral("cardPrestito"));
        connect(s, &tk::SezioneEspandibile::apertaCambiata, this, [this, chiave](bool a) { m_aperte[chiave] = a; });
        QVBoxLayout *c = s->contenuto();
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Codice Univoco:")),
                                valore(json::testoOppureValore(p, "codice_univoco"), true)));
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("In prestito dal:")),
                                valore(formattaDataIt(json::testoOppureValore(p, "data_prestito")))));
        const QString scadenza = json::testoOppureValore(p, "data_scadenza");
        auto *testoScadenza = valore(formattaDataIt(scadenza), true,
                                     dataAssente(scadenza) ? tk::Ruolo::TestoSecondario : tk::Ruolo::TestoAvviso);
        testoScadenza->setObjectName(QStringLiteral("scadenzaPrestito"));
        c->addLayout(rigaValore(tk::etichetta(QStringLiteral("Scadenza:")), testoScadenza));
        l->addWidget(s);
    }
    return blocco;
}
