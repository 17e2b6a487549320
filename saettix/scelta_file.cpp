/*
 * File pickers over a platform channel. sceltaFile packs a title and one extension group into a
 * map, invokes openFiles on the saettix/file_selector channel, and returns the paths or the
 * channel's error. scegliFile turns errors into a console line and an empty list and supplies a
 * default document filter; scegliUnFile passes the error on and returns only the first path.
 */
#include "scelta_file.h"

#include "toolkit/canali.h"
#include "toolkit/console.h"

#include <QVariantMap>

QCoro::Task<QStringList> SceltaFile::scegliImmagini()
{
    // An empty title with only jpg, jpeg and png.
    return scegliFile(QString(), QStringLiteral("Immagini supportate"),
                      {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png")});
}

namespace {

QCoro::Task<tk::Esito<QStringList>> sceltaFile(QString titolo, QString etichetta, QStringList estensioni)
{
    QVariantMap gruppo;
    gruppo.insert(QStringLiteral("etichetta"), etichetta);
    gruppo.insert(QStringLiteral("estensioni"), estensioni);
    QVariantMap argomenti;
    argomenti.insert(QStringLiteral("titolo"), titolo);
    // Exactly one group is sent, with this label and these extensions.
    argomenti.insert(QStringLiteral("gruppi"), QVariantList{gruppo});
    const tk::RisultatoCanale r =
        co_await tk::Canali::invoca(QStringLiteral("saettix/file_selector"), QStringLiteral("openFiles"), argomenti);
    if (!r.ok)
        co_return tk::Errore{r.errore};
    co_return r.valore.toStringList();
}

} // namespace

QCoro::Task<QStringList> SceltaFile::scegliFile(QString titolo, QString etichetta, QStringList estensioni)
{
    // An empty label also replaces the caller's extensions, even when some were given.
    if (etichetta.isEmpty()) {
        etichetta = QStringLiteral("File supportati");
        estensioni = QStringLiteral("jpg jpeg png pdf doc docx txt").split(QLatin1Char(' '));
    }
    QCoro::Task<tk::Esito<QStringList>> scelta = sceltaFile(titolo, etichetta, estensioni);
    const tk::Esito<QStringList> r = co_await scelta;
    // A failure becomes an empty list, the same result a pick with no files gives.
    if (!r) {
        tk::console(QStringLiteral("Errore scelta file: ") + r.errore());
        co_return QStringList();
    }
    co_return *r;
}

QCoro::Task<tk::Esito<QString>> SceltaFile::scegliUnFile(QString titolo, QString etichetta,
                                                                     QStringList estensioni)
{
    QCoro::Task<tk::Esito<QStringList>> scelta = sceltaFile(titolo, etichetta, estensioni);
    const tk::Esito<QStringList> r = co_await scelta;
    if (!r)
        co_return tk::Errore{r.errore()};
    // An empty selection succeeds with an empty string; it is not an error.
    co_return r->isEmpty() ? QString() : r->first();
}
