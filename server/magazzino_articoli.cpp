// Warehouse items and their photos: adding, editing and deleting an item, photos
// uploaded in base64 slices of 262144 characters under "magazzino/<id>/<stored name>"
// (at most 5 per item, listed only once whole), listed and downloaded only for that
// item's own paths. Every command is for the administrator or the warehouse manager.
#include "ricezione_a_fette.h"
#include "server_impl.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace srv {

namespace {

const QByteArray no = "no";
const QByteArray ok = "ok";
const QByteArray No = "No";

const QStringList ruoliMagazzino = {QStringLiteral("A_"), QStringLiteral("Gm_")};
constexpr int massimoFoto = 5;
constexpr qint64 massimoFile = qint64(20) << 20;

bool magazziniere(const Sessione &s)
{
    const QStringList token = normalizzaRuoli(s.ruoliLogin).split('_', Qt::SkipEmptyParts);
    return token.contains("A") || token.contains("Gm");
}

std::optional<qint64> numero(const QByteArray &b, qint64 minimo)
{
    bool letto = false;
    const qint64 v = b.trimmed().toLongLong(&letto);
    return letto && v >= minimo ? std::optional<qint64>(v) : std::nullopt;
}

// One path segment without control characters.
bool nomeValido(const QString &n)
{
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") || n.contains('/') || n.contains('\\'))
        return false;
    return std::none_of(n.begin(), n.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool schemaFoto(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec("CREATE TABLE IF NOT EXISTS foto_magazzino (id_foto INTEGER PRIMARY KEY AUTOINCREMENT,"
                  " id_articolo INTEGER NOT NULL, path TEXT NOT NULL UNIQUE)");
}

bool esisteArticolo(const QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    q.prepare("SELECT 1 FROM articoli_magazzino WHERE id_articolo = ?");
    q.addBindValue(id);
    return esegui(q) && q.next();
}

QStringList pathsFoto(const QSqlDatabase &db, qint64 id)
{
    QStringList paths;
    if (!schemaFoto(db))
        return paths;
    QSqlQuery q(db);
    q.prepare("SELECT path FROM foto_magazzino WHERE id_articolo = ? ORDER BY id_foto");
    q.addBindValue(id);
    if (esegui(q))
        while (q.next())
            paths << q.value(0).toString();
    return paths;
}

qint64 inPrestito(const QSqlDatabase &db, qint64 id)
{
    QSqlQuery q(db);
    q.prepare("SELECT COALESCE(SUM(quantita_prestata), 0) FROM prestiti WHERE id_articolo = ? AND data_restituzione IS NULL");
    q.addBindValue(id);
    return esegui(q) && q.next() ? q.value(0).toLongLong() : 0;
}

bool inserisciFoto(const QSqlDatabase &db, qint64 id, const QString &path)
{
    QSqlQuery q(db);
    q.prepare("INSERT OR IGNORE INTO foto_magazzino (id_articolo, path) VALUES (?, ?)");
    q.addBindValue(id);
    q.addBindValue(path);
    return esegui(q);
}

// A drawn photo of a piece of equipment: a shape by `tipo` on a soft background.
QByteArray fotoDemo(int tipo, QColor sfondo)
{
    QImage img(800, 600, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, 600);
    g.setColorAt(0, sfondo.lighter(130));
    g.setColorAt(1, sfondo.darker(120));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    switch (tipo % 4) {
    case 0: {   // a bow: limbs, riser and string
        QPainterPath arco;
        arco.moveTo(330, 60);
        arco.cubicTo(520, 180, 520, 420, 330, 540);
        p.setPen(QPen(QColor(0x3E, 0x27, 0x23), 22, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(arco);
        p.setPen(QPen(QColor(0xEE, 0xEE, 0xEE), 3));
        p.drawLine(330, 60, 330, 540);
        p.fillRect(QRect(440, 250, 40, 100), QColor(0x21, 0x21, 0x21));
        break;
    }
    case 1:   // arrows
        for (int i = 0; i < 6; ++i) {
            const int y = 150 + i * 60;
            p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(120, y, 640, y);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0x39, 0x35));
            p.drawPolygon(QPolygon({QPoint(620, y - 16), QPoint(680, y), QPoint(620, y + 16)}));
            p.setBrush(i % 2 ? QColor(0xFD, 0xD8, 0x35) : QColor(0x43, 0xA0, 0x47));
            p.drawPolygon(QPolygon({QPoint(120, y), QPoint(190, y - 22), QPoint(200, y)}));
        }
        break;
    case 2: {   // a target boss
        const QColor colori[] = {Qt::white, Qt::black, QColor(0x29, 0x9B, 0xE8), QColor(0xE5, 0x39, 0x35),
                                 QColor(0xFD, 0xD8, 0x35)};
        p.fillRect(QRect(170, 70, 460, 460), QColor(0xC8, 0xA9, 0x6E));
        for (int i = 0; i < 10; ++i) {
            p.setPen(QPen(Qt::darkGray, 1.5));
            p.setBrush(colori[i / 2]);
            const double r = 200.0 * (10 - i) / 10;
            p.drawEllipse(QPointF(400, 300), r, r);
        }
        break;
    }
    default:   // a quiver
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x5D, 0x40, 0x37));
        p.drawRoundedRect(QRect(320, 160, 160, 380), 30, 30);
        for (int i = 0; i < 4; ++i) {
            p.setPen(QPen(QColor(0x75, 0x75, 0x75), 6));
            p.drawLine(350 + i * 33, 160, 340 + i * 38, 70);
        }
        break;
    }
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG", 85);
    return out;
}

} // namespace

void Server::Impl::registraComandiMagazzinoArticoli()
{
    auto &c = comandi;
    const auto cartella = [this] { return QDir(opzioni.cartellaDati); };

    // The code is the id, zero-padded, once the row exists.
    Comando aggiungi{4, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const QString nome = QString::fromUtf8(a[0]).trimmed();
        const std::optional<qint64> quantita = numero(a[3], 1);
        if (nome.isEmpty() || !quantita || *quantita > 1000000)
            return "Errore";
        QSqlDatabase db = archivio.sql();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO articoli_magazzino (codice_univoco, nome_articolo, descrizione, categoria, quantita_totale)"
                  " VALUES (?, ?, ?, ?, ?)");
        q.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
        q.addBindValue(nome);
        q.addBindValue(QString::fromUtf8(a[1]).trimmed());
        q.addBindValue(QString::fromUtf8(a[2]).trimmed());
        q.addBindValue(*quantita);
        if (!esegui(q)) {
            db.rollback();
            return "Errore";
        }
        const qint64 id = q.lastInsertId().toLongLong();
        QSqlQuery codice(db);
        codice.prepare("UPDATE articoli_magazzino SET codice_univoco = ? WHERE id_articolo = ?");
        codice.addBindValue(QStringLiteral("MAG-%1").arg(id, 4, 10, QLatin1Char('0')));
        codice.addBindValue(id);
        if (!esegui(codice)) {
            db.rollback();
            return "Errore";
        }
        db.commit();
        return QByteArray::number(id);
    }};
    aggiungi.crea = true;
    c["aggiungi_articolo_magazzino"] = aggiungi;

    auto arrivi = std::make_shared<RicezioneAFette>(massimoFile);
    c["carica_file_chunk_magazzino"] = {5, Accesso::Login, ruoliMagazzino, {},
                                        [this, arrivi, cartella](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> id = numero(a[0], 1), n = numero(a[2], 1), totale = numero(a[3], 1);
        const QString nome = QString::fromUtf8(a[1]);
        QSqlDatabase db = archivio.sql();
        if (!id || !n || !totale || !nomeValido(nome) || !esisteArticolo(db, *id))
            return no;
        const QString path = QStringLiteral("magazzino/%1/%2").arg(*id).arg(nome);
        const QStringList presenti = pathsFoto(db, *id);
        if (presenti.size() >= massimoFoto && !presenti.contains(path))
            return no;
        const auto salva = [&](const QByteArray &dati) {
            const QString file = cartella().filePath(path);
            QDir().mkpath(QFileInfo(file).path());
            QSaveFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(dati) == dati.size() && out.commit()
                   && esisteArticolo(db, *id) && inserisciFoto(db, *id, path);
        };
        return arrivi->ricevi(*id, nome, *n, *totale, a[4], salva) ? ok : no;
    }};

    c["get_paths_immagini_articolo"] = {1, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> id = numero(a[0], 1);
        QSqlDatabase db = archivio.sql();
        if (!id || !esisteArticolo(db, *id))
            return no;
        Json lista = Json::array();
        for (const QString &p : pathsFoto(db, *id))
            lista.push_back(stringaJson(p));
        return QByteArray::fromStdString(scriviJson(lista));
    }};

    c["elimina_foto_magazzino"] = {2, Accesso::Login, ruoliMagazzino, {},
                                   [this, arrivi, cartella](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> id = numero(a[0], 1);
        const QString path = QString::fromUtf8(a[1]);
        QSqlDatabase db = archivio.sql();
        if (!id || !pathsFoto(db, *id).contains(path))
            return no;
        QSqlQuery q(db);
        q.prepare("DELETE FROM foto_magazzino WHERE id_articolo = ? AND path = ?");
        q.addBindValue(*id);
        q.addBindValue(path);
        if (!esegui(q))
            return no;
        const QString prefisso = QStringLiteral("magazzino/%1/").arg(*id);
        if (path.startsWith(prefisso) && nomeValido(path.mid(prefisso.size()))) {
            QFile::remove(cartella().filePath(path));
            arrivi->dimentica(*id, path.mid(prefisso.size()));
        }
        return ok;
    }};

    c["modifica_articolo_magazzino"] = {5, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> id = numero(a[0], 1);
        const QString nome = QString::fromUtf8(a[1]).trimmed();
        QSqlDatabase db = archivio.sql();
        // A separator in the last field: a text before it held one, the fields moved.
        if (!id || !esisteArticolo(db, *id) || nome.isEmpty() || a[4].contains("||"))
            return no;
        const std::optional<qint64> quantita = numero(a[4], 1);
        if (!quantita || *quantita > 1000000 || *quantita < inPrestito(db, *id))
            return "Errore_Quantita";
        QSqlQuery q(db);
        q.prepare("UPDATE articoli_magazzino SET nome_articolo = ?, descrizione = ?, categoria = ?, quantita_totale = ?"
                  " WHERE id_articolo = ?");
        q.addBindValue(nome);
        q.addBindValue(QString::fromUtf8(a[2]).trimmed());
        q.addBindValue(QString::fromUtf8(a[3]).trimmed());
        q.addBindValue(*quantita);
        q.addBindValue(*id);
        return esegui(q) ? ok : no;
    }};

    // The item goes with its loans and its photos.
    c["elimina_articolo_magazzino"] = {1, Accesso::Login, ruoliMagazzino, {},
                                       [this, arrivi, cartella](Sessione &, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> id = numero(a[0], 1);
        QSqlDatabase db = archivio.sql();
        if (!id || !esisteArticolo(db, *id) || !schemaFoto(db))
            return no;
        db.transaction();
        for (const char *sql : {"DELETE FROM prestiti WHERE id_articolo = ?", "DELETE FROM foto_magazzino WHERE id_articolo = ?",
                                "DELETE FROM articoli_magazzino WHERE id_articolo = ?"}) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(*id);
            if (!esegui(q)) {
                db.rollback();
                return no;
            }
        }
        db.commit();
        arrivi->dimentica(*id);
        QDir(cartella().filePath(QStringLiteral("magazzino/%1").arg(*id))).removeRecursively();
        return ok;
    }};

    // Downloads share the board's command: a path under "magazzino/" is served only to
    // the warehouse staff and only when its item lists it.
    auto it = c.find("scarica_allegato");
    if (it != c.end()) {
        auto originale = it->gestore;
        it->gestore = [this, originale, cartella](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            if (a.isEmpty() || !a[0].startsWith("magazzino/"))
                return originale(s, a);
            const QString path = QString::fromUtf8(a[0]);
            const QStringList parti = path.split('/');
            const std::optional<qint64> id = parti.size() == 3 ? numero(parti[1].toUtf8(), 1) : std::nullopt;
            if (!magazziniere(s) || !id || !nomeValido(parti[2]) || !pathsFoto(archivio.sql(), *id).contains(path))
                return No;
            QFile f(cartella().filePath(path));
            return f.open(QIODevice::ReadOnly) ? f.readAll().toBase64() : No;
        };
    }
}

// Drawn photos for the demo's items that have none: one or two each, the last item none.
void Server::Impl::seminaDemoFotoMagazzino()
{
    QSqlDatabase db = archivio.sql();
    if (!schemaFoto(db))
        return;
    QSqlQuery q(db);
    QList<qint64> articoli;
    if (q.exec("SELECT id_articolo FROM articoli_magazzino ORDER BY id_articolo"))
        while (q.next())
            articoli << q.value(0).toLongLong();
    const QColor sfondi[] = {QColor(0xB3, 0xE5, 0xFC), QColor(0xC8, 0xE6, 0xC9), QColor(0xFF, 0xE0, 0xB2),
                             QColor(0xE1, 0xBE, 0xE7), QColor(0xCF, 0xD8, 0xDC)};
    for (int i = 0; i + 1 < articoli.size() || (articoli.size() == 1 && i == 0); ++i) {
        const qint64 id = articoli[i];
        if (!pathsFoto(db, id).isEmpty())
            continue;
        for (int k = 0; k < (i % 2 ? 1 : 2); ++k) {
            const QString path = QStringLiteral("magazzino/%1/%2_Foto_%3.jpg").arg(id).arg(1700000000000 + i * 10 + k).arg(k + 1);
            const QString file = QDir(opzioni.cartellaDati).filePath(path);
            QDir().mkpath(QFileInfo(file).path());
            const QByteArray dati = fotoDemo(i + k, sfondi[(i + k) % std::size(sfondi)]);
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly) && out.write(dati) == dati.size() && out.commit())
                inserisciFoto(db, id, path);
        }
    }
}

} // namespace srv
