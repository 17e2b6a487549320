// The application's reader of typed amounts, the Italian way (`Importo::leggi`). The
// input's first byte chooses how the rest is read:
// - even: as typed text. Checks: whatever reads is within the bound and reads back the
//   same from its own printed forms (`cifre`, `comando`), with blanks around it and with
//   a sign put before it; a text with a character no amount has, two commas or a dot
//   after the comma does not read.
// - odd: as an amount (sign and cents, 8 bytes) and a way of writing it: thousands dots
//   or none, one or two decimals after a comma, a decimal point, more decimals (rounded
//   half away from zero), blanks and a sign. Checks: it reads as that amount, and not at
//   all beyond the bound.
#include "Contabilita/importo.h"

#include <QtEndian>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void guasto(const char *cosa, const QString &testo, std::optional<Importo> letto, qint64 atteso = 0)
{
    std::fprintf(stderr, "fuzz importo italiano: %s\n\"%s\" letto %s, atteso %lld\n", cosa, qPrintable(testo),
                 letto ? QByteArray::number(letto->centesimi()).constData() : "nulla", atteso);
    std::abort();
}

void comeTesto(const QString &testo)
{
    const std::optional<Importo> letto = Importo::leggi(testo);
    const QString t = testo.trimmed();
    const bool estraneo = std::any_of(t.begin(), t.end(), [](QChar c) {
        return !(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u',' && c != u'+' && c != u'-';
    });
    const qsizetype virgola = t.indexOf(u',');
    if (letto && (estraneo || t.count(u',') > 1 || (virgola >= 0 && t.indexOf(u'.', virgola) >= 0)))
        guasto("un testo che non è un importo è letto", testo, letto);
    if (!letto)
        return;
    const qint64 c = letto->centesimi();
    if (c > Importo::massimoCentesimi || c < -Importo::massimoCentesimi)
        guasto("un importo oltre il limite è letto", testo, letto);
    for (const QString &scritto : {letto->cifre(), letto->comando(), " " + testo + "\t"})
        if (Importo::leggi(scritto) != letto)
            guasto("un importo letto non si rilegge uguale dalla sua forma scritta", scritto, Importo::leggi(scritto), c);
    if (!t.startsWith(u'-') && !t.startsWith(u'+')) {
        if (Importo::leggi("-" + t) != -*letto)
            guasto("col segno meno non si legge l'opposto", "-" + t, Importo::leggi("-" + t), -c);
        if (Importo::leggi("+" + t) != letto)
            guasto("col segno più non si legge lo stesso", "+" + t, Importo::leggi("+" + t), c);
    }
}

void comeImporto(const uint8_t *dati, size_t n)
{
    if (n < 10)
        return;
    const quint64 grezzo = qFromBigEndian<quint64>(dati);
    const quint8 modo = dati[8], altre = dati[9];
    // Mostly within the bound, now and then just past it.
    const qint64 limite = Importo::massimoCentesimi + ((modo & 0x80) ? 1000 : 1);
    const qint64 assoluto = qint64(grezzo % quint64(limite));
    const bool negativo = modo & 1;
    const qint64 euro = assoluto / 100, cent = assoluto % 100;
    QString interi = QString::number(euro);
    if ((modo & 2) && euro >= 1000) {   // thousands dots
        for (qsizetype i = interi.size() - 3; i > 0; i -= 3)
            interi.insert(i, u'.');
    }
    QString testo;
    qint64 atteso = assoluto;
    switch ((modo >> 2) & 3) {
    case 0:   // two decimals after a comma
        testo = interi + u',' + QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0'));
        break;
    case 1:   // one decimal, or none when there are no cents
        if (cent % 10 == 0)
            testo = cent ? interi + u',' + QString::number(cent / 10) : interi;
        else
            testo = interi + u',' + QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0'));
        break;
    case 2:   // a decimal point: only without thousands dots
        testo = QString::number(euro) + u'.' + QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0'));
        break;
    case 3: {   // more decimals: rounded half away from zero on the third
        const int terza = altre % 10;
        testo = interi + u',' + QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0')) + QString::number(terza)
                + QString::number(altre / 10 % 10);
        atteso += terza >= 5 ? 1 : 0;
        break;
    }
    }
    if (negativo)
        testo = u'-' + testo;
    else if (modo & 0x10)
        testo = u'+' + testo;
    if (modo & 0x20)
        testo = QStringLiteral("  ") + testo + QStringLiteral(" ");
    const std::optional<Importo> letto = Importo::leggi(testo);
    if (atteso > Importo::massimoCentesimi) {
        if (letto)
            guasto("un importo oltre il limite è letto", testo, letto, atteso);
        return;
    }
    const qint64 centesimi = negativo ? -atteso : atteso;
    if (!letto || letto->centesimi() != centesimi)
        guasto("un importo scritto all'italiana non è letto come tale", testo, letto, centesimi);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    if (n == 0)
        return 0;
    if (dati[0] & 1)
        comeImporto(dati + 1, n - 1);
    else
        comeTesto(QString::fromUtf8(reinterpret_cast<const char *>(dati + 1), qsizetype(n - 1)));
    return 0;
}
