/*
 * Keeps one QSettings object over an INI file, made lazily on first use and dropped by usaFile so
 * the next call reopens it at the new path. Readers convert the stored value to the kind asked
 * for. Every writer syncs at once and turns the file's status into a message.
 */
#include "preferenze.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <memory>

namespace {

QString percorsoPredefinito()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Saettix/saettix/preferenze.ini");
}

struct Archivio
{
    QString percorso;
    std::unique_ptr<QSettings> impostazioni;
};

Archivio &archivio()
{
    static Archivio a;
    return a;
}

QSettings &impostazioni()
{
    Archivio &a = archivio();
    // A null settings object means first use or a reset by usaFile. An empty path then falls back
    // to the default file, which is how usaFile("") returns to it.
    if (!a.impostazioni) {
        if (a.percorso.isEmpty())
            a.percorso = percorsoPredefinito();
        // The folder is created before QSettings opens the file, so the first sync has somewhere
        // to write.
        QDir().mkpath(QFileInfo(a.percorso).absolutePath());
        a.impostazioni = std::make_unique<QSettings>(a.percorso, QSettings::IniFormat);
    }
    return *a.impostazioni;
}

bool scrivi(QSettings &s, QString *errore)
{
    // sync writes pending changes and rereads the file. Its status then separates an unwritable
    // file (AccessError) from every other failure, which is reported as an invalid format.
    s.sync();
    if (s.status() == QSettings::NoError)
        return true;
    if (errore)
        *errore = s.status() == QSettings::AccessError
            ? QStringLiteral("Preferenze non scrivibili: ") + s.fileName()
            : QStringLiteral("Preferenze in formato non valido: ") + s.fileName();
    return false;
}

} // namespace

void Preferenze::usaFile(const QString &percorso)
{
    Archivio &a = archivio();
    a.impostazioni.reset();
    a.percorso = percorso;
}

QString Preferenze::percorsoFile()
{
    return impostazioni().fileName();
}

bool Preferenze::contiene(const QString &chiave)
{
    return impostazioni().contains(chiave);
}

std::optional<QString> Preferenze::testo(const QString &chiave)
{
    const QVariant v = impostazioni().value(chiave);
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> Preferenze::booleano(const QString &chiave)
{
    const QVariant v = impostazioni().value(chiave);
    // A value set in this session keeps its bool type, but one read back from the INI file comes
    // as text. So only the exact strings "true" and "false" are accepted; any other text, or an
    // absent key, gives nullopt.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString();
    if (t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<int> Preferenze::intero(const QString &chiave)
{
    const QVariant v = impostazioni().value(chiave);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Going through text accepts both a stored int and the INI's string form: "12" gives 12, while
    // "12a" fails the conversion and gives nullopt.
    const int n = v.toString().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

bool Preferenze::impostaTesto(const QString &chiave, const QString &valore, QString *errore)
{
    QSettings &s = impostazioni();
    s.setValue(chiave, valore);
    return scrivi(s, errore);
}

bool Preferenze::impostaBooleano(const QString &chiave, bool valore, QString *errore)
{
    QSettings &s = impostazioni();
    s.setValue(chiave, valore);
    return scrivi(s, errore);
}

bool Preferenze::impostaIntero(const QString &chiave, int valore, QString *errore)
{
    QSettings &s = impostazioni();
    s.setValue(chiave, valore);
    return scrivi(s, errore);
}

bool Preferenze::rimuovi(const QString &chiave, QString *errore)
{
    QSettings &s = impostazioni();
    s.remove(chiave);
    return scrivi(s, errore);
}
