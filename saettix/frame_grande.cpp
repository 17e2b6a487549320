#include "frame_grande.h"

#include "toolkit/lavori.h"
#include "utf8_stretto.h"

#include <QStringDecoder>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstring>

namespace canale {

namespace {

constexpr quint64 bitAlti = 0x8080808080808080ULL;

// The ASCII bytes at the start of `p` (of `n`), counted a word at a time: a multiple of 8,
// or all of them.
qsizetype inizioAscii(const quint8 *p, qsizetype n)
{
    qsizetype i = 0;
    while (n - i >= 32) {
        quint64 w[4];
        std::memcpy(w, p + i, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & bitAlti) != 0)
            break;
        i += 32;
    }
    while (n - i >= 8) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        if ((w & bitAlti) != 0)
            return i;
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

using utf8::lunghezzaSequenza;
using utf8::sequenzaValida;

// Checks `v` up to its last whole sequence; returns where the check stopped (the start
// of a sequence cut by the end of `v`), or -1 if it is not UTF-8.
qsizetype controllaFinoA(QByteArrayView v)
{
    const auto *p = reinterpret_cast<const quint8 *>(v.data());
    const qsizetype n = v.size();
    qsizetype i = 0;
    while (i < n) {
        i += inizioAscii(p + i, n - i);
        if (i == n)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const int k = lunghezzaSequenza(p[i]);
        if (k == 0)
            return -1;
        if (n - i < k) {
            // Cut: what is there must still be able to begin a valid sequence (the bytes
            // still to come stand in as any continuation byte; the second byte alone
            // bounds the first's range).
            if (n - i == 1)
                return i;
            quint8 resto[4] = {p[i], 0x80, 0x80, 0x80};
            for (qsizetype j = 1; j < n - i; ++j)
                resto[j] = p[i + j];
            if (!sequenzaValida(resto, k))
                return -1;
            return i;
        }
        if (!sequenzaValida(p + i, k))
            return -1;
        i += k;
    }
    return n;
}

// Asks for large pages where a block this big allows them: touching fresh 4 KiB pages
// for the first time costs more than writing the bytes into them.
void pagineGrandi(const void *p, size_t n)
{
#ifdef Q_OS_LINUX
    constexpr uintptr_t grande = uintptr_t(2) << 20;
    const uintptr_t inizio = (uintptr_t(p) + grande - 1) & ~(grande - 1);
    const uintptr_t fine = (uintptr_t(p) + n) & ~(grande - 1);
    if (fine > inizio)
        madvise(reinterpret_cast<void *>(inizio), fine - inizio, MADV_HUGEPAGE);
#else
    Q_UNUSED(p);
    Q_UNUSED(n);
#endif
}

// Maps the pages of a block that bytes will fill, on a worker while they arrive: the
// thread that reads the socket then copies into pages already there instead of taking
// a fault (and the kernel's zeroing of a fresh page) for each. The kernel maps them as
// a write would without writing anything, so bytes already copied stay as they are; a
// block freed meanwhile is only left unmapped.
void mappaInAnticipo(const char *p, qsizetype n)
{
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
    constexpr uintptr_t pagina = 4096;
    const uintptr_t inizio = (uintptr_t(p) + pagina - 1) & ~(pagina - 1);
    const uintptr_t fine = (uintptr_t(p) + uintptr_t(n)) & ~(pagina - 1);
    if (fine <= inizio)
        return;
    QThreadPool::globalInstance()->start([inizio, fine] {
        madvise(reinterpret_cast<void *>(inizio), fine - inizio, MADV_POPULATE_WRITE);
    });
#else
    Q_UNUSED(p);
    Q_UNUSED(n);
#endif
}

} // namespace

bool utf8Valido(QByteArrayView v)
{
    return controllaFinoA(v) == v.size();
}

bool soloAscii(QByteArrayView v)
{
    return inizioAscii(reinterpret_cast<const quint8 *>(v.data()), v.size()) == v.size();
}

QString testo(QByteArrayView utf8)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return d.decode(utf8);
}

QCoro::Task<QString> testoInBackground(QByteArray utf8)
{
    if (utf8.size() < frameGrande)
        co_return testo(utf8);
    QCoro::Task<QString> lavoro = tk::inBackground([utf8 = std::move(utf8)]() mutable {
        QString t = testo(utf8);
        utf8 = QByteArray();   // freed here, not on the interface thread
        return t;
    });
    co_return co_await lavoro;
}

void FrameGrande::inizia(qsizetype n)
{
    if (!m_dati.isDetached())
        m_dati = QByteArray();   // a reply still holds the last buffer
    m_dati.resize(0);
    m_n = n;
    m_controllati = 0;
    m_valido = true;
    m_attivo = true;
    if (m_dati.capacity() < std::min(n, primaRiserva)) {
        m_dati.reserve(std::min(n, primaRiserva));
        pagineGrandi(m_dati.constData(), size_t(m_dati.capacity()));
        mappaInAnticipo(m_dati.constData(), std::min(n, m_dati.capacity()));
    }
}

char *FrameGrande::spazio(qsizetype k)
{
    const qsizetype serve = m_dati.size() + k;
    if (serve > m_dati.capacity()) {
        // Four times larger at each step (4, 16, 64, 256 MiB), grown in place: the
        // allocator moves a block this large by remapping its pages, without copying the
        // bytes or touching fresh pages for them. The grown block is marked for large pages
        // before the bytes go in, which would otherwise take one small page fault at a time.
        qsizetype nuova = primaRiserva;
        while (nuova < serve)
            nuova *= 4;
        m_dati.reserve(std::min(m_n, nuova));
        pagineGrandi(m_dati.constData(), size_t(m_dati.capacity()));
        mappaInAnticipo(m_dati.constData() + m_dati.size(), std::min(m_n, m_dati.capacity()) - m_dati.size());
    }
    return m_dati.data() + m_dati.size();
}

qsizetype FrameGrande::accogli(QByteArrayView bytes)
{
    const char *da = bytes.data();
    return accogli(bytes.size(), [&da](char *dove, qsizetype k) {
        std::memcpy(dove, da, size_t(k));
        da += k;
        return k;
    });
}

void FrameGrande::controlla()
{
    if (!m_valido || m_controllati >= m_dati.size())
        return;
    const qsizetype fine = controllaFinoA(QByteArrayView(m_dati).sliced(m_controllati));
    if (fine < 0)
        m_valido = false;
    else
        m_controllati += fine;
}

std::optional<QByteArray> FrameGrande::finisci()
{
    m_attivo = false;
    if (!m_valido || m_controllati != m_dati.size())
        return std::nullopt;
    return m_dati;
}

void FrameGrande::annulla()
{
    m_attivo = false;
    m_n = 0;
    if (m_dati.isDetached())
        m_dati.resize(0);
    else
        m_dati = QByteArray();
}

void FrameGrande::rilascia()
{
    if (!m_attivo)
        m_dati = QByteArray();
}

} // namespace canale
