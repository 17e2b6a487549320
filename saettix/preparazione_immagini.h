#pragma once
// Pictures before upload and for tiles, always decoded scaled and never on the
// UI thread:
//
//     std::optional<QString> b64 = co_await immagini::prepara(byte);   // JPEG 80, <= 1024 wide
//     QImage t = co_await immagini::decodificaPerTessera(byte, lato * devicePixelRatioF());
//     TK_ESCI_SE_CHIUSA(g);
//
// The reader reads the header's size first and asks the decoder for the reduced
// size, so a large JPEG is decoded at a fraction of its scale; the recorded
// orientation is applied and transparency lies on white.
#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace immagini {

// The base64 (padded) of the picture as JPEG 80, at most 1024 pixels wide; nullopt
// when the bytes are not a picture or anything fails. Runs on any thread.
std::optional<QString> processaImmagineInBackground(QByteArray byte);

// The picture scaled so that it covers a square of `lato` pixels (its shorter side
// becomes `lato`, never enlarged); a null image when it does not decode. Any thread.
QImage decodificaCoprente(const QByteArray &byte, int lato);

// Both on a background worker.
QCoro::Task<std::optional<QString>> prepara(QByteArray byte);
QCoro::Task<QImage> decodificaPerTessera(QByteArray byte, int lato);

} // namespace immagini
