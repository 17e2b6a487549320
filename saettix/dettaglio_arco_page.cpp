#include "dettaglio_arco_page.h"

#include "archivio_record.h"
#include "dati_globali.h"
#include "segno_non_inviato.h"
#include "sessione_utente.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/campo_testo.h"
#include "toolkit/guardia.h"
#include "toolkit/messaggi.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace std::chrono_literals;

namespace {

enum Tipo : unsigned { O = 1, C = 2, N = 4, L = 8, X = 16, Tutti = O | C | N | L | X };
enum Meta { Intera, Sinistra, Destra };

struct CampoArco
{
    const char *chiave;
    const char *etichetta;
    int sezione;
    unsigned tipi;
    Meta meta = Intera;
    int righe = 1;
};

struct Sezione
{
    const char *titolo;
    const char *icona;
};

constexpr std::array<Sezione, 6> sezioniArco = {{
    {"Dati Generali", "info"},
    {"Accessori", "build"},
    {"Frecce Invernali / Indoor", "ac_unit"},
    {"Frecce Estive / Outdoor", "wb_sunny"},
    {"Sequenza di Tiro", "format_list_numbered"},
    {"Dati Aggiuntivi", "more_horiz"},
}};

// The bow record: key, label, section, the types that show it, half rows.
const CampoArco schedaArco[] = {
    {"arco", "Marca / Modello Arco", 0, C | L},
    {"riser", "Marca / Modello Riser", 0, O | N},
    {"flettenti", "Flettenti (Lunghezza/Potenza)", 0, O | N},
    {"libbre", "Libbre effettive", 0, Tutti, Sinistra},
    {"allungo", "Allungo (Pollici)", 0, Tutti, Destra},
    {"brace", "Brace", 0, O | N, Sinistra},
    {"tiller", "Tiller", 0, O | N, Destra},
    {"corda", "Corda (Filato/Fili/Lunghezza)", 0, Tutti & ~C},
    {"lunghezza", "Lunghezza Arco", 0, L},
    {"rest", "Rest", 1, Tutti & ~L},
    {"diottra", "Diottra / Mirino", 1, C | O},
    {"lente", "Lente (Marca/Ingrandimenti)", 1, C},
    {"visete", "Visette", 1, C},
    {"sgancio", "Sgancio", 1, C},
    {"patella", "Patella", 1, O | N | L},
    {"bottone", "Bottone", 1, O | N},
    {"peso", "Peso", 1, N},
    {"asta_i", "Asta (Modello/Spine/Lunghezza)", 2, Tutti},
    {"punta_i", "Punta (Peso)", 2, Tutti},
    {"aletta_i", "Alette (Modello/Dimensione)", 2, Tutti},
    {"cocca_i", "Cocca", 2, Tutti, Sinistra},
    {"lunghezza_i", "Lunghezza", 2, Tutti, Destra},
    {"asta_e", "Asta (Modello/Spine/Lunghezza)", 3, Tutti},
    {"punta_e", "Punta (Peso)", 3, Tutti},
    {"aletta_e", "Alette (Modello/Dimensione)", 3, Tutti},
    {"cocca_e", "Cocca", 3, Tutti, Sinistra},
    {"lunghezza_e", "Lunghezza", 3, Tutti, Destra},
    {"sequenza_di_tiro", "Inserisci la tua sequenza...", 4, Tutti, Intera, 8},
};

// Exact comparison: "olimpico" in lower case is a type outside the four.
unsigned bitTipo(const QString &tipo)
{
    if (tipo == QLatin1String("Olimpico"))
        return O;
    if (tipo == QLatin1String("Compound"))
        return C;
    if (tipo == QLatin1String("Nudo"))
        return N;
    if (tipo == QLatin1String("Longbow"))
        return L;
    return X;
}

QString tipoDi(const Json &arco)
{
    if (arco.is_object() && arco.contains("tipo") && !arco["tipo"].is_null())
        return json::testoOppureValore(arco, "tipo");
    return QStringLiteral("Sconosciuto");
}

Json *listaArchi()
{
    Json &a = DatiGlobali::arciere;
    if (!a.is_object())
        return nullptr;
    auto it = a.find("Archi");
    return it != a.end() && it->is_array() ? &*it : nullptr;
}

} // namespace

RiferimentoArco RiferimentoArco::apri(int indice)
{
    RiferimentoArco r;
    r.indice = indice;
    if (Json *archi = listaArchi(); archi && indice >= 0 && indice < int(archi->size()))
        r.atteso = (*archi)[indice];
    return r;
}

SchedaArco *RiferimentoArco::trova()
{
    Json *archi = listaArchi();
    if (!archi || atteso.is_null())
        return nullptr;
    if (indice >= 0 && indice < int(archi->size()) && (*archi)[indice] == atteso)
        return &(*archi)[indice];
    for (int i = 0; i < int(archi->size()); ++i)
        if ((*archi)[i] == atteso) {
            indice = i;
            return &(*archi)[i];
        }
    return nullptr;
}

QStringList DettaglioArcoPage::sezioni()
{
    QStringList s;
    for (const Sezione &x : sezioniArco)
        s << QString::fromUtf8(x.titolo);
    return s;
}

QList<QPair<QString, QString>> DettaglioArcoPage::campiPerTipo(const QString &tipo)
{
    QList<QPair<QString, QString>> campi;
    const unsigned bit = bitTipo(tipo);
    for (const CampoArco &c : schedaArco)
        if (c.tipi & bit)
            campi.append({QString::fromUtf8(sezioniArco[c.sezione].titolo), QString::fromUtf8(c.etichetta)});
    return campi;
}

DettaglioArcoPage::DettaglioArcoPage(int indiceArco_, QWidget *genitore)
    : tk::Pagina(genitore), indiceArco(indiceArco_), m_riferimento(RiferimentoArco::apri(indiceArco_)),
      m_salvataggio(
          [this] {
              if (!m_riferimento.trova()) {
                  arcoAssente();
                  return SalvataggioScheda::Scrittura::Assente;
              }
              return SalvataggioScheda::Scrittura::NelRecord;
          },
          {.ritardo = 1500ms,
           .contesto = QStringLiteral("Errore auto-salvataggio: "),
           .aggiornaContatore = false,
           .memorizza = [] { return ArchivioRecord::salvaArchi(); }})
{
    SegnoNonInviato::segui(this);
    setObjectName(QStringLiteral("DettaglioArcoPage"));
    m_aperte[QString::fromUtf8(sezioniArco[0].titolo)] = true;
    m_pulisciStato = new QTimer(this);
    m_pulisciStato->setSingleShot(true);
    m_pulisciStato->setInterval(2s);
    connect(m_pulisciStato, &QTimer::timeout, this, [this] {
        if (m_statoSalvataggio == QStringLiteral("Salvato ✓"))
            impostaStato(QString());
    });
    connect(&m_salvataggio, &SalvataggioScheda::avviato, this,
            [this] { impostaStato(QStringLiteral("Salvataggio...")); });
    connect(&m_salvataggio, &SalvataggioScheda::nonSalvato, this,
            [this] { impostaStato(QStringLiteral("Errore ❌")); });
    connect(&m_salvataggio, &SalvataggioScheda::salvato, this, [this] {
        if (!m_presente)
            return;
        impostaStato(QStringLiteral("Salvato ✓"));
        m_pulisciStato->start();
    });
    if (const Json *arco = m_riferimento.trova())
        m_tipo = tipoDi(*arco);
    else
        m_presente = false;
}

void DettaglioArcoPage::impostazione()
{
    DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

void DettaglioArcoPage::impostaStato(const QString &stato)
{
    m_statoSalvataggio = stato;
    ricostruisci();
}

void DettaglioArcoPage::arcoAssente()
{
    if (m_presente)
        tk::BarraMessaggio::mostra(this, {.testo = QStringLiteral("Questo arco non è più presente."),
                                          .tipo = tk::TipoMessaggio::Errore});
    m_presente = false;
    impostaStato(QStringLiteral("Errore ❌"));
}

void DettaglioArcoPage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    const Json *arco = m_presente ? m_riferimento.trova() : nullptr;
    if (arco)
        m_tipo = tipoDi(*arco);
    else if (m_presente)
        QTimer::singleShot(0, this, [this] { arcoAssente(); });

    barraTitolo()->impostaTitolo(QStringLiteral("Modifica ") + m_tipo);
    barraTitolo()->impostaIndietro(tk::BarraTitolo::Indietro::Sempre);
    if (m_statoSalvataggio.isEmpty())
        barraTitolo()->impostaAzioni({});
    else
        barraTitolo()->impostaAzioni({{.testo = m_statoSalvataggio, .suggerimento = m_statoSalvataggio}});

    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("arco"), -1, t.larghezzaModulo);
    if (!m_presente) {
        auto *avviso = tk::etichetta(QStringLiteral("Questo arco non è più presente."), tk::StileTesto::Errore);
        avviso->setObjectName(QStringLiteral("arcoAssente"));
        col->addWidget(avviso);
    }
    const Json vuoto = Json::object();
    const Json &bow = arco ? *arco : (m_riferimento.atteso.is_object() ? m_riferimento.atteso : vuoto);
    const unsigned bit = bitTipo(m_tipo);
    m_inAggiornamento = true;
    for (int s = 0; s < int(sezioniArco.size()); ++s) {
        const QString titolo = QString::fromUtf8(sezioniArco[s].titolo);
        const Json &agg = json::oggetto(bow, "agg");
        if (s == 5 && agg.empty())
            continue;
        auto *sezione = new tk::SezioneEspandibile(
            {.titolo = titolo, .icona = QString::fromUtf8(sezioniArco[s].icona), .aperta = m_aperte.value(titolo, false)});
        sezione->setObjectName(QStringLiteral("sezioneArco"));
        connect(sezione, &tk::SezioneEspandibile::apertaCambiata, this, [this, titolo](bool a) { m_aperte[titolo] = a; });
        QHBoxLayout *meta = nullptr;
        if (s == 5) {
            for (auto it = agg.begin(); it != agg.end(); ++it) {
                const QString nome = json::qstr(it.key());
                sezione->contenuto()->addWidget(_creaCampo(nome, nome, true));
            }
        }
        for (const CampoArco &c : schedaArco) {
            if (c.sezione != s || !(c.tipi & bit))
                continue;
            QWidget *campo = _creaCampo(QString::fromUtf8(c.etichetta), QString::fromUtf8(c.chiave), false, c.righe);
            if (c.meta == Sinistra) {
                meta = new QHBoxLayout;
                meta->setSpacing(t.spaziatura);
                meta->addWidget(campo, 1);
                sezione->contenuto()->addLayout(meta);
            } else if (c.meta == Destra && meta) {
                meta->addWidget(campo, 1);
                meta = nullptr;
            } else {
                sezione->contenuto()->addWidget(campo);
            }
        }
        col->addWidget(sezione);
    }
    m_inAggiornamento = false;
    col->addStretch();
}

QWidget *DettaglioArcoPage::_creaCampo(const QString &etichetta, const QString &chiave, bool isAgg, int maxLines)
{
    const Json *arco = m_presente ? m_riferimento.trova() : nullptr;
    const Json &fonte = arco ? *arco : m_riferimento.atteso;
    const std::string k = chiave.toStdString();
    const QString valore = isAgg ? json::testoOppureValore(json::oggetto(fonte, "agg"), k.c_str())
                                 : json::testoOppureValore(fonte, k.c_str());
    const QString nomeController = isAgg ? QStringLiteral("agg_") + chiave : chiave;
    QWidget *w = m_controllers.value(nomeController);
    if (maxLines == 1) {
        auto *campo = qobject_cast<tk::CampoTesto *>(w);
        if (!campo) {
            campo = conserva(new tk::CampoTesto(etichetta));
            campo->setObjectName(QStringLiteral("campo_") + nomeController);
            campo->impostaTesto(valore);
            connect(campo->editor(), &QLineEdit::textEdited, this,
                    [this, chiave, isAgg](const QString &t) { scrivi(chiave, isAgg, t); });
            m_controllers[nomeController] = campo;
        } else if (campo->testo() != valore) {
            campo->impostaTesto(valore);
            campo->editor()->setCursorPosition(int(valore.size()));
        }
        campo->editor()->setReadOnly(!m_presente);
        return campo;
    }
    auto *box = qobject_cast<QPlainTextEdit *>(w ? w->findChild<QPlainTextEdit *>() : nullptr);
    if (!box) {
        auto *contenitore = conserva(new QWidget);
        contenitore->setObjectName(QStringLiteral("campo_") + nomeController);
        auto *l = new QVBoxLayout(contenitore);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
        box = new QPlainTextEdit;
        box->setPlainText(valore);
        box->setFixedHeight(box->fontMetrics().lineSpacing() * maxLines + 16);
        l->addWidget(box);
        connect(box, &QPlainTextEdit::textChanged, this, [this, box, chiave, isAgg] {
            if (!m_inAggiornamento)
                scrivi(chiave, isAgg, box->toPlainText());
        });
        m_controllers[nomeController] = contenitore;
        w = contenitore;
    } else if (box->toPlainText() != valore) {
        m_inAggiornamento = true;
        box->setPlainText(valore);
        box->moveCursor(QTextCursor::End);
        m_inAggiornamento = false;
    }
    box->setReadOnly(!m_presente);
    return w;
}

void DettaglioArcoPage::scrivi(const QString &chiave, bool isAgg, const QString &testo)
{
    Json *arco = m_presente ? m_riferimento.trova() : nullptr;
    if (!arco) {
        arcoAssente();
        return;
    }
    const std::string k = chiave.toStdString();
    if (isAgg) {
        if (!arco->contains("agg") || !(*arco)["agg"].is_object())
            (*arco)["agg"] = Json::object();
        (*arco)["agg"][k] = testo.toStdString();
    } else {
        (*arco)[k] = testo.toStdString();
    }
    m_riferimento.atteso = *arco;
    m_salvataggio.modificato();
}

bool DettaglioArcoPage::richiestaIndietro()
{
    if (m_uscitaInCorso)
        return false;
    if (!m_salvataggio.inAttesa()) {
        impostaRisultato(true);
        return true;
    }
    m_uscitaInCorso = true;
    QPointer<DettaglioArcoPage> pagina(this);
    SessioneUtente::avviaStaccato(
        [pagina]() -> QCoro::Task<> {
            if (pagina)
                co_await pagina->esciDopoSalvataggio();
        },
        QStringLiteral("Errore auto-salvataggio: "));
    return false;
}

QCoro::Task<> DettaglioArcoPage::esciDopoSalvataggio()
{
    tk::Guardia g(this);
    co_await m_salvataggio.salvaEAttendi();
    TK_ESCI_SE_CHIUSA(g);
    m_uscitaInCorso = false;
    chiudi(true);
}

void DettaglioArcoPage::eliminazione()
{
    m_salvataggio.eliminazione();
}
