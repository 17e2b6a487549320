// The amount reader against a reading of its own: "[+|-]digits[.digits]" with at most 13
// whole digits and at least one digit, blanks around it ignored, in cents with the third
// decimal rounding half up (away from zero for a negative amount); anything else refused.
#include "argomenti.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::optional<qint64> atteso(QByteArray t)
{
    t = t.trimmed();
    bool negativo = false;
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) {
        negativo = t[0] == '-';
        t.remove(0, 1);
    }
    qint64 interi = 0, centesimi = 0;
    int cifreIntere = 0, decimali = 0;
    bool punto = false, arrotonda = false;
    for (char c : t) {
        if (c == '.' && !punto) {
            punto = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        if (!punto) {
            if (++cifreIntere > 13)
                return std::nullopt;
            interi = interi * 10 + (c - '0');
        } else if (++decimali <= 2) {
            centesimi = centesimi * 10 + (c - '0');
        } else if (decimali == 3) {
            arrotonda = c >= '5';
        }
    }
    if (cifreIntere + decimali == 0)
        return std::nullopt;
    if (decimali == 1)
        centesimi *= 10;
    const qint64 c = interi * 100 + centesimi + (arrotonda ? 1 : 0);
    return negativo ? -c : c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    const QByteArray campo(reinterpret_cast<const char *>(dati), qsizetype(n));
    const std::optional<qint64> letto = srv::Argomenti({campo}).importo(0);
    const std::optional<qint64> giusto = atteso(campo);
    if (letto != giusto) {
        std::fprintf(stderr, "fuzz importo: \"%s\" letto %s, atteso %s\n", campo.constData(),
                     letto ? QByteArray::number(*letto).constData() : "rifiuto",
                     giusto ? QByteArray::number(*giusto).constData() : "rifiuto");
        std::abort();
    }
    return 0;
}
