/*
 * Reads command fields, each given as raw bytes, into typed values. Every reader gives nullopt
 * instead of a partial or clamped value. The free functions take any byte view, and the Argomenti
 * members apply them to one stored field by index.
 */
#include "argomenti.h"

#include <QDate>

namespace srv {

// The bounds are inclusive, and toLongLong fails on non-digits and on values beyond qint64. For
// example, " 42 " with bounds 1 and 100 gives 42, and "101" gives nullopt.
std::optional<qint64> leggiIntero(QByteArrayView testo, qint64 minimo, qint64 massimo)
{
    bool letto = false;
    const qint64 v = testo.trimmed().toLongLong(&letto);
    return letto && v >= minimo && v <= massimo ? std::optional<qint64>(v) : std::nullopt;
}

// Only digits pass, so a sign is refused. At most 18 digits always fits in qint64, which holds up
// to 19, so the conversion cannot overflow. "000" reads as 0 and is refused.
std::optional<qint64> leggiId(QByteArrayView testo)
{
    const QByteArrayView t = testo.trimmed();
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9')
            return std::nullopt;
    const qint64 v = t.toLongLong();
    return v > 0 ? std::optional<qint64>(v) : std::nullopt;
}

// A padded base64 length of n decodes to at least n/4*3-2 bytes, so an overlong text is refused
// before any decoding. For example, 8 characters give at least 4 bytes, which a massimo of 3
// refuses.
std::optional<QByteArray> leggiBase64(QByteArrayView testo, qsizetype massimo)
{
    if (testo.size() % 4 != 0 || testo.size() / 4 * 3 - 2 > massimo)
        return std::nullopt;
    auto r = QByteArray::fromBase64Encoding(testo.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!r || r.decoded.size() > massimo)
        return std::nullopt;
    return std::move(r.decoded);
}

std::optional<QString> Argomenti::testoSenzaSeparatore(qsizetype i) const
{
    return m_campi[i].contains("||") ? std::nullopt : std::optional<QString>(testo(i));
}

std::optional<QString> Argomenti::tessera(qsizetype i) const
{
    // The length counts UTF-16 units of the trimmed text.
    const QString t = testo(i).trimmed();
    return t.isEmpty() || t.size() > tesseraMassima ? std::nullopt : std::optional<QString>(t);
}

std::optional<QString> Argomenti::data(qsizetype i) const
{
    const QString t = testo(i).trimmed();
    // Exactly ten characters that Qt accepts as an ISO date. A well-formed text with an impossible
    // month or day is refused.
    if (t.size() != 10 || !QDate::fromString(t, Qt::ISODate).isValid())
        return std::nullopt;
    return t;
}

std::optional<qint64> Argomenti::importo(qsizetype i, QString *motivo) const
{
    const auto rifiuto = [motivo](const char *testo) -> std::optional<qint64> {
        if (motivo)
            *motivo = QString::fromUtf8(testo);
        return std::nullopt;
    };
    // Worked example: "-12.500" becomes negativo, interi "12" and decimali "500". The third
    // decimal is '0', so it passes, and the result is -1250. ".5" gives 50 and "12." gives 1200.
    QByteArray t = m_campi[i].trimmed();
    bool negativo = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negativo = t.startsWith('-');
        t.remove(0, 1);
    }
    const qsizetype punto = t.indexOf('.');
    const QByteArray interi = punto < 0 ? t : t.left(punto);
    QByteArray decimali = punto < 0 ? QByteArray() : t.mid(punto + 1);
    if (interi.isEmpty() && decimali.isEmpty())
        return rifiuto(importoNonValido);
    for (const QByteArray &p : {interi, decimali})
        for (char c : p)
            if (c < '0' || c > '9')
                return rifiuto(importoNonValido);
    // Digits past the second decimal are allowed only as zeros, so "1.230" passes but "1.234" is
    // refused.
    for (qsizetype k = 2; k < decimali.size(); ++k)
        if (decimali[k] != '0')
            return rifiuto(importoDecimali);
    // Leading zeros aside, more whole digits than the bound's six never fit.
    qsizetype primo = 0;
    while (primo < interi.size() && interi[primo] == '0')
        ++primo;
    const QByteArray cifre = interi.mid(primo);
    // Six whole digits and two decimals top out at 99999999, which is exactly importoMassimo. A
    // lone sign or "." ends up with both parts empty and is refused above.
    if (cifre.size() > 6)
        return rifiuto(importoOltreMassimo);
    // Pads to two digits, so ".5" counts as 50 cents, not 5.
    decimali = decimali.left(2).leftJustified(2, '0');
    const qint64 c = cifre.toLongLong() * 100 + decimali.toLongLong();
    return negativo ? -c : c;
}

std::optional<Json> Argomenti::json(qsizetype i, char apertura) const
{
    std::optional<Json> j = leggiJson(m_campi[i].toStdString());
    // Any apertura other than '[' demands an object.
    if (!j || (apertura == '[' ? !j->is_array() : !j->is_object()))
        return std::nullopt;
    return j;
}

std::optional<QByteArray> Argomenti::testoJson(qsizetype i, char apertura) const
{
    const QByteArray t = m_campi[i].trimmed();
    // Only the first byte and the validity are checked, and no value is built. The trimmed bytes
    // are returned as they are.
    if (!t.startsWith(apertura) || !jsonValido(std::string_view(t.constData(), size_t(t.size()))))
        return std::nullopt;
    return t;
}

} // namespace srv
