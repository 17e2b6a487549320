// The amount reader against a reading of its own: "[+|-]digits[.digits]" with at least one
// digit, blanks around it ignored, in cents; a non-zero digit after the second decimal,
// or more than `importoMassimo` cents, refused; anything else refused.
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
    int cifre = 0, decimali = 0;
    bool punto = false, oltre = false;
    for (char c : t) {
        if (c == '.' && !punto) {
            punto = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        ++cifre;
        if (!punto) {
            if (interi <= srv::importoMassimo)
                interi = interi * 10 + (c - '0');
        } else if (++decimali <= 2) {
            centesimi = centesimi * 10 + (c - '0');
        } else if (c != '0') {
            oltre = true;
        }
    }
    if (cifre == 0 || oltre)
        return std::nullopt;
    if (decimali == 1)
        centesimi *= 10;
    if (interi > srv::importoMassimo / 100)
        return std::nullopt;
    const qint64 c = interi * 100 + centesimi;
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
