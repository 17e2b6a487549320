// Warehouse: the inventory with the pieces lent, the loans (all, one item's, one
// archer's open ones, in one shape), lending and returns; for the administrator or
// the warehouse manager. A partial return closes the loan for the pieces returned and
// keeps the rest open as a new loan with the same dates.
#include "server_impl.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

namespace {

const QByteArray no = "no";
const QByteArray ok = "ok";

// Every warehouse command: the administrator or the warehouse manager.
const QStringList ruoliMagazzino = {QStringLiteral("A_"), QStringLiteral("Gm_")};

// A whole number of the command, none when it is not one.
std::optional<qint64> intero(const QByteArray &b)
{
    bool valido = false;
    const qint64 v = b.trimmed().toLongLong(&valido);
    return valido ? std::optional<qint64>(v) : std::nullopt;
}

Json testoONullo(const QVariant &v)
{
    return v.isNull() ? Json(nullptr) : Json(v.toString().toStdString());
}

// "" stored for none: null in the lists.
Json nonVuotoONullo(const QVariant &v)
{
    return v.isNull() || v.toString().isEmpty() ? Json(nullptr) : Json(v.toString().toStdString());
}

// Pieces of the item out on loan now.
qint64 inPrestito(const QSqlDatabase &db, qint64 articolo)
{
    QSqlQuery q(db);
    q.prepare("SELECT COALESCE(SUM(quantita_prestata), 0) FROM prestiti"
              " WHERE id_articolo = ? AND data_restituzione IS NULL");
    q.addBindValue(articolo);
    return esegui(q) && q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<qint64> quantitaTotale(const QSqlDatabase &db, qint64 articolo)
{
    QSqlQuery q(db);
    q.prepare("SELECT quantita_totale FROM articoli_magazzino WHERE id_articolo = ?");
    q.addBindValue(articolo);
    if (!esegui(q) || !q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

} // namespace

Json Server::Impl::vociPrestito(const QString &condizione, const QVariantList &valori, bool recentiPrima) const
{
    QSqlQuery q(archivio.sql());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT p.id_prestito, p.tessera, a.nome_articolo, a.codice_univoco, p.quantita_prestata,"
                             " p.data_prestito, p.data_scadenza, p.data_restituzione"
                             " FROM prestiti p JOIN articoli_magazzino a ON a.id_articolo = p.id_articolo"
                             " WHERE %1 ORDER BY p.id_prestito %2")
                  .arg(condizione, recentiPrima ? QStringLiteral("DESC") : QStringLiteral("ASC")));
    for (const QVariant &v : valori)
        q.addBindValue(v);
    Json lista = Json::array();
    if (!esegui(q))
        return lista;
    QHash<QString, QString> nomi;
    while (q.next()) {
        const QString tessera = q.value(1).toString();
        auto nome = nomi.find(tessera);
        if (nome == nomi.end()) {
            QString n;
            if (const auto r = archivio.arciere(tessera)) {
                const std::optional<Json> d = leggiJson(r->dati.toStdString());
                if (d)
                    n = (testoJson(*d, "nome") + ' ' + testoJson(*d, "cognome")).trimmed();
            }
            nome = nomi.insert(tessera, n.isEmpty() ? tessera : n);
        }
        Json v = Json::object();
        v["id_prestito"] = q.value(0).toLongLong();
        v["nome_arciere"] = nome->toStdString();
        v["nome_articolo"] = q.value(2).toString().toStdString();
        v["codice_univoco"] = q.value(3).toString().toStdString();
        v["quantita_prestata"] = q.value(4).toLongLong();
        v["data_prestito"] = testoONullo(q.value(5));
        v["data_scadenza"] = testoONullo(q.value(6));
        v["data_restituzione"] = testoONullo(q.value(7));
        lista.push_back(std::move(v));
    }
    return lista;
}

void Server::Impl::registraComandiMagazzino()
{
    auto &c = comandi;

    c["get_inventario"] = {0, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &) {
        QSqlQuery q(archivio.sql());
        q.setForwardOnly(true);
        q.prepare("SELECT a.id_articolo, a.nome_articolo, a.codice_univoco, a.categoria, a.descrizione,"
                  " a.quantita_totale, (SELECT COALESCE(SUM(p.quantita_prestata), 0) FROM prestiti p"
                  "  WHERE p.id_articolo = a.id_articolo AND p.data_restituzione IS NULL)"
                  " FROM articoli_magazzino a ORDER BY a.nome_articolo COLLATE NOCASE, a.id_articolo");
        if (!esegui(q))
            return no;
        Json lista = Json::array();
        while (q.next()) {
            Json o = Json::object();
            o["id_articolo"] = q.value(0).toLongLong();
            o["nome"] = q.value(1).toString().toStdString();
            o["codice_univoco"] = q.value(2).toString().toStdString();
            o["nome_categoria"] = nonVuotoONullo(q.value(3));
            o["descrizione"] = nonVuotoONullo(q.value(4));
            o["quantita_totale"] = q.value(5).toLongLong();
            o["quantita_in_prestito"] = q.value(6).toLongLong();
            lista.push_back(std::move(o));
        }
        return QByteArray::fromStdString(scriviJson(lista));
    }};

    c["get_prestiti_magazzino"] = {0, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &) {
        return QByteArray::fromStdString(scriviJson(vociPrestito(QStringLiteral("1"), {}, true)));
    }};

    c["get_storico_articolo"] = {1, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> articolo = intero(a[0]);
        if (!articolo)
            return no;
        return QByteArray::fromStdString(scriviJson(vociPrestito(QStringLiteral("p.id_articolo = ?"), {*articolo}, true)));
    }};

    // crea_prestito||<id_articolo>||<tessera>||<quantità>||<scadenza yyyy-MM-dd or None>
    Comando presta{4, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> articolo = intero(a[0]), quantita = intero(a[2]);
        const QString tessera = QString::fromUtf8(a[1]).trimmed();
        const QString testoScadenza = QString::fromUtf8(a[3]).trimmed();
        QVariant scadenza(QMetaType::fromType<QString>());
        if (testoScadenza != QLatin1String("None")) {
            if (testoScadenza.size() != 10 || !QDate::fromString(testoScadenza, Qt::ISODate).isValid())
                return no;
            scadenza = testoScadenza;
        }
        if (!articolo || !quantita || *quantita < 1 || tessera.isEmpty() || !archivio.arciere(tessera))
            return no;
        QSqlDatabase db = archivio.sql();
        const std::optional<qint64> totale = quantitaTotale(db, *articolo);
        if (!totale || *quantita > *totale - inPrestito(db, *articolo))
            return no;
        QSqlQuery q(db);
        q.prepare("INSERT INTO prestiti (id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza)"
                  " VALUES (?, ?, ?, ?, ?)");
        q.addBindValue(*articolo);
        q.addBindValue(tessera);
        q.addBindValue(*quantita);
        q.addBindValue(QDateTime::fromMSecsSinceEpoch(adesso()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(scadenza);
        return esegui(q) ? ok : no;
    }};
    // A resend after a dropped connection must not lend the pieces twice.
    presta.crea = true;
    c["crea_prestito"] = presta;

    // chiudi_prestito||<id_prestito>||<quantità restituita>
    c["chiudi_prestito"] = {2, Accesso::Login, ruoliMagazzino, {}, [this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> prestito = intero(a[0]), resi = intero(a[1]);
        if (!prestito || !resi || *resi < 1)
            return no;
        QSqlDatabase db = archivio.sql();
        QSqlQuery leggi(db);
        leggi.prepare("SELECT id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza FROM prestiti"
                      " WHERE id_prestito = ? AND data_restituzione IS NULL");
        leggi.addBindValue(*prestito);
        if (!esegui(leggi) || !leggi.next())
            return no;
        const qint64 lenti = leggi.value(2).toLongLong();
        if (*resi > lenti)
            return no;
        const QString oggi = QDateTime::fromMSecsSinceEpoch(adesso()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        db.transaction();
        QSqlQuery chiudi(db);
        chiudi.prepare("UPDATE prestiti SET quantita_prestata = ?, data_restituzione = ? WHERE id_prestito = ?");
        chiudi.addBindValue(*resi);
        chiudi.addBindValue(oggi);
        chiudi.addBindValue(*prestito);
        bool riuscito = esegui(chiudi);
        if (riuscito && *resi < lenti) {
            QSqlQuery resto(db);
            resto.prepare("INSERT INTO prestiti (id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza)"
                          " VALUES (?, ?, ?, ?, ?)");
            resto.addBindValue(leggi.value(0));
            resto.addBindValue(leggi.value(1));
            resto.addBindValue(lenti - *resi);
            resto.addBindValue(leggi.value(3));
            resto.addBindValue(leggi.value(4));
            riuscito = esegui(resto);
        }
        if (!riuscito) {
            db.rollback();
            return no;
        }
        db.commit();
        return ok;
    }};
}

void Server::Impl::seminaDemoMagazzino(const QList<QString> &tessere)
{
    struct Articolo {
        const char *codice, *nome, *categoria, *descrizione;
        int totale;
    };
    const Articolo articoli[] = {
        {"ARC-001", "Arco scuola 66\" 24 lbs", "Archi", "Riser in legno, flettenti da 24 libbre, per i corsi.", 4},
        {"FRE-102", "Frecce in alluminio", "Frecce", "Set da 28\", alette in plastica.", 24},
        {"FAR-014", "Faretra da campo", "Accessori", "", 3},
        {"PAG-003", "Paglione da 80 cm", "Bersagli", "Paglione pressato con cavalletto.", 2},
        {"PAR-021", "Parabraccio", "Accessori", "In cuoio, taglia unica.", 6},
        {"VAR-900", "Cassetta attrezzi", "", "", 1},
    };
    QSqlDatabase db = archivio.sql();
    QList<qint64> id;
    for (const Articolo &a : articoli) {
        QSqlQuery q(db);
        q.prepare("INSERT INTO articoli_magazzino (codice_univoco, nome_articolo, categoria, descrizione, quantita_totale)"
                  " VALUES (?, ?, ?, ?, ?)");
        q.addBindValue(QString::fromUtf8(a.codice));
        q.addBindValue(QString::fromUtf8(a.nome));
        q.addBindValue(QString::fromUtf8(a.categoria));
        q.addBindValue(QString::fromUtf8(a.descrizione));
        q.addBindValue(a.totale);
        id.append(esegui(q) ? q.lastInsertId().toLongLong() : 0);
    }
    if (tessere.size() < 5)
        return;
    const QDate oggi = QDate::currentDate();
    const auto giorno = [&](int giorni) { return oggi.addDays(giorni).toString(Qt::ISODate); };
    const auto presta = [&](int articolo, int archer, int quantita, const QString &dal, const QString &scadenza,
                            const QString &reso = QString()) {
        const QVariant nullo(QMetaType::fromType<QString>());
        QSqlQuery q(db);
        q.prepare("INSERT INTO prestiti (id_articolo, tessera, quantita_prestata, data_prestito, data_scadenza,"
                  " data_restituzione) VALUES (?, ?, ?, ?, ?, ?)");
        q.addBindValue(id[articolo]);
        q.addBindValue(tessere[archer]);
        q.addBindValue(quantita);
        q.addBindValue(dal);
        q.addBindValue(scadenza.isNull() ? nullo : QVariant(scadenza));
        q.addBindValue(reso.isNull() ? nullo : QVariant(reso));
        esegui(q);
    };
    // Open: a bow with a due date, arrows and a quiver without; the two target bosses
    // out, so that item has none left.
    presta(0, 0, 1, QStringLiteral("2024-05-03 10:15:00"), giorno(30));
    presta(1, 0, 6, giorno(-40), QString());
    presta(2, 4, 1, giorno(-3), QString());
    presta(3, 2, 1, giorno(-10), giorno(20));
    presta(3, 3, 1, giorno(-8), giorno(-1));
    presta(4, 1, 2, giorno(-5), QString());
    // Returned, one of them late.
    presta(0, 3, 1, giorno(-90), giorno(-60), giorno(-62) + QStringLiteral(" 18:30:00"));
    presta(1, 2, 12, giorno(-120), QString(), giorno(-100) + QStringLiteral(" 09:00:00"));
    presta(2, 1, 1, giorno(-50), giorno(-45), giorno(-40) + QStringLiteral(" 17:45:00"));
}

} // namespace srv
