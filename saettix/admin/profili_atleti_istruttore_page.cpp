/*
 * Two pages: a searchable list of athletes built on PaginaArcieri, and the read-only profile of
 * one athlete, which a tap pushes onto the navigator. The profile page loads the record and then
 * the photo in caricaDati, keeps them in m_profilo and m_foto, and rebuilds. costruisci then lays
 * out a header card, the filled extra fields and one expandable card per bow. Every info row goes
 * through _buildInfoRow, which returns nullptr for a blank value, and through aggiungi, which
 * skips nullptr, so empty fields are never shown.
 */
#include "admin/profili_atleti_istruttore_page.h"

#include "comando.h"
#include "connessione.h"
#include "riga_tessera.h"
#include "toolkit/avatar.h"
#include "toolkit/barra_titolo.h"
#include "toolkit/card.h"
#include "toolkit/console.h"
#include "toolkit/disposizione.h"
#include "toolkit/guardia.h"
#include "toolkit/icone.h"
#include "toolkit/navigatore.h"
#include "toolkit/sezione_espandibile.h"
#include "toolkit/spinner.h"
#include "toolkit/tema.h"
#include "toolkit/testi.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

// ---- the list ---------------------------------------------------------------

namespace {

// A person on a tonal disc, the name, the card, the arrow.
tk::Scheda schedaArciere(const Json &riga)
{
    return ElencoArcieri::schedaDaAprire(riga, QStringLiteral("person"), tk::Scheda::Forma::Cerchio);
}

} // namespace

ProfiliAtletiIstruttorePage::ProfiliAtletiIstruttorePage(QWidget *genitore)
    : PaginaArcieri(QStringLiteral("Cerca atleta..."), &schedaArciere, genitore)
{
    setObjectName(QStringLiteral("profiliAtleti"));
}

void ProfiliAtletiIstruttorePage::impostazione() { caricaArcieri(); }

void ProfiliAtletiIstruttorePage::costruisci(QWidget *area)
{
    barraTitolo()->impostaTitolo(QStringLiteral("Profili Atleti"));
    costruisciElenco(area);
}

void ProfiliAtletiIstruttorePage::rigaPremuta(const Json &riga, const QString &)
{
    // Without a navigator the tap does nothing. Field 0 of the row becomes the profile page's key,
    // and the button name is ignored.
    if (tk::Navigatore *nav = navigatore())
        nav->push(new DettaglioProfiloArcierePage(RigaTessera::campo(riga, 0)));
}

QCoro::Task<> ProfiliAtletiIstruttorePage::caricaArcieri()
{
    // Passing true makes the spinner replace the list while it loads.
    return caricaElenco(QStringLiteral("Errore caricamento arcieri: "), true);
}

// ---- one profile --------------------------------------------------------------

namespace {

// Values of custom fields may be any JSON: their text form, strings bare.
QString testoValore(const Json &v) { return v.is_null() ? QString() : json::qstr(v); }

// Returns empty for a non-object, a missing key or a null value.
QString testoChiave(const Json &o, const char *chiave)
{
    return o.is_object() && o.contains(chiave) ? testoValore(o[chiave]) : QString();
}

// Returns true when at least one value has non-blank text. For example, {"a": " ", "b": null}
// gives false, so no section is drawn at all.
bool aggCompilato(const Json &agg)
{
    if (!agg.is_object())
        return false;
    for (const auto &[k, v] : agg.items())
        if (!testoValore(v).trimmed().isEmpty())
            return true;
    return false;
}

QWidget *titoloSezione(const QString &testo, QColor colore)
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    // The 8-pixel top margin separates each section title from the rows above it.
    l->setContentsMargins(0, 8, 0, 0);
    l->setSpacing(4);
    auto *e = tk::etichetta(testo, {.stile = tk::StileTesto::Grassetto, .coloreDato = colore});
    e->setObjectName(QStringLiteral("titoloGruppo"));
    l->addWidget(e);
    l->addWidget(tk::divisore());
    return box;
}

} // namespace

DettaglioProfiloArcierePage::DettaglioProfiloArcierePage(QString tesseraArciere, QWidget *genitore)
    : tk::Pagina(genitore)
    , m_tesseraArciere(std::move(tesseraArciere))
{
    setObjectName(QStringLiteral("profiloArciere"));
}

void DettaglioProfiloArcierePage::impostazione() { caricaDati(); }

QCoro::Task<> DettaglioProfiloArcierePage::caricaDati()
{
    tk::Guardia g(this);
    // Both are asked once the record is answered; "no" and "" leave the profile empty,
    // "No" and "" the photo.
    QCoro::Task<tk::Esito<Json>> invioRecord = chiediOggetto(Comando(QStringLiteral("get_arciere")) << m_tesseraArciere);
    tk::Esito<Json> record = co_await invioRecord;
    TK_ESCI_SE_CHIUSA(g);
    // Illeggibile counts as answered, so the photo is still requested, but the record becomes an
    // error below. Any other failure skips the photo request and keeps its own cause.
    const bool risposto = record || nessunRisultato(record) || motivo(record) == Motivo::Illeggibile;
    QString errore = risposto ? QString() : record.errore();
    // foto starts as a failure, so when the photo is not requested the decoding step below is
    // skipped.
    tk::Esito<QString> foto = tk::Errore{QString()};
    if (risposto) {
        QCoro::Task<tk::Esito<QString>> invioFoto =
            chiedi(Comando(QStringLiteral("get_foto_profilo_arciere_for_admin")) << m_tesseraArciere);
        foto = co_await invioFoto;
        TK_ESCI_SE_CHIUSA(g);
        // A photo failure other than "no result" makes errore non-empty, so the record is not kept
        // either, and the page then shows that the profile could not be loaded.
        if (!foto && !nessunRisultato(foto))
            errore = foto.errore();
    }
    // The record is kept only here, with errore still empty and a record received. A no-result
    // record leaves m_profilo empty, and costruisci then shows the failure text.
    if (errore.isEmpty() && record)
        m_profilo = std::move(*record);
    else if (errore.isEmpty() && motivo(record) == Motivo::Illeggibile)
        errore = record.errore();
    if (errore.isEmpty() && foto && !nienteDaDare(*foto)) {
        // AbortOnBase64DecodingErrors rejects invalid input instead of skipping bad characters.
        // The profile has already been kept at this point, so a bad photo only logs an error and
        // the profile is shown without it.
        const auto dec = QByteArray::fromBase64Encoding(foto->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (dec)
            m_foto = *dec;
        else
            errore = QStringLiteral("foto non in base64");
    }
    if (!errore.isEmpty())
        tk::console(QStringLiteral("Errore profilo: ") + errore);
    // Every outcome ends here. Errors go only to the console, and costruisci reads m_profilo to
    // choose between the profile and the failure text.
    m_caricamento = false;
    ricostruisci();
    emit caricamentoFinito();
}

// A value that is empty or only spaces gives nullptr, so callers pass the row through aggiungi.
// The label is also stored in the row's "etichetta" property. Long text puts the label above the
// value; otherwise label and value share a line, with the label aligned to the top so it stays
// beside the first line of a wrapped value.
QWidget *DettaglioProfiloArcierePage::_buildInfoRow(const QString &label, const QString &value, bool isLongText)
{
    if (value.trimmed().isEmpty())
        return nullptr;
    auto *riga = new QWidget;
    riga->setObjectName(QStringLiteral("rigaInfo"));
    riga->setProperty("etichetta", label);
    auto *valore = tk::etichetta(value, {.dimensione = 15, .aCapo = true});
    valore->setObjectName(QStringLiteral("valoreInfo"));
    // The user can select and copy the value with the mouse.
    valore->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (isLongText) {
        auto *l = new QVBoxLayout(riga);
        l->setContentsMargins(0, 2, 0, 2);
        l->setSpacing(2);
        l->addWidget(tk::etichetta(label, {.dimensione = 13, .grassetto = true, .colore = tk::Ruolo::TestoSecondario,
                                           .aCapo = false}));
        l->addWidget(valore);
    } else {
        auto *l = new QHBoxLayout(riga);
        l->setContentsMargins(0, 2, 0, 2);
        l->setSpacing(4);
        l->addWidget(tk::etichetta(label + QStringLiteral(": "), {.dimensione = 14, .grassetto = true, .aCapo = false}),
                     0, Qt::AlignTop);
        l->addWidget(valore, 1);
    }
    return riga;
}

namespace {

void aggiungi(QVBoxLayout *l, QWidget *riga)
{
    if (riga)
        l->addWidget(riga);
}

} // namespace

void DettaglioProfiloArcierePage::costruisci(QWidget *area)
{
    const tk::Tema &t = tk::tema();
    // Without a profile, whether still loading or after any loading error, the page shows only a
    // generic title and either a spinner or the failure text.
    if (m_caricamento || !m_profilo) {
        barraTitolo()->impostaTitolo(QStringLiteral("Profilo Atleta"));
        auto *l = new QVBoxLayout(area);
        if (m_caricamento) {
            l->addWidget(new tk::IndicatoreProgresso, 0, Qt::AlignCenter);
        } else {
            auto *e = tk::etichetta(QStringLiteral("Impossibile caricare il profilo."),
                                    {.allineamento = Qt::AlignCenter});
            e->setObjectName(QStringLiteral("profiloNonCaricato"));
            l->addWidget(e);
        }
        return;
    }
    const Json &p = *m_profilo;
    // The title is the surname then the first name; a missing part leaves a space at that edge.
    barraTitolo()->impostaTitolo(testoChiave(p, "cognome") + u' ' + testoChiave(p, "nome"));
    auto *col = tk::colonnaScorrevole(area, QStringLiteral("principale"), -1, t.larghezzaColonna);
    col->setSpacing(10);
    col->addWidget(costruisciIntestazione());

    const Json &agg = json::oggetto(p, "agg");
    // The section and its title appear only if some value has text, and rows with blank values are
    // still skipped one by one.
    if (aggCompilato(agg)) {
        auto *titolo = tk::etichetta(QStringLiteral("Dati Aggiuntivi"), {.dimensione = 16, .grassetto = true});
        titolo->setObjectName(QStringLiteral("titoloDatiAggiuntivi"));
        col->addWidget(titolo);
        auto *card = new tk::Card;
        card->setObjectName(QStringLiteral("cardDatiAggiuntivi"));
        for (const auto &[k, v] : agg.items())
            aggiungi(card->colonna(), _buildInfoRow(json::qstr(k), testoValore(v)));
        col->addWidget(card);
    }

    col->addWidget(tk::etichetta(QStringLiteral("Equipaggiamento"), {.dimensione = 18, .grassetto = true}));
    const Json &archi = json::lista(p, "Archi");
    // An empty bow list shows a note instead of cards.
    if (archi.empty()) {
        auto *e = tk::etichetta(QStringLiteral("Nessun arco registrato."), {.colore = tk::Ruolo::TestoSecondario});
        e->setObjectName(QStringLiteral("nessunArco"));
        col->addWidget(e);
    }
    for (const Json &arco : archi)
        col->addWidget(costruisciCardArco(arco));
    col->addStretch();
}

QWidget *DettaglioProfiloArcierePage::costruisciIntestazione()
{
    const Json &p = *m_profilo;
    auto *card = new tk::Card;
    card->setObjectName(QStringLiteral("intestazioneProfilo"));
    auto *h = new QHBoxLayout;
    h->setSpacing(16);
    std::optional<QImage> immagine;
    // Bytes that QImage cannot read leave immagine empty, so the avatar is drawn without a photo.
    if (m_foto) {
        QImage img;
        if (img.loadFromData(*m_foto))
            immagine = std::move(img);
    }
    auto *avatar = new tk::Avatar(80, std::move(immagine));
    avatar->setObjectName(QStringLiteral("avatarProfilo"));
    avatar->impostaNeutro(true);
    h->addWidget(avatar, 0, Qt::AlignTop);
    auto *testi = new QVBoxLayout;
    testi->setSpacing(4);
    auto *nome = tk::etichetta(testoChiave(p, "cognome") + u' ' + testoChiave(p, "nome"),
                               {.dimensione = 20, .grassetto = true});
    nome->setObjectName(QStringLiteral("nomeProfilo"));
    testi->addWidget(nome);
    auto *tessera = tk::etichetta(QStringLiteral("Tessera: ") + testoChiave(p, "tessera"),
                                  {.stile = tk::StileTesto::Grassetto, .colore = tk::Ruolo::TestoAccento});
    tessera->setObjectName(QStringLiteral("tesseraProfilo"));
    testi->addWidget(tessera);
    // The birth date and hand rows are left out when blank.
    aggiungi(testi, _buildInfoRow(QStringLiteral("Data Nascita"), testoChiave(p, "data_di_nascita")));
    aggiungi(testi, _buildInfoRow(QStringLiteral("Mano"), testoChiave(p, "mano")));
    h->addLayout(testi, 1);
    card->colonna()->addLayout(h);
    return card;
}

QWidget *DettaglioProfiloArcierePage::costruisciCardArco(const Json &arco)
{
    auto campo = [&](const char *k) { return testoChiave(arco, k); };
    // The model name falls back from "arco" to "riser", then to a fixed placeholder when both are
    // empty or missing.
    QString modello = campo("arco");
    if (modello.isEmpty())
        modello = campo("riser");
    if (modello.isEmpty())
        modello = QStringLiteral("Modello non specificato");
    QString tipo = campo("tipo");
    // Only a missing or null "tipo" gets the placeholder; an empty string stays as an empty title.
    if (!arco.is_object() || !arco.contains("tipo") || arco["tipo"].is_null())
        tipo = QStringLiteral("Arco Sconosciuto");
    auto *sottotitolo = tk::etichetta(modello, tk::StileTesto::Piccolo);
    sottotitolo->setObjectName(QStringLiteral("modelloArco"));
    auto *s = new tk::SezioneEspandibile({.titolo = tipo, .icona = QStringLiteral("track_changes"),
                                          .sottotitolo = sottotitolo});
    s->setObjectName(QStringLiteral("cardArco"));
    QVBoxLayout *c = s->contenuto();

    c->addWidget(titoloSezione(QStringLiteral("SPECIFICHE TECNICHE"), QColor(0x1E88E5)));
    const std::pair<const char *, const char *> specifiche[] = {
        {"Libbre", "libbre"}, {"Allungo", "allungo"}, {"Flettenti", "flettenti"}, {"Rest", "rest"},
        {"Sgancio", "sgancio"}, {"Diottra", "diottra"}, {"Lente", "lente"}};
    for (const auto &[l, k] : specifiche)
        aggiungi(c, _buildInfoRow(QString::fromUtf8(l), campo(k)));
    // The key "visete" wins when it is present and not null; otherwise "visette" is read.
    const bool visete = arco.is_object() && arco.contains("visete") && !arco["visete"].is_null();
    aggiungi(c, _buildInfoRow(QStringLiteral("Visette"), campo(visete ? "visete" : "visette")));
    for (const auto &[l, k] : {std::pair{"Corda", "corda"}, std::pair{"Patella", "patella"}, std::pair{"Bottone", "bottone"}})
        aggiungi(c, _buildInfoRow(QString::fromUtf8(l), campo(k)));

    // frecce draws an arrow section only when "asta" plus the suffix holds a non-empty string. For
    // example, suffix "_i" reads asta_i, punta_i, aletta_i, cocca_i and lunghezza_i under its
    // title.
    auto frecce = [&](const char *titolo, QColor colore, const char *suffisso) {
        // The key is a temporary byte array that lives until campo has read it.
        auto k = [&](const char *base) { return campo((QByteArray(base) + suffisso).constData()); };
        const QByteArray asta = QByteArray("asta") + suffisso;
        if (!arco.is_object() || !arco.contains(asta.constData()) || !arco[asta.constData()].is_string() ||
            arco[asta.constData()].get<std::string>().empty())
            return;
        c->addWidget(titoloSezione(QString::fromUtf8(titolo), colore));
        aggiungi(c, _buildInfoRow(QStringLiteral("Asta"), k("asta")));
        aggiungi(c, _buildInfoRow(QStringLiteral("Punta"), k("punta")));
        aggiungi(c, _buildInfoRow(QStringLiteral("Alette"), k("aletta")));
        aggiungi(c, _buildInfoRow(QStringLiteral("Cocca"), k("cocca")));
        aggiungi(c, _buildInfoRow(QStringLiteral("Lunghezza"), k("lunghezza")));
    };
    frecce("FRECCE INDOOR", QColor(0xF57C00), "_i");
    frecce("FRECCE OUTDOOR", QColor(0x43A047), "_e");

    // The value is passed as long text, so the label sits above a wrapping value.
    if (!campo("sequenza_di_tiro").isEmpty())
        aggiungi(c, _buildInfoRow(QStringLiteral("Sequenza di tiro"), campo("sequenza_di_tiro"), true));

    // Per-bow extra fields follow the same rule as the profile's: the section appears only when
    // some value has text.
    const Json &agg = json::oggetto(arco, "agg");
    if (aggCompilato(agg)) {
        c->addWidget(titoloSezione(QStringLiteral("DATI AGGIUNTIVI"), QColor(0x8E24AA)));
        for (const auto &[k, v] : agg.items())
            aggiungi(c, _buildInfoRow(json::qstr(k), testoValore(v)));
    }
    return s;
}
