#pragma once
// The fields of a command after its name, UTF-8 as received (they and the reply stay
// bytes, so that large JSON arguments are never widened), and their readers. Each reader
// takes one field as what the command expects and gives nullopt when it does not hold
// one, so that a handler only checks and answers `no`:
//
//     const std::optional<qint64> anno = a.id(0), importo = a.importo(2);
//     if (!anno || !importo)
//         return no;
//
// Readers of numbers, cards, dates and base64 ignore spaces around the field; `testo`
// gives it as sent. The same readers serve parts of a path (`leggiId`).
#include "json_server.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <limits>
#include <optional>

namespace srv {

// The plain replies of a refusal and of a success, and the "No" of the reads that have
// nothing to give (a photo, a token, a file).
inline const QByteArray no = QByteArrayLiteral("no");
inline const QByteArray ok = QByteArrayLiteral("ok");
inline const QByteArray nessuno = QByteArrayLiteral("No");

// € 999999,99 in cents: the largest amount the application's forms take.
inline constexpr qint64 importoMassimo = 99'999'999;
// The application's messages of a refused amount.
inline constexpr const char *importoNonValido = "Importo non valido.";
inline constexpr const char *importoDecimali = "Inserisci al massimo due decimali (es. 12,50).";
inline constexpr const char *importoOltreMassimo = "L'importo massimo è € 999999,99.";
inline constexpr const char *importoNonPositivo = "Inserisci un importo superiore a 0.";
inline constexpr const char *importoNegativo = "L'importo non può essere negativo.";

// Longer card numbers are refused (the federation's are short whole numbers).
inline constexpr qsizetype tesseraMassima = 16;

// A whole number in base 10, an optional sign first, within [minimo, massimo].
std::optional<qint64> leggiIntero(QByteArrayView testo, qint64 minimo = std::numeric_limits<qint64>::min(),
                                  qint64 massimo = std::numeric_limits<qint64>::max());
// An id of a stored row: 1 to 18 ASCII digits, not 0.
std::optional<qint64> leggiId(QByteArrayView testo);
// Strict base64 (every character of the alphabet, padding required) decoding to at most
// `massimo` bytes, refused before decoding when longer.
std::optional<QByteArray> leggiBase64(QByteArrayView testo,
                                      qsizetype massimo = std::numeric_limits<qsizetype>::max());

class Argomenti {
public:
    Argomenti() = default;
    explicit Argomenti(QList<QByteArray> campi) : m_campi(std::move(campi)) {}

    qsizetype size() const { return m_campi.size(); }
    bool isEmpty() const { return m_campi.isEmpty(); }
    const QByteArray &operator[](qsizetype i) const { return m_campi[i]; }

    QString testo(qsizetype i) const { return QString::fromUtf8(m_campi[i]); }
    // The text of the last field while it holds no "||": with one, a text field before
    // it held the separator and the fields moved.
    std::optional<QString> testoSenzaSeparatore(qsizetype i) const;
    // A card number: not empty, at most `tesseraMassima` characters.
    std::optional<QString> tessera(qsizetype i) const;
    std::optional<qint64> id(qsizetype i) const { return leggiId(m_campi[i]); }
    std::optional<qint64> intero(qsizetype i, qint64 minimo = std::numeric_limits<qint64>::min(),
                                 qint64 massimo = std::numeric_limits<qint64>::max()) const
    {
        return leggiIntero(m_campi[i], minimo, massimo);
    }
    // A date "yyyy-MM-dd", as its text.
    std::optional<QString> data(qsizetype i) const;
    // Cents of an amount "[-]digits[.digits]" as the application's forms take it: at most
    // two decimals (zeros after them aside) and at most `importoMassimo` either way. A
    // refusal leaves in `motivo` the application's own message for it.
    std::optional<qint64> importo(qsizetype i, QString *motivo = nullptr) const;
    std::optional<QByteArray> base64(qsizetype i, qsizetype massimo = std::numeric_limits<qsizetype>::max()) const
    {
        return leggiBase64(m_campi[i].trimmed(), massimo);
    }
    // JSON of one kind ('[' a list, '{' an object) within `profonditaMassimaJson`: the
    // value, or the text as sent (trimmed) checked without building it.
    std::optional<Json> json(qsizetype i, char apertura) const;
    std::optional<QByteArray> testoJson(qsizetype i, char apertura) const;

private:
    QList<QByteArray> m_campi;
};

} // namespace srv
