#include "foto_scattata.h"

#include "fotocamera.h"
#include "preparazione_immagini.h"
#include "toolkit/guardia.h"

#include <QDateTime>
#include <QWidget>

QCoro::Task<std::optional<FileDaCaricare>> fotoScattata(QWidget *pagina, QString nome, std::function<void()> presa)
{
    tk::Guardia g(pagina);
    auto scatto = fotocamera::scatta(pagina);
    const std::optional<QByteArray> jpeg = co_await scatto;
    if (!g || !jpeg || jpeg->isEmpty())
        co_return std::nullopt;
    if (presa)
        presa();
    auto preparazione = immagini::prepara(*jpeg);
    const std::optional<QString> b64 = co_await preparazione;
    if (!g)
        co_return std::nullopt;
    co_return FileDaCaricare{nome.arg(QDateTime::currentMSecsSinceEpoch()), b64.value_or(QString::fromLatin1(jpeg->toBase64()))};
}
