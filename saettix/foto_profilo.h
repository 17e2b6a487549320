#pragma once
// The cached profile photo: "foto_profilo_<card>.png" (the server's bytes, JPEG
// or PNG whatever the name says) and "foto_profilo_<card>.hash" (the server's
// hash text as received) in the application-support directory.
//
// Every reader and writer names the files with `percorsoFotoProfilo`. The card
// part holds digits only: any other card text has no photo file (nullopt), so
// nothing is read, written or asked for; an unset card is "default".
// Images are decoded by content from the file, or from its bytes just read, at
// every read (never a pixmap cache), so a rewritten file always shows.
#include "toolkit/esito.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

struct FileFotoProfilo
{
    QString immagine;   // ".png"
    QString hash;       // ".hash"
};

// nullopt: a card that is not only digits (or no support directory).
std::optional<FileFotoProfilo> percorsoFotoProfilo(const std::optional<QString> &tessera);

// The image in `file`, decoded by its content; nullopt when absent or unreadable.
std::optional<QImage> leggiFotoProfilo(const QString &file);
// The same with the reader's cause of a failure.
tk::Esito<QImage> apriFotoProfilo(const QString &file);
// The photo from the bytes of its file, already read; nullopt when they do not decode.
std::optional<QImage> fotoProfiloDaByte(const QByteArray &byte);

// Writes `dati` whole (a temporary file renamed over the old one).
tk::Esito<> scriviFileIntero(const QString &file, const QByteArray &dati);

namespace immagini {
// Strict standard base64 (blanks and line ends around it allowed): any other
// character or a broken padding is an error.
tk::Esito<QByteArray> decodificaBase64(const QString &testo);
// The same on a background worker.
QCoro::Task<tk::Esito<QByteArray>> decodificaImmagineInBackground(QString testo);
} // namespace immagini
