/*
 * Reads a whole file on a background worker and turns the outcome into an Esito. The worker lambda
 * only fills a plain Lettura value with the case, the bytes and the cause. Once the await resumes,
 * the coroutine logs the cause to the console and builds the user-facing error with only the
 * file's base name.
 */
#include "lettura_file.h"

#include "nomi_file.h"
#include "toolkit/console.h"
#include "toolkit/lavori.h"

#include <QFile>

QCoro::Task<tk::Esito<QByteArray>> LetturaFile::leggiByte(QString percorso, qint64 massimo)
{
    enum class Caso { Letto, Illeggibile, TroppoGrande };
    struct Lettura
    {
        Caso caso = Caso::Letto;
        QByteArray byte;
        QString causa;
    };
    // Both values are captured by copy because the lambda runs on another thread while this
    // coroutine is suspended.
    auto leggi = [percorso, massimo] {
        Lettura l;
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly)) {
            l.caso = Caso::Illeggibile;
            l.causa = f.errorString();
        } else if (massimo > 0 && f.size() > massimo) {
            l.caso = Caso::TroppoGrande;
            l.causa = QStringLiteral("%1 byte").arg(f.size());
        } else {
            l.byte = f.readAll();
            if (f.error() != QFileDevice::NoError) {
                l.caso = Caso::Illeggibile;
                l.causa = f.errorString();
                // A read that fails part way returns no partial bytes.
                l.byte.clear();
            }
        }
        return l;
    };
    auto lavoro = tk::inBackground(std::move(leggi));
    Lettura l = co_await std::move(lavoro);
    if (l.caso == Caso::Letto)
        co_return std::move(l.byte);
    tk::console(QStringLiteral("Errore lettura file: ") + percorso + QStringLiteral(": ") + l.causa);
    const QString nome = NomiFile::nomeBase(percorso);
    if (l.caso == Caso::TroppoGrande)
        co_return tk::Errore{QStringLiteral("Il file %1 è troppo grande.").arg(nome)};
    co_return tk::Errore{QStringLiteral("Impossibile leggere il file %1.").arg(nome)};
}
