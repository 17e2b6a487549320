// The slice receiver driven by a list of operations read from the input. Each operation
// is 4 bytes: the owner and file (two of each), the slice number, the total and which
// text goes (slices of a few prepared files, a short or a broken slice, a slice of other
// content), with an optional 8-byte total instead; a slice number from 0xF0 resends an
// acknowledged slice, counted back from the last. Checks: every stored file is the
// slices last acknowledged for it, joined in order, of one total; a refused slice is
// never stored; an older slice than the last acknowledged is refused; nothing beyond the
// byte bound is stored.
#include "ricezione_a_fette.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using srv::RicezioneAFette;
constexpr qsizetype piena = RicezioneAFette::bytePerFetta;

// Slice `k` (from 0) of prepared content `c`: full slices but a short last one of `c`+1 KiB.
QByteArray contenuto(int c, int k, bool ultima)
{
    QByteArray b(ultima ? 1024 * (c + 1) : piena, Qt::Uninitialized);
    quint32 x = 2166136261u ^ quint32(c * 131 + k);
    for (char &ch : b) {
        x = x * 16777619u + 1013904223u;
        ch = char(x >> 24);
    }
    return b;
}

struct Testo {
    QByteArray base64, byte;   // `byte` empty when the text does not decode
};

Testo testo(int scelta, qint64 numero, qint64 totale)
{
    const int c = scelta & 3;
    const bool ultima = numero == totale;
    switch (scelta >> 2) {
    case 0:   // the right slice of content c
    default: {
        const QByteArray b = contenuto(c, int(numero), ultima);
        return {b.toBase64(), b};
    }
    case 1: {   // short although not the last
        const QByteArray b = contenuto(c, int(numero), true);
        return {b.toBase64(), b};
    }
    case 2:   // not base64
        return {QByteArray(RicezioneAFette::caratteriPerFetta, '*'), {}};
    case 3:   // empty
        return {QByteArray(), QByteArray()};
    }
}

[[noreturn]] void guasto(const char *cosa)
{
    std::fprintf(stderr, "fuzz fette: %s\n", cosa);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dati, size_t n)
{
    const qint64 massimo = 4 * piena + 2048;
    RicezioneAFette ricezione(massimo, 3);
    // Per file: the decoded bytes of each slice number last acknowledged, and its total.
    struct Atteso {
        std::map<qint64, QByteArray> fette;
        qint64 totale = 0;
        qint64 ultima = 0;   // the slice last acknowledged
    };
    std::map<std::pair<qint64, QString>, Atteso> attesi;
    size_t i = 0;
    int operazioni = 0;
    while (i + 4 <= n && ++operazioni <= 24) {
        const quint8 chi = dati[i], num = dati[i + 1], tot = dati[i + 2], scelta = dati[i + 3];
        i += 4;
        const qint64 id = 1 + (chi & 1);
        const QString nome = (chi & 2) ? QStringLiteral("b.pdf") : QStringLiteral("a.jpg");
        qint64 totale = tot & 7;
        qint64 numero = qint8(num);
        if ((tot & 0x80) && i + 8 <= n) {   // any 64-bit total
            totale = qFromBigEndian<qint64>(dati + i);
            i += 8;
        }
        const auto chiave = std::make_pair(id, nome);
        // From 0xF0: a slice already acknowledged, counted back from the last one.
        const qint64 ultima = attesi.count(chiave) ? attesi[chiave].ultima : 0;
        if (num >= 0xF0 && ultima > 0)
            numero = std::max<qint64>(1, ultima - (num & 0x0F));
        if (totale > 8)   // past the prepared slices: nothing of it can be stored
            numero = std::min<qint64>(numero, 8);
        const Testo t = testo(scelta & 15, numero, totale);
        bool salvato = false;
        const bool esito = ricezione.ricevi(id, nome, numero, totale, t.base64, [&](const QByteArray &file) {
            salvato = true;
            if (file.size() > massimo)
                guasto("file salvato oltre il limite di byte");
            Atteso &a = attesi[chiave];
            if (numero == 1) {
                a.fette.clear();
                a.totale = totale;
            }
            a.fette[numero] = t.byte;
            a.ultima = numero;
            QByteArray unito;
            for (qint64 k = 1; k <= totale; ++k) {
                const auto f = a.fette.find(k);
                if (f == a.fette.end())
                    guasto("file salvato senza tutte le sue fette");
                unito += f->second;
            }
            if (a.totale != totale)
                guasto("file salvato da fette di totali diversi");
            if (unito != file)
                guasto("il file salvato non è l'unione in ordine delle fette inviate");
            return (scelta & 0x40) == 0;   // sometimes the save fails
        });
        // An older slice than the last acknowledged one is refused: its bytes are joined.
        if (esito && numero > 1 && numero < ultima)
            guasto("una fetta più vecchia dell'ultima riconosciuta, inviata di nuovo, è accettata");
        // A refused slice changes nothing of what was acknowledged: a stored file made of
        // it would differ from the acknowledged text, or lack it.
        if (!esito || salvato)
            continue;
        Atteso &a = attesi[chiave];
        if (numero == 1 && a.totale != totale)
            a.fette.clear();
        if (numero == 1)
            a.totale = totale;
        a.fette[numero] = t.byte;
        a.ultima = numero;
    }
    return 0;
}
