#pragma once
// Importo: an amount of money as integer cents, the one money type of every screen.
// Sums and comparisons never touch floating point; a real from JSON or typed text is
// rounded to the cent once, when it is read.
//
//     Importo a = Importo::daJson(mov, "importo");            // 150.5 -> 15050 cents
//     std::optional<Importo> b = Importo::leggi(campo->text()); // "150,50" -> 15050
//     a.saldo()     // "€ 150,50"      balances and totals
//     a.dettaglio(true)  // "+ € 150,50"  the movement detail ("-" for an expense)
//     a.riga(true)  // "+ €150,50"     movement rows ("-" for an expense)
//     a.semplice()  // "€150,50"       fee and print rows
//     a.pdf()       // "EUR 150,50"    the PDF report
//     a.comando()   // "150.5"         command texts: shortest form, always a fraction
//     Importo::testoGrezzo(mov["importo"])  // "150" or "150.0": the number as received
//     Importo::testoCampo(mov["importo"])   // the same, or "1,125" where that would misread
//
// Reading typed text, the one reader of every amount field, the Italian way: blanks
// trimmed, an optional sign; "," is the decimal comma; dots that group the integer
// digits in threes are thousands ("1.000", "12.500", "1.000.000", "1.234,56"); a single
// dot followed by one or two digits is the decimal point ("12.50", "12.5"); any other
// dot does not read ("1.2345", "1.234.56", "0.500", "1.23,4"). More than two decimals
// after a comma are rounded half away from zero. "abc", "nan", "inf", "12€",
// "1,234.56" do not read; a field whose text does not read shows `testoNonValido()`.
// Amounts are bounded by `massimoCentesimi`, which reads and prints back like any
// other; larger values do not read (JSON: count as 0).
//
// A form's amount (movements, fees, the price list, opening balances) is read by
// `leggiModulo`: at most two decimals, at most `massimoModulo` either way, and the sign its
// field takes (`Segno`); a text it refuses comes back with the message
// that says why.
#include "json.h"
#include "toolkit/esito.h"

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class Importo
{
public:
    // 10^15 cents: far beyond any club's books, far from qint64's end.
    static constexpr qint64 massimoCentesimi = 1'000'000'000'000'000LL;
    // € 999999,99: the largest amount a form takes, as the server does (the report shrinks a
    // sum of many that would not fit its box).
    static constexpr qint64 massimoModulo = 99'999'999;

    constexpr Importo() = default;
    static constexpr Importo daCentesimi(qint64 c) { return Importo(c); }
    constexpr qint64 centesimi() const { return m_centesimi; }

    // A JSON number (integer or real) rounded to the cent; absent, null, another
    // kind or a value beyond the bound give 0.
    static Importo daJson(const Json &valore);
    static Importo daJson(const Json &oggetto, const char *chiave);
    // Typed text (see above); nullopt when it does not read.
    static std::optional<Importo> leggi(const QString &testo);
    // A form field: blank is 0, otherwise as `leggi`.
    static std::optional<Importo> leggiCampo(const QString &testo)
    {
        return testo.trimmed().isEmpty() ? std::optional<Importo>(Importo()) : leggi(testo);
    }
    // Typed text, 0 when it does not read.
    static Importo leggiOppureZero(const QString &testo) { return leggi(testo).value_or(Importo()); }
    // What a form's amount may be beyond the bound: a movement's and an assigned fee's
    // above zero, a price-list item's not below it.
    enum class Segno { Qualsiasi, NonNegativo, Positivo };
    // A form field: blank is 0, otherwise as `leggi`, with at most two decimals (further
    // zeros aside), at most `massimoModulo` either way (also a text of digits too long to
    // read) and of `segno`; else the message of the refusal, `testoNonValido()`,
    // `testoDecimali()`, `testoMassimo()`, `testoPositivo()` or `testoNegativo()`.
    static tk::Esito<Importo> leggiModulo(const QString &testo, Segno segno = Segno::Qualsiasi);
    // "Importo non valido.": the message of every field whose text does not read.
    static QString testoNonValido();
    static QString testoDecimali();   // "Inserisci al massimo due decimali (es. 12,50)."
    static QString testoMassimo();    // "L'importo massimo è € 999999,99."
    static QString testoPositivo();   // "Inserisci un importo superiore a 0."
    static QString testoNegativo();   // "L'importo non può essere negativo."

    QString cifre() const;                  // "1250,50", "-20,00"
    QString saldo() const;                  // "€ 1250,50"
    QString dettaglio(bool entrata) const;  // "+ € 30,00" / "- € 30,00"
    QString riga(bool entrata) const;       // "+ €30,00" / "- €30,00"
    QString semplice() const;               // "€50,00"
    QString pdf() const;                    // "EUR 1234,50"
    QString comando() const;                // "50.0", "12.5", "12.34", "0.0"
    // The text form of a JSON number as received: "150", "150.0", "150.5"; "0" when
    // absent, null or not a number.
    static QString testoGrezzo(const Json &valore);
    // A field's starting text: `testoGrezzo`, or `cifre` when that would read as
    // another amount (a real with three decimals, "1.125", reads as thousands).
    static QString testoCampo(const Json &valore);

    constexpr bool negativo() const { return m_centesimi < 0; }
    constexpr Importo operator-() const { return Importo(-m_centesimi); }
    constexpr Importo &operator+=(Importo o) { m_centesimi += o.m_centesimi; return *this; }
    constexpr Importo &operator-=(Importo o) { m_centesimi -= o.m_centesimi; return *this; }
    friend constexpr Importo operator+(Importo a, Importo b) { return a += b; }
    friend constexpr Importo operator-(Importo a, Importo b) { return a -= b; }
    friend constexpr bool operator==(Importo, Importo) = default;
    friend constexpr auto operator<=>(Importo, Importo) = default;

private:
    constexpr explicit Importo(qint64 c) : m_centesimi(c) {}
    qint64 m_centesimi = 0;
};
