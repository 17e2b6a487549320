/*
 * Takes a camera picture and prepares it for upload, with a test hook that can hold the
 * preparation back. TrattieniPreparazioneFoto publishes its promise's future in the file-level
 * trattenimento; fotoScattata awaits that future while it is unfinished and counts itself in
 * trattenute meanwhile.
 */
#include "foto_scattata.h"

#include "fotocamera.h"
#include "preparazione_immagini.h"
#include "toolkit/guardia.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QWidget>

namespace {

std::optional<QFuture<void>> trattenimento;   // a living TrattieniPreparazioneFoto
int trattenute = 0;

} // namespace

TrattieniPreparazioneFoto::TrattieniPreparazioneFoto()
{
    // Started but not finished, so fotoScattata sees an unfinished future and waits.
    m_promessa.start();
    trattenimento = m_promessa.future();
}

TrattieniPreparazioneFoto::~TrattieniPreparazioneFoto()
{
    rilascia();
    // Finished first so that waiting pictures resume, then no longer published.
    trattenimento.reset();
}

void TrattieniPreparazioneFoto::rilascia()
{
    if (!m_promessa.future().isFinished())
        m_promessa.finish();
}

int TrattieniPreparazioneFoto::inAttesa() const { return trattenute; }

QCoro::Task<std::optional<FileDaCaricare>> fotoScattata(QWidget *pagina, QString nome, std::function<void()> presa)
{
    tk::Guardia g(pagina);
    auto scatto = fotocamera::scatta(pagina);
    const std::optional<QByteArray> jpeg = co_await scatto;
    if (!g || !jpeg || jpeg->isEmpty())
        co_return std::nullopt;
    if (presa)
        presa();
    // A copy of the future, so the wait does not depend on the holder resetting trattenimento.
    if (std::optional<QFuture<void>> attesa = trattenimento; attesa && !attesa->isFinished()) {
        ++trattenute;
        co_await *attesa;
        --trattenute;
        if (!g)
            co_return std::nullopt;
    }
    auto preparazione = immagini::prepara(*jpeg);
    const std::optional<QString> b64 = co_await preparazione;
    if (!g)
        co_return std::nullopt;
    // The prepared text when there is one, else the raw JPEG in base64; "%1" in nome becomes the
    // current time in milliseconds.
    co_return FileDaCaricare{nome.arg(QDateTime::currentMSecsSinceEpoch()), b64.value_or(QString::fromLatin1(jpeg->toBase64()))};
}
