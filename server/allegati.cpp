// Training attachments of the instructor's library: their data and images, for the
// archers whose assigned trainings link them and for instructors.
#include "aree.h"
#include "server_impl.h"
#include "vet_atleta.h"

namespace srv {

namespace {

// Whether an entry of the archer's assigned trainings links attachment `id`; the
// archer's own `set_vet` cannot add such a link.
bool collegatoAlVet(const QByteArray &vet, qint64 id)
{
    // Anything that is not an array with an array at index 2 links nothing. Entries that are not
    // objects, or have no string "cose_da_fare", are skipped.
    const std::optional<Json> v = leggiJson(vet.toStdString());
    if (!v || !v->is_array() || v->size() <= 2 || !(*v)[2].is_array())
        return false;
    const QString cercato = QString::number(id);
    for (const Json &a : (*v)[2]) {
        if (!a.is_object() || !a.contains("cose_da_fare") || !a["cose_da_fare"].is_string())
            continue;
        const QString cose = QString::fromStdString(a["cose_da_fare"].get<std::string>());
        const qsizetype m = cose.indexOf(marcatoreAllegati);
        if (m < 0)
            continue;
        // Everything after the first marker is split on commas, and each piece is trimmed and
        // compared with the decimal id. So "<marker>12, 7" links 12 and 7.
        const QStringList ids = cose.mid(m + marcatoreAllegati.size()).split(u',');
        for (const QString &pezzo : ids)
            if (pezzo.trimmed() == cercato)
                return true;
    }
    return false;
}

class AreaAllegati final : public Area {
public:
    explicit AreaAllegati(Server::Impl &d) : d(d) {}

    void registra() override;
    bool creaSchema(const QSqlDatabase &db, QString *errore) override { return creaSchemaAllegati(db, errore); }

    QByteArray dati(Sessione &s, const Argomenti &a);
    QByteArray immagine(Sessione &s, const Argomenti &a);

private:
    // Instructors and administrators see every attachment, an archer the ones its
    // assigned trainings link.
    bool puoVedere(const Sessione &s, qint64 id) const;
    Server::Impl &d;
};

void AreaAllegati::registra()
{
    using C = AreaAllegati;
    // The two commands take one field (the id) and two fields (the id and the image position).
    d.aggiungiComandi(this, {
        {"get_dati_allegato_allenamento", &C::dati, {.campi = 1}},
        {"get_imagine_allegato_allenamento", &C::immagine, {.campi = 2}},
    });
}

bool AreaAllegati::puoVedere(const Sessione &s, qint64 id) const
{
    // Roles are normalized and split on '_'. Only the whole tokens "Am" or "A" grant access, so a
    // role that merely contains "A" does not.
    const QStringList ruoli = normalizzaRuoli(s.ruoliLogin).split(u'_', Qt::SkipEmptyParts);
    if (ruoli.contains(QLatin1String("Am")) || ruoli.contains(QLatin1String("A")))
        return true;
    // Without an archer record for the active card, access is refused.
    const auto r = d.archivio.arciere(s.tesseraAttiva);
    return r && collegatoAlVet(r->vet, id);
}

QByteArray AreaAllegati::dati(Sessione &s, const Argomenti &a)
{
    // Returns `no` alike for a bad id, an attachment not visible to the session, or one missing
    // from the archive.
    const std::optional<qint64> id = a.id(0);
    if (!id || !puoVedere(s, *id))
        return no;
    const std::optional<RigaAllegato> r = d.archivio.allegato(*id);
    if (!r)
        return no;
    // The reply is a JSON object with the title, the description and the list of image versions,
    // in the order the archive keeps them.
    Json o = Json::object();
    o["titolo"] = r->titolo.toStdString();
    o["descrizione"] = r->descrizione.toStdString();
    Json immagini = Json::array();
    for (const QString &v : r->versioni)
        immagini.push_back(v.toStdString());
    o["immagini"] = std::move(immagini);
    return QByteArray::fromStdString(scriviJson(o));
}

QByteArray AreaAllegati::immagine(Sessione &s, const Argomenti &a)
{
    // The position is accepted from 0 up to the int maximum, so it fits the int the archive takes.
    const std::optional<qint64> id = a.id(0), posizione = a.intero(1, 0, std::numeric_limits<int>::max());
    if (!id || !posizione || !puoVedere(s, *id))
        return no;
    const std::optional<QByteArray> dati = d.archivio.immagineAllegato(*id, int(*posizione));
    if (!dati)
        return no;
    // The base64 is wrapped in double quotes so the reply reads as a JSON string.
    return '"' + dati->toBase64() + '"';
}

} // namespace

std::unique_ptr<Area> areaAllegati(Server::Impl &d) { return std::make_unique<AreaAllegati>(d); }

qint64 Server::aggiungiAllegato(const QString &proprietario, const QString &titolo, const QString &descrizione,
                                const QList<QByteArray> &immagini)
{
    // An id of 0 from the archive means nothing was added. Then no image is saved and 0 is
    // returned.
    const qint64 id = d->archivio.aggiungiAllegato(proprietario, titolo, descrizione);
    if (id == 0)
        return 0;
    // Images are saved at positions 0, 1, … in list order, each with version "1".
    for (int i = 0; i < immagini.size(); ++i)
        d->archivio.salvaImmagineAllegato(id, i, QStringLiteral("1"), immagini[i]);
    return id;
}

bool Server::sostituisciImmagineAllegato(qint64 id, int posizione, const QString &versione, const QByteArray &dati)
{
    return d->archivio.salvaImmagineAllegato(id, posizione, versione, dati);
}

} // namespace srv
