#pragma once
// Strict UTF-8, one sequence at a time: no overlong form, no surrogate, nothing beyond
// U+10FFFF (the client's check of received frames, the server's writer of JSON text).
#include <QtGlobal>

namespace utf8 {

// Bytes of the sequence that `primo` begins; 0 for a byte that begins none.
inline int lunghezzaSequenza(quint8 primo)
{
    if (primo < 0x80)
        return 1;
    if (primo >= 0xC2 && primo <= 0xDF)
        return 2;
    if (primo >= 0xE0 && primo <= 0xEF)
        return 3;
    if (primo >= 0xF0 && primo <= 0xF4)
        return 4;
    return 0;
}

// Whether the whole sequence at `p` (of `n` = lunghezzaSequenza bytes) is valid.
inline bool sequenzaValida(const quint8 *p, int n)
{
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return false;
    if (n == 3)
        return !(p[0] == 0xE0 && p[1] < 0xA0) && !(p[0] == 0xED && p[1] >= 0xA0);   // overlong, surrogate
    if (n == 4)
        return !(p[0] == 0xF0 && p[1] < 0x90) && !(p[0] == 0xF4 && p[1] >= 0x90);   // overlong, > U+10FFFF
    return true;
}

} // namespace utf8
