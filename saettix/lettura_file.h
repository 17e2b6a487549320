#pragma once
// A picked file read for upload, on a worker: its bytes within a limit, or its base64
// text with pictures prepared off the interface thread.
//
//     QCoro::Task<std::optional<FileDaCaricare>> lettura = LetturaFile::leggiFile(percorso);
//     std::optional<FileDaCaricare> f = co_await lettura;   // nullopt: unreadable or too large
#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

struct FileDaCaricare
{
    QString nome;          // base name as picked, or generated for a camera photo
    QString b64;           // standard base64 of the content (a picture already prepared)
    QString origine;       // the path it was read from; empty for a camera photo
    QString memorizzato;   // the stored name, once given: a retry sends the file under it again
};

class LetturaFile
{
public:
    LetturaFile() = delete;

    // The largest file taken for upload.
    static constexpr qint64 dimensioneMassima = 20971520;

    // Reads a picked file for upload (`origine` its path): nullopt when unreadable or larger
    // than the limit. Pictures are prepared off the UI thread; the bytes' base64 when that
    // yields nothing.
    static QCoro::Task<std::optional<FileDaCaricare>> leggiFile(QString percorso);

    // The bytes of a picked file, read on a worker. Fails with "Impossibile leggere il
    // file <nome>." when it does not open or read, and with "Il file <nome> è troppo
    // grande." when `massimo` (bytes, > 0) is exceeded; the cause goes to the console.
    static QCoro::Task<tk::Esito<QByteArray>> leggiByte(QString percorso, qint64 massimo = 0);
};
