#include "dettaglio_gara_page.h"

#include "allenamenti_archivio.h"
#include "comando.h"
#include "competizioni.h"
#include "connessione.h"
#include "dati_globali.h"
#include "foglio_iscrizione_gara.h"
#include "generic_web_view_page.h"
#include "gestore_rete.h"
#include "impostazioni.h"
#include "preferenze.h"

#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/lavori.h"
#include "toolkit/messaggi.h"
#include "toolkit/navigatore.h"
#include "toolkit/pulsanti.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace Competizioni;

namespace {

const QString bannerMantenuta = QStringLiteral(
    "Gara aggiornata.\nLa tua iscrizione manuale è stata mantenuta. Se vuoi specificare il turno esatto tra quelli "
    "disponibili, disiscriviti e iscriviti nuovamente, oppure lascia così se va bene.");
const QString bannerTurniDefiniti = QStringLiteral(
    "Gara aggiornata.\nSono stati definiti i turni ufficiali per questa gara. Seleziona il tuo turno desiderato tra "
    "quelli elencati qui sotto per completare l'iscrizione.");

QColor tenue(QColor c, double alfa)
{
    c.setAlphaF(alfa);
    return c;
}

QLabel *intestazione(const QString &testo)
{
    auto *l = tk::etichetta(testo, tk::StileTesto::Titolo);
    l->setContentsMargins(0, 8, 0, 0);
    return l;
}

tk::Card *banner(const QString &testo)
{
    auto *c = new tk::Card;
    c->setObjectName(QStringLiteral("bannerGaraAggiornata"));
    c->impostaElevazione(0);
    c->impostaColore(tenue(tk::tema().barraAvviso, 0.25));
    auto *l = tk::etichetta(testo, tk::StileTesto::Corpo);
    l->setWordWrap(true);
    c->colonna()->addWidget(l);
    return c;
}

// A card row: icon, bold title in `colore`, subtitle, optional trailing button.
tk::Card *rigaStato(const QString &icona, const QColor &colore, tk::Ruolo ruoloTitolo, const QString &titolo,
                    const QString &sottotitolo, const QColor &fondo)
{
    auto *c = new tk::Card;
    c->impostaElevazione(fondo.isValid() ? 0 : -1);
    if (fondo.isValid())
        c->impostaColore(fondo);
    auto *riga = new QHBoxLayout;
    riga->setSpacing(12);
    riga->addWidget(tk::etichettaIcona(icona, 28, colore), 0, Qt::AlignVCenter);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(2);
    auto *t = tk::etichetta(titolo, {.stile = tk::StileTesto::Grassetto, .colore = ruoloTitolo});
    t->setObjectName(QStringLiteral("titoloTurno"));
    testi->addWidget(t);
    auto *s = tk::etichetta(sottotitolo, tk::StileTesto::Piccolo);
    s->setObjectName(QStringLiteral("sottotitoloTurno"));
    s->setWordWrap(true);
    testi->addWidget(s);
    riga->addLayout(testi, 1);
    c->colonna()->addLayout(riga);
    return c;
}

} // namespace

DettaglioGaraPage::DettaglioGaraPage(Json gara_, bool daLite_, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_gara(gara_.is_object() ? std::move(gara_) : Json::object())
    , m_daLite(daLite_)
{
    setObjectName(QStringLiteral("DettaglioGaraPage"));
}

void DettaglioGaraPage::impostazione()
{
    caricaInfoSocieta();
    caricaPreferenze();
    m_ascolto = DatiGlobali::triggerAggiornamento.aggiungiAscoltatore(this, [this] { ricostruisci(); });
}

void DettaglioGaraPage::eliminazione()
{
    ContatoreOsservabile::rimuoviAscoltatore(m_ascolto);
}

int DettaglioGaraPage::trovaIndiceLocale() const
{
    return trovaIndice(ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite), json::testo(m_gara, "codice"));
}

QString DettaglioGaraPage::indirizzoInvito() const
{
    const int i = trovaIndiceLocale();
    const Json &r = i < 0 ? m_gara : ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)[size_t(i)];
    QString u = Impostazioni::urlWeb() + QStringLiteral("/Fitarco/InvitoGara.php?codice=")
                + codificaComponenteUri(json::testo(r, "codice"));
    if (tk::GestoreTema::istanza().scuroEffettivo())
        u += QStringLiteral("&mode=dark");
    return u;
}

QString DettaglioGaraPage::indirizzoMeteo() const
{
    const int i = trovaIndiceLocale();
    const Json &r = i < 0 ? m_gara : ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)[size_t(i)];
    QString u = Impostazioni::urlWeb() + QStringLiteral("/meteo.php?luogo=")
                + codificaComponenteUri(luogoBreve(json::testo(r, "luogo")));
    if (tk::GestoreTema::istanza().scuroEffettivo())
        u += QStringLiteral("&theme=dark");
    return u;
}

QWidget *DettaglioGaraPage::costruisciRigaInfo(const QString &icona, const QString &etichetta,
                                                const QString &valore)
{
    auto *w = new QWidget;
    auto *riga = new QHBoxLayout(w);
    riga->setContentsMargins(0, 6, 0, 6);
    riga->setSpacing(12);
    riga->addWidget(tk::etichettaIcona(icona, 22, tk::tema().testoSecondario), 0, Qt::AlignVCenter);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(0);
    testi->addWidget(tk::etichetta(etichetta, tk::StileTesto::Piccolo));
    auto *v = tk::etichetta(valore, tk::StileTesto::Corpo);
    v->setWordWrap(true);
    v->setObjectName(QStringLiteral("valore") + etichetta);
    testi->addWidget(v);
    riga->addLayout(testi, 1);
    return w;
}

void DettaglioGaraPage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Dettaglio Gara"));
    const tk::Tema &t = tk::tema();
    QVBoxLayout *col = tk::colonnaScorrevole(area, QStringLiteral("dettaglio"), -1, t.larghezzaModulo);
    col->setSpacing(t.spaziatura);

    const int indice = trovaIndiceLocale();
    const Json &record = indice < 0 ? m_gara : ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)[size_t(indice)];
    const int turni = numeroTurni(record);
    const bool chiusa = estraiData(json::testo(record, "data"), Variante::Dettaglio).date() < DatiGlobali::oggi();

    // Informazioni Gara
    col->addWidget(intestazione(QStringLiteral("Informazioni Gara")));
    auto *info = new tk::Card;
    info->impostaPadding(0);
    auto *fascia = new QWidget;
    tk::riempi(fascia, tenue(t.primario, 0.12));
    auto *rigaSocieta = new QHBoxLayout(fascia);
    rigaSocieta->setContentsMargins(16, 12, 16, 12);
    auto *testiSocieta = new QVBoxLayout;
    testiSocieta->setSpacing(2);
    testiSocieta->addWidget(tk::etichetta(QStringLiteral("Società Organizzatrice"), tk::StileTesto::Piccolo));
    auto *nome = tk::etichetta(m_nomeSocieta, tk::StileTesto::Grassetto);
    nome->setObjectName(QStringLiteral("nomeSocieta"));
    nome->setWordWrap(true);
    testiSocieta->addWidget(nome);
    rigaSocieta->addLayout(testiSocieta, 1);
    if (!m_urlLogoSocieta.isEmpty()) {
        auto *quadro = new QLabel;
        quadro->setObjectName(QStringLiteral("logoSocieta"));
        quadro->setFixedSize(50, 50);
        quadro->setAlignment(Qt::AlignCenter);
        tk::riempi(quadro, QColor(Qt::white));   // logos are drawn for a white ground
        if (!m_logo.isNull())
            quadro->setPixmap(m_logo.scaled(46, 46, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        rigaSocieta->addWidget(quadro, 0, Qt::AlignVCenter);
    }
    info->colonna()->setSpacing(0);
    info->colonna()->addWidget(fascia);
    auto *righe = new QVBoxLayout;
    righe->setContentsMargins(16, 4, 16, 8);
    righe->setSpacing(0);
    righe->addWidget(costruisciRigaInfo(QStringLiteral("place"), QStringLiteral("Luogo"), json::testo(record, "luogo")));
    righe->addWidget(tk::divisore());
    righe->addWidget(costruisciRigaInfo(QStringLiteral("calendar_today"), QStringLiteral("Data"), json::testo(record, "data")));
    righe->addWidget(tk::divisore());
    righe->addWidget(costruisciRigaInfo(QStringLiteral("category"), QStringLiteral("Tipologia"), json::testo(record, "tipo")));
    info->colonna()->addLayout(righe);
    col->addWidget(info);

    // Iscrizioni
    if (!m_daLite) {
        col->addWidget(intestazione(QStringLiteral("Iscrizioni")));
        const QString primo = voceTurno(record, 0);
        const bool manuale = primo.contains(QLatin1String("Note")) && turni > 1;
        if (manuale && !primo.startsWith(prefissoDisiscrizione)) {
            col->addWidget(banner(bannerMantenuta));
            auto *c = rigaStato(QStringLiteral("check_circle"), t.testoSuccesso, tk::Ruolo::TestoSuccesso,
                                QStringLiteral("Iscritto (Manuale)"), primo, tenue(t.testoSuccesso, 0.12));
            c->setObjectName(QStringLiteral("turnoManuale"));
            if (!chiusa) {
                auto *via = tk::pulsanteIcona(QStringLiteral("cancel"), QStringLiteral("Disiscriviti"), nullptr, t.errore);
                via->setObjectName(QStringLiteral("disiscriviti"));
                connect(via, &QToolButton::clicked, this, [this, primo] { gestisciIscrizione(0, true, primo); });
                static_cast<QHBoxLayout *>(c->colonna()->itemAt(0)->layout())->addWidget(via, 0, Qt::AlignVCenter);
            }
            col->addWidget(c);
        } else {
            if (manuale) {
                col->addWidget(banner(bannerTurniDefiniti));
                auto *box = rigaStato(QStringLiteral("person_off"), t.testoAvviso, tk::Ruolo::TestoAvviso,
                                      QStringLiteral("Precedente disiscrizione manuale"),
                                      primo.mid(prefissoDisiscrizione.size()).trimmed()
                                          + QStringLiteral("\nStato disiscrizione: ") + statoDisiscrizione(record, 0),
                                      tenue(t.testoAvviso, 0.15));
                box->setObjectName(QStringLiteral("disiscrizioneManuale"));
                col->addWidget(box);
            }
            for (int turno = 0; turno < turni; ++turno)
                col->addWidget(costruisciTurno(record, turno, turni, chiusa, manuale && turno == 0));
        }
    }

    // Azioni Rapide
    col->addWidget(intestazione(QStringLiteral("Azioni Rapide")));
    auto *azioni = new QHBoxLayout;
    azioni->setSpacing(t.spaziatura);
    auto *invito = tk::pulsante(QStringLiteral("Leggi Invito"), tk::TipoPulsante::Pieno, QStringLiteral("mail"));
    invito->setObjectName(QStringLiteral("leggiInvito"));
    auto *meteo = tk::pulsante(QStringLiteral("Vedi Meteo"), tk::TipoPulsante::Tonale, QStringLiteral("cloud"));
    meteo->setObjectName(QStringLiteral("vediMeteo"));
    for (QPushButton *b : {invito, meteo}) {
        b->setMinimumHeight(tk::tema().altezzaPulsante);
        azioni->addWidget(b, 1);
    }
    connect(invito, &QPushButton::clicked, this, [this] { tk::Navigatore::di(this)->push(new GenericWebViewPage(indirizzoInvito())); });
    connect(meteo, &QPushButton::clicked, this, [this] { tk::Navigatore::di(this)->push(new GenericWebViewPage(indirizzoMeteo())); });
    col->addLayout(azioni);
    col->addStretch();
}

QWidget *DettaglioGaraPage::costruisciTurno(const Json &record, int turno, int turni, bool chiusa, bool primoLibero)
{
    const tk::Tema &t = tk::tema();
    const QString numero = QString::number(turno + 1);
    const QString voce = primoLibero ? QString() : voceTurno(record, turno);
    tk::Card *c = nullptr;
    if (!voce.isEmpty() && !voce.startsWith(prefissoDisiscrizione)) {
        c = rigaStato(QStringLiteral("check_circle"), t.testoSuccesso, tk::Ruolo::TestoSuccesso,
                      turni == 1 ? QStringLiteral("Iscritto") : QStringLiteral("Turno ") + numero + QStringLiteral(" - Iscritto"),
                      voce, tenue(t.testoSuccesso, 0.12));
        c->setProperty("stato", QStringLiteral("iscritto"));
        if (!chiusa) {
            auto *via = tk::pulsanteIcona(QStringLiteral("cancel"), QStringLiteral("Disiscriviti"), nullptr, t.errore);
            via->setObjectName(QStringLiteral("disiscriviti"));
            connect(via, &QToolButton::clicked, this, [this, turno, voce] { gestisciIscrizione(turno, true, voce); });
            static_cast<QHBoxLayout *>(c->colonna()->itemAt(0)->layout())->addWidget(via, 0, Qt::AlignVCenter);
        }
    } else if (voce.startsWith(prefissoDisiscrizione)) {
        c = rigaStato(QStringLiteral("person_off"), t.testoAvviso, tk::Ruolo::TestoAvviso,
                      QStringLiteral("Turno ") + numero + QStringLiteral(" - Disiscritto"),
                      QStringLiteral("Stato disiscrizione: ") + statoDisiscrizione(record, turno) + '\n'
                          + (chiusa ? QStringLiteral("Non puoi iscriverti a un evento passato")
                                    : QStringLiteral("Clicca per iscriverti di nuovo")),
                      tenue(t.testoAvviso, 0.15));
        c->setProperty("stato", QStringLiteral("disiscritto"));
        if (!chiusa) {
            c->impostaCliccabile(true);
            connect(c, &tk::Card::cliccata, this, [this, turno] { gestisciIscrizione(turno, false, QString()); });
        }
    } else if (chiusa) {
        c = rigaStato(QStringLiteral("block"), t.testoSecondario, tk::Ruolo::TestoSecondario,
                      QStringLiteral("Turno ") + numero + QStringLiteral(" - Gara Chiusa"),
                      QStringLiteral("Non puoi iscriverti a un evento passato"), tenue(t.testoSecondario, 0.10));
        c->setProperty("stato", QStringLiteral("chiusa"));
    } else {
        c = rigaStato(QStringLiteral("add_circle"), t.primario, tk::Ruolo::TestoAccento,
                      turni == 1 ? QStringLiteral("Iscriviti") : QStringLiteral("Turno ") + numero,
                      QStringLiteral("Clicca per iscriverti a questo turno"), QColor());
        c->setProperty("stato", QStringLiteral("libero"));
        c->impostaCliccabile(true);
        connect(c, &tk::Card::cliccata, this, [this, turno] { gestisciIscrizione(turno, false, QString()); });
    }
    c->setObjectName(QStringLiteral("turno") + numero);
    return c;
}

QCoro::Task<> DettaglioGaraPage::caricaInfoSocieta()
{
    tk::Guardia g(this);
    const QString codice = json::testo(m_gara, "codice");
    const QString societa = json::testo(m_gara, "societa");
    if (!societa.isEmpty()) {
        const QString club = societa.section(QLatin1Char('-'), 0, 0).remove(QLatin1Char(' '));
        m_urlLogoSocieta = Impostazioni::urlFederazione() + QStringLiteral("/LogoSocieta/")
                          + codificaComponenteUri(club) + QStringLiteral(".png");
        m_nomeSocieta = societa;
        caricaLogo(m_urlLogoSocieta);
        ricostruisci();
        co_return;
    }
    m_urlLogoSocieta = Impostazioni::urlWeb() + QStringLiteral("/fotoSocietaDaGara.php?CodGara=") + codificaComponenteUri(codice);
    caricaLogo(m_urlLogoSocieta);
    const QString indirizzoNome =
        Impostazioni::urlWeb() + QStringLiteral("/codiceSocietaDaGara.php?CodGara=") + codificaComponenteUri(codice);
    const QString nome = co_await GestoreRete::scaricaTesto(indirizzoNome);
    TK_ESCI_SE_CHIUSA(g);
    m_nomeSocieta = nome.trimmed().isEmpty() ? QStringLiteral("Non Disponibile...") : nome.trimmed();
    ricostruisci();
}

QCoro::Task<> DettaglioGaraPage::caricaLogo(QString indirizzo)
{
    tk::Guardia g(this);
    m_logoDi = indirizzo;
    const GestoreRete::Risposta r = co_await GestoreRete::richiesta(indirizzo, 15000);
    TK_ESCI_SE_CHIUSA(g);
    if (r.stato != 200 || r.corpo.isEmpty()) {
        if (r.stato != 404)
            tk::console(QStringLiteral("Errore caricamento logo società: ")
                        + (r.errore.isEmpty() ? QStringLiteral("stato HTTP %1").arg(r.stato) : r.errore));
        co_return;
    }
    // Named task and lambda: a temporary lambda inside the co_await expression is
    // destroyed twice by this compiler.
    auto decodifica = [corpo = r.corpo] { return QImage::fromData(corpo); };
    auto lavoro = tk::inBackground(std::move(decodifica));
    const QImage immagine = co_await std::move(lavoro);
    TK_ESCI_SE_CHIUSA(g);
    if (indirizzo != m_logoDi || immagine.isNull())
        co_return;
    m_logo = QPixmap::fromImage(immagine);
    ricostruisci();
}

QCoro::Task<> DettaglioGaraPage::caricaPreferenze()
{
    m_preferite = {Preferenze::arcoIscrizioneGare.letto(), Preferenze::divisioneIscrizioneGare.letto(),
                   Preferenze::visualeIscrizioneGare.letto()};
    co_return;
}

QCoro::Task<> DettaglioGaraPage::gestisciIscrizione(int turno, bool disiscrivi, QString voce)
{
    const int indice = trovaIndiceLocale();
    if (!disiscrivi || indice == -1) {
        mostraDialogoIscrizione(turno, indice);
        co_return;
    }
    Json *lista = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::gareSeguite);
    if (!lista)
        co_return;
    Json &record = (*lista)[size_t(indice)];
    const Json precedente = record;
    disiscriviTurno(record, turno, voce);
    ricostruisci();
    const QString frase = QStringLiteral("si e' disiscritto/a da ") + json::testo(m_gara, "luogo") + ' '
                          + json::testo(m_gara, "data") + QStringLiteral(", al turno ") + QString::number(turno + 1);
    co_await salvaEInviaNotifica(frase, json::testo(m_gara, "codice"), precedente, true);
}

void DettaglioGaraPage::mostraDialogoIscrizione(int turno, int indice)
{
    apriFoglioIscrizione(turno, indice);
}

QCoro::Task<> DettaglioGaraPage::apriFoglioIscrizione(int turno, int indice)
{
    tk::Guardia g(this);
    bool conNota = indice == -1;
    if (!conNota) {
        const Json &r = ArchivioAllenamenti::lista(ArchivioAllenamenti::gareSeguite)[size_t(indice)];
        conNota = numeroTurni(r) == 1 && voceTurno(r, 0).contains(QLatin1String("Note"));
    }
    QCoro::Task<std::optional<FoglioIscrizioneGara::Iscrizione>> domanda =
        FoglioIscrizioneGara::chiedi(this, m_gara, turno, conNota, m_preferite);
    const std::optional<FoglioIscrizioneGara::Iscrizione> scelta = co_await domanda;
    TK_ESCI_SE_CHIUSA(g);
    if (!scelta)
        co_return;

    // Confirmation: the choices remembered, the entry written, then stored.
    QString errore;
    if (!Preferenze::arcoIscrizioneGare.imposta(scelta->arco, &errore)
        || !Preferenze::divisioneIscrizioneGare.imposta(scelta->divisione, &errore)
        || !Preferenze::visualeIscrizioneGare.imposta(scelta->visuale, &errore))
        tk::console(QStringLiteral("Errore salvataggio preferenze iscrizione: ") + errore);
    m_preferite = {scelta->arco, scelta->divisione, scelta->visuale};

    const QString voce = componiVoce(scelta->arco, scelta->visuale, scelta->divisione, scelta->nota);
    Json *lista = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::gareSeguite);
    if (!lista) {
        tk::console(QStringLiteral("Errore salvataggio gara: vet[0] non è una lista"));
        co_return;
    }
    const QString codice = json::testo(m_gara, "codice");
    const int attuale = trovaIndice(*lista, codice);
    std::optional<Json> precedente;
    if (attuale < 0) {
        lista->push_back(nuovaGaraSeguita(m_gara, turno, voce));
    } else {
        precedente = (*lista)[size_t(attuale)];
        registraTurno((*lista)[size_t(attuale)], turno, voce);
    }
    ricostruisci();
    const QString frase = QStringLiteral("si e' iscritto/a a ") + json::testo(m_gara, "luogo") + ' '
                          + json::testo(m_gara, "data") + QStringLiteral(", al turno ") + QString::number(turno + 1)
                          + QStringLiteral(", come ") + voce;
    co_await salvaEInviaNotifica(frase, codice, precedente, false);
}

QCoro::Task<> DettaglioGaraPage::salvaEInviaNotifica(QString frase, QString codice, std::optional<Json> precedente,
                                                     bool disiscrizione)
{
    tk::Guardia g(this);
    // Puts the record of `codice` back as it was (removed when it was new).
    const auto annulla = [codice, precedente] {
        Json *lista = ArchivioAllenamenti::listaPerScrittura(ArchivioAllenamenti::gareSeguite);
        const int i = lista ? trovaIndice(*lista, codice) : -1;
        if (i < 0)
            return;
        if (precedente)
            (*lista)[size_t(i)] = *precedente;
        else
            lista->erase(lista->begin() + i);
    };
    const QString avviso = disiscrizione ? QStringLiteral("Disiscrizione non inviata: riprova quando sei connesso.")
                                         : QStringLiteral("Iscrizione non inviata: riprova quando sei connesso.");

    const std::shared_ptr<Connessione> connessione = DatiGlobali::connessione;
    if (!connessione) {
        tk::console(QStringLiteral("Attenzione: connessione assente, impossibile inviare al server."));
        annulla();
        DatiGlobali::triggerAggiornamento.incrementa();
        if (g)
            tk::BarraMessaggio::mostra(this, {.testo = avviso, .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }

    ArchivioAllenamenti::EsitoSalvataggio esito;
    {
        tk::GuardiaSpinner attesa(this);
        esito = co_await ArchivioAllenamenti::salvaVet(false);
    }
    if (!esito.inviato) {
        // Undone whether or not the page is still shown: the record must not say registered.
        annulla();
        QString errore;
        if (!DatiGlobali::salvaDatiLocale(&errore))
            tk::console(QStringLiteral("Errore salvataggio locale: ") + errore);
        DatiGlobali::triggerAggiornamento.incrementa();
        if (g)
            tk::BarraMessaggio::mostra(this, {.testo = avviso, .tipo = tk::TipoMessaggio::Errore});
        co_return;
    }

    // A "||" in a note or a calendar text would split the command: it becomes a blank.
    Comando notifica(QStringLiteral("notifi"));
    notifica << testoInviabile(json::testo(DatiGlobali::arciere, "cognome") + ' '
                               + json::testo(DatiGlobali::arciere, "nome") + ' ' + frase);
    QCoro::Task<tk::Esito<QString>> invio = chiedi(notifica);
    const tk::Esito<QString> inviata = co_await invio;
    if (!inviata)
        tk::console(QStringLiteral("Errore salvataggio gara: ") + inviata.errore());
    DatiGlobali::triggerAggiornamento.incrementa();
}
