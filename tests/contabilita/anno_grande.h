#pragma once
// A year of a large club for the accounting tests: `quanti` movements written straight
// into the server's database file in one transaction (a hundred thousand in a moment),
// a day of 2024 each, incomes and expenses over 40 categories.
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

namespace prova {

inline bool seminaMovimenti(const QString &database, qint64 anno, int quanti)
{
    bool riuscito = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("semina"));
        db.setDatabaseName(database);
        QSqlQuery q(db);
        riuscito = db.open() && db.transaction()
                   && q.prepare(QStringLiteral("INSERT INTO movimenti_contabili (id_anno, data_movimento, tipo_movimento,"
                                               " metodo_pagamento, importo, nome_categoria, descrizione)"
                                               " VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; riuscito && i < quanti; ++i) {
            q.addBindValue(anno);
            q.addBindValue(QDate(2024, 1, 1).addDays(i % 366).toString(Qt::ISODate));
            q.addBindValue(i % 3 ? QStringLiteral("Uscita") : QStringLiteral("Entrata"));
            q.addBindValue(i % 2 ? QStringLiteral("Contanti") : QStringLiteral("Telematico"));
            q.addBindValue(qint64(100 + i % 5000));
            q.addBindValue(QStringLiteral("Categoria %1").arg(i % 40));
            q.addBindValue(QStringLiteral("Movimento n. %1").arg(i));
            riuscito = q.exec();
        }
        riuscito = riuscito && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("semina"));
    return riuscito;
}

} // namespace prova
