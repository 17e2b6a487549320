// Warehouse: the inventory with the pieces lent, the loans (all, one item's, one
// archer's open ones, in one shape), lending and returns; for the administrator or
// the warehouse manager. A partial return closes the loan for the pieces returned and
// keeps the rest open as a new loan with the same dates. A loan's change is told
// ("Aggiornamento_magazzino") to the warehouse staff and to the borrower.
#include "archivio_magazzino.h"
#include "aree.h"
#include "server_impl.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

namespace srv {

namespace {

// Every warehouse command: the administrator or the warehouse manager.
const QStringList ruoliMagazzino = {QStringLiteral("A_"), QStringLiteral("Gm_")};

class AreaMagazzino final : public Area {
public:
    explicit AreaMagazzino(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaMagazzino(db, errore); }
    void seminaDemo(const ClubDemo &club) override;

    QByteArray inventario(Sessione &, const Argomenti &);
    QByteArray prestiti(Sessione &, const Argomenti &);
    QByteArray storicoArticolo(Sessione &, const Argomenti &a);
    QByteArray presta(Sessione &s, const Argomenti &a);
    QByteArray chiudiPrestito(Sessione &s, const Argomenti &a);

private:
    ArchivioMagazzino magazzino() const { return ArchivioMagazzino(d.archivio); }
    QString adesso() const
    {
        return QDateTime::fromMSecsSinceEpoch(d.adesso()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    Server::Impl &d;
};

void AreaMagazzino::registra()
{
    using C = AreaMagazzino;
    const QStringList &r = ruoliMagazzino;
    d.aggiungiComandi(this, {
        {"get_inventario", &C::inventario, {.ruoli = r, .lettura = true}},
        {"get_prestiti_magazzino", &C::prestiti, {.ruoli = r}},
        {"get_storico_articolo", &C::storicoArticolo, {.campi = 1, .ruoli = r}},
        // A resend after a dropped connection must not lend the pieces twice.
        {"crea_prestito", &C::presta, {.campi = 4, .ruoli = r, .crea = true}},
        {"chiudi_prestito", &C::chiudiPrestito, {.campi = 2, .ruoli = r}},
    });
}

// Items of every kind, and loans open (with and without a due date, one item all lent)
// and returned (one late).
void AreaMagazzino::seminaDemo(const ClubDemo &club)
{
    const QStringList &tessere = club.tessere;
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
    ArchivioMagazzino m(d.archivio);
    QList<qint64> id;
    for (const Articolo &a : articoli)
        id.append(m.aggiungiArticolo(QString::fromUtf8(a.codice), QString::fromUtf8(a.nome), QString::fromUtf8(a.categoria),
                                     QString::fromUtf8(a.descrizione), a.totale));
    if (tessere.size() < 5)
        return;
    const QDate oggi = QDate::currentDate();
    const auto giorno = [&](int giorni) { return oggi.addDays(giorni).toString(Qt::ISODate); };
    const auto presta = [&](int articolo, int archer, int quantita, const QString &dal, const QString &scadenza,
                            const QString &reso = QString()) {
        const QVariant nullo(QMetaType::fromType<QString>());
        m.aggiungiPrestito(id[articolo], tessere[archer], quantita, dal, scadenza.isNull() ? nullo : QVariant(scadenza),
                           reso.isNull() ? nullo : QVariant(reso));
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

QByteArray AreaMagazzino::inventario(Sessione &, const Argomenti &)
{
    const std::optional<Json> lista = magazzino().inventario();
    return lista ? QByteArray::fromStdString(scriviJson(*lista)) : no;
}

QByteArray AreaMagazzino::prestiti(Sessione &, const Argomenti &)
{
    return QByteArray::fromStdString(scriviJson(magazzino().vociPrestito(QStringLiteral("1"), {}, true)));
}

QByteArray AreaMagazzino::storicoArticolo(Sessione &, const Argomenti &a)
{
    const std::optional<qint64> articolo = a.id(0);
    if (!articolo)
        return no;
    return QByteArray::fromStdString(scriviJson(magazzino().vociPrestito(QStringLiteral("p.id_articolo = ?"), {*articolo}, true)));
}

// crea_prestito||<id_articolo>||<tessera>||<quantità>||<scadenza yyyy-MM-dd or None>
QByteArray AreaMagazzino::presta(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> articolo = a.id(0), quantita = a.intero(2, 1);
    const std::optional<QString> tessera = a.tessera(1);
    QVariant scadenza(QMetaType::fromType<QString>());
    if (a.testo(3).trimmed() != QLatin1String("None")) {
        const std::optional<QString> data = a.data(3);
        if (!data)
            return no;
        scadenza = *data;
    }
    if (!articolo || !quantita || !tessera || !d.archivio.arciere(*tessera))
        return no;
    ArchivioMagazzino m = magazzino();
    const std::optional<qint64> totale = m.quantitaTotale(*articolo);
    if (!totale || *quantita > *totale - m.inPrestito(*articolo))
        return no;
    if (!m.aggiungiPrestito(*articolo, *tessera, *quantita, adesso(), scadenza))
        return no;
    avvisaMagazzino(d, s, *articolo, {*tessera});
    return ok;
}

// chiudi_prestito||<id_prestito>||<quantità restituita>
QByteArray AreaMagazzino::chiudiPrestito(Sessione &s, const Argomenti &a)
{
    const std::optional<qint64> prestito = a.id(0), resi = a.intero(1, 1);
    if (!prestito || !resi || !magazzino().chiudiPrestito(*prestito, *resi, adesso()))
        return no;
    avvisaMagazzino(d, s, magazzino().articoloDelPrestito(*prestito), {magazzino().tesseraDelPrestito(*prestito)});
    return ok;
}

} // namespace

void avvisaMagazzino(Server::Impl &d, quint64 autore, qint64 articolo, const QStringList &tessere)
{
    d.push(avvisoDi(tokenMagazzino, articolo), {.letture = {"get_inventario"}, .tessere = tessere, .escludi = autore});
}

void avvisaMagazzino(Server::Impl &d, const Sessione &s, qint64 articolo, const QStringList &tessere)
{
    avvisaMagazzino(d, s.id, articolo, tessere);
}

std::unique_ptr<Area> areaMagazzino(Server::Impl &d) { return std::make_unique<AreaMagazzino>(d); }

} // namespace srv
