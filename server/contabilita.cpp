// Accounting: years, movements and fee rows in SQLite, amounts as integer cents; the
// commands of the accounting screens, each for the administrator or the accountant.
// Every change tells the other connections with "Aggiornamento_contabilita".
#include "ricezione_a_fette.h"
#include "server_impl.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

namespace {

const QByteArray no = "no";
const QByteArray ok = "ok";

// Every accounting command: the administrator or the accountant.
const QStringList ruoliContabili = {QStringLiteral("A_"), QStringLiteral("C_")};

bool contabile(const Sessione &s)
{
    const QStringList token = normalizzaRuoli(s.ruoliLogin).split('_', Qt::SkipEmptyParts);
    return std::any_of(ruoliContabili.begin(), ruoliContabili.end(),
                       [&](const QString &t) { return token.contains(t.chopped(1)); });
}

// Attachments: "contabilita/<id_movimento>/<stored name>" under the data folder, in
// base64 slices of 262144 characters, at most 20 MiB each.
constexpr qsizetype caratteriPerFetta = 262144;
constexpr qsizetype bytePerFetta = caratteriPerFetta / 4 * 3;
constexpr qint64 massimoAllegato = qint64(20) << 20;
const QByteArray No = "No";

// A stored name: one path segment, no control characters.
bool nomeFileValido(const QString &n)
{
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..") || n.contains('/') || n.contains('\\'))
        return false;
    return std::none_of(n.begin(), n.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QStringList elencoPaths(const QString &testo)
{
    QStringList paths;
    const std::optional<Json> j = leggiJson(testo.isEmpty() ? QStringLiteral("[]") : testo);
    if (j && j->is_array())
        for (const Json &v : *j)
            if (v.is_string())
                paths.append(QString::fromStdString(v.get<std::string>()));
    return paths;
}

QString testoPaths(const QStringList &paths)
{
    Json l = Json::array();
    for (const QString &p : paths)
        l.push_back(stringaJson(p));
    return QString::fromStdString(scriviJson(l));
}

// Cents of a command amount "[-]digits[.digits]"; nullopt when it does not read.
std::optional<qint64> centesimi(const QByteArray &b)
{
    QByteArray t = b.trimmed();
    bool negativo = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negativo = t.startsWith('-');
        t.remove(0, 1);
    }
    const qsizetype punto = t.indexOf('.');
    const QByteArray interi = punto < 0 ? t : t.left(punto);
    QByteArray decimali = punto < 0 ? QByteArray() : t.mid(punto + 1);
    if ((interi.isEmpty() && decimali.isEmpty()) || interi.size() > 13)
        return std::nullopt;
    for (const QByteArray &p : {interi, decimali})
        for (char c : p)
            if (c < '0' || c > '9')
                return std::nullopt;
    const bool arrotonda = decimali.size() > 2 && decimali[2] >= '5';
    decimali = decimali.left(2).leftJustified(2, '0');
    qint64 c = interi.toLongLong() * 100 + decimali.toLongLong() + (arrotonda ? 1 : 0);
    return negativo ? -c : c;
}

std::optional<qint64> id(const QByteArray &b)
{
    bool okId = false;
    const qint64 v = b.trimmed().toLongLong(&okId);
    return okId && v > 0 ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> numeroFetta(const QByteArray &b)
{
    bool okN = false;
    const qint64 v = b.trimmed().toLongLong(&okN);
    return okN && v >= 1 ? std::optional<qint64>(v) : std::nullopt;
}

// A command date "yyyy-MM-dd".
std::optional<QString> dataComando(const QByteArray &b)
{
    const QString t = QString::fromUtf8(b).trimmed();
    if (t.size() != 10 || !QDate::fromString(t, Qt::ISODate).isValid())
        return std::nullopt;
    return t;
}

// The amount as received when it is a plain decimal, for the lists to give back.
QVariant testoImporto(const QByteArray &b)
{
    const QByteArray t = b.trimmed();
    const std::optional<Json> j = leggiJson(t.toStdString());
    return j && j->is_number() ? QVariant(QString::fromLatin1(t)) : QVariant(QMetaType::fromType<QString>());
}

// A stored amount as a JSON number: an integer when whole, else a real.
Json numero(qint64 c)
{
    if (c % 100 == 0)
        return Json(c / 100);
    return Json(double(c) / 100.0);
}

Json testoONull(const QVariant &v)
{
    return v.isNull() ? Json(nullptr) : Json(v.toString().toStdString());
}


struct Chiusura {
    qint64 cassa = 0, banca = 0;
};

// Closing balances of a year: opening ones plus every movement.
std::optional<Chiusura> chiusura(const QSqlDatabase &db, qint64 anno)
{
    QSqlQuery q(db);
    q.prepare("SELECT saldo_iniziale_cassa, saldo_iniziale_telematico FROM anni_contabili WHERE id_anno = ?");
    q.addBindValue(anno);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    Chiusura c{q.value(0).toLongLong(), q.value(1).toLongLong()};
    QSqlQuery m(db);
    m.prepare("SELECT metodo_pagamento = 'Contanti', tipo_movimento = 'Entrata', SUM(importo)"
              " FROM movimenti_contabili WHERE id_anno = ? GROUP BY 1, 2");
    m.addBindValue(anno);
    if (!esegui(m))
        return std::nullopt;
    while (m.next()) {
        const qint64 v = m.value(2).toLongLong() * (m.value(1).toBool() ? 1 : -1);
        (m.value(0).toBool() ? c.cassa : c.banca) += v;
    }
    return c;
}

} // namespace

bool creaSchemaContabilita(const QSqlDatabase &db, QString *errore)
{
    const char *schema[] = {
        "CREATE TABLE IF NOT EXISTS anni_contabili ("
        " id_anno INTEGER PRIMARY KEY AUTOINCREMENT, nome_anno TEXT NOT NULL, id_anno_precedente INTEGER,"
        " saldo_iniziale_cassa INTEGER NOT NULL DEFAULT 0, saldo_iniziale_telematico INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS movimenti_contabili ("
        " id_movimento INTEGER PRIMARY KEY AUTOINCREMENT, id_anno INTEGER NOT NULL, data_movimento TEXT NOT NULL,"
        " tipo_movimento TEXT NOT NULL, metodo_pagamento TEXT NOT NULL, importo INTEGER NOT NULL,"
        " nome_categoria TEXT, descrizione TEXT, tessera_arciere TEXT, paths_allegati TEXT NOT NULL DEFAULT '[]',"
        " importo_testo TEXT)",
        "CREATE INDEX IF NOT EXISTS movimenti_per_anno ON movimenti_contabili (id_anno)",
        "CREATE TABLE IF NOT EXISTS quote_arcieri ("
        " id_quota INTEGER PRIMARY KEY AUTOINCREMENT, id_anno INTEGER NOT NULL, tessera TEXT NOT NULL,"
        " id_listino INTEGER, nome_quota TEXT, importo_dovuto INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS listino_quote ("
        " id_listino INTEGER PRIMARY KEY AUTOINCREMENT, nome_quota TEXT NOT NULL, importo_base INTEGER NOT NULL)",
    };
    for (const char *s : schema) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            if (errore)
                *errore = q.lastError().text();
            return false;
        }
    }
    // Older files: the amount's text as received (an error when the column exists).
    QSqlQuery(db).exec("ALTER TABLE movimenti_contabili ADD COLUMN importo_testo TEXT");
    return true;
}

void Server::Impl::avvisaContabilita(quint64 escludi)
{
    push(tokenContabilita, [&](const Sessione &s) { return s.id != escludi && s.autenticata(); });
}

qint64 Server::Impl::creaAnnoContabile(const QString &nome, std::optional<qint64> precedente, qint64 cassa, qint64 banca)
{
    QSqlDatabase db = archivio.sql();
    if (precedente) {
        const std::optional<Chiusura> c = chiusura(db, *precedente);
        if (!c)
            return 0;
        cassa = c->cassa;
        banca = c->banca;
    }
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO anni_contabili (nome_anno, id_anno_precedente, saldo_iniziale_cassa,"
              " saldo_iniziale_telematico) VALUES (?, ?, ?, ?)");
    q.addBindValue(nome);
    q.addBindValue(precedente ? QVariant(*precedente) : QVariant(QMetaType::fromType<qlonglong>()));
    q.addBindValue(cassa);
    q.addBindValue(banca);
    if (!esegui(q)) {
        db.rollback();
        return 0;
    }
    const qint64 nuovo = q.lastInsertId().toLongLong();
    if (precedente) {
        // Each archer's unpaid rest of the earlier year: fees due less income linked to them.
        QSqlQuery r(db);
        r.prepare("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                  " SELECT ?, d.tessera, NULL, 'Riporto Contabile', d.dovuto - COALESCE(p.pagato, 0) FROM"
                  " (SELECT tessera, SUM(importo_dovuto) AS dovuto FROM quote_arcieri WHERE id_anno = ?"
                  "  GROUP BY tessera) d LEFT JOIN"
                  " (SELECT tessera_arciere, SUM(importo) AS pagato FROM movimenti_contabili"
                  "  WHERE id_anno = ? AND tipo_movimento = 'Entrata' AND tessera_arciere IS NOT NULL"
                  "  GROUP BY tessera_arciere) p ON p.tessera_arciere = d.tessera"
                  " WHERE d.dovuto - COALESCE(p.pagato, 0) > 0");
        r.addBindValue(nuovo);
        r.addBindValue(*precedente);
        r.addBindValue(*precedente);
        if (!esegui(r)) {
            db.rollback();
            return 0;
        }
    }
    db.commit();
    return nuovo;
}

qint64 Server::Impl::aggiungiMovimentoContabile(qint64 anno, const QString &data, const QString &tipo,
                                                const QString &metodo, qint64 importo, const QString &categoria,
                                                const QString &descrizione, const QString &tessera)
{
    QSqlQuery q(archivio.sql());
    q.prepare("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
              " nome_categoria, descrizione, tessera_arciere) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QVariant nullo(QMetaType::fromType<QString>());
    q.addBindValue(anno);
    q.addBindValue(data);
    q.addBindValue(tipo);
    q.addBindValue(metodo);
    q.addBindValue(importo);
    q.addBindValue(categoria.isNull() ? nullo : QVariant(categoria));
    q.addBindValue(descrizione.isNull() ? nullo : QVariant(descrizione));
    q.addBindValue(tessera.isNull() ? nullo : QVariant(tessera));
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

void Server::Impl::registraComandiContabilita()
{
    auto &c = comandi;

    c["get_anni_contabili"] = {0, Accesso::Login, ruoliContabili, {}, ([this](Sessione &, const QList<QByteArray> &) {
        QSqlQuery q(archivio.sql());
        q.prepare("SELECT id_anno, nome_anno, id_anno_precedente, saldo_iniziale_cassa, saldo_iniziale_telematico"
                  " FROM anni_contabili ORDER BY id_anno");
        if (!esegui(q))
            return no;
        Json lista = Json::array();
        while (q.next()) {
            Json o = Json::object();
            o["id_anno"] = q.value(0).toLongLong();
            o["nome_anno"] = q.value(1).toString().toStdString();
            o["id_anno_precedente"] = q.value(2).isNull() ? Json(nullptr) : Json(q.value(2).toLongLong());
            o["saldo_iniziale_cassa"] = numero(q.value(3).toLongLong());
            o["saldo_iniziale_telematico"] = numero(q.value(4).toLongLong());
            lista.push_back(std::move(o));
        }
        return QByteArray::fromStdString(scriviJson(lista));
    })};

    Comando crea{4, Accesso::Login, ruoliContabili, {}, ([this](Sessione &s, const QList<QByteArray> &a) {
        const QString nome = QString::fromUtf8(a[0]).trimmed();
        const std::optional<qint64> cassa = centesimi(a[2]), banca = centesimi(a[3]);
        std::optional<qint64> precedente;
        if (a[1].trimmed() != "None") {
            precedente = id(a[1]);
            if (!precedente)
                return no;
        }
        if (nome.isEmpty() || !cassa || !banca)
            return no;
        if (!creaAnnoContabile(nome, precedente, *cassa, *banca))
            return no;
        avvisaContabilita(s.id);
        return ok;
    })};
    crea.crea = true;
    c["crea_anno_contabile"] = crea;

    c["elimina_anno_contabile"] = {1, Accesso::Login, ruoliContabili, {}, ([this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        if (!anno)
            return no;
        QSqlDatabase db = archivio.sql();
        QList<qint64> movimenti;
        QSqlQuery elenco(db);
        elenco.prepare("SELECT id_movimento FROM movimenti_contabili WHERE id_anno = ?");
        elenco.addBindValue(*anno);
        if (!esegui(elenco))
            return no;
        while (elenco.next())
            movimenti.append(elenco.value(0).toLongLong());
        db.transaction();
        for (const char *sql : {"DELETE FROM movimenti_contabili WHERE id_anno = ?",
                                "DELETE FROM quote_arcieri WHERE id_anno = ?",
                                "DELETE FROM anni_contabili WHERE id_anno = ?"}) {
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(*anno);
            if (!esegui(q)) {
                db.rollback();
                return no;
            }
        }
        db.commit();
        for (qint64 m : movimenti)
            QDir(QDir(opzioni.cartellaDati).filePath(QStringLiteral("contabilita/%1").arg(m))).removeRecursively();
        avvisaContabilita(s.id);
        return ok;
    })};

    c["get_movimenti_contabili"] = {1, Accesso::Login, ruoliContabili, {}, ([this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        if (!anno)
            return no;
        QSqlQuery q(archivio.sql());
        q.setForwardOnly(true);
        q.prepare("SELECT id_movimento, id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                  " nome_categoria, descrizione, tessera_arciere, paths_allegati, importo_testo FROM movimenti_contabili"
                  " WHERE id_anno = ? ORDER BY data_movimento, id_movimento");
        q.addBindValue(*anno);
        if (!esegui(q))
            return no;
        Json lista = Json::array();
        while (q.next()) {
            Json o = Json::object();
            o["id_movimento"] = q.value(0).toLongLong();
            o["id_anno"] = q.value(1).toLongLong();
            o["data_movimento"] = q.value(2).toString().toStdString();
            o["tipo_movimento"] = q.value(3).toString().toStdString();
            o["metodo_pagamento"] = q.value(4).toString().toStdString();
            const std::optional<Json> grezzo =
                q.value(10).isNull() ? std::nullopt : leggiJson(q.value(10).toString());
            o["importo"] = grezzo && grezzo->is_number() ? *grezzo : numero(q.value(5).toLongLong());
            o["nome_categoria"] = testoONull(q.value(6));
            o["descrizione"] = testoONull(q.value(7));
            o["tessera_arciere"] = testoONull(q.value(8));
            o["paths_allegati"] = q.value(9).toString().toStdString();
            lista.push_back(std::move(o));
        }
        return QByteArray::fromStdString(scriviJson(lista));
    })};

    c["modifica_saldi_iniziali"] = {3, Accesso::Login, ruoliContabili, {}, ([this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]), cassa = centesimi(a[1]), banca = centesimi(a[2]);
        if (!anno || !cassa || !banca)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("UPDATE anni_contabili SET saldo_iniziale_cassa = ?, saldo_iniziale_telematico = ? WHERE id_anno = ?");
        q.addBindValue(*cassa);
        q.addBindValue(*banca);
        q.addBindValue(*anno);
        if (!esegui(q) || q.numRowsAffected() != 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    })};

    c["elimina_movimento"] = {1, Accesso::Login, ruoliContabili, {}, ([this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> mov = id(a[0]);
        if (!mov)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("DELETE FROM movimenti_contabili WHERE id_movimento = ?");
        q.addBindValue(*mov);
        if (!esegui(q) || q.numRowsAffected() != 1)
            return no;
        QDir(QDir(opzioni.cartellaDati).filePath(QStringLiteral("contabilita/%1").arg(*mov))).removeRecursively();
        avvisaContabilita(s.id);
        return ok;
    })};

    // Categories: a seeded list, then the other names in use, each once.
    c["get_categorie_contabili"] = {0, Accesso::Login, ruoliContabili, {}, [this](Sessione &, const QList<QByteArray> &) {
        QStringList nomi = {QStringLiteral("Quote"), QStringLiteral("Affitto"), QStringLiteral("Utenze"),
                            QStringLiteral("Materiale"), QStringLiteral("Gare"), QStringLiteral("Sponsor"),
                            QStringLiteral("Manutenzione"), QStringLiteral("Varie")};
        QSqlQuery q(archivio.sql());
        if (!q.exec("SELECT DISTINCT nome_categoria FROM movimenti_contabili WHERE nome_categoria IS NOT NULL"
                    " AND nome_categoria <> '' ORDER BY nome_categoria"))
            return no;
        while (q.next())
            if (!nomi.contains(q.value(0).toString()))
                nomi.append(q.value(0).toString());
        Json lista = Json::array();
        for (const QString &n : nomi)
            lista.push_back(Json{{"nome_categoria", n.toStdString()}});
        return QByteArray::fromStdString(scriviJson(lista));
    }};

    // The fields of a movement as the two writing commands carry them.
    struct CampiMovimento {
        QString data, categoria, descrizione, tipo, metodo, tessera;
        qint64 importo = 0;
        QVariant testoImporto;
    };
    const auto leggiCampi = [](const QList<QByteArray> &a, int da) -> std::optional<CampiMovimento> {
        CampiMovimento m;
        const std::optional<QString> data = dataComando(a[da]);
        const std::optional<qint64> importo = centesimi(a[da + 3]);
        m.tipo = QString::fromUtf8(a[da + 4]);
        m.metodo = QString::fromUtf8(a[da + 5]);
        if (!data || !importo || (m.tipo != "Entrata" && m.tipo != "Uscita")
            || (m.metodo != "Telematico" && m.metodo != "Contanti"))
            return std::nullopt;
        m.data = *data;
        m.importo = *importo;
        m.testoImporto = testoImporto(a[da + 3]);
        m.categoria = QString::fromUtf8(a[da + 1]).trimmed();
        m.descrizione = QString::fromUtf8(a[da + 2]).trimmed();
        const QString t = QString::fromUtf8(a[da + 6]).trimmed();
        if (t != "None" && t != "null" && !t.isEmpty())
            m.tessera = t;
        return m;
    };

    Comando aggiungi{9, Accesso::Login, ruoliContabili, {}, [this, leggiCampi](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        const std::optional<CampiMovimento> m = leggiCampi(a, 1);
        // A new movement moves money: an amount above zero, linked to an archer of the club.
        if (!anno || !m || a[8] != "[]" || m->categoria.isEmpty() || m->importo <= 0
            || (!m->tessera.isEmpty() && !archivio.arciere(m->tessera)))
            return no;
        QSqlQuery e(archivio.sql());
        e.prepare("SELECT 1 FROM anni_contabili WHERE id_anno = ?");
        e.addBindValue(*anno);
        if (!esegui(e) || !e.next())
            return no;
        const qint64 nuovo = aggiungiMovimentoContabile(*anno, m->data, m->tipo, m->metodo, m->importo, m->categoria,
                                                        m->descrizione, m->tessera);
        if (!nuovo)
            return no;
        QSqlQuery t(archivio.sql());
        t.prepare("UPDATE movimenti_contabili SET importo_testo = ? WHERE id_movimento = ?");
        t.addBindValue(m->testoImporto);
        t.addBindValue(nuovo);
        esegui(t);
        avvisaContabilita(s.id);
        return QByteArray::number(nuovo);
    }};
    aggiungi.crea = true;
    c["aggiungi_movimento"] = aggiungi;

    c["modifica_dettagli_movimento"] = {8, Accesso::Login, ruoliContabili, {}, [this, leggiCampi](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> mov = id(a[0]);
        const std::optional<CampiMovimento> m = leggiCampi(a, 1);
        // A separator in the last field: a text before it held one, the fields moved.
        if (!mov || !m || a[7].contains("||"))
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("UPDATE movimenti_contabili SET data_movimento = ?, nome_categoria = ?, descrizione = ?, importo = ?,"
                  " importo_testo = ?, tipo_movimento = ?, metodo_pagamento = ?, tessera_arciere = ?"
                  " WHERE id_movimento = ?");
        const QVariant nullo(QMetaType::fromType<QString>());
        q.addBindValue(m->data);
        q.addBindValue(m->categoria.isEmpty() ? nullo : QVariant(m->categoria));
        q.addBindValue(m->descrizione);
        q.addBindValue(m->importo);
        q.addBindValue(m->testoImporto);
        q.addBindValue(m->tipo);
        q.addBindValue(m->metodo);
        q.addBindValue(m->tessera.isNull() ? nullo : QVariant(m->tessera));
        q.addBindValue(*mov);
        if (!esegui(q) || q.numRowsAffected() != 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};

    // Fee rows of a year; `totale_pagato` is the archer's linked income of that year.
    c["get_quote_arcieri"] = {1, Accesso::Login, ruoliContabili, {}, [this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        if (!anno)
            return no;
        QSqlQuery q(archivio.sql());
        q.setForwardOnly(true);
        q.prepare("SELECT q.tessera, q.id_listino, q.nome_quota, q.importo_dovuto, COALESCE((SELECT SUM(m.importo)"
                  " FROM movimenti_contabili m WHERE m.id_anno = q.id_anno AND m.tipo_movimento = 'Entrata'"
                  " AND m.tessera_arciere = q.tessera), 0) FROM quote_arcieri q WHERE q.id_anno = ? ORDER BY q.id_quota");
        q.addBindValue(*anno);
        if (!esegui(q))
            return no;
        Json righe = Json::array();
        while (q.next())
            righe.push_back(Json{{"tessera", q.value(0).toString().toStdString()},
                                 {"id_listino", q.value(1).isNull() ? Json(nullptr) : Json(q.value(1).toLongLong())},
                                 {"nome_quota", q.value(2).isNull() ? Json(nullptr) : Json(q.value(2).toString().toStdString())},
                                 {"importo_dovuto", double(q.value(3).toLongLong()) / 100.0},
                                 {"totale_pagato", double(q.value(4).toLongLong()) / 100.0}});
        return QByteArray::fromStdString(scriviJson(righe));
    }};
    // A fee row is named by card, year and item (no item reads as 0).
    const auto voceDi = [](const QByteArray &b) -> std::optional<qint64> {
        const QByteArray t = b.trimmed();
        if (t == "None" || t == "null" || t.isEmpty())
            return 0;
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        return ok && v >= 0 ? std::optional<qint64>(v) : std::nullopt;
    };
    Comando imposta{4, Accesso::Login, ruoliContabili, {}, [this, voceDi](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]), voce = voceDi(a[2]), importo = centesimi(a[3]);
        const QString tessera = QString::fromUtf8(a[1]).trimmed();
        if (!anno || !voce || !importo || tessera.isEmpty() || !archivio.arciere(tessera))
            return no;
        QSqlDatabase db = archivio.sql();
        QSqlQuery e(db);
        e.prepare("SELECT 1 FROM anni_contabili WHERE id_anno = ?");
        e.addBindValue(*anno);
        if (!esegui(e) || !e.next())
            return no;
        QVariant nome(QMetaType::fromType<QString>());
        if (*voce) {
            QSqlQuery l(db);
            l.prepare("SELECT nome_quota FROM listino_quote WHERE id_listino = ?");
            l.addBindValue(*voce);
            if (!esegui(l) || !l.next())
                return no;
            nome = l.value(0).toString();
        }
        // The same item twice for one archer and year updates the amount.
        QSqlQuery u(db);
        u.prepare("UPDATE quote_arcieri SET importo_dovuto = ? WHERE tessera = ? AND id_anno = ?"
                  " AND COALESCE(id_listino, 0) = ?");
        u.addBindValue(*importo);
        u.addBindValue(tessera);
        u.addBindValue(*anno);
        u.addBindValue(*voce);
        if (!esegui(u))
            return no;
        if (u.numRowsAffected() == 0) {
            QSqlQuery q(db);
            q.prepare("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                      " VALUES (?, ?, ?, ?, ?)");
            q.addBindValue(*anno);
            q.addBindValue(tessera);
            q.addBindValue(*voce ? QVariant(*voce) : QVariant(QMetaType::fromType<qlonglong>()));
            q.addBindValue(nome);
            q.addBindValue(*importo);
            if (!esegui(q))
                return no;
        }
        avvisaContabilita(s.id);
        return ok;
    }};
    imposta.crea = true;
    c["imposta_quota_arciere"] = imposta;
    c["modifica_quota_assegnata"] = {4, Accesso::Login, ruoliContabili, {}, [this, voceDi](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[1]), voce = voceDi(a[2]), importo = centesimi(a[3]);
        if (!anno || !voce || !importo)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("UPDATE quote_arcieri SET importo_dovuto = ? WHERE tessera = ? AND id_anno = ?"
                  " AND COALESCE(id_listino, 0) = ?");
        q.addBindValue(*importo);
        q.addBindValue(QString::fromUtf8(a[0]).trimmed());
        q.addBindValue(*anno);
        q.addBindValue(*voce);
        if (!esegui(q) || q.numRowsAffected() < 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};
    c["elimina_quota_arciere"] = {3, Accesso::Login, ruoliContabili, {}, [this, voceDi](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[1]), voce = voceDi(a[2]);
        if (!anno || !voce)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("DELETE FROM quote_arcieri WHERE tessera = ? AND id_anno = ? AND COALESCE(id_listino, 0) = ?");
        q.addBindValue(QString::fromUtf8(a[0]).trimmed());
        q.addBindValue(*anno);
        q.addBindValue(*voce);
        if (!esegui(q) || q.numRowsAffected() < 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};
    // The previous year's item rows at their amounts due, less the excluded items and
    // the carried-over rest; a row the year already has for that archer and item is kept.
    Comando importa{3, Accesso::Login, ruoliContabili, {}, [this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]), precedente = id(a[1]);
        const std::optional<Json> esclusi = leggiJson(a[2].trimmed().toStdString());
        if (!anno || !precedente || !esclusi || !esclusi->is_array() || *anno == *precedente)
            return no;
        QStringList segnaposti;
        QVariantList valori;
        for (const Json &v : *esclusi) {
            if (!v.is_number_integer())
                return no;
            segnaposti << QStringLiteral("?");
            valori << QVariant(v.get<qint64>());
        }
        QSqlDatabase db = archivio.sql();
        QSqlQuery e(db);
        e.prepare("SELECT 1 FROM anni_contabili WHERE id_anno = ?");
        e.addBindValue(*anno);
        if (!esegui(e) || !e.next())
            return no;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
                                 " SELECT ?, p.tessera, p.id_listino, p.nome_quota, p.importo_dovuto FROM quote_arcieri p"
                                 " WHERE p.id_anno = ? AND p.id_listino IS NOT NULL"
                                 " AND COALESCE(p.nome_quota, '') <> 'Riporto Contabile'%1"
                                 " AND NOT EXISTS (SELECT 1 FROM quote_arcieri n WHERE n.id_anno = ?"
                                 "  AND n.tessera = p.tessera AND n.id_listino = p.id_listino) ORDER BY p.id_quota")
                      .arg(segnaposti.isEmpty() ? QString()
                                                : QStringLiteral(" AND p.id_listino NOT IN (%1)").arg(segnaposti.join(','))));
        q.addBindValue(*anno);
        q.addBindValue(*precedente);
        for (const QVariant &v : valori)
            q.addBindValue(v);
        q.addBindValue(*anno);
        if (!esegui(q))
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};
    importa.crea = true;
    c["importa_quote_anno_precedente"] = importa;

    // The fee price list: named items with a base amount (cents; euro in replies).
    c["get_listino_quote"] = {0, Accesso::Login, ruoliContabili, {}, [this](Sessione &, const QList<QByteArray> &) {
        QSqlQuery q(archivio.sql());
        q.setForwardOnly(true);
        if (!q.exec("SELECT id_listino, nome_quota, importo_base FROM listino_quote ORDER BY id_listino"))
            return no;
        Json voci = Json::array();
        while (q.next())
            voci.push_back(Json{{"id_listino", q.value(0).toLongLong()},
                                {"nome_quota", q.value(1).toString().toStdString()},
                                {"importo_base", double(q.value(2).toLongLong()) / 100.0}});
        return QByteArray::fromStdString(scriviJson(voci));
    }};
    Comando aggiungiVoce{2, Accesso::Login, ruoliContabili, {}, [this](Sessione &s, const QList<QByteArray> &a) {
        const QString nome = QString::fromUtf8(a[0]).trimmed();
        const std::optional<qint64> importo = centesimi(a[1]);
        if (nome.isEmpty() || !importo)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("INSERT INTO listino_quote (nome_quota, importo_base) VALUES (?, ?)");
        q.addBindValue(nome);
        q.addBindValue(*importo);
        if (!esegui(q))
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};
    aggiungiVoce.crea = true;
    c["aggiungi_voce_listino"] = aggiungiVoce;
    // Also renames the item's fee rows of the given year.
    c["modifica_voce_listino"] = {4, Accesso::Login, ruoliContabili, {}, [this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> voce = id(a[0]), anno = id(a[3]);
        const QString nome = QString::fromUtf8(a[1]).trimmed();
        const std::optional<qint64> importo = centesimi(a[2]);
        if (!voce || !anno || nome.isEmpty() || !importo)
            return no;
        QSqlDatabase db = archivio.sql();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("UPDATE listino_quote SET nome_quota = ?, importo_base = ? WHERE id_listino = ?");
        q.addBindValue(nome);
        q.addBindValue(*importo);
        q.addBindValue(*voce);
        QSqlQuery r(db);
        r.prepare("UPDATE quote_arcieri SET nome_quota = ? WHERE id_listino = ? AND id_anno = ?");
        r.addBindValue(nome);
        r.addBindValue(*voce);
        r.addBindValue(*anno);
        if (!esegui(q) || q.numRowsAffected() != 1 || !esegui(r)) {
            db.rollback();
            return no;
        }
        db.commit();
        avvisaContabilita(s.id);
        return ok;
    }};
    c["elimina_voce_listino"] = {1, Accesso::Login, ruoliContabili, {}, [this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> voce = id(a[0]);
        if (!voce)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("DELETE FROM listino_quote WHERE id_listino = ?");
        q.addBindValue(*voce);
        if (!esegui(q) || q.numRowsAffected() != 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    }};

    // The listed attachments of a movement, and its row's year.
    const auto allegatiDi = [this](qint64 mov) -> std::optional<std::pair<qint64, QStringList>> {
        QSqlQuery q(archivio.sql());
        q.prepare("SELECT id_anno, paths_allegati FROM movimenti_contabili WHERE id_movimento = ?");
        q.addBindValue(mov);
        if (!esegui(q) || !q.next())
            return std::nullopt;
        return std::pair{q.value(0).toLongLong(), elencoPaths(q.value(1).toString())};
    };
    const auto impostaAllegati = [this](qint64 mov, const QStringList &paths) {
        QSqlQuery q(archivio.sql());
        q.prepare("UPDATE movimenti_contabili SET paths_allegati = ? WHERE id_movimento = ?");
        q.addBindValue(testoPaths(paths));
        q.addBindValue(mov);
        return esegui(q);
    };

    // A file joins the movement's list only once its last slice has arrived; a slice
    // sent again is acknowledged and not added twice.
    auto arrivi = std::make_shared<RicezioneAFette>(massimoAllegato);
    c["carica_file_chunk"] = {6, Accesso::Login, ruoliContabili, {},
                              [this, arrivi, allegatiDi, impostaAllegati](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> mov = id(a[0]), anno = id(a[1]), numero = numeroFetta(a[3]), totale = numeroFetta(a[4]);
        const QString nome = QString::fromUtf8(a[2]);
        if (!mov || !anno || !numero || !totale || !nomeFileValido(nome))
            return no;
        std::optional<std::pair<qint64, QStringList>> m = allegatiDi(*mov);
        if (!m || m->first != *anno)
            return no;
        const auto salva = [&](const QByteArray &dati) {
            const QString path = QStringLiteral("contabilita/%1/%2").arg(*mov).arg(nome);
            const QString file = QDir(opzioni.cartellaDati).filePath(path);
            QDir().mkpath(QFileInfo(file).path());
            QSaveFile out(file);
            if (!out.open(QIODevice::WriteOnly) || out.write(dati) != dati.size() || !out.commit())
                return false;
            if (!m->second.contains(path)) {
                m->second.append(path);
                if (!impostaAllegati(*mov, m->second))
                    return false;
            }
            avvisaContabilita(s.id);
            return true;
        };
        return arrivi->ricevi(*mov, nome, *numero, *totale, a[5], salva) ? ok : no;
    }};

    c["elimina_foto_movimento"] = {2, Accesso::Login, ruoliContabili, {},
                                   [this, arrivi, allegatiDi, impostaAllegati](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<qint64> mov = id(a[0]);
        const QString path = QString::fromUtf8(a[1]);
        std::optional<std::pair<qint64, QStringList>> m = mov ? allegatiDi(*mov) : std::nullopt;
        if (!m || !m->second.contains(path))
            return no;
        m->second.removeOne(path);
        if (!impostaAllegati(*mov, m->second))
            return no;
        const QString prefisso = QStringLiteral("contabilita/%1/").arg(*mov);
        if (path.startsWith(prefisso) && nomeFileValido(path.mid(prefisso.size()))) {
            QFile::remove(QDir(opzioni.cartellaDati).filePath(path));
            arrivi->dimentica(*mov, path.mid(prefisso.size()));
        }
        avvisaContabilita(s.id);
        return ok;
    }};

    // Downloads of a movement's files share the board's commands: a path under
    // "contabilita/" is served only to the accountants and only when its movement lists it.
    const auto fileContabile = [this, allegatiDi](const Sessione &s, const QByteArray &grezzo) -> std::optional<QString> {
        const QString path = QString::fromUtf8(grezzo);
        const QStringList parti = path.split('/');
        if (!contabile(s) || parti.size() != 3 || !nomeFileValido(parti[2]))
            return std::nullopt;
        const std::optional<qint64> mov = id(parti[1].toUtf8());
        const std::optional<std::pair<qint64, QStringList>> m = mov ? allegatiDi(*mov) : std::nullopt;
        const QString file = QDir(opzioni.cartellaDati).filePath(path);
        if (!m || !m->second.contains(path) || !QFileInfo(file).isFile())
            return std::nullopt;
        return file;
    };
    const auto instrada = [&c](const char *nome, auto gestore) {
        auto it = c.find(nome);
        if (it == c.end())
            return;
        auto originale = it->gestore;
        it->gestore = [originale, gestore](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            if (!a.isEmpty() && a[0].startsWith("contabilita/"))
                return gestore(s, a);
            return originale(s, a);
        };
    };
    instrada("scarica_allegato", [fileContabile](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<QString> file = fileContabile(s, a[0]);
        QFile f(file.value_or(QString()));
        return file && f.open(QIODevice::ReadOnly) ? f.readAll().toBase64() : No;
    });
    instrada("get_totale_chunks", [fileContabile](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<QString> file = fileContabile(s, a[0]);
        if (!file)
            return No;
        const qint64 caratteri = (QFileInfo(*file).size() + 2) / 3 * 4;
        return QByteArray::number((caratteri + caratteriPerFetta - 1) / caratteriPerFetta);
    });
    instrada("scarica_allegato_chunk", [fileContabile](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
        const std::optional<QString> file = fileContabile(s, a[0]);
        bool okI = false;
        const qint64 indice = a.size() > 1 ? a[1].trimmed().toLongLong(&okI) : -1;
        QFile f(file.value_or(QString()));
        if (!file || !okI || indice < 0 || !f.open(QIODevice::ReadOnly))
            return No;
        if (indice >= (f.size() + bytePerFetta - 1) / bytePerFetta)
            return "EOF";
        return f.seek(indice * bytePerFetta) ? f.read(bytePerFetta).toBase64() : No;
    });
}

qint64 Server::aggiungiMovimentoContabile(qint64 anno, const QString &data, const QString &tipo, const QString &metodo,
                                          qint64 c, const QString &categoria, const QString &descrizione,
                                          const QString &tessera)
{
    return d->aggiungiMovimentoContabile(anno, data, tipo, metodo, c, categoria, descrizione, tessera);
}

qint64 Server::aggiungiQuotaArciere(qint64 anno, const QString &tessera, const QString &nome, qint64 c)
{
    QSqlQuery q(d->archivio.sql());
    q.prepare("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto)"
              " VALUES (?, ?, NULL, ?, ?)");
    q.addBindValue(anno);
    q.addBindValue(tessera);
    q.addBindValue(nome);
    q.addBindValue(c);
    return esegui(q) ? q.lastInsertId().toLongLong() : 0;
}

void Server::Impl::seminaDemoContabilita()
{
    struct Voce {
        const char *categoria, *descrizione;
        qint64 centesimi;
        bool entrata;
    };
    const Voce voci[] = {
        {"Quote", "Quota associativa", 15000, true},  {"Luce", "Bolletta elettrica", 8450, false},
        {"Materiale", "Paglioni e visuali", 23990, false}, {"Gare", "Iscrizione gara indoor", 4000, true},
        {"Affitto", "Palestra comunale", 30000, false}, {nullptr, "Spese varie", 1250, false},
        {"Sponsor", "Contributo sponsor", 50000, true}, {"Acqua", "Bolletta acqua", 3575, false},
    };
    const char *tessere[] = {"100001", "100002", "100003", "100004"};
    const auto semina = [&](qint64 anno, int annoSolare, int quanti, int seme) {
        for (int i = 0; i < quanti; ++i) {
            const Voce &v = voci[(i * 5 + seme) % std::size(voci)];
            const QDate giorno = QDate(annoSolare, 1, 8).addDays(i * 11 + seme);
            QString data = giorno.toString(Qt::ISODate);
            if (i == 3)
                data += QStringLiteral(" 14:30:00");
            const qint64 importo = v.centesimi + (i % 4) * 125;
            const bool quota = v.entrata && v.categoria && QByteArray(v.categoria) == "Quote";
            aggiungiMovimentoContabile(anno, data, v.entrata ? "Entrata" : "Uscita", i % 3 ? "Contanti" : "Telematico",
                                       importo, v.categoria ? QString(v.categoria) : QString(),
                                       QString::fromUtf8(v.descrizione),
                                       quota ? QString(tessere[i % std::size(tessere)]) : QString());
        }
    };
    const qint64 a2024 = creaAnnoContabile(QStringLiteral("Anno 2024"), std::nullopt, 120000, 350050);
    semina(a2024, 2024, 32, 0);
    {
        for (const char *t : tessere)
            q->aggiungiQuotaArciere(a2024, QString(t), QStringLiteral("Quota associativa"), 20000);
    }
    const qint64 a2025 = creaAnnoContabile(QStringLiteral("Anno 2025"), a2024, 0, 0);
    semina(a2025, 2025, 28, 3);

    // A price list, and 2025 fees settled (100008), in debt with a row of no price-list
    // item (100001) and overpaid (100006).
    QSqlDatabase db = archivio.sql();
    const auto voce = [&](const char *nome, qint64 c) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO listino_quote (nome_quota, importo_base) VALUES (?, ?)");
        q.addBindValue(QString::fromUtf8(nome));
        q.addBindValue(c);
        return esegui(q) ? q.lastInsertId().toLongLong() : 0;
    };
    const qint64 associativa = voce("Quota associativa", 20000), tesseramento = voce("Tesseramento federale", 3550);
    voce("Quota Giovani", 12000);
    QSqlQuery l(db);
    l.prepare("UPDATE quote_arcieri SET id_listino = ? WHERE id_anno = ? AND nome_quota = 'Quota associativa'");
    l.addBindValue(associativa);
    l.addBindValue(a2024);
    esegui(l);
    const auto quota = [&](const char *tessera, qint64 listino, const char *nome, qint64 c) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO quote_arcieri (id_anno, tessera, id_listino, nome_quota, importo_dovuto) VALUES (?, ?, ?, ?, ?)");
        q.addBindValue(a2025);
        q.addBindValue(QString::fromLatin1(tessera));
        q.addBindValue(listino ? QVariant(listino) : QVariant(QMetaType::fromType<qlonglong>()));
        q.addBindValue(nome ? QVariant(QString::fromUtf8(nome)) : QVariant(QMetaType::fromType<QString>()));
        q.addBindValue(c);
        esegui(q);
    };
    quota("100008", associativa, "Quota associativa", 20000);
    quota("100001", associativa, "Quota associativa", 20000);
    quota("100001", 0, "Contributo trasferta", 1500);
    quota("100006", tesseramento, "Tesseramento federale", 3550);
    aggiungiMovimentoContabile(a2025, QStringLiteral("2025-02-10"), "Entrata", "Telematico", 20000, QStringLiteral("Quote"),
                               QStringLiteral("Quota associativa"), QStringLiteral("100008"));
    aggiungiMovimentoContabile(a2025, QStringLiteral("2025-02-12"), "Entrata", "Contanti", 10000, QStringLiteral("Quote"),
                               QStringLiteral("Acconto quota"), QStringLiteral("100001"));
    aggiungiMovimentoContabile(a2025, QStringLiteral("2025-02-14"), "Entrata", "Contanti", 5000, QStringLiteral("Quote"),
                               QStringLiteral("Tesseramento federale"), QStringLiteral("100006"));
}

} // namespace srv
