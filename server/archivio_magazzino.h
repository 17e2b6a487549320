#pragma once
// SQL of the warehouse: items, their photos and their loans. Made for one call over the
// calling thread's connection of an `Archivio`; the lists come back in the shape the
// commands reply.
#include "archivio.h"
#include "json_server.h"

#include <QVariant>
#include <optional>

namespace srv {

// The warehouse's tables: items, loans and photos.
bool creaSchemaMagazzino(const QSqlDatabase &db, QString *errore);

class ArchivioMagazzino {
public:
    explicit ArchivioMagazzino(const Archivio &a) : m_archivio(a), m_db(a.sql()) {}

    // Every item with its pieces out on loan, by name.
    std::optional<Json> inventario() const;
    bool esisteArticolo(qint64 articolo) const;
    std::optional<qint64> quantitaTotale(qint64 articolo) const;
    qint64 inPrestito(qint64 articolo) const;   // pieces out on loan now
    // A new item: its code is its id, zero-padded ("MAG-0001"); 0 when it fails.
    qint64 aggiungiArticolo(const QString &nome, const QString &descrizione, const QString &categoria, qint64 quantita);
    // An item with a code of its own (the demo); 0 when it fails.
    qint64 aggiungiArticolo(const QString &codice, const QString &nome, const QString &categoria,
                            const QString &descrizione, qint64 quantita);
    bool modificaArticolo(qint64 articolo, const QString &nome, const QString &descrizione, const QString &categoria,
                          qint64 quantita);
    // The item with its loans and its photo rows.
    bool eliminaArticolo(qint64 articolo);
    QList<qint64> articoli() const;   // by id

    // The loans matching an SQL condition on `p` (prestiti) with its bound values, each
    // with the archer's name (the card when the record has none).
    Json vociPrestito(const QString &condizione, const QVariantList &valori, bool recentiPrima) const;
    // A null `scadenza` or `reso` is SQL NULL.
    bool aggiungiPrestito(qint64 articolo, const QString &tessera, qint64 quantita, const QString &dal,
                          const QVariant &scadenza, const QVariant &reso = QVariant(QMetaType::fromType<QString>()));
    // Closes the open loan for `resi` pieces; the rest stays open as a new loan with the
    // same dates. False when the loan is not open or lent fewer.
    bool chiudiPrestito(qint64 prestito, qint64 resi, const QString &quando);
    // Who a warehouse change reaches among the archers: the card of a loan ("" for none),
    // the cards with a loan of the item still open.
    QString tesseraDelPrestito(qint64 prestito) const;
    qint64 articoloDelPrestito(qint64 prestito) const;   // 0 when none
    QStringList tessereInPrestito(qint64 articolo) const;

    // Photo paths of an item, in upload order.
    QStringList pathsFoto(qint64 articolo) const;
    bool aggiungiFoto(qint64 articolo, const QString &path);   // once per path
    bool eliminaFoto(qint64 articolo, const QString &path);

private:
    const Archivio &m_archivio;
    QSqlDatabase m_db;
};

} // namespace srv
