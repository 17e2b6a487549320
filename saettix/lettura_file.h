#pragma once
// A picked file read for upload, on a worker: its bytes within a limit (`leggiPercorsi`
// makes them the file to upload, its picture prepared).
//
//     QCoro::Task<tk::Esito<QByteArray>> lettura = LetturaFile::leggiByte(percorso, LetturaFile::dimensioneMassima);
//     const tk::Esito<QByteArray> byte = co_await lettura;   // the error says why it was not read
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

    // The bytes of a picked file, read on a worker. Fails with "Impossibile leggere il
    // file <nome>." when it does not open or read, and with "Il file <nome> è troppo
    // grande." when `massimo` (bytes, > 0) is exceeded; the cause goes to the console.
    static QCoro::Task<tk::Esito<QByteArray>> leggiByte(QString percorso, qint64 massimo = 0);
};
