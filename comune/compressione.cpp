/*
 * Wraps zlib for one-call gzip compression and size-capped gzip decompression. Both pass
 * windowBits 15+16, which makes zlib write, and require, a gzip header and trailer instead of a
 * raw zlib stream. gzip and gunzip share no state, and each ends its own z_stream before
 * returning.
 */
#include "compressione.h"

#include <zlib.h>

namespace Compressione {

QByteArray gzip(const QByteArray &dati, int livello)
{
    z_stream z{};
    if (deflateInit2(&z, livello, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // The buffer is sized to deflateBound plus 32 spare bytes, so the single Z_FINISH call below
    // has room to finish the stream in one pass.
    out.resize(qsizetype(deflateBound(&z, uLong(dati.size()))) + 32);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(dati.constData()));
    z.avail_in = uInt(dati.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int r = deflate(&z, Z_FINISH);
    const qsizetype scritti = qsizetype(z.total_out);
    deflateEnd(&z);
    // Any result short of stream end, such as a buffer that was still too small, gives an empty
    // array rather than a partial stream.
    if (r != Z_STREAM_END)
        return {};
    out.truncate(scritti);
    return out;
}

std::optional<QByteArray> gunzip(const QByteArray &dati, qint64 massimo)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(dati.constData()));
    z.avail_in = uInt(dati.size());
    QByteArray out;
    char blocco[16384];
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef *>(blocco);
        z.avail_out = sizeof blocco;
        r = inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END)
            break;
        const qsizetype prodotti = qsizetype(sizeof blocco - z.avail_out);
        // The cap is checked before appending; with massimo 1000, 990 bytes already out and 16
        // just produced, 1006 > 1000 fails as Z_MEM_ERROR.
        if (out.size() + prodotti > massimo) {
            r = Z_MEM_ERROR;
            break;
        }
        out.append(blocco, prodotti);
        // No output and no input left, yet no stream end, means the data stopped before the gzip
        // trailer.
        if (r == Z_OK && prodotti == 0 && z.avail_in == 0) {
            r = Z_DATA_ERROR;   // truncated
            break;
        }
    }
    inflateEnd(&z);
    if (r != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace Compressione
