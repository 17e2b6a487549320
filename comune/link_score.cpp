/*
 * Builds, parses and rewrites score-sheet links. Parsing first slices the raw text into views
 * (`parti`) and validates the authority with QUrl in `hostDi`. `analizza` then copies the parts
 * into an `IndirizzoLink`, whose parameters feed `leggiTabella` and `leggiVisuale`. Writing takes
 * the base from `analizza`, or the raw text before "?"/"#" when it does not parse, and appends
 * rebuilt parameters. Cells and arrows travel as percent-encoded base64 of compact JSON, read back
 * by strict decoders. `totale` takes a cheaper path over views and decodes only `tot`.
 */
#include "link_score.h"

#include "console.h"
#include "json.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Returns -1 for a non-hex character, which makes `decodificaComponente` keep a malformed "%"
// sequence as literal text.
int esadecimale(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool schemaValido(QStringView s)
{
    // `isLetter` also accepts non-ASCII letters, so the 0x7F test is what limits the first
    // character to ASCII; after it only letters, digits, "+", "-" and "." pass.
    if (s.isEmpty() || !s[0].isLetter() || s[0].unicode() > 0x7F)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        const bool ammesso = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                             || u == '+' || u == '-' || u == '.';
        if (!ammesso)
            return false;
    }
    return true;
}

// Strict integer: optional sign and digits, within int.
std::optional<int> intero(QStringView testo)
{
    bool ok = false;
    const int v = testo.toInt(&ok, 10);
    // The trimmed comparison rejects surrounding blanks, so only bare text such as "-5" or "12"
    // counts; a value outside int leaves `ok` false.
    if (!ok || testo.trimmed() != testo)
        return std::nullopt;
    return v;
}

bool daDecodificare(QStringView testo)
{
    // Text with neither "%" nor "+" decodes to itself, so callers can compare it raw without
    // building a decoded copy.
    return testo.contains(QLatin1Char('%')) || testo.contains(QLatin1Char('+'));
}

// The host the URL parser reads in an authority, nullopt when it rejects it. The last
// authority asked is remembered per thread: the links of one list share their server.
std::optional<QString> hostDi(QStringView scritta)
{
    thread_local QString ultima;
    thread_local std::optional<QString> host;
    thread_local bool letta = false;
    QString autorita = scritta.toString();
    // Blanks become "%20" before both the cache comparison and the parse, the same rewrite that
    // `analizza` applies to the stored `autorita`.
    autorita.replace(QLatin1Char(' '), QLatin1String("%20"));
    // `letta` keeps the very first call from matching the default-empty `ultima`; a cached
    // rejection is returned as nullopt too.
    if (letta && autorita == ultima)
        return host;
    QUrl url;
    // A fixed scheme lets QUrl judge the authority on its own; the link's real scheme is checked
    // separately by `schemaValido`.
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(autorita, QUrl::StrictMode);
    // An authority that parses but yields an empty host counts as rejected, the same as an invalid
    // URL.
    host = url.isValid() && !url.host().isEmpty() ? std::optional(url.host(QUrl::FullyEncoded)) : std::nullopt;
    ultima = std::move(autorita);
    letta = true;
    return host;
}

// The parts of a link as views of its text, before any decoding.
struct PartiLink
{
    QStringView schema, autorita, percorso, query;
    std::optional<QStringView> frammento;
};

std::optional<PartiLink> parti(QStringView s)
{
    // `sep <= 0` rejects both a missing "://" (-1) and one at the very start (0), so the scheme is
    // never empty.
    const qsizetype sep = s.indexOf(QLatin1String("://"));
    if (sep <= 0 || !schemaValido(s.left(sep)))
        return std::nullopt;
    PartiLink p;
    p.schema = s.left(sep);
    QStringView resto = s.mid(sep + 3);
    const qsizetype cancelletto = resto.indexOf(QLatin1Char('#'));
    if (cancelletto >= 0) {
        p.frammento = resto.mid(cancelletto + 1);
        resto.truncate(cancelletto);
    }
    const qsizetype domanda = resto.indexOf(QLatin1Char('?'));
    if (domanda >= 0) {
        p.query = resto.mid(domanda + 1);
        resto.truncate(domanda);
    }
    // The authority ends at the first "/", which stays in the path: "h:8080/x/y" gives autorita
    // "h:8080" and percorso "/x/y".
    const qsizetype barra = resto.indexOf(QLatin1Char('/'));
    p.autorita = barra < 0 ? resto : resto.left(barra);
    p.percorso = barra < 0 ? QStringView() : resto.mid(barra);
    return p;
}

// The last value of parameter `nome` in a query or fragment, as `leggiParametri` reads it.
std::optional<QString> valoreParametro(QStringView testo, QStringView nome)
{
    std::optional<QString> valore;
    for (const QStringView pezzo : testo.tokenize(QLatin1Char('&'))) {
        const qsizetype uguale = pezzo.indexOf(QLatin1Char('='));
        const QStringView n = uguale < 0 ? pezzo : pezzo.left(uguale);
        // Names are decoded only when they hold "%" or "+", so "t%6Ft" still matches "tot" while
        // plain names are compared without allocating.
        if (daDecodificare(n) ? LinkScore::decodificaComponente(n.toString()) != nome : n != nome)
            continue;
        const QStringView v = uguale < 0 ? QStringView() : pezzo.mid(uguale + 1);
        // Every later match overwrites the earlier one, giving the same last-value rule as
        // `leggiParametri`.
        valore = daDecodificare(v) ? LinkScore::decodificaComponente(v.toString()) : v.toString();
    }
    return valore;
}

std::optional<QString> utf8Rigoroso(const QByteArray &byte)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The stateful decoder reports invalid sequences through `hasError`; a plain `fromUtf8` would
    // substitute replacement characters without a signal.
    QString testo = decoder.decode(byte);
    if (decoder.hasError())
        return std::nullopt;
    return testo;
}

// base64 -> UTF-8 -> JSON, with the reason of a failure in `errore`.
std::optional<Json> decodificaJson(const QString &valore, QString *errore)
{
    // Each stage writes its own reason; `errore` may be null, and then only nullopt tells of the
    // failure.
    const auto byte = LinkScore::base64Rigoroso(valore);
    if (!byte) {
        if (errore)
            *errore = QStringLiteral("base64 non valido");
        return std::nullopt;
    }
    const auto testo = utf8Rigoroso(*byte);
    if (!testo) {
        if (errore)
            *errore = QStringLiteral("testo UTF-8 non valido");
        return std::nullopt;
    }
    tk::Esito<Json> documento = json::leggi(*testo);
    if (!documento) {
        if (errore)
            *errore = documento.errore();
        return std::nullopt;
    }
    return std::move(documento).valore();
}

QString base64Di(const QString &testoJson)
{
    // JSON text to UTF-8 to base64, then percent-encoded so the base64 characters "+", "/" and "="
    // survive in a query or fragment ("=" becomes "%3D").
    return LinkScore::codificaComponente(QString::fromLatin1(testoJson.toUtf8().toBase64()));
}

// The text before the first of `segni`.
QString prima(const QString &testo, QStringView segni)
{
    qsizetype fine = testo.size();
    for (QChar c : segni)
        if (const qsizetype i = testo.indexOf(c); i >= 0)
            fine = std::min(fine, i);
    return testo.left(fine);
}

void imposta(QString *errore, const QString &motivo)
{
    if (errore)
        *errore = motivo;
}

} // namespace

std::optional<QString> ParametriLink::valore(const QString &nome) const
{
    // An absent name gives nullopt, while a present empty value such as "data=" gives an empty
    // string, so callers can tell the two apart.
    const auto it = m_valori.constFind(nome);
    if (it == m_valori.constEnd())
        return std::nullopt;
    return *it;
}

ParametriLink leggiParametri(const QString &testo)
{
    ParametriLink p;
    for (const QString &pezzo : testo.split(QLatin1Char('&'))) {
        // Empty pieces from "&&" or a trailing "&" are skipped.
        if (pezzo.isEmpty())
            continue;
        const qsizetype uguale = pezzo.indexOf(QLatin1Char('='));
        const QString nome = LinkScore::decodificaComponente(uguale < 0 ? pezzo : pezzo.left(uguale));
        // A piece whose name decodes to "", such as "=5", is dropped.
        if (nome.isEmpty())
            continue;
        // `insert` replaces, so a repeated name keeps its last value; a piece with no "=" stores
        // an empty value.
        p.m_valori.insert(nome, uguale < 0 ? QString() : LinkScore::decodificaComponente(pezzo.mid(uguale + 1)));
    }
    return p;
}

ParametriLink IndirizzoLink::parametri() const
{
    // A link with "#" takes its parameters from the fragment only, even when the fragment is empty
    // and the query is not.
    return leggiParametri(frammento ? *frammento : query);
}

QString IndirizzoLink::base() const
{
    return schema + QStringLiteral("://") + autorita + percorso;
}

int SchedaTabella::valorePunti(const QString &cella)
{
    if (cella == QLatin1String("X"))
        return 10;
    // Only one- or two-character texts can score, so "M", "" and "100" all give 0.
    if (cella.isEmpty() || cella.size() > 2)
        return 0;
    for (QChar c : cella)
        if (c < u'0' || c > u'9')
            return 0;
    const int v = cella.toInt();
    // "11" scores 11 and "07" scores 7, while "12" exceeds `valoreMassimo` and scores 0.
    return v <= valoreMassimo ? v : 0;
}

int SchedaTabella::totale() const
{
    int somma = 0;
    for (const QString &c : celle)
        somma += valorePunti(c);
    return somma;
}

VoleeFrecce SchedaVisuale::_creaVoleeVota(int bersagli)
{
    // A count of 0 or below still makes one target; each target starts with no arrows.
    return VoleeFrecce(qMax(bersagli, 1));
}

int SchedaVisuale::voleeSum(int indice, const VisualeConfig &config) const
{
    // An index outside the ends gives 0 rather than failing.
    if (indice < 0 || indice >= volee.size())
        return 0;
    int somma = 0;
    for (const BersaglioFrecce &b : volee[indice])
        for (const Freccia &f : b)
            somma += VisualeConfig::valoreAnello(config.getScore(f.x, f.y, compound));
    return somma;
}

int SchedaVisuale::totale(const VisualeConfig &config) const
{
    int somma = 0;
    for (int i = 0; i < volee.size(); ++i)
        somma += voleeSum(i, config);
    return somma;
}

SchedaVisuale::PuntiFreccia SchedaVisuale::puntiFreccia(int numero, const VisualeConfig &config) const
{
    PuntiFreccia p;
    for (const VoleeFrecce &v : volee)
        for (const BersaglioFrecce &b : v)
            for (const Freccia &f : b)
                if (f.numero == numero) {
                    p.somma += VisualeConfig::valoreAnello(config.getScore(f.x, f.y, compound));
                    ++p.conteggio;
                }
    return p;
}

int SchedaVisuale::totaleBersaglio(int bersaglio, const VisualeConfig &config, int indiceVolee) const
{
    int somma = 0;
    for (int i = 0; i < volee.size(); ++i) {
        // A negative `indiceVolee` sums over every end; an end too narrow for `bersaglio` is
        // skipped, so ends of different widths do not fail.
        if ((indiceVolee >= 0 && i != indiceVolee) || bersaglio < 0 || bersaglio >= volee[i].size())
            continue;
        for (const Freccia &f : volee[i][bersaglio])
            somma += VisualeConfig::valoreAnello(config.getScore(f.x, f.y, compound));
    }
    return somma;
}

namespace LinkScore {

std::optional<IndirizzoLink> analizza(const QString &link)
{
    const auto p = parti(link);
    if (!p)
        return std::nullopt;
    // `hostDi` is the only check the authority gets; `autorita` keeps the raw text, with blanks
    // encoded.
    auto host = hostDi(p->autorita);
    if (!host)
        return std::nullopt;
    // A blank standing in the text reads as "%20".
    const auto testo = [](QStringView v) { return v.toString().replace(QLatin1Char(' '), QLatin1String("%20")); };
    IndirizzoLink ind;
    ind.schema = p->schema.toString();
    ind.autorita = testo(p->autorita);
    ind.host = std::move(*host);
    ind.percorso = testo(p->percorso);
    ind.query = testo(p->query);
    if (p->frammento)
        ind.frammento = testo(*p->frammento);
    return ind;
}

bool isVisuale(const QString &link)
{
    // The test is case-sensitive over the whole text, including parameters: "scorevisuale" in
    // lower case reads as a table sheet.
    return link.contains(QLatin1String("ScoreVisuale"));
}

QString paginaPerTipo(const QString &tipo)
{
    struct Voce
    {
        const char *tipo;
        const char *pagina;
    };
    // Matching is exact and case-sensitive, so a type that differs from an entry only in case gets
    // "score18.php". Several visual types share one page.
    static const Voce tabella[] = {
        {"Targa", "scoreT.php"},
        {"HF", "scoreHF.php"},
        {"3D", "score3D.php"},
        {"Trofeo Pinocchio", "scorePinocchio.php"},
        {"Trofeo Coni", "scoreConi.php"},
        {"Indoor, V.40cm", "ScoreVisuale/ScoreVisuale40.php"},
        {"Indoor, V.40cmR.", "ScoreVisuale/ScoreVisuale40Ridotta.php"},
        {"Targa, V.80cmR.", "ScoreVisuale/ScoreVisuale80Ridotta.php"},
        {"Trofeo Pinocchio, V.80cmR.", "ScoreVisuale/ScoreVisuale80Ridotta.php"},
        {"HF, V.HF", "ScoreVisuale/ScoreVisualeHF.php"},
        {"Trofeo Pinocchio, V.80cm", "ScoreVisuale/ScoreVisuale80.php"},
        {"Trofeo Coni, V.80cm", "ScoreVisuale/ScoreVisuale80.php"},
        {"Targa, V.122cm", "ScoreVisuale/ScoreVisuale80.php"},
    };
    for (const Voce &v : tabella)
        if (tipo == QLatin1String(v.tipo))
            return QString::fromLatin1(v.pagina);
    return QStringLiteral("score18.php");
}

QString nuovoLink(const QString &urlWeb, const QString &tipo, const QString &cognome, const QString &nome,
                  const QString &tessera, const QDate &giorno)
{
    // With `spaziInChiaro` false, "Rossi Mario" is written as "Rossi%20Mario"; the date needs no
    // encoding.
    return urlWeb + QLatin1Char('/') + paginaPerTipo(tipo)
           + QStringLiteral("?nome=") + codificaValore(cognome + QLatin1Char(' ') + nome, false)
           + QStringLiteral("&tessera=") + codificaValore(tessera, false)
           + QStringLiteral("&giorno=") + giorno.toString(QStringLiteral("dd-MM-yyyy"));
}

QString nuovoLinkLite(const QString &urlWeb, const QString &tipoLite, const QString &nome,
                      const QString &tessera, const QDate &giorno)
{
    // The name here goes through `codificaComponente`, which also encodes characters such as "/"
    // and "?", while the card number uses `codificaValore`.
    return urlWeb + QLatin1Char('/') + tipoLite + QStringLiteral(".php?nome=")
           + codificaComponente(nome) + QStringLiteral("&tessera=") + codificaValore(tessera, false)
           + QStringLiteral("&giorno=") + giorno.toString(QStringLiteral("dd/MM/yyyy"));
}

std::optional<int> totale(const QString &link)
{
    // Reads only `tot`, on views of the link: the chart asks this of thousands of links.
    const auto p = parti(link);
    // The authority check makes `totale` give nullopt for any link that `analizza` would reject.
    if (!p || !hostDi(p->autorita))
        return std::nullopt;
    // The fragment is read when present, otherwise the query, as in `IndirizzoLink::parametri`.
    const auto tot = valoreParametro(p->frammento ? *p->frammento : p->query, u"tot");
    if (!tot)
        return std::nullopt;
    // "tot=12" gives 12, while "tot=12.5" and "tot=" give nullopt.
    return intero(*tot);
}

const VisualeConfig &visualePerLink(const QString &link)
{
    const auto ind = analizza(link);
    // An unparsable link gives an empty path, which matches no marker and falls through to
    // `config40`.
    const QString percorso = ind ? ind->percorso.toLower() : QString();
    // Markers are tested in this order and the first match wins.
    if (percorso.contains(QLatin1String("40ridotta")))
        return VisualeConfig::config40R();
    if (percorso.contains(QLatin1String("80ridotta")))
        return VisualeConfig::config80R();
    if (percorso.contains(QLatin1String("hf")))
        return VisualeConfig::configHF();
    return VisualeConfig::config40();
}

FormatoTabella formatoPerLink(const QString &link)
{
    struct Voce
    {
        const char *marcatore;
        FormatoTabella formato;
    };
    // Each marker is a substring test on the lower-cased path, in table order. "scoret.php" gives
    // targa with 6 ends of 6 arrows, i.e. 36 cells. Anything else, "score18.php" included, gets
    // indoor 10 × 3.
    static const Voce tabella[] = {
        {"scoret.php", {TipoTabella::targa, 6, 6}},
        {"scorehf.php", {TipoTabella::hf, 12, 3}},
        {"score3d.php", {TipoTabella::treD, 12, 2}},
        {"scorepinocchio.php", {TipoTabella::pinocchio, 8, 3}},
        {"scoreconi.php", {TipoTabella::coni, 10, 3}},
    };
    const auto ind = analizza(link);
    const QString percorso = ind ? ind->percorso.toLower() : QString();
    for (const Voce &v : tabella)
        if (percorso.contains(QLatin1String(v.marcatore)))
            return v.formato;
    return {TipoTabella::indoor, 10, 3};
}

SchedaTabella leggiTabella(const QString &link)
{
    SchedaTabella s;
    s.formato = formatoPerLink(link);
    const int n = s.formato.celle();
    // Cells are pre-filled empty, so `celle` always has `formato.celle()` entries whatever the
    // link holds.
    for (int i = 0; i < n; ++i)
        s.celle.append(QString());

    const auto ind = analizza(link);
    if (!ind)
        return s;
    const ParametriLink p = ind->parametri();
    s.nome = p.testo(QStringLiteral("nome"));
    s.tessera = p.testo(QStringLiteral("tessera"));
    s.giorno = p.testo(QStringLiteral("giorno"));

    // Without `data`, the name, card and day are still returned, with every cell empty.
    const auto data = p.valore(QStringLiteral("data"));
    if (!data)
        return s;
    QString errore;
    const auto celle = decodificaCelle(*data, &errore);
    if (!celle) {
        tk::console(QStringLiteral("Errore parsing data: ") + errore);
        return s;
    }
    // Decoded cells beyond `n` are dropped; a shorter list leaves the remaining cells empty.
    for (int i = 0; i < n && i < celle->size(); ++i) {
        if (celle->at(i).isEmpty())
            continue;
        // Cells are upper-cased and "0X" is folded to "X", so "x" and "0x" both score 10.
        QString c = celle->at(i).toUpper();
        if (c == QLatin1String("0X"))
            c = QStringLiteral("X");
        s.celle[i] = c;
    }
    return s;
}

QString scriviTabella(const QString &linkAperto, const SchedaTabella &scheda)
{
    const auto ind = analizza(linkAperto);
    // When the link does not parse, the base is the raw text before its first "?" or "#".
    const QString base = ind ? ind->base() : prima(linkAperto, u"?#");
    // With `spaziInChiaro` true, blanks stay raw; `analizza` reads them back as "%20". `tot` is
    // recomputed from the cells every time.
    return base + QStringLiteral("?nome=") + codificaValore(scheda.nome, true)
           + QStringLiteral("&tessera=") + codificaValore(scheda.tessera, true)
           + QStringLiteral("&giorno=") + codificaValore(scheda.giorno, true)
           + QStringLiteral("&data=") + codificaCelle(scheda.celle)
           + QStringLiteral("&tot=") + QString::number(scheda.totale());
}

SchedaVisuale leggiVisuale(const QString &link)
{
    SchedaVisuale s;
    const auto ind = analizza(link);
    // An unparsable link gives no parameters, and so an unstarted sheet.
    const ParametriLink p = ind ? ind->parametri() : ParametriLink();
    const auto frecce = p.valore(QStringLiteral("frecce"));
    const auto bersagli = p.valore(QStringLiteral("bersagli"));
    if (!frecce || !bersagli) {
        // `iniziata` stays false: one end holding one empty target.
        s.volee = {SchedaVisuale::_creaVoleeVota(1)};
        return s;
    }
    s.iniziata = true;
    // An unreadable count falls back to 3 or 1; readable counts are clamped into 1..12, so "20"
    // becomes 12 and "0" becomes 1.
    s.frecce = std::clamp(intero(*frecce).value_or(3), 1, 12);
    s.bersagli = std::clamp(intero(*bersagli).value_or(1), 1, 12);
    // Only the exact text "1" turns on compound.
    s.compound = p.testo(QStringLiteral("comp")) == QLatin1String("1");

    std::optional<QList<VoleeFrecce>> volee;
    if (const auto d = p.valore(QStringLiteral("d")))
        volee = decodificaVolee(*d);
    if (!volee || volee->isEmpty()) {
        s.volee = {SchedaVisuale::_creaVoleeVota(s.bersagli)};
        return s;
    }
    // Ends shorter than `bersagli` are padded with empty targets; longer ends are kept as they
    // are.
    for (VoleeFrecce &v : *volee)
        while (v.size() < s.bersagli)
            v.append(BersaglioFrecce());
    s.volee = std::move(*volee);
    return s;
}

QString scriviVisuale(const QString &linkAperto, const SchedaVisuale &scheda)
{
    const auto ind = analizza(linkAperto);
    // The query is kept behind a "?" even when it is empty; an unparsable link keeps its raw text
    // before "#".
    const QString inizio = ind ? ind->base() + QLatin1Char('?') + ind->query : prima(linkAperto, u"#");
    QString link = inizio + QStringLiteral("#frecce=") + QString::number(scheda.frecce)
                   + QStringLiteral("&bersagli=") + QString::number(scheda.bersagli)
                   + QStringLiteral("&d=") + codificaVolee(scheda.volee)
                   + QStringLiteral("&tot=") + QString::number(scheda.totale(visualePerLink(linkAperto)));
    if (scheda.compound)
        link += QStringLiteral("&comp=1");
    return link;
}

std::optional<QByteArray> base64Rigoroso(const QString &testo)
{
    // Padding is required, so the length must be a multiple of 4: "QQ" fails while "QQ==" passes.
    if (testo.size() % 4 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const char16_t u = testo[i].unicode();
        const bool alfabeto = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')
                              || u == '+' || u == '/';
        if (alfabeto)
            continue;
        // "=" only as the last one or two characters.
        const bool riempimento = u == '='
                                 && (i == testo.size() - 1 || (i == testo.size() - 2 && testo[i + 1] == u'='));
        if (!riempimento)
            return std::nullopt;
    }
    // The Latin-1 conversion is exact because every character was checked to be ASCII. The text is
    // also the reference for the re-encoding check: "QR==" decodes to the same byte as "QQ==" but
    // re-encodes to "QQ==", so it is rejected.
    const QByteArray ascii = testo.toLatin1();
    auto risultato = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!risultato)
        return std::nullopt;
    // Non-zero spare bits in the last group would decode to the same bytes.
    if (risultato.decoded.toBase64() != ascii)
        return std::nullopt;
    return std::move(risultato.decoded);
}

std::optional<QStringList> decodificaCelle(const QString &valore, QString *errore)
{
    const auto documento = decodificaJson(valore, errore);
    if (!documento)
        return std::nullopt;
    if (!documento->is_array()) {
        imposta(errore, QStringLiteral("i dati non sono una lista"));
        return std::nullopt;
    }
    QStringList celle;
    for (const Json &v : *documento)
        celle.append(v.is_null() ? QString() : json::qstr(v));
    return celle;
}

std::optional<QList<VoleeFrecce>> decodificaVolee(const QString &valore, QString *errore)
{
    const auto documento = decodificaJson(valore, errore);
    if (!documento)
        return std::nullopt;
    const QString forma = QStringLiteral("le frecce non hanno la forma attesa");
    if (!documento->is_array()) {
        imposta(errore, forma);
        return std::nullopt;
    }
    QList<VoleeFrecce> volee;
    for (const Json &v : *documento) {
        if (!v.is_array()) {
            imposta(errore, forma);
            return std::nullopt;
        }
        VoleeFrecce volee1;
        for (const Json &b : v) {
            if (!b.is_array()) {
                imposta(errore, forma);
                return std::nullopt;
            }
            BersaglioFrecce bersaglio;
            for (const Json &f : b) {
                // Each arrow must be a list starting with three numbers; extra items are ignored.
                // A single malformed arrow fails the whole decode instead of being skipped.
                if (!f.is_array() || f.size() < 3 || !f[0].is_number() || !f[1].is_number()
                    || !f[2].is_number()) {
                    imposta(errore, forma);
                    return std::nullopt;
                }
                const double numero = f[0].get<double>();
                // Bounding the number keeps `int(numero)` in range; fractions truncate toward
                // zero, so 2.9 becomes 2.
                if (!std::isfinite(numero) || std::abs(numero) > 1e6) {
                    imposta(errore, forma);
                    return std::nullopt;
                }
                // Coordinates are stored in thousandths: [1, 250, -500] gives x 0.25 and y -0.5.
                bersaglio.append({int(numero), f[1].get<double>() / 1000.0, f[2].get<double>() / 1000.0});
            }
            volee1.append(bersaglio);
        }
        volee.append(volee1);
    }
    return volee;
}

QString codificaCelle(const QStringList &celle)
{
    Json lista = Json::array();
    for (const QString &c : celle)
        lista.push_back(json::stringa(c));
    return base64Di(json::codifica(lista));
}

QString codificaVolee(const QList<VoleeFrecce> &volee)
{
    Json lista = Json::array();
    for (const VoleeFrecce &v : volee) {
        Json jv = Json::array();
        for (const BersaglioFrecce &b : v) {
            Json jb = Json::array();
            for (const Freccia &f : b)
                jb.push_back(Json::array({f.numero, inMillesimi(f.x), inMillesimi(f.y)}));
            jv.push_back(jb);
        }
        lista.push_back(jv);
    }
    return base64Di(json::codifica(lista));
}

QString codificaComponente(const QString &testo)
{
    // `toPercentEncoding` already leaves letters, digits and "-._~" alone; the extra exclusions
    // keep "!*'()" as well.
    return QString::fromLatin1(QUrl::toPercentEncoding(testo, QByteArrayLiteral("!~*'()")));
}

QString codificaValore(const QString &testo, bool spaziInChiaro)
{
    QString out;
    out.reserve(testo.size());
    for (QChar c : testo) {
        switch (c.unicode()) {
        // "%" must be escaped so that decoding cannot read it as the start of an escape; "&", "#",
        // "+" and "=" would split or alter the parameters. For example, "a&b=c" is written as
        // "a%26b%3Dc".
        case '%': out += QLatin1String("%25"); break;
        case '&': out += QLatin1String("%26"); break;
        case '#': out += QLatin1String("%23"); break;
        case '+': out += QLatin1String("%2B"); break;
        case '=': out += QLatin1String("%3D"); break;
        // A raw blank kept here is read back as "%20" by `analizza` and as a blank by the decoder.
        case ' ': out += spaziInChiaro ? QStringLiteral(" ") : QStringLiteral("%20"); break;
        default: out += c;
        }
    }
    return out;
}

QString decodificaComponente(const QString &testo)
{
    // Text with nothing to decode is returned as it stands.
    if (!testo.contains(QLatin1Char('%')) && !testo.contains(QLatin1Char('+')))
        return testo;
    // Runs of %XX are gathered as bytes and read as UTF-8 together.
    QString out;
    QByteArray byte;
    const auto svuota = [&] {
        if (!byte.isEmpty()) {
            out += QString::fromUtf8(byte);
            byte.clear();
        }
    };
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo[i];
        // Two hex digits must follow, so a trailing "%4" or a "%zz" stays literal text.
        if (c == QLatin1Char('%') && i + 2 < testo.size() && esadecimale(testo[i + 1]) >= 0
            && esadecimale(testo[i + 2]) >= 0) {
            // Consecutive escapes gather into one byte run: "%C3%A8" becomes two bytes decoded
            // together as "è". A run that is not valid UTF-8 is converted with replacement
            // characters.
            byte.append(char(esadecimale(testo[i + 1]) * 16 + esadecimale(testo[i + 2])));
            i += 2;
            continue;
        }
        svuota();
        // A "+" outside an escape becomes a blank, while "%2B" decodes to a literal "+".
        out += c == QLatin1Char('+') ? QChar(u' ') : c;
    }
    svuota();
    return out;
}

} // namespace LinkScore
