/*
 * Pairs a file with a side file holding its version. Both functions run on a worker via
 * `tk::inBackground`: a read takes the version first and then the file, and a write puts the file
 * first and the version after, stopping at the first failure.
 */
#include "copia_versionata.h"

#include "foto_profilo.h"
#include "toolkit/lavori.h"

#include <QFile>

namespace copiaVersionata {

namespace {

std::optional<QByteArray> leggiTutto(const QString &percorso)
{
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray byte = f.readAll();
    // A read error after a good open also gives nullopt, so partial bytes are never returned.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return byte;
}

} // namespace

// Plain functions, not coroutines: each hands copies of its arguments to the worker.
QCoro::Task<std::optional<QByteArray>> leggi(const QString &file, const QString &fileVersione, const QString &versione)
{
    return tk::inBackground([file, fileVersione, versione]() -> std::optional<QByteArray> {
        const std::optional<QByteArray> tenuta = leggiTutto(fileVersione);
        // The version must match exactly as UTF-8 text, with no trimming: a version file ending in
        // a newline never matches.
        if (!tenuta || QString::fromUtf8(*tenuta) != versione)
            return std::nullopt;
        return leggiTutto(file);
    });
}

QCoro::Task<tk::Esito<>> scrivi(const QString &file, const QString &fileVersione, const QString &versione,
                                const QByteArray &byte)
{
    return tk::inBackground([file, fileVersione, versione, byte]() -> tk::Esito<> {
        if (tk::Esito<> scritto = scriviFileIntero(file, byte); !scritto)
            return scritto;
        return scriviFileIntero(fileVersione, versione.toUtf8());
    });
}

} // namespace copiaVersionata
