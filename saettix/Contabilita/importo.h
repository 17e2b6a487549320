#pragma once
// Importo: an amount of money as integer cents, the one money type of every screen.
// Sums and comparisons never touch floating point; a real from JSON or typed text is
// rounded to the cent once, when it is read.
//
//     Importo a = Importo::daJson(mov, "importo");            // 150.5 -> 15050 cents
//     std::optional<Importo> b = Importo::leggi(campo->text()); // "150,50" -> 15050
//     a.saldo()     // "€ 150,50"      balances and totals
//     a.riga(true)  // "+ €150,50"     movement rows ("-" for an expense)
//     a.semplice()  // "€150,50"       fee and print rows
//     a.pdf()       // "EUR 150,50"    the PDF report
//     a.comando()   // "150.5"         command texts: shortest form, always a fraction
//     Importo::testoGrezzo(mov["importo"])  // "150" or "150.0": the number as received
//
// Reading typed text, the one reader of every amount field: blanks trimmed, an
// optional sign, digits with one decimal separator, "," or "."; before a comma, dots
// may group thousands in threes ("1.234,56" is 1234.56, "1.23,4" does not read).
// More than two decimals are rounded half away from zero. "abc", "nan", "inf",
// "12€", "1,234.56" do not read; a field whose text does not read shows
// `testoNonValido()`. Amounts are bounded by `massimoCentesimi`: larger values do
// not read (JSON: count as 0).
#include "json.h"

#include <QString>
#include <QtGlobal>

#include <compare>
#include <optional>

class Importo
{
public:
    // 10^15 cents: far beyond any club's books, far from qint64's end.
    static constexpr qint64 massimoCentesimi = 1'000'000'000'000'000LL;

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
    // "Importo non valido.": the message of every field whose text does not read.
    static QString testoNonValido();

    QString cifre() const;                  // "1250,50", "-20,00"
    QString saldo() const;                  // "€ 1250,50"
    QString riga(bool entrata) const;       // "+ €30,00" / "- €30,00"
    QString semplice() const;               // "€50,00"
    QString pdf() const;                    // "EUR 1234,50"
    QString comando() const;                // "50.0", "12.5", "12.34", "0.0"
    // The text form of a JSON number as received: "150", "150.0", "150.5"; "0" when
    // absent, null or not a number.
    static QString testoGrezzo(const Json &valore);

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
