/*
 * Names, reads and writes the cached profile-photo files and decodes the server's base64 photo
 * text. percorsoFotoProfilo builds both file names from the card. The readers share one decoder
 * that picks the format by content and applies the image's orientation metadata, whether it reads
 * a file or bytes in a buffer. scriviFileIntero writes through QSaveFile, so a file is replaced
 * only on a complete commit.
 */
#include "foto_profilo.h"

#include "toolkit/lavori.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QSaveFile>
#include <QStandardPaths>

std::optional<FileFotoProfilo> percorsoFotoProfilo(const std::optional<QString> &tessera)
{
    QString parte = QStringLiteral("default");
    if (tessera && !tessera->isEmpty()) {
        // Any non-digit character gives nullopt rather than a name, so only digits ever reach the
        // file name.
        for (QChar c : *tessera)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        parte = *tessera;
    }
    // Empty when Qt finds no writable app-data directory; then there is no file at all.
    const QString cartella = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (cartella.isEmpty())
        return std::nullopt;
    const QString base = QDir(cartella).filePath(QStringLiteral("foto_profilo_") + parte);
    return FileFotoProfilo{base + QStringLiteral(".png"), base + QStringLiteral(".hash")};
}

std::optional<QImage> leggiFotoProfilo(const QString &file)
{
    tk::Esito<QImage> img = apriFotoProfilo(file);
    if (!img)
        return std::nullopt;
    return std::move(img).valore();
}

namespace {

// By content, turned as its metadata says.
tk::Esito<QImage> decodifica(QImageReader &lettore)
{
    lettore.setDecideFormatFromContent(true);
    lettore.setAutoTransform(true);
    QImage img = lettore.read();
    if (img.isNull())
        return tk::Errore{lettore.errorString()};
    return img;
}

} // namespace

tk::Esito<QImage> apriFotoProfilo(const QString &file)
{
    QImageReader lettore(file);
    return decodifica(lettore);
}

std::optional<QImage> fotoProfiloDaByte(const QByteArray &byte)
{
    QBuffer b;
    b.setData(byte);
    // A read-only buffer over the bytes lets the same QImageReader path decode data already in
    // memory.
    b.open(QIODevice::ReadOnly);
    QImageReader lettore(&b);
    tk::Esito<QImage> img = decodifica(lettore);
    if (!img)
        return std::nullopt;
    return std::move(img).valore();
}

tk::Esito<> scriviFileIntero(const QString &file, const QByteArray &dati)
{
    // Creates the parent directory first; if that fails, the open below reports the error.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return tk::Errore{f.errorString()};
    // A short write or a failed commit leaves the previous file in place, since commit is what
    // replaces it.
    if (f.write(dati) != dati.size() || !f.commit())
        return tk::Errore{f.errorString()};
    return tk::riuscito;
}

namespace immagini {

tk::Esito<QByteArray> decodificaBase64(const QString &testo)
{
    const QByteArray t = testo.trimmed().toLatin1();
    const auto r = QByteArray::fromBase64Encoding(t, QByteArray::AbortOnBase64DecodingErrors);
    // The length check also rejects text not in whole 4-character groups, e.g. 6 characters,
    // whatever the decoder itself accepted.
    if (!r || (t.size() % 4) != 0)
        return tk::Errore{QStringLiteral("testo base64 non valido")};
    return *r;
}

// A plain function, not a coroutine: g++ 12 corrupts the heap when a coroutine
// moves its by-value parameter into a lambda it awaits.
QCoro::Task<tk::Esito<QByteArray>> decodificaImmagineInBackground(QString testo)
{
    // The text is captured by copy into the worker's lambda.
    return tk::inBackground([testo] { return decodificaBase64(testo); });
}

} // namespace immagini
