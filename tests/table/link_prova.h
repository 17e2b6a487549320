#pragma once
// Links built by hand for the tests, independent of the link writer.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace prova {

inline QString base64Url(const QByteArray &json)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(json.toBase64())));
}

inline QString jsonCelle(const QStringList &celle)
{
    QStringList voci;
    for (const QString &c : celle)
        voci << QLatin1Char('"') + c + QLatin1Char('"');
    return QLatin1Char('[') + voci.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Table sheet of page `pagina` holding `celle`.
inline QString linkTabella(const QString &pagina, const QStringList &celle, const QString &nome = "Rossi Mario",
                           const QString &tessera = "123", const QString &giorno = "05-03-2026")
{
    return QStringLiteral("https://saettix.test/%1?nome=%2&tessera=%3&giorno=%4&data=%5&tot=0")
        .arg(pagina, QString(nome).replace(' ', "%20"), tessera, giorno, base64Url(jsonCelle(celle).toUtf8()));
}

// Drawn sheet of page `pagina` ("ScoreVisuale40.php", ...) with the ends given as JSON.
inline QString linkVisuale(const QString &pagina, const QByteArray &jsonVolee, bool compound = false)
{
    return QStringLiteral("https://saettix.test/ScoreVisuale/%1?nome=Rossi%20Mario&tessera=123&giorno=05-03-2026"
                          "#frecce=3&bersagli=1&d=%2&tot=0%3")
        .arg(pagina, base64Url(jsonVolee), compound ? QStringLiteral("&comp=1") : QString());
}

} // namespace prova
