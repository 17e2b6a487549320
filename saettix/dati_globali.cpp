/*
 * Implements the session helpers that read the logged-in roles, pick the logo by date and check
 * for a birthday. All of them use DatiGlobali's static state and its replaceable `oggi` clock.
 */
#include "dati_globali.h"

#include <algorithm>

namespace {

// Strict whole-number parse: digits with an optional sign, nothing around them.
std::optional<int> intero(const QString &s)
{
    if (s.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool cifra = c >= u'0' && c <= u'9';
        // A sign is allowed only as the first of at least two characters. So "-", "+" and " 5" are
        // rejected, while "+5" gives 5. toInt still turns an overflowing number into nullopt.
        if (!cifra && !(i == 0 && s.size() > 1 && (c == u'+' || c == u'-')))
            return std::nullopt;
    }
    bool ok = false;
    const int n = s.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

} // namespace

bool DatiGlobali::haQualcheRuolo()
{
    return std::any_of(tokenRuoli.begin(), tokenRuoli.end(), [](const QString &t) { return haRuolo(t); });
}

QString DatiGlobali::percorsoLogo()
{
    const QDate d = oggi();
    const bool natale = (d.month() == 12 && d.day() >= 8) || (d.month() == 1 && d.day() <= 6);
    return natale ? QStringLiteral("assets/images/Saettix_natale.png")
                  : QStringLiteral("assets/images/logo.png");
}

bool DatiGlobali::isCompleanno()
{
    const QString data = json::testo(arciere, "data_di_nascita").trimmed();
    if (data.isEmpty())
        return false;

    std::optional<int> giorno, mese;
    if (data.contains(u'/')) {
        const QStringList parti = data.split(u'/');
        if (parti.size() < 2)
            return false;
        giorno = intero(parti[0]);
        mese = intero(parti[1]);
    } else if (data.contains(u'-')) {
        const QStringList parti = data.split(u'-');
        if (parti.size() < 2)
            return false;
        // A four-digit first part is read as year-month-day. The day part loses anything after a
        // blank, so "yyyy-MM-dd hh:mm" still matches. Otherwise the day comes first, as in the
        // slash form, where two parts are enough.
        if (parti[0].size() == 4) {
            if (parti.size() < 3)
                return false;
            mese = intero(parti[1]);
            giorno = intero(parti[2].section(u' ', 0, 0));
        } else {
            giorno = intero(parti[0]);
            mese = intero(parti[1]);
        }
    } else {
        return false;
    }
    if (!giorno || !mese)
        return false;
    const QDate d = oggi();
    return *giorno == d.day() && *mese == d.month();
}
