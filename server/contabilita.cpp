// Accounting: the commands of the accounting screens (years, movements with their
// attachments, fee rows and the price list), each for the administrator or the
// accountant; the SQL is in archivio_contabilita.cpp. Every change tells the other
// connections of the accounting staff, and those of the archers whose fees or linked
// movements it touched, with "Aggiornamento_contabilita". The demo's two years of accounts.
#include "archivio_contabilita.h"
#include "aree.h"
#include "avvisi_raccolti.h"
#include "file_allegati.h"
#include "ricezione_a_fette.h"
#include "server_impl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace srv {

namespace {

// Every accounting command: the administrator or the accountant.
const QStringList ruoliContabili = {QStringLiteral("A_"), QStringLiteral("C_")};

// Attachments: "contabilita/<id_movimento>/<stored name>" under the data folder, at
// most 20 MiB each.
constexpr qint64 massimoAllegato = qint64(20) << 20;

// The amount as received when it is a plain decimal, for the lists to give back.
QVariant testoImporto(const QByteArray &b)
{
    const QByteArray t = b.trimmed();
    const std::optional<Json> j = leggiJson(t.toStdString());
    return j && j->is_number() ? QVariant(QString::fromLatin1(t)) : QVariant(QMetaType::fromType<QString>());
}

// The fields of a movement from position `da` of the two writing commands.
std::optional<CampiMovimento> leggiCampi(const Argomenti &a, int da)
{
    CampiMovimento m;
    const std::optional<QString> data = a.data(da);
    const std::optional<qint64> importo = a.importo(da + 3);
    m.tipo = a.testo(da + 4);
    m.metodo = a.testo(da + 5);
    if (!data || !importo || (m.tipo != "Entrata" && m.tipo != "Uscita")
        || (m.metodo != "Telematico" && m.metodo != "Contanti"))
        return std::nullopt;
    m.data = *data;
    m.importo = *importo;
    m.testoImporto = testoImporto(a[da + 3]);
    m.categoria = a.testo(da + 1).trimmed();
    m.descrizione = a.testo(da + 2).trimmed();
    const QString t = a.testo(da + 6).trimmed();
    if (t != "None" && t != "null" && !t.isEmpty())
        m.tessera = t;
    return m;
}

// A fee row's price-list item (field `i`); none reads as 0.
std::optional<qint64> voceDi(const Argomenti &a, qsizetype i)
{
    const QByteArray t = a[i].trimmed();
    if (t == "None" || t == "null" || t.isEmpty())
        return 0;
    return a.intero(i, 0);
}

// What an amount field may hold beyond the forms' rule (Argomenti::importo).
enum class Segno { Qualsiasi, NonNegativo, Positivo };

QByteArray testoDi(const std::optional<Json> &j)
{
    return j ? QByteArray::fromStdString(scriviJson(*j)) : no;
}

class AreaContabilita final : public Area {
public:
    explicit AreaContabilita(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaContabilita(db, errore); }
    void seminaDemo(const ClubDemo &) override;

    QByteArray anni(Sessione &, const Argomenti &);
    QByteArray creaAnno(Sessione &s, const Argomenti &a);
    QByteArray eliminaAnno(Sessione &s, const Argomenti &a);
    QByteArray modificaSaldi(Sessione &s, const Argomenti &a);
    QByteArray movimenti(Sessione &, const Argomenti &a);
    QByteArray aggiungiMovimento(Sessione &s, const Argomenti &a);
    QByteArray modificaMovimento(Sessione &s, const Argomenti &a);
    QByteArray eliminaMovimento(Sessione &s, const Argomenti &a);
    QByteArray categorie(Sessione &, const Argomenti &);
    QByteArray quote(Sessione &, const Argomenti &a);
    QByteArray impostaQuota(Sessione &s, const Argomenti &a);
    QByteArray modificaQuota(Sessione &s, const Argomenti &a);
    QByteArray eliminaQuota(Sessione &s, const Argomenti &a);
    QByteArray importaQuote(Sessione &s, const Argomenti &a);
    QByteArray listino(Sessione &, const Argomenti &);
    QByteArray aggiungiVoce(Sessione &s, const Argomenti &a);
    QByteArray modificaVoce(Sessione &s, const Argomenti &a);
    QByteArray eliminaVoce(Sessione &s, const Argomenti &a);
    QByteArray caricaFetta(Sessione &s, const Argomenti &a);
    QByteArray eliminaFoto(Sessione &s, const Argomenti &a);
    QByteArray scaricaAllegato(Sessione &s, const Argomenti &a);
    QByteArray numeroFette(Sessione &s, const Argomenti &a);
    QByteArray scaricaFetta(Sessione &s, const Argomenti &a);

private:
    // After the demo's movements and fees: one archer's own summary (`seminaDemo`).
    void seminaQuote(const QString &tessera);
    ArchivioContabilita conti() const { return ArchivioContabilita(d.archivio.sql()); }
    bool movimentoValido(const CampiMovimento &m) const;
    // A change is answered "ok" and told (`avvisa`) to the other connections of the
    // accounting staff and to those acting on one of `tessere` (whose summary it changed),
    // naming what changed: a year's id, `soggettoAnni` or `soggettoListino`.
    QByteArray fatto(const Sessione &s, bool riuscito, const QString &soggetto, const QStringList &tessere = {});
    void avvisa(const Sessione &s, const QString &soggetto, const QStringList &tessere = {});
    std::optional<QString> fileContabile(const Sessione &s, const QByteArray &grezzo) const;
    void rimuoviCartella(qint64 movimento) const;
    // Field `i` as an amount the application's forms take, of `segno`; a refusal is
    // logged with the application's own message for it.
    std::optional<qint64> importo(const Sessione &s, const Argomenti &a, qsizetype i, Segno segno,
                                  const char *comando) const;
    Server::Impl &d;
    // A file joins the movement's list only once its last slice has arrived.
    RicezioneAFette m_arrivi{massimoAllegato};
    // A movement's files, told once at the end of their upload.
    AvvisiRaccolti m_avvisiFile{avvisoDopoFile};
};

void AreaContabilita::registra()
{
    using C = AreaContabilita;
    const QStringList &r = ruoliContabili;
    d.aggiungiComandi(this, {
        {"get_anni_contabili", &C::anni, {.ruoli = r}},
        {"crea_anno_contabile", &C::creaAnno, {.campi = 4, .ruoli = r, .crea = true}},
        {"elimina_anno_contabile", &C::eliminaAnno, {.campi = 1, .ruoli = r}},
        {"modifica_saldi_iniziali", &C::modificaSaldi, {.campi = 3, .ruoli = r}},
        {"get_movimenti_contabili", &C::movimenti, {.campi = 1, .ruoli = r, .lettura = true}},
        {"aggiungi_movimento", &C::aggiungiMovimento, {.campi = 9, .ruoli = r, .crea = true}},
        {"modifica_dettagli_movimento", &C::modificaMovimento, {.campi = 8, .ruoli = r}},
        {"elimina_movimento", &C::eliminaMovimento, {.campi = 1, .ruoli = r}},
        {"get_categorie_contabili", &C::categorie, {.ruoli = r}},
        {"get_quote_arcieri", &C::quote, {.campi = 1, .ruoli = r}},
        {"imposta_quota_arciere", &C::impostaQuota, {.campi = 4, .ruoli = r, .crea = true}},
        {"modifica_quota_assegnata", &C::modificaQuota, {.campi = 4, .ruoli = r}},
        {"elimina_quota_arciere", &C::eliminaQuota, {.campi = 3, .ruoli = r}},
        {"importa_quote_anno_precedente", &C::importaQuote, {.campi = 3, .ruoli = r, .crea = true}},
        {"get_listino_quote", &C::listino, {.ruoli = r}},
        {"aggiungi_voce_listino", &C::aggiungiVoce, {.campi = 2, .ruoli = r, .crea = true}},
        {"modifica_voce_listino", &C::modificaVoce, {.campi = 4, .ruoli = r}},
        {"elimina_voce_listino", &C::eliminaVoce, {.campi = 1, .ruoli = r}},
        {"carica_file_chunk", &C::caricaFetta, {.campi = 6, .ruoli = r}},
        {"elimina_foto_movimento", &C::eliminaFoto, {.campi = 2, .ruoli = r}},
        // Downloads of a movement's files share the board's commands.
        {.nome = "scarica_allegato", .gestore = &C::scaricaAllegato, .instrada = "contabilita/"},
        {.nome = "get_totale_chunks", .gestore = &C::numeroFette, .instrada = "contabilita/"},
        {.nome = "scarica_allegato_chunk", .gestore = &C::scaricaFetta, .instrada = "contabilita/"},
    });
}

// The demo club's accounts: two years of movements, fee rows and a price list, and the
// fees of one archer's own summary.
void AreaContabilita::seminaDemo(const ClubDemo &)
{
    ArchivioContabilita conti(d.archivio.sql());
    struct Voce {
        const char *categoria, *descrizione;
        qint64 centesimi;
        bool entrata;
    };
    const Voce voci[] = {
        {"Quote", "Quota associativa", 15000, true},  {"Luce", "Bolletta elettrica", 8450, false},
        {"Materiale", "Paglioni e visuali", 23990, false}, {"Gare", "Iscrizione gara indoor", 4000, true},
        {"Affitto", "Palestra comunale", 30000, false}, {nullptr, "Spese varie", 1250, false},
        {"Sponsor", "Contributo sponsor", 50000, true}, {"Acqua", "Bolletta acqua", 3575, false},
    };
    const char *tessere[] = {"100001", "100002", "100003", "100004"};
    const auto semina = [&](qint64 anno, int annoSolare, int quanti, int seme) {
        for (int i = 0; i < quanti; ++i) {
            const Voce &v = voci[(i * 5 + seme) % std::size(voci)];
            const QDate giorno = QDate(annoSolare, 1, 8).addDays(i * 11 + seme);
            QString data = giorno.toString(Qt::ISODate);
            if (i == 3)
                data += QStringLiteral(" 14:30:00");
            const qint64 importo = v.centesimi + (i % 4) * 125;
            const bool quota = v.entrata && v.categoria && QByteArray(v.categoria) == "Quote";
            conti.aggiungiMovimento(anno, data, v.entrata ? "Entrata" : "Uscita", i % 3 ? "Contanti" : "Telematico",
                                    importo, v.categoria ? QString(v.categoria) : QString(),
                                    QString::fromUtf8(v.descrizione),
                                    quota ? QString(tessere[i % std::size(tessere)]) : QString());
        }
    };
    const qint64 a2024 = conti.creaAnno(QStringLiteral("Anno 2024"), std::nullopt, 120000, 350050);
    semina(a2024, 2024, 32, 0);
    for (const char *t : tessere)
        conti.aggiungiQuota(a2024, QString(t), 0, QStringLiteral("Quota associativa"), 20000);
    const qint64 a2025 = conti.creaAnno(QStringLiteral("Anno 2025"), a2024, 0, 0);
    semina(a2025, 2025, 28, 3);

    // A price list, and 2025 fees settled (100008), in debt with a row of no price-list
    // item (100001) and overpaid (100006).
    const qint64 associativa = conti.aggiungiVoce(QStringLiteral("Quota associativa"), 20000);
    const qint64 tesseramento = conti.aggiungiVoce(QStringLiteral("Tesseramento federale"), 3550);
    conti.aggiungiVoce(QStringLiteral("Quota Giovani"), 12000);
    conti.collegaQuote(a2024, QStringLiteral("Quota associativa"), associativa);
    const auto quota = [&](const char *tessera, qint64 listino, const char *nome, qint64 c) {
        conti.aggiungiQuota(a2025, QString::fromLatin1(tessera), listino, QString::fromUtf8(nome), c);
    };
    quota("100008", associativa, "Quota associativa", 20000);
    quota("100001", associativa, "Quota associativa", 20000);
    quota("100001", 0, "Contributo trasferta", 1500);
    quota("100006", tesseramento, "Tesseramento federale", 3550);
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-10"), "Entrata", "Telematico", 20000, QStringLiteral("Quote"),
                            QStringLiteral("Quota associativa"), QStringLiteral("100008"));
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-12"), "Entrata", "Contanti", 10000, QStringLiteral("Quote"),
                            QStringLiteral("Acconto quota"), QStringLiteral("100001"));
    conti.aggiungiMovimento(a2025, QStringLiteral("2025-02-14"), "Entrata", "Contanti", 5000, QStringLiteral("Quote"),
                            QStringLiteral("Tesseramento federale"), QStringLiteral("100006"));
    seminaQuote(QStringLiteral("100005"));
}

// After the accounting demo: a year with 30,00 due and nothing paid, and the last year
// settled by one payment of 20,20 against items of 10,05 and 10,15.
void AreaContabilita::seminaQuote(const QString &tessera)
{
    ArchivioContabilita conti(d.archivio.sql());
    const std::optional<qint64> anni[2] = {conti.annoDiNome(QStringLiteral("Anno 2024")),
                                           conti.annoDiNome(QStringLiteral("Anno 2025"))};
    if (!anni[0] || !anni[1])
        return;
    conti.aggiungiQuota(*anni[0], tessera, 0, QStringLiteral("Quota associativa"), 3000);
    conti.aggiungiQuota(*anni[1], tessera, 0, QStringLiteral("Quota associativa"), 1005);
    conti.aggiungiQuota(*anni[1], tessera, 0, QStringLiteral("Tesseramento federale"), 1015);
    conti.aggiungiMovimento(*anni[1], QStringLiteral("2025-02-10"), QStringLiteral("Entrata"),
                            QStringLiteral("Contanti"), 2020, QStringLiteral("Quote"),
                            QStringLiteral("Quote sociali"), tessera);
}

QByteArray AreaContabilita::fatto(const Sessione &s, bool riuscito, const QString &soggetto, const QStringList &tessere)
{
    if (!riuscito)
        return no;
    avvisa(s, soggetto, tessere);
    return ok;
}

void AreaContabilita::avvisa(const Sessione &s, const QString &soggetto, const QStringList &tessere)
{
    d.push(avvisoDi(tokenContabilita, soggetto), {.letture = {"get_anni_contabili"}, .tessere = tessere, .escludi = s.id});
}

std::optional<qint64> AreaContabilita::importo(const Sessione &s, const Argomenti &a, qsizetype i, Segno segno,
                                               const char *comando) const
{
    QString motivo;
    std::optional<qint64> c = a.importo(i, &motivo);
    if (c && segno == Segno::Positivo && *c <= 0)
        motivo = QString::fromUtf8(importoNonPositivo), c.reset();
    else if (c && segno == Segno::NonNegativo && *c < 0)
        motivo = QString::fromUtf8(importoNegativo), c.reset();
    if (!c)
        d.registra(QString("#%1 %2 rifiutato: %3").arg(s.id).arg(QLatin1String(comando), motivo));
    return c;
}

void AreaContabilita::rimuoviCartella(qint64 movimento) const
{
    QDir(QDir(d.opzioni.cartellaDati).filePath(QStringLiteral("contabilita/%1").arg(movimento))).removeRecursively();
}

QByteArray AreaContabilita::anni(Sessione &, const Argomenti &)
{
    return testoDi(conti().anni());
}

QByteArray AreaContabilita::creaAnno(Sessione &s, const Argomenti &a)
{
    const QString nome = a.testo(0).trimmed();
    const std::optional<qint64> cassa = importo(s, a, 2, Segno::Qualsiasi, "crea_anno_contabile");
    const std::optional<qint64> banca = cassa ? importo(s, a, 3, Segno::Qualsiasi, "crea_anno_contabile") : std::nullopt;
    std::optional<qint64> precedente;
    if (a[1].trimmed() != "None") {
        precedente = a.id(1);
        if (!precedente)
            return no;
    }
    if (nome.isEmpty() || !cassa || !banca)
        return no;
    const qint64 nuovo = conti().creaAnno(nome, precedente, *cassa, *banca);
    return fatto(s, nuovo != 0, QLatin1String(soggettoAnni), nuovo ? conti().arcieriDellAnno(nuovo) : QStringList());
}

QByteArray AreaContabilita::eliminaAnno(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0);
    if (!anno)
        return no;
    const QStringList arcieri = conti().arcieriDellAnno(*anno);
    const std::optional<QList<qint64>> movimenti = conti().eliminaAnno(*anno);
    if (!movimenti)
        return no;
    for (qint64 m : *movimenti)
        rimuoviCartella(m);
    return fatto(s, true, QLatin1String(soggettoAnni), arcieri);
}

QByteArray AreaContabilita::modificaSaldi(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0), cassa = importo(s, a, 1, Segno::Qualsiasi, "modifica_saldi_iniziali");
    const std::optional<qint64> banca = cassa ? importo(s, a, 2, Segno::Qualsiasi, "modifica_saldi_iniziali") : std::nullopt;
    if (!anno || !cassa || !banca)
        return no;
    return fatto(s, conti().modificaSaldi(*anno, *cassa, *banca), QString::number(*anno));
}

QByteArray AreaContabilita::movimenti(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0);
    const std::shared_ptr<FlussoRisposta> f = anno ? conti().movimenti(*anno) : nullptr;
    if (!f)
        return no;
    // A short list goes out at once; a long one is written as the socket takes it.
    QByteArray testo;
    if (f->lunghezza() > rispostaGrande)
        s.flusso = f;
    else if (!f->tutto(testo))
        return no;
    return testo;
}

// A movement moves money: an amount above zero, a category, and no archer or one of
// the club.
bool AreaContabilita::movimentoValido(const CampiMovimento &m) const
{
    return !m.categoria.isEmpty() && m.importo > 0 && (m.tessera.isEmpty() || d.archivio.arciere(m.tessera));
}

QByteArray AreaContabilita::aggiungiMovimento(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0);
    const std::optional<CampiMovimento> m =
        importo(s, a, 4, Segno::Positivo, "aggiungi_movimento") ? leggiCampi(a, 1) : std::nullopt;
    if (!anno || !m || a[8] != "[]" || !movimentoValido(*m))
        return no;
    ArchivioContabilita c = conti();
    if (!c.esisteAnno(*anno))
        return no;
    const qint64 nuovo = c.aggiungiMovimento(*anno, *m);
    if (!nuovo)
        return no;
    avvisa(s, QString::number(*anno), {m->tessera});
    return QByteArray::number(nuovo);
}

QByteArray AreaContabilita::modificaMovimento(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> mov = a.id(0);
    const std::optional<CampiMovimento> m =
        importo(s, a, 4, Segno::Positivo, "modifica_dettagli_movimento") ? leggiCampi(a, 1) : std::nullopt;
    // A separator in the last field: a text before it held one, the fields moved.
    if (!mov || !m || !a.testoSenzaSeparatore(7) || !movimentoValido(*m))
        return no;
    const QString prima = conti().arciereDelMovimento(*mov);
    const std::optional<std::pair<qint64, QStringList>> dove = conti().allegati(*mov);
    return fatto(s, dove && conti().modificaMovimento(*mov, *m), QString::number(dove ? dove->first : 0),
                 {prima, m->tessera});
}

QByteArray AreaContabilita::eliminaMovimento(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> mov = a.id(0);
    const QString arciere = mov ? conti().arciereDelMovimento(*mov) : QString();
    const std::optional<std::pair<qint64, QStringList>> dove = mov ? conti().allegati(*mov) : std::nullopt;
    if (!dove || !conti().eliminaMovimento(*mov))
        return no;
    rimuoviCartella(*mov);
    m_avvisiFile.dimentica(*mov);
    return fatto(s, true, QString::number(dove->first), {arciere});
}

// Categories: a seeded list, then the other names in use, each once.
QByteArray AreaContabilita::categorie(Sessione &, const Argomenti &)
{
    QStringList nomi = {QStringLiteral("Quote"), QStringLiteral("Affitto"), QStringLiteral("Utenze"),
                        QStringLiteral("Materiale"), QStringLiteral("Gare"), QStringLiteral("Sponsor"),
                        QStringLiteral("Manutenzione"), QStringLiteral("Varie")};
    const std::optional<QStringList> inUso = conti().categorie();
    if (!inUso)
        return no;
    for (const QString &n : *inUso)
        if (!nomi.contains(n))
            nomi.append(n);
    Json lista = Json::array();
    for (const QString &n : nomi)
        lista.push_back(Json{{"nome_categoria", n.toStdString()}});
    return QByteArray::fromStdString(scriviJson(lista));
}

// Fee rows of a year; `totale_pagato` is the archer's linked income of that year.
QByteArray AreaContabilita::quote(Sessione &, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0);
    return anno ? testoDi(conti().quote(*anno)) : no;
}

QByteArray AreaContabilita::impostaQuota(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0), voce = voceDi(a, 2);
    const std::optional<qint64> dovuto = importo(s, a, 3, Segno::Positivo, "imposta_quota_arciere");
    const std::optional<QString> tessera = a.tessera(1);
    if (!anno || !voce || !dovuto || !tessera || !d.archivio.arciere(*tessera))
        return no;
    ArchivioContabilita c = conti();
    return fatto(s, c.esisteAnno(*anno) && c.impostaQuota(*anno, *tessera, *voce, *dovuto), QString::number(*anno),
                 {*tessera});
}

QByteArray AreaContabilita::modificaQuota(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(1), voce = voceDi(a, 2);
    const std::optional<qint64> dovuto = importo(s, a, 3, Segno::Positivo, "modifica_quota_assegnata");
    const std::optional<QString> tessera = a.tessera(0);
    if (!anno || !voce || !dovuto || !tessera)
        return no;
    return fatto(s, conti().modificaQuota(*anno, *tessera, *voce, *dovuto), QString::number(*anno), {*tessera});
}

QByteArray AreaContabilita::eliminaQuota(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(1), voce = voceDi(a, 2);
    const std::optional<QString> tessera = a.tessera(0);
    if (!anno || !voce || !tessera)
        return no;
    return fatto(s, conti().eliminaQuota(*anno, *tessera, *voce), QString::number(*anno), {*tessera});
}

// The previous year's item rows at their amounts due, less the excluded items and the
// carried-over rest; a row the year already has for that archer and item is kept.
QByteArray AreaContabilita::importaQuote(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> anno = a.id(0), precedente = a.id(1);
    const std::optional<Json> esclusi = a.json(2, '[');
    if (!anno || !precedente || !esclusi || *anno == *precedente)
        return no;
    QVariantList valori;
    for (const Json &v : *esclusi) {
        if (!v.is_number_integer())
            return no;
        valori << QVariant(v.get<qint64>());
    }
    ArchivioContabilita c = conti();
    const bool importate = c.esisteAnno(*anno) && c.importaQuote(*anno, *precedente, valori);
    return fatto(s, importate, QString::number(*anno), importate ? c.arcieriDellAnno(*anno) : QStringList());
}

// The fee price list: named items with a base amount (cents; euro in replies).
QByteArray AreaContabilita::listino(Sessione &, const Argomenti &)
{
    return testoDi(conti().listino());
}

QByteArray AreaContabilita::aggiungiVoce(Sessione &s, const Argomenti &a)
{
    const QString nome = a.testo(0).trimmed();
    const std::optional<qint64> base = importo(s, a, 1, Segno::NonNegativo, "aggiungi_voce_listino");
    if (nome.isEmpty() || !base)
        return no;
    return fatto(s, conti().aggiungiVoce(nome, *base) != 0, QLatin1String(soggettoListino));
}

// Also renames the item's fee rows of the given year.
QByteArray AreaContabilita::modificaVoce(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> voce = a.id(0), anno = a.id(3);
    const QString nome = a.testo(1).trimmed();
    const std::optional<qint64> base = importo(s, a, 2, Segno::NonNegativo, "modifica_voce_listino");
    if (!voce || !anno || nome.isEmpty() || !base)
        return no;
    // The year's fee rows take the new name: told as that year's change.
    return fatto(s, conti().modificaVoce(*voce, nome, *base, *anno), QString::number(*anno),
                 conti().arcieriDellAnno(*anno));
}

QByteArray AreaContabilita::eliminaVoce(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> voce = a.id(0);
    return voce ? fatto(s, conti().eliminaVoce(*voce), QLatin1String(soggettoListino)) : no;
}

// A slice sent again is acknowledged and the file not listed twice.
QByteArray AreaContabilita::caricaFetta(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> mov = a.id(0), anno = a.id(1), numero = a.intero(3, 1), totale = a.intero(4, 1);
    const QString nome = a.testo(2);
    if (!mov || !anno || !numero || !totale || !nomeFileValido(nome))
        return no;
    std::optional<std::pair<qint64, QStringList>> m = conti().allegati(*mov);
    if (!m || m->first != *anno)
        return no;
    const auto salva = [&](const QByteArray &dati) {
        const QString path = QStringLiteral("contabilita/%1/%2").arg(*mov).arg(nome);
        if (!salvaFile(QDir(d.opzioni.cartellaDati).filePath(path), dati))
            return false;
        if (!m->second.contains(path)) {
            m->second.append(path);
            if (!conti().impostaAllegati(*mov, m->second))
                return false;
        }
        return true;
    };
    if (!m_arrivi.ricevi(*mov, nome, *numero, *totale, a[5], salva))
        return no;
    // Every slice holds the notice back: the files of one upload are told once.
    m_avvisiFile.rimanda(*mov, [this, anno = *anno, autore = s.id] {
        d.push(avvisoDi(tokenContabilita, anno), {.letture = {"get_anni_contabili"}, .escludi = autore});
    });
    return ok;
}

QByteArray AreaContabilita::eliminaFoto(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> mov = a.id(0);
    const QString path = a.testo(1);
    std::optional<std::pair<qint64, QStringList>> m = mov ? conti().allegati(*mov) : std::nullopt;
    if (!m || !m->second.contains(path))
        return no;
    m->second.removeOne(path);
    if (!conti().impostaAllegati(*mov, m->second))
        return no;
    const QString prefisso = QStringLiteral("contabilita/%1/").arg(*mov);
    if (path.startsWith(prefisso) && nomeFileValido(path.mid(prefisso.size()))) {
        QFile::remove(QDir(d.opzioni.cartellaDati).filePath(path));
        m_arrivi.dimentica(*mov, path.mid(prefisso.size()));
    }
    return fatto(s, true, QString::number(m->first));
}

// A path under "contabilita/" is served only to the accountants and only when its
// movement lists it.
std::optional<QString> AreaContabilita::fileContabile(const Sessione &s, const QByteArray &grezzo) const
{
    const QString path = QString::fromUtf8(grezzo);
    const QStringList parti = path.split('/');
    if (!haRuolo(s, ruoliContabili) || parti.size() != 3 || !nomeFileValido(parti[2]))
        return std::nullopt;
    const std::optional<qint64> mov = leggiId(parti[1].toUtf8());
    const std::optional<std::pair<qint64, QStringList>> m = mov ? conti().allegati(*mov) : std::nullopt;
    const QString file = QDir(d.opzioni.cartellaDati).filePath(path);
    if (!m || !m->second.contains(path) || !QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

QByteArray AreaContabilita::scaricaAllegato(Sessione &s, const Argomenti &a)
{
    return fileInBase64(fileContabile(s, a[0]));
}

QByteArray AreaContabilita::numeroFette(Sessione &s, const Argomenti &a)
{
    return srv::numeroFette(fileContabile(s, a[0]));
}

QByteArray AreaContabilita::scaricaFetta(Sessione &s, const Argomenti &a)
{
    return fettaDelFile(fileContabile(s, a[0]), a[1]);
}

} // namespace

std::unique_ptr<Area> areaContabilita(Server::Impl &d) { return std::make_unique<AreaContabilita>(d); }

qint64 Server::aggiungiMovimentoContabile(qint64 anno, const QString &data, const QString &tipo, const QString &metodo,
                                          qint64 c, const QString &categoria, const QString &descrizione,
                                          const QString &tessera)
{
    return ArchivioContabilita(d->archivio.sql()).aggiungiMovimento(anno, data, tipo, metodo, c, categoria, descrizione,
                                                                    tessera);
}

qint64 Server::aggiungiQuotaArciere(qint64 anno, const QString &tessera, const QString &nome, qint64 c)
{
    return ArchivioContabilita(d->archivio.sql()).aggiungiQuota(anno, tessera, 0, nome, c);
}

} // namespace srv
