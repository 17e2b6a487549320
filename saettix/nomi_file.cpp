/*
 * Builds and reads file names: the last segment of a path, a stored name prefixed with a
 * millisecond timestamp, the name shown for a stored one, and the lower-cased extension checked
 * against three image types.
 */
#include "nomi_file.h"

#include <QDateTime>

QString NomiFile::nomeBase(const QString &percorso)
{
    // `lastIndexOf` returns -1 when there is no separator, so the +1 keeps the whole string. For
    // example, "a/b\\c.jpg" becomes "b\\c.jpg" and then "c.jpg".
    const QString dopoBarra = percorso.mid(percorso.lastIndexOf(QLatin1Char('/')) + 1);
    return dopoBarra.mid(dopoBarra.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString NomiFile::nomeMemorizzato(const QString &nome, const std::function<qint64()> &orologio)
{
    // An injected clock makes the prefix predictable.
    const qint64 ms = orologio ? orologio() : QDateTime::currentMSecsSinceEpoch();
    QString n = nomeBase(nome);
    for (QChar &c : n)
        if (c.isSpace() || c == QLatin1Char('|') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return QString::number(ms) + QLatin1Char('_') + n;
}

QString NomiFile::nomeVisualizzato(const QString &nome)
{
    const qsizetype i = nome.indexOf(QLatin1Char('_'));
    if (i < 0)
        return nome;
    // Since every underscore after the first becomes a blank, blanks that `nomeMemorizzato` turned
    // into "_" come back as blanks.
    return nome.mid(i + 1).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString NomiFile::estensione(const QString &nome)
{
    // Without a dot the index is -1 and the +1 makes it 0, so the whole name is returned
    // lower-cased.
    return nome.mid(nome.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

bool NomiFile::isImmagine(const QString &e)
{
    return e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("png");
}
