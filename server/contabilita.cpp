// Accounting: years, movements and fee rows in SQLite, amounts as integer cents; the
// commands of the accounting screens, each for the administrator or the accountant.
// Every change tells the other connections with "Aggiornamento_contabilita".
#include "server_impl.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace srv {

namespace {

const QByteArray no = "no";
const QByteArray ok = "ok";

bool contabile(const Sessione &s)
{
    const QString r = normalizzaRuoli(s.ruoliLogin);
    return r.contains(QLatin1String("A_")) || r.split('_', Qt::SkipEmptyParts).contains(QStringLiteral("C"));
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
        " nome_categoria TEXT, descrizione TEXT, tessera_arciere TEXT, paths_allegati TEXT NOT NULL DEFAULT '[]')",
        "CREATE INDEX IF NOT EXISTS movimenti_per_anno ON movimenti_contabili (id_anno)",
        "CREATE TABLE IF NOT EXISTS quote_arcieri ("
        " id_quota INTEGER PRIMARY KEY AUTOINCREMENT, id_anno INTEGER NOT NULL, tessera TEXT NOT NULL,"
        " id_listino INTEGER, nome_quota TEXT, importo_dovuto INTEGER NOT NULL DEFAULT 0)",
    };
    for (const char *s : schema) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            if (errore)
                *errore = q.lastError().text();
            return false;
        }
    }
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
    // Every accounting command: logged in, administrator or accountant.
    const auto perContabili = [](auto gestore) {
        return [gestore](Sessione &s, const QList<QByteArray> &a) -> QByteArray {
            return contabile(s) ? gestore(s, a) : no;
        };
    };

    c["get_anni_contabili"] = {0, Accesso::Login, {}, {}, perContabili([this](Sessione &, const QList<QByteArray> &) {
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

    Comando crea{4, Accesso::Login, {}, {}, perContabili([this](Sessione &s, const QList<QByteArray> &a) {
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

    c["elimina_anno_contabile"] = {1, Accesso::Login, {}, {}, perContabili([this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        if (!anno)
            return no;
        QSqlDatabase db = archivio.sql();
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
        avvisaContabilita(s.id);
        return ok;
    })};

    c["get_movimenti_contabili"] = {1, Accesso::Login, {}, {}, perContabili([this](Sessione &, const QList<QByteArray> &a) {
        const std::optional<qint64> anno = id(a[0]);
        if (!anno)
            return no;
        QSqlQuery q(archivio.sql());
        q.setForwardOnly(true);
        q.prepare("SELECT id_movimento, id_anno, data_movimento, tipo_movimento, metodo_pagamento, importo,"
                  " nome_categoria, descrizione, tessera_arciere, paths_allegati FROM movimenti_contabili"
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
            o["importo"] = numero(q.value(5).toLongLong());
            o["nome_categoria"] = testoONull(q.value(6));
            o["descrizione"] = testoONull(q.value(7));
            o["tessera_arciere"] = testoONull(q.value(8));
            o["paths_allegati"] = q.value(9).toString().toStdString();
            lista.push_back(std::move(o));
        }
        return QByteArray::fromStdString(scriviJson(lista));
    })};

    c["modifica_saldi_iniziali"] = {3, Accesso::Login, {}, {}, perContabili([this](Sessione &s, const QList<QByteArray> &a) {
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

    c["elimina_movimento"] = {1, Accesso::Login, {}, {}, perContabili([this](Sessione &s, const QList<QByteArray> &a) {
        const std::optional<qint64> mov = id(a[0]);
        if (!mov)
            return no;
        QSqlQuery q(archivio.sql());
        q.prepare("DELETE FROM movimenti_contabili WHERE id_movimento = ?");
        q.addBindValue(*mov);
        if (!esegui(q) || q.numRowsAffected() != 1)
            return no;
        avvisaContabilita(s.id);
        return ok;
    })};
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
}

} // namespace srv
