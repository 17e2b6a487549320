// Attachments of the notice board: files under the data folder, listed in a
// message's `paths_allegati` as "bacheca/<id>/<name>", uploaded and served in
// base64 slices of 262144 characters.
#include "server_impl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace srv {

namespace {

// Download commands refuse with "No" and the upload command with "no".
const QByteArray no = "no";
const QByteArray No = "No";

// One download or upload slice in characters of base64, and the bytes it holds.
constexpr qsizetype caratteriPerFetta = 262144;
// 262144 / 4 * 3 = 196608 bytes. This is a multiple of 3, so each full slice encodes with no
// padding, and the slices joined in order give the base64 of the whole file.
constexpr qsizetype bytePerFetta = caratteriPerFetta / 4 * 3;
// 20 << 20 bytes is the cap on an uploaded file.
constexpr qint64 massimoAllegato = qint64(20) << 20;

// Accepts a trimmed decimal that is zero or more, so "-1" or "x" give nullopt and "0" is accepted.
std::optional<qint64> interoPositivo(const QByteArray &s)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    return ok && v >= 0 ? std::optional<qint64>(v) : std::nullopt;
}

// The last segment after "/" and "\"; nullopt for nothing, "." or "..".
std::optional<QString> nomeBase(const QString &nome)
{
    // Both separators are stripped in turn, so "a/b\c.txt" gives "c.txt".
    QString n = nome.mid(nome.lastIndexOf('/') + 1);
    n = n.mid(n.lastIndexOf('\\') + 1);
    if (n.isEmpty() || n == "." || n == "..")
        return std::nullopt;
    // Any control character refuses the whole name.
    for (QChar c : n)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return n;
}

bool haRuoloBacheca(const QString &ruoli)
{
    const QStringList token = normalizzaRuoli(ruoli).split('_', Qt::SkipEmptyParts);
    return token.contains("Gb") || token.contains("A");
}

QStringList elencoPaths(const QString &testo)
{
    QStringList paths;
    // Empty text reads as an empty array. Unreadable or non-array JSON gives an empty list, and
    // non-string elements are skipped.
    const std::optional<Json> j = leggiJson(testo.isEmpty() ? QStringLiteral("[]") : testo);
    if (!j || !j->is_array())
        return paths;
    for (const Json &v : *j)
        if (v.is_string())
            paths.append(QString::fromStdString(v.get<std::string>()));
    return paths;
}

} // namespace

// Uploads being received: (message id, name) -> the next slice wanted and the bytes so far.
struct CaricamentoInCorso {
    // Slices are numbered from 1, so a fresh upload waits for slice 1.
    qint64 prossima = 1;
    qint64 totale = 0;
    QByteArray dati;
};

void Server::Impl::registraComandiBacheca()
{
    auto &c = comandi;
    // The shared map is captured by the upload command, so it lasts between calls. It is keyed by
    // message id and name, not by session.
    auto caricamenti = std::make_shared<std::map<std::pair<qint64, QString>, CaricamentoInCorso>>();

    // The file of `path` when it is exactly one attachment of a message of the board.
    auto fileAllegato = [this](const QByteArray &grezzo) -> std::optional<QString> {
        // Only "bacheca/<id>/<name>" passes, with a name that equals its own base name, so it
        // holds no separator and is not "." or "..". The message must list the path exactly, and
        // the file must exist. For example, "bacheca/42/foto.jpg" passes only if message 42 lists
        // it.
        const QString path = QString::fromUtf8(grezzo);
        const QStringList parti = path.split('/');
        if (parti.size() != 3 || parti[0] != "bacheca" || !nomeBase(parti[2]) || nomeBase(parti[2]) != parti[2] ||
            !interoPositivo(parti[1].toUtf8()))
            return std::nullopt;
        const auto id = parti[1].toLongLong();
        const std::optional<RigaMessaggio> m = archivio.messaggio(id);
        if (!m || !elencoPaths(m->pathsAllegati).contains(path))
            return std::nullopt;
        const QString file = QDir(opzioni.cartellaDati).filePath(path);
        if (!QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    };

    c["scarica_allegato"] = {1, Accesso::Login, {}, {}, [fileAllegato](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                 const auto file = fileAllegato(a[0]);
                                 QFile f(file.value_or(QString()));
                                 if (!file || !f.open(QIODevice::ReadOnly))
                                     return No;
                                 return f.readAll().toBase64();
                             }};
    c["get_totale_chunks"] = {1, Accesso::Login, {}, {}, [fileAllegato](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                  const auto file = fileAllegato(a[0]);
                                  if (!file)
                                      return No;
                                  // Base64 length, then slices rounded up. For 400000 bytes:
                                  // (400002) / 3 * 4 = 533336 characters, which is 3 slices. An
                                  // empty file has 0 slices.
                                  const qint64 caratteri = (QFileInfo(*file).size() + 2) / 3 * 4;
                                  return QByteArray::number((caratteri + caratteriPerFetta - 1) / caratteriPerFetta);
                              }};
    // Slice i of the base64 text is the base64 of bytes [i * 196608, (i + 1) * 196608).
    c["scarica_allegato_chunk"] = {2, Accesso::Login, {}, {}, [fileAllegato](Sessione &, const QList<QByteArray> &a) -> QByteArray {
                                       const auto file = fileAllegato(a[0]);
                                       const auto indice = interoPositivo(a[1]);
                                       QFile f(file.value_or(QString()));
                                       if (!file || !indice || !f.open(QIODevice::ReadOnly))
                                           return No;
                                       // An index at or past the last slice replies "EOF", and an
                                       // empty file replies "EOF" for any index.
                                       if (*indice >= (f.size() + bytePerFetta - 1) / bytePerFetta)
                                           return "EOF";
                                       if (!f.seek(*indice * bytePerFetta))
                                           return No;
                                       return f.read(bytePerFetta).toBase64();
                                   }};

    // The arguments are the message id, the file name, the slice number (1-based), the total
    // number of slices, and the base64 slice. The final `true` sets the `crea` flag.
    c["carica_file_chunk_bacheca"] = {
        5, Accesso::Login, {}, {},
        [this, caricamenti](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            if (!haRuoloBacheca(s.ruoliLogin))
                return no;
            const auto id = interoPositivo(a[0]);
            const std::optional<QString> nome = nomeBase(QString::fromUtf8(a[1]));
            const auto numero = interoPositivo(a[2]);
            const auto totale = interoPositivo(a[3]);
            if (!id || !nome || !numero || !totale || *numero < 1 || *numero > *totale)
                return no;
            std::optional<RigaMessaggio> m = archivio.messaggio(*id);
            if (!m)
                return no;
            const auto chiave = std::make_pair(*id, *nome);
            auto it = caricamenti->find(chiave);
            // Slice 1 starts a new upload, or restarts one, unless the entry has already taken
            // exactly slice 1 with the same total. A resent slice 1 therefore falls to the "ok"
            // below. With 16 uploads kept and a new key, the entry with the smallest key (lowest
            // id, then name) is dropped.
            if (*numero == 1 && (it == caricamenti->end() || it->second.prossima != 2 || it->second.totale != *totale)) {
                if (caricamenti->size() >= 16 && it == caricamenti->end())
                    caricamenti->erase(caricamenti->begin());   // bounded: abandoned uploads go
                (*caricamenti)[chiave] = CaricamentoInCorso{1, *totale, {}};
                it = caricamenti->find(chiave);
            }
            // A later slice with no upload started is refused.
            if (it == caricamenti->end())
                return no;
            CaricamentoInCorso &cc = it->second;
            if (*numero < cc.prossima)
                return "ok";   // a resent slice is not added twice
            // A skipped slice, a changed total or an oversized slice is refused, but the upload is
            // kept.
            if (*numero != cc.prossima || *totale != cc.totale || a[4].size() > caratteriPerFetta)
                return no;
            auto decodifica = QByteArray::fromBase64Encoding(a[4], QByteArray::AbortOnBase64DecodingErrors);
            // Every slice but the last must be exactly 262144 characters, so that bytes line up
            // with 196608 per slice. Bad base64, a short middle slice or passing the cap drops the
            // whole upload.
            if (!decodifica || (*numero < *totale && a[4].size() != caratteriPerFetta) ||
                cc.dati.size() + decodifica.decoded.size() > massimoAllegato) {
                caricamenti->erase(it);
                return no;
            }
            if (cc.dati.isEmpty())
                cc.dati.reserve(qMin<qint64>(massimoAllegato, *totale * bytePerFetta));
            cc.dati.append(decodifica.decoded);
            ++cc.prossima;
            if (*numero < *totale)
                return "ok";

            // After the last slice, the file is written under the data folder through `QSaveFile`,
            // so it is replaced only if `commit` succeeds.
            const QString path = QStringLiteral("bacheca/%1/%2").arg(*id).arg(*nome);
            const QString file = QDir(opzioni.cartellaDati).filePath(path);
            QDir().mkpath(QFileInfo(file).path());
            QSaveFile out(file);
            const bool scritto = out.open(QIODevice::WriteOnly) && out.write(cc.dati) == cc.dati.size() && out.commit();
            // The upload entry goes whether or not the write succeeded.
            caricamenti->erase(it);
            if (!scritto)
                return no;
            // The path is added to the message's list only if it is absent. Uploading the same
            // name again replaces the file and leaves the list unchanged.
            QStringList paths = elencoPaths(m->pathsAllegati);
            if (!paths.contains(path)) {
                paths.append(path);
                Json lista = Json::array();
                for (const QString &p : paths)
                    lista.push_back(stringaJson(p));
                if (!archivio.impostaAllegati(*id, QString::fromStdString(scriviJson(lista))))
                    return no;
            }
            // The board is notified only after the file is saved and the list is updated.
            q->avvisaBacheca(s.id);
            return "ok";
        },
        true};
}

} // namespace srv
