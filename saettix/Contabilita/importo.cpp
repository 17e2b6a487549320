/*
 * Converts between money texts, JSON numbers and integer cents. Every textual path ends in
 * `centesimiDiDecimale`, which takes a normalised "[+-]digits[.digits]" string and rounds to the
 * cent. `leggi` turns Italian-style typed text (comma decimals, dotted thousands) into that shape.
 * `daJson` does the same for reals through their shortest decimal text. `leggiModulo` adds the
 * form rules and maps each refusal to its message, and the formatting methods all build on
 * `conVirgola` or `comando`.
 */
#include "Contabilita/importo.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// Cents of a decimal text "[+-]digits[.digits]" (point already normalised), rounded
// half away from zero; nullopt when the text is not of that shape or too large.
std::optional<qint64> centesimiDiDecimale(std::string_view s)
{
    // A single leading sign is taken off first; a second sign is not a digit and fails at 374.
    bool negativo = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    qint64 interi = 0;
    int cifreIntere = 0, cifreDecimali = 0;
    qint64 decimali = 0;   // first two decimals
    bool arrotonda = false, punto = false;
    for (char ch : s) {
        if (ch == '.') {
            if (punto)
                return std::nullopt;
            punto = true;
            continue;
        }
        if (ch < '0' || ch > '9')
            return std::nullopt;
        const int d = ch - '0';
        if (!punto) {
            // Leading zeros do not count toward the 14-digit limit, so "000012" has two
            // significant digits. The cap also keeps `interi * 100` far inside qint64.
            if (cifreIntere > 0 || d != 0) {
                if (++cifreIntere > 14)   // 10^13 euro, the bound, has 14
                    return std::nullopt;
            }
            interi = interi * 10 + d;
        } else {
            ++cifreDecimali;
            if (cifreDecimali <= 2)
                decimali = decimali * 10 + d;
            else if (cifreDecimali == 3)
                arrotonda = d >= 5;
        }
    }
    // Rejects texts with no digit at all, such as "", "+" or ".", which the loop would otherwise
    // let through as 0.
    const bool cifre = s.find_first_of("0123456789") != std::string_view::npos;
    if (!cifre)
        return std::nullopt;
    // A single decimal is tenths: "12.5" gives decimali 5, raised to 50, for 1250 cents.
    if (cifreDecimali == 1)
        decimali *= 10;
    qint64 c = interi * 100 + decimali + (arrotonda ? 1 : 0);
    if (c > Importo::massimoCentesimi)
        return std::nullopt;
    return negativo ? -c : c;
}

// Shortest text that reads back as `d` ("0.1", "150", "1e+20").
std::string testoBreve(double d)
{
    std::array<char, 64> buf{};
    auto [fine, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), d);
    // Returns an empty string on failure; `centesimiDiDecimale` then refuses it and `daJson` falls
    // back to `llround`.
    return ec == std::errc() ? std::string(buf.data(), fine) : std::string();
}

QString conVirgola(qint64 c)
{
    const qint64 assoluto = c < 0 ? -c : c;
    // Works on the absolute value so the cents pad correctly: -5 cents gives "0,05", and the sign
    // is added in front.
    QString t = QString::number(assoluto / 100) + QLatin1Char(',')
              + QStringLiteral("%1").arg(assoluto % 100, 2, 10, QLatin1Char('0'));
    return c < 0 ? QLatin1Char('-') + t : t;
}

} // namespace

Importo Importo::daJson(const Json &v)
{
    if (v.is_number_integer()) {
        // Unsigned values beyond qint64 and every value beyond the bound read as 0.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            // A JSON integer is a whole number of euros, so it is multiplied by 100 only when
            // within `massimoCentesimi / 100`, which keeps the product from overflowing.
            return u <= std::uint64_t(massimoCentesimi / 100) ? Importo(qint64(u) * 100) : Importo();
        }
        const auto i = v.get<std::int64_t>();
        return (i <= massimoCentesimi / 100 && i >= -massimoCentesimi / 100) ? Importo(i * 100) : Importo();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > double(massimoCentesimi) / 100)
            return {};
        // Rounded on the shortest decimal text, so 1.005 is 1,01 as written, not 1,00.
        const std::string t = testoBreve(d);
        // An exponent form (for example 1e-05) cannot be parsed as a decimal, so it is rounded
        // directly from `d * 100`.
        if (t.find('e') == std::string::npos) {
            if (auto c = centesimiDiDecimale(t))
                return Importo(*c);
        }
        return Importo(std::llround(d * 100));
    }
    return {};
}

Importo Importo::daJson(const Json &oggetto, const char *chiave)
{
    if (!oggetto.is_object())
        return {};
    auto it = oggetto.find(chiave);
    return it == oggetto.end() ? Importo() : daJson(*it);
}

std::optional<Importo> Importo::leggi(const QString &testo)
{
    // Non-ASCII characters such as "€" or full-width digits are refused before any splitting.
    QString t = testo.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar ch : t)
        if (ch.unicode() > 127)
            return std::nullopt;
    QString segno;
    if (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-')) {
        segno = t.front();
        t.remove(0, 1);
    }
    // Dots that group the integer digits in threes: 1.000, 12.500, 1.000.000.
    static const QRegularExpression migliaia(QStringLiteral("^[1-9][0-9]{0,2}(\\.[0-9]{3})+$"));
    QString interi = t, decimali;
    bool separatore = false;
    // A comma is always the decimal separator; everything before it must be plain digits or
    // correct thousands groups (checked at 486).
    if (const qsizetype virgola = t.indexOf(QLatin1Char(',')); virgola >= 0) {
        interi = t.left(virgola);
        decimali = t.mid(virgola + 1);
        separatore = true;
    } else if (t.contains(QLatin1Char('.')) && !migliaia.match(t).hasMatch()) {
        // Otherwise one dot followed by one or two digits is the decimal point.
        const qsizetype punto = t.indexOf(QLatin1Char('.'));
        decimali = t.mid(punto + 1);
        if (decimali.isEmpty() || decimali.size() > 2)
            return std::nullopt;
        interi = t.left(punto);
        separatore = true;
    }
    // Catches a second separator after the first: "1,2,3", or "1,234.56" whose decimals contain a
    // dot.
    if (decimali.contains(QLatin1Char('.')) || decimali.contains(QLatin1Char(',')))
        return std::nullopt;
    if (interi.contains(QLatin1Char('.'))) {
        if (!migliaia.match(interi).hasMatch())
            return std::nullopt;
        interi.remove(QLatin1Char('.'));
    }
    // Rebuilt as sign + plain digits + "." + decimals: "-1.234,56" becomes "-1234.56", which reads
    // as -123456 cents.
    const std::string s = (segno + interi + (separatore ? QLatin1Char('.') + decimali : QString())).toStdString();
    if (auto c = centesimiDiDecimale(s))
        return Importo(*c);
    return std::nullopt;
}

tk::Esito<Importo> Importo::leggiModulo(const QString &testo, Segno segno)
{
    const QString t = testo.trimmed();
    // Blank text reads as 0 here, because `leggiCampo` is used rather than `leggi`.
    const std::optional<Importo> letto = leggiCampo(testo);
    if (!letto) {
        // Digits in the Italian shape, only too many of them: beyond the bound, not unreadable.
        static const QRegularExpression cifre(QStringLiteral("^[+-]?[0-9][0-9.]*(,[0-9]*)?$"));
        // Counts the digits before the comma. More than six is beyond `massimoModulo`, so a long
        // but well-formed number, such as one too long to parse, gets the maximum message instead
        // of "not valid".
        const qsizetype intere = t.section(QLatin1Char(','), 0, 0).count(QRegularExpression(QStringLiteral("[0-9]")));
        return tk::Errore{cifre.match(t).hasMatch() && intere > 6 ? testoMassimo() : testoNonValido()};
    }
    // Only a comma takes more than two decimals (a dot with three digits groups thousands).
    if (const qsizetype virgola = t.indexOf(QLatin1Char(',')); virgola >= 0) {
        // Whatever follows the second decimal must be zeros: "12,500" passes, while "12,505" is
        // refused even though `leggi` would round it to 1251.
        const QString oltre = t.mid(virgola + 3);
        if (std::any_of(oltre.begin(), oltre.end(), [](QChar c) { return c != QLatin1Char('0'); }))
            return tk::Errore{testoDecimali()};
    }
    if (letto->centesimi() > massimoModulo || letto->centesimi() < -massimoModulo)
        return tk::Errore{testoMassimo()};
    // `Positivo` refuses 0, which includes a blank field; `NonNegativo` accepts it.
    if (segno == Segno::Positivo && letto->centesimi() <= 0)
        return tk::Errore{testoPositivo()};
    if (segno == Segno::NonNegativo && letto->negativo())
        return tk::Errore{testoNegativo()};
    return *letto;
}

QString Importo::testoPositivo()
{
    return QStringLiteral("Inserisci un importo superiore a 0.");
}

QString Importo::testoNegativo()
{
    return QStringLiteral("L'importo non può essere negativo.");
}

QString Importo::testoNonValido()
{
    return QStringLiteral("Importo non valido.");
}

QString Importo::testoDecimali()
{
    return QStringLiteral("Inserisci al massimo due decimali (es. 12,50).");
}

QString Importo::testoMassimo()
{
    return QStringLiteral("L'importo massimo è ") + daCentesimi(massimoModulo).saldo() + QLatin1Char('.');
}

QString Importo::cifre() const { return conVirgola(m_centesimi); }
QString Importo::saldo() const { return QStringLiteral("€ ") + cifre(); }
QString Importo::riga(bool entrata) const
{
    return (entrata ? QStringLiteral("+ €") : QStringLiteral("- €")) + cifre();
}
QString Importo::dettaglio(bool entrata) const
{
    return (entrata ? QStringLiteral("+ ") : QStringLiteral("- ")) + saldo();
}
QString Importo::semplice() const { return QStringLiteral("€") + cifre(); }
QString Importo::pdf() const { return QStringLiteral("EUR ") + cifre(); }

QString Importo::comando() const
{
    const qint64 assoluto = m_centesimi < 0 ? -m_centesimi : m_centesimi;
    const qint64 resto = assoluto % 100;
    QString t = QString::number(assoluto / 100) + QLatin1Char('.');
    // A round tenth keeps one decimal, so 1250 cents gives "12.5" and 5000 gives "50.0". 5 cents
    // has a remainder of 5 and gives "0.05".
    if (resto % 10 == 0)
        t += QString::number(resto / 10);
    else
        t += QStringLiteral("%1").arg(resto, 2, 10, QLatin1Char('0'));
    return m_centesimi < 0 ? QLatin1Char('-') + t : t;
}

QString Importo::testoCampo(const Json &v)
{
    const QString grezzo = testoGrezzo(v);
    const std::optional<Importo> letto = leggi(grezzo);
    // The received text is kept only if it reads back as the same amount. The real 1.125 gives
    // "1.125", which `leggi` takes as 1125 euros, so the field shows `cifre()` "1,13" instead.
    return letto && *letto == daJson(v) ? grezzo : daJson(v).cifre();
}

QString Importo::testoGrezzo(const Json &v)
{
    if (v.is_number_integer())
        return QString::fromStdString(v.dump());
    if (v.is_number_float()) {
        std::string t = testoBreve(v.get<double>());
        // The real 150.0 prints as "150", so ".0" is added to keep it distinguishable from the
        // integer 150.
        if (t.find_first_of(".e") == std::string::npos)
            t += ".0";
        return QString::fromStdString(t);
    }
    return QStringLiteral("0");
}
