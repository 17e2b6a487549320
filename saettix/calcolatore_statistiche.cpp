#include "calcolatore_statistiche.h"

#include "link_score.h"
#include "toolkit/console.h"

#include <array>
#include <cmath>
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
    if (r <= 0.05)
        return 1;   // "X"
    static constexpr double kLimiti[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    for (int i = 0; i < 9; ++i)
        if (r <= kLimiti[i])
            return 2 + i;
    return 11;      // "1"
}

QString messaggioErrore(const std::exception &e)
{
    if (dynamic_cast<const Json::type_error *>(&e))
        return QStringLiteral("forma dei dati non valida");
    if (dynamic_cast<const Json::out_of_range *>(&e))
        return QStringLiteral("freccia incompleta");
    if (dynamic_cast<const Json::parse_error *>(&e))
        return QStringLiteral("JSON non valido: ") + QString::fromUtf8(e.what());
    return QString::fromUtf8(e.what());
}

void segnalaErrore(const QString &errore)
{
    tk::console(QStringLiteral("Errore parsing score per statistiche: ") + errore);
}

// Text form of a cell: strings as they are, numbers in digits, null as not shot.
void aggiungiCella(DatiStatisticiAllenamento &dati, const Json &cella, int &aggiunte)
{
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

double numeroFreccia(const Json &freccia, size_t indice)
{
    const Json &v = freccia.at(indice);
    if (!v.is_number())
        throw std::invalid_argument("coordinata non numerica");
    return v.get<double>();
}

} // namespace

void DatiStatisticiAllenamento::aggiungiZonaNota(int indice)
{
    ++distribuzione[size_t(indice)].second;
    ++frecceTotali;
    puntiTotali += kPuntiZone[size_t(indice)];
}

DatiStatisticiAllenamento::DatiStatisticiAllenamento()
{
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
        if (t == QLatin1String("0"))
            ++distribuzione[kIndiceM].second;
        else
            distribuzione.emplace_back(t, 1);
    }
    ++frecceTotali;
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
    aggiungiPunteggio(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString CalcolatoreStatistiche::_calcolaPunteggioDaCoordinate(const QString &link, double x, double y)
{
    return QString::fromLatin1(
        kZoneNote[size_t(indiceZonaDaCoordinate(link.contains(QLatin1String("HF")), x, y))]);
}

void CalcolatoreStatistiche::aggiungiLink(DatiStatisticiAllenamento &dati, const QString &link)
{
    const std::optional<IndirizzoLink> indirizzo = LinkScore::analizza(link);
    if (!indirizzo) {
        if (!link.trimmed().isEmpty())
            segnalaErrore(QStringLiteral("indirizzo non valido"));
        return;
    }

    if (const std::optional<QString> data = indirizzo->parametriQuery().valore(QStringLiteral("data"))) {
        // Table sheet: ends are the filled cells / 3, rounded up, whatever the kind.
        try {
            const std::optional<QByteArray> byte = LinkScore::base64Rigoroso(*data);
            if (!byte)
                throw std::invalid_argument("base64 non valido");
            const tk::Esito<Json> letto = json::leggi(*byte, json::Atteso::Lista);
            if (!letto)
                throw std::invalid_argument(letto.errore().toStdString());
            const Json &celle = *letto;
            int aggiunte = 0;
            for (const Json &cella : celle)
                aggiungiCella(dati, cella, aggiunte);
            if (aggiunte > 0)
                dati.voleeTotali += (aggiunte + 2) / 3;
        } catch (const std::exception &e) {
            segnalaErrore(messaggioErrore(e));
        }
        return;
    }

    if (!indirizzo->frammento || !indirizzo->frammento->contains(QLatin1String("d=")))
        return;
    const std::optional<QString> d = leggiParametri(*indirizzo->frammento).valore(QStringLiteral("d"));
    if (!d)
        return;
    // Drawn sheet: every end counts, empty or not; arrows are scored from their position.
    try {
        const std::optional<QByteArray> byte = LinkScore::base64Rigoroso(*d);
        if (!byte)
            throw std::invalid_argument("base64 non valido");
        const tk::Esito<Json> letto = json::leggi(*byte);
        if (!letto)
            throw std::invalid_argument(letto.errore().toStdString());
        const Json &volee = *letto;
        const bool campagna = link.contains(QLatin1String("HF"));
        for (const Json &v : volee.get_ref<const Json::array_t &>()) {
            ++dati.voleeTotali;
            for (const Json &bersaglio : v.get_ref<const Json::array_t &>()) {
                for (const Json &freccia : bersaglio.get_ref<const Json::array_t &>()) {
                    if (!freccia.is_array())
                        throw std::invalid_argument("freccia non valida");
                    const double x = numeroFreccia(freccia, 1) / 1000.0;
                    const double y = numeroFreccia(freccia, 2) / 1000.0;
                    dati.aggiungiZonaNota(indiceZonaDaCoordinate(campagna, x, y));
                }
            }
        }
    } catch (const std::exception &e) {
        segnalaErrore(messaggioErrore(e));
    }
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
