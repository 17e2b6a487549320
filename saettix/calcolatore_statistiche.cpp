/*
 * Computes training statistics from score-sheet links. Each link is parsed, and either its "data"
 * query parameter or its "d" fragment parameter is decoded as strict base64 JSON. A "data" table
 * holds cell texts; a "d" value holds drawn ends with arrow coordinates. Both are folded into one
 * DatiStatisticiAllenamento. That accumulator keeps a list of per-zone counts, seeded with the 13
 * known zones in kZoneNote order, plus totals of arrows, points and ends. Known zones take a fast
 * index path, and any other text is added as a zone of its own. A fault in one link writes a
 * console line and does not stop the others.
 */
#include "calcolatore_statistiche.h"

#include "link_score.h"
#include "toolkit/console.h"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

constexpr std::array<const char *, 13> kZoneNote = {
    "11", "X", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "M"};
constexpr int kIndiceM = 12;

// Index among the known zones of an upper-case ASCII zone text, -1 otherwise.
int indiceZonaNota(std::string_view t)
{
    if (t.size() == 1) {
        const char c = t[0];
        if (c == 'X')
            return 1;
        if (c == 'M')
            return kIndiceM;
        // Digits map so that "9" is index 3 and "1" is index 11; '7' gives 3 + 2 = 5, which is "7"
        // in kZoneNote.
        if (c >= '1' && c <= '9')
            return 3 + ('9' - c);
        return -1;
    }
    if (t == "10")
        return 2;
    if (t == "11")
        return 0;
    return -1;
}

// Points of a known zone index.
constexpr std::array<int, 13> kPuntiZone = {11, 10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

bool spazioAscii(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Known-zone index of a drawn arrow: field-face limits or the full ten-ring ones.
int indiceZonaDaCoordinate(bool campagna, double x, double y)
{
    // The distance is reduced by 0.035 and clamped at 0. For (0.06, 0.08) that gives 0.1 − 0.035 =
    // 0.065, which on a full face lands at index 2, "10", and on a field face at index 6, "6".
    double r = std::sqrt(x * x + y * y) - 0.035;
    if (r < 0)
        r = 0;
    if (!(r <= 1))   // also NaN
        return kIndiceM;
    if (campagna) {
        // "6" .. "1" sit at indices 6 .. 11
        if (r <= 0.1) return 6;
        if (r <= 0.2) return 7;
        if (r <= 0.4) return 8;
        if (r <= 0.6) return 9;
        if (r <= 0.8) return 10;
        return 11;
    }
    // On a full face each band is 0.1 wide: r in (0.1, 0.2] gives index 3, "9", and only r ≤ 0.05
    // is "X".
    if (r <= 0.05)
        return 1;   // "X"
    static constexpr double kLimiti[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    for (int i = 0; i < 9; ++i)
        if (r <= kLimiti[i])
            return 2 + i;
    return 11;      // "1"
}

void segnalaErrore(const QString &errore)
{
    tk::console(QStringLiteral("Errore parsing score per statistiche: ") + errore);
}

// Text form of a cell: strings as they are, numbers in digits, null as not shot.
void aggiungiCella(DatiStatisticiAllenamento &dati, const Json &cella, int &aggiunte)
{
    // Null cells and empty strings are unshot. They add nothing and do not count toward ends.
    if (cella.is_null())
        return;
    if (cella.is_string()) {
        const std::string &s = cella.get_ref<const std::string &>();
        if (s.empty())
            return;
        dati.aggiungiPunteggio(std::string_view(s));
    } else {
        dati.aggiungiPunteggio(json::qstr(cella));
    }
    ++aggiunte;
}

// Coordinate `indice` of a drawn arrow (a JSON list).
tk::Esito<double> numeroFreccia(const Json &freccia, size_t indice)
{
    // Index 0 of an arrow list is never read; the coordinates are at 1 and 2.
    if (indice >= freccia.size())
        return tk::Errore{QStringLiteral("freccia incompleta")};
    const Json &v = freccia[indice];
    if (!v.is_number())
        return tk::Errore{QStringLiteral("coordinata non numerica")};
    return v.get<double>();
}

// The JSON of a sheet parameter, in strict base64.
tk::Esito<Json> decodifica(const QString &parametro, json::Atteso atteso)
{
    const std::optional<QByteArray> byte = LinkScore::base64Rigoroso(parametro);
    if (!byte)
        return tk::Errore{QStringLiteral("base64 non valido")};
    return json::leggi(*byte, atteso);
}

} // namespace

void DatiStatisticiAllenamento::aggiungiZonaNota(int indice)
{
    // Valid only for indices 0..12. Those seeded entries keep distribuzione[i] paired with
    // kZoneNote[i] and kPuntiZone[i], since extra zones are only appended after them.
    ++distribuzione[size_t(indice)].second;
    ++frecceTotali;
    puntiTotali += kPuntiZone[size_t(indice)];
}

DatiStatisticiAllenamento::DatiStatisticiAllenamento()
{
    // Every known zone is seeded at count 0, so the fast path can index them directly and
    // conteggio finds them even when unused.
    distribuzione.reserve(kZoneNote.size());
    for (const char *z : kZoneNote)
        distribuzione.emplace_back(QString::fromLatin1(z), 0);
}

int DatiStatisticiAllenamento::conteggio(const QString &zona) const
{
    for (const auto &[z, n] : distribuzione)
        if (z == zona)
            return n;
    return 0;
}

void DatiStatisticiAllenamento::aggiungiPunteggio(QStringView zona)
{
    // Fast path: short ASCII texts, the cells that sheets hold.
    const QStringView nuda = zona.trimmed();
    // Only texts of at most four characters fit buf. Longer or non-ASCII texts go straight to the
    // slow path, and a–z are upper-cased so "x" and "m" match.
    if (nuda.size() <= 4) {
        char buf[4];
        bool ascii = true;
        for (qsizetype i = 0; i < nuda.size(); ++i) {
            const char16_t c = nuda[i].unicode();
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            buf[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
        }
        if (ascii) {
            const int i = indiceZonaNota(std::string_view(buf, size_t(nuda.size())));
            if (i >= 0) {
                aggiungiZonaNota(i);
                return;
            }
        }
    }

    // Slow path: an exact upper-case match against the whole list, including zones added earlier.
    // A repeated unknown text such as "T" therefore keeps one entry with a rising count.
    const QString t = nuda.toString().toUpper();
    bool trovata = false;
    for (auto &[z, n] : distribuzione) {
        if (z == t) {
            ++n;
            trovata = true;
            break;
        }
    }
    if (!trovata) {
        // "0" counts as a miss, M, rather than as a zone of its own.
        if (t == QLatin1String("0"))
            ++distribuzione[kIndiceM].second;
        else
            distribuzione.emplace_back(t, 1);
    }
    ++frecceTotali;
    // X adds 10 points and M adds none. A text that reads as an integer adds its value, so "07"
    // adds 7 (and becomes its own zone); any other text counts as an arrow with no points.
    if (t == QLatin1String("X"))
        puntiTotali += 10;
    else if (t != QLatin1String("M")) {
        bool ok = false;
        const int v = t.toInt(&ok);
        if (ok)
            puntiTotali += v;
    }
}

void DatiStatisticiAllenamento::aggiungiPunteggio(std::string_view utf8)
{
    // Only ASCII whitespace is trimmed here; the QString overload trims again with Qt's rules.
    size_t inizio = 0, fine = utf8.size();
    while (inizio < fine && spazioAscii(utf8[inizio]))
        ++inizio;
    while (fine > inizio && spazioAscii(utf8[fine - 1]))
        --fine;
    if (fine - inizio <= 4) {
        char buf[4];
        bool ascii = true;
        for (size_t i = inizio; i < fine; ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            buf[i - inizio] = (c >= 'a' && c <= 'z') ? char(c - 32) : char(c);
        }
        if (ascii) {
            const int i = indiceZonaNota(std::string_view(buf, fine - inizio));
            if (i >= 0) {
                aggiungiZonaNota(i);
                return;
            }
        }
    }
    // The whole untrimmed text is passed on, and the QString overload repeats the trim and the
    // fast check before the slow one.
    aggiungiPunteggio(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString CalcolatoreStatistiche::calcolaPunteggioDaCoordinate(const QString &link, double x, double y)
{
    // Any link containing "HF" uses the field-face limits. x and y are used as given, unlike in
    // aggiungiVisuale, which divides by 1000 first.
    return QString::fromLatin1(
        kZoneNote[size_t(indiceZonaDaCoordinate(link.contains(QLatin1String("HF")), x, y))]);
}

// A table sheet (its "data" parameter): ends are the filled cells / 3, rounded up,
// whatever the kind.
tk::Esito<> CalcolatoreStatistiche::aggiungiTabella(DatiStatisticiAllenamento &dati, const QString &data)
{
    const tk::Esito<Json> celle = decodifica(data, json::Atteso::Lista);
    if (!celle)
        return tk::Errore{celle.errore()};
    int aggiunte = 0;
    for (const Json &cella : *celle)
        aggiungiCella(dati, cella, aggiunte);
    // Seven filled cells give (7 + 2) / 3 = 3 ends.
    if (aggiunte > 0)
        dati.voleeTotali += (aggiunte + 2) / 3;
    return tk::riuscito;
}

// A drawn sheet (its "d" parameter): every end counts, empty or not; arrows are
// scored from their position. What was added before a fault stays.
tk::Esito<> CalcolatoreStatistiche::aggiungiVisuale(DatiStatisticiAllenamento &dati, const QString &d, bool campagna)
{
    const tk::Esito<Json> letto = decodifica(d, json::Atteso::Valore);
    if (!letto)
        return tk::Errore{letto.errore()};
    const tk::Errore forma{QStringLiteral("forma dei dati non valida")};
    const Json &volee = *letto;
    if (!volee.is_array())
        return forma;
    for (const Json &v : volee) {
        // The end is counted before its shape is checked, so a malformed end still adds one end
        // before the error is returned.
        ++dati.voleeTotali;
        if (!v.is_array())
            return forma;
        for (const Json &bersaglio : v) {
            if (!bersaglio.is_array())
                return forma;
            for (const Json &freccia : bersaglio) {
                if (!freccia.is_array())
                    return tk::Errore{QStringLiteral("freccia non valida")};
                const tk::Esito<double> x = numeroFreccia(freccia, 1);
                if (!x)
                    return tk::Errore{x.errore()};
                const tk::Esito<double> y = numeroFreccia(freccia, 2);
                if (!y)
                    return tk::Errore{y.errore()};
                // Stored coordinates are divided by 1000. For (300, 400) the distance is 0.5, less
                // 0.035 is 0.465, which is index 6, "6", on a full face.
                dati.aggiungiZonaNota(indiceZonaDaCoordinate(campagna, *x / 1000.0, *y / 1000.0));
            }
        }
    }
    return tk::riuscito;
}

void CalcolatoreStatistiche::aggiungiLink(DatiStatisticiAllenamento &dati, const QString &link)
{
    const std::optional<IndirizzoLink> indirizzo = LinkScore::analizza(link);
    if (!indirizzo) {
        // A blank link is skipped silently; any other link that fails to parse is reported.
        if (!link.trimmed().isEmpty())
            segnalaErrore(QStringLiteral("indirizzo non valido"));
        return;
    }

    // When there is a "data" query parameter it wins, and the fragment is not examined.
    if (const std::optional<QString> data = indirizzo->parametriQuery().valore(QStringLiteral("data"))) {
        if (const tk::Esito<> aggiunto = aggiungiTabella(dati, *data); !aggiunto)
            segnalaErrore(aggiunto.errore());
        return;
    }

    // With no fragment, or no "d=" in it, the link adds nothing and logs nothing.
    if (!indirizzo->frammento || !indirizzo->frammento->contains(QLatin1String("d=")))
        return;
    const std::optional<QString> d = leggiParametri(*indirizzo->frammento).valore(QStringLiteral("d"));
    if (!d)
        return;
    if (const tk::Esito<> aggiunto = aggiungiVisuale(dati, *d, link.contains(QLatin1String("HF"))); !aggiunto)
        segnalaErrore(aggiunto.errore());
}

DatiStatisticiAllenamento CalcolatoreStatistiche::calcola(const QStringList &elencoScore)
{
    DatiStatisticiAllenamento dati;
    for (const QString &link : elencoScore)
        aggiungiLink(dati, link);
    return dati;
}

DatiStatisticiAllenamento CalcolatoreStatistiche::calcola(const Json &elencoScore)
{
    DatiStatisticiAllenamento dati;
    if (!elencoScore.is_array())
        return dati;
    for (const Json &voce : elencoScore)
        aggiungiLink(dati, json::qstr(voce));
    return dati;
}
