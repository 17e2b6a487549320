#pragma once
// The camera's road to an upload: a picture taken with `fotocamera::scatta`, prepared
// as the pickers' pictures are (a JPEG of at most 1024 pixels; the shot's own bytes when
// that yields nothing) and named with the time it was taken.
//
//     std::optional<FileDaCaricare> foto = co_await fotoScattata(this, "Foto_%1.jpg", [this] { attesa(); });
#include "lettura_file.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The camera's picture prepared for upload, named `nome` with "%1" the time in ms;
// nothing when none was taken or `pagina` closed. `presa` runs once there is a picture.
QCoro::Task<std::optional<FileDaCaricare>> fotoScattata(QWidget *pagina, QString nome, std::function<void()> presa);

// Tests: while one lives, a picture taken waits before its preparation until `rilascia()`
// (at the latest its end), so what a page shows meanwhile is there to be looked at.
class TrattieniPreparazioneFoto
{
public:
    TrattieniPreparazioneFoto();
    ~TrattieniPreparazioneFoto();
    TrattieniPreparazioneFoto(const TrattieniPreparazioneFoto &) = delete;
    TrattieniPreparazioneFoto &operator=(const TrattieniPreparazioneFoto &) = delete;
    void rilascia();
    int inAttesa() const;   // pictures waiting now

private:
    QPromise<void> m_promessa;
};
