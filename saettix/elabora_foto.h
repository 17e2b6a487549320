#pragma once
// The profile photo as it is sent and stored: a 256 x 256 JPEG (quality 80)
// cut from the centre of the picked image, as padded base64 without line breaks.
//
//     auto lavoro = tk::inBackground([bytes] { return elaboraFotoInBackground(bytes); });
//     const QString b64 = co_await std::move(lavoro);
//     if (b64.isEmpty()) ...   // the bytes are not an image
//
// The file's orientation tag is applied, so a camera photo comes out upright.
// The square (side the shorter edge, corner at the whole-number halves of the
// differences) is clipped and scaled while decoding: a large JPEG is never
// decoded whole. Runs on any thread; touches no widget.
#include <QByteArray>
#include <QString>

QString elaboraFotoInBackground(const QByteArray &bytes);
