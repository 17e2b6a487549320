#pragma once
// SQL of the accounting: years, movements, fee rows and the price list, amounts as
// integer cents. Made for one call over the calling thread's connection
// (`Archivio::sql()`); the lists come back in the shape the commands reply, amounts
// in euro.
#include "flusso_risposta.h"
#include "json_server.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>

namespace srv {

bool creaSchemaContabilita(const QSqlDatabase &db, QString *errore);

// A movement as the writing commands carry it; `testoImporto` is the amount as
// received when it is a plain decimal (null otherwise), for the lists to give back.
struct CampiMovimento {
    QString data, categoria, descrizione, tipo, metodo, tessera;
    qint64 importo = 0;
    QVariant testoImporto;
};

class ArchivioContabilita {
public:
    explicit ArchivioContabilita(QSqlDatabase db) : m_db(std::move(db)) {}

    std::optional<Json> anni() const;
    bool esisteAnno(qint64 anno) const;
    std::optional<qint64> annoDiNome(const QString &nome) const;
    // A year after `precedente` opens with its closing balances and takes each
    // archer's unpaid rest of it as a fee row; 0 when it fails.
    qint64 creaAnno(const QString &nome, std::optional<qint64> precedente, qint64 cassa, qint64 banca);
    // The year with its movements and fee rows: the ids of the movements it had.
    std::optional<QList<qint64>> eliminaAnno(qint64 anno);
    bool modificaSaldi(qint64 anno, qint64 cassa, qint64 banca);

    // The year's movements as the reply's JSON text, written as the rows are read (null
    // when the file cannot be read).
    std::shared_ptr<FlussoRisposta> movimenti(qint64 anno) const;
    // A null text is SQL NULL; 0 when it fails.
    qint64 aggiungiMovimento(qint64 anno, const QString &data, const QString &tipo, const QString &metodo,
                             qint64 importo, const QString &categoria, const QString &descrizione,
                             const QString &tessera);
    qint64 aggiungiMovimento(qint64 anno, const CampiMovimento &m);
    bool modificaMovimento(qint64 movimento, const CampiMovimento &m);   // false: no such movement
    bool eliminaMovimento(qint64 movimento);                             // false: no such movement
    // The category names in use, sorted.
    std::optional<QStringList> categorie() const;
    // The movement's year and its listed attachment paths.
    std::optional<std::pair<qint64, QStringList>> allegati(qint64 movimento) const;
    bool impostaAllegati(qint64 movimento, const QStringList &paths);

    std::optional<Json> quote(qint64 anno) const;
    // A fee row is named by card, year and price-list item (0: none). Setting one that
    // exists changes its amount; false when the item is unknown.
    bool impostaQuota(qint64 anno, const QString &tessera, qint64 voce, qint64 importo);
    bool modificaQuota(qint64 anno, const QString &tessera, qint64 voce, qint64 importo);   // false: no row
    bool eliminaQuota(qint64 anno, const QString &tessera, qint64 voce);                    // false: no row
    // The previous year's item rows, but `esclusi` items and the carried-over rest, that
    // the year lacks for their archer.
    bool importaQuote(qint64 anno, qint64 precedente, const QVariantList &esclusi);
    qint64 aggiungiQuota(qint64 anno, const QString &tessera, qint64 voce, const QString &nome, qint64 importo);
    // Links the year's rows named `nome` to the price-list item.
    bool collegaQuote(qint64 anno, const QString &nome, qint64 voce);
    // Who an accounting change reaches among the archers: the cards with fee rows or
    // movements of the year; the card a movement is linked to ("" for none).
    QStringList arcieriDellAnno(qint64 anno) const;
    QString arciereDelMovimento(qint64 movimento) const;
    // One row per year with fee rows of the card or income linked to it.
    Json riepilogo(const QString &tessera) const;

    std::optional<Json> listino() const;
    qint64 aggiungiVoce(const QString &nome, qint64 importo);
    // Also renames the item's fee rows of year `anno`; false: no such item.
    bool modificaVoce(qint64 voce, const QString &nome, qint64 importo, qint64 anno);
    bool eliminaVoce(qint64 voce);   // false: no such item

private:
    QSqlDatabase m_db;
};

} // namespace srv
