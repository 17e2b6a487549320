// The instructor area: an athlete's assigned trainings (`vet`[2] only, never the rest
// of the record) and the instructor's own attachment library. Instructors ("Am_") and
// administrators ("A_") only; an attachment changes only for its owner or "A_".
#include "archivio_istruttore.h"
#include "aree.h"
#include "server_impl.h"

#include <QStringDecoder>

namespace srv {

namespace {

const QStringList staffIstruttore = {"A_", "Am_"};

// The images of a save: a JSON list of strict base64 texts (padding required).
std::optional<QList<QByteArray>> immaginiDi(const std::optional<Json> &lista)
{
    if (!lista)
        return std::nullopt;
    QList<QByteArray> out;
    for (const Json &v : *lista) {
        if (!v.is_string())
            return std::nullopt;
        const std::optional<QByteArray> immagine = leggiBase64(QByteArray::fromStdString(v.get<std::string>()));
        if (!immagine || immagine->isEmpty())
            return std::nullopt;
        out.append(*immagine);
    }
    return out;
}

// The trimmed field texts as the client sends them; an empty title gets the default.
QString titoloDi(const QString &testo)
{
    const QString t = testo.trimmed();
    return t.isEmpty() ? QStringLiteral("Allegato Senza Titolo") : t;
}

// `vet` of a stored record as a list of at least three slots (nullopt when it holds
// something that is not a list).
std::optional<Json> vetDi(const RigaArciere &r)
{
    if (r.vet.trimmed().isEmpty())
        return Json::array({Json::array(), Json::array(), Json::array()});
    std::optional<Json> v = leggiJson(r.vet.toStdString());
    if (!v || !v->is_array())
        return std::nullopt;
    while (v->size() < 3)
        v->push_back(Json::array());
    return v;
}

// Valid UTF-8 text of `b`, else nullopt.
std::optional<QString> utf8(const QByteArray &b)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = d.decode(b);
    if (d.hasError())
        return std::nullopt;
    return t;
}

class AreaIstruttore final : public Area {
public:
    explicit AreaIstruttore(Server::Impl &d) : d(d) {}

    void registra() override;

    QByteArray allenamenti(Sessione &, const Argomenti &a);
    QByteArray assegnaAllenamenti(Sessione &s, const Argomenti &a);
    QByteArray allenamentiCondivisi(Sessione &, const Argomenti &a);
    QByteArray nota(Sessione &, const Argomenti &a);
    QByteArray salvaNota(Sessione &s, const Argomenti &a);
    QByteArray arciere(Sessione &, const Argomenti &a);
    QByteArray allegatiPropri(Sessione &s, const Argomenti &);
    QByteArray aggiungiAllegato(Sessione &s, const Argomenti &a);
    QByteArray modificaAllegato(Sessione &s, const Argomenti &a);
    QByteArray eliminaAllegato(Sessione &s, const Argomenti &a);

private:
    // The archer of the card in the first field.
    std::optional<RigaArciere> atleta(const Argomenti &a) const
    {
        const std::optional<QString> tessera = a.tessera(0);
        return tessera ? d.archivio.arciere(*tessera) : std::nullopt;
    }
    std::optional<RigaAllegato> proprio(const Sessione &s, const QByteArray &campo) const;
    ArchivioIstruttore libreria() const { return ArchivioIstruttore(d.archivio); }
    Server::Impl &d;
};

void AreaIstruttore::registra()
{
    using C = AreaIstruttore;
    const QStringList &r = staffIstruttore;
    d.aggiungiComandi(this, {
        {"get_allenamenti", &C::allenamenti, {.campi = 1, .ruoli = r}},
        {"set_allenamenti", &C::assegnaAllenamenti, {.campi = 2, .ruoli = r, .crea = true}},
        {"get_allenamenti_publici", &C::allenamentiCondivisi, {.campi = 1, .ruoli = r}},
        {"get_note_dell_istruttore", &C::nota, {.campi = 1, .ruoli = r}},
        {"set_note_dell_istruttore", &C::salvaNota, {.campi = 2, .ruoli = r}},
        {"get_arciere", &C::arciere, {.campi = 1, .ruoli = r}},
        {"get_allegati_allenamenti_propri", &C::allegatiPropri, {.ruoli = r}},
        {"aggiungi_allegato_allenamento", &C::aggiungiAllegato, {.campi = 3, .ruoli = r, .crea = true}},
        {"modifica_dettagli_allegato_allenamento", &C::modificaAllegato, {.campi = 4, .ruoli = r}},
        {"elimina_allegato_allenamento", &C::eliminaAllegato, {.campi = 1, .ruoli = r}},
    });
}

QByteArray AreaIstruttore::allenamenti(Sessione &, const Argomenti &a)
{
    const auto r = atleta(a);
    if (!r)
        return no;
    const std::optional<Json> vet = vetDi(*r);
    if (!vet)
        return no;
    const Json &lista = (*vet)[2];
    return lista.is_array() ? QByteArray::fromStdString(scriviJson(lista)) : QByteArray("[]");
}

// Replaces only the assigned trainings; the athlete's other sessions hear of it.
QByteArray AreaIstruttore::assegnaAllenamenti(Sessione &s, const Argomenti &a)
{
    const std::optional<Json> lista = a.json(1, '[');
    const auto r = atleta(a);
    if (!lista || !r)
        return no;
    const QString &tessera = r->tessera;
    std::optional<Json> vet = vetDi(*r);
    if (!vet)
        return no;
    (*vet)[2] = *lista;
    if (!d.archivio.aggiornaParte(tessera, ParteRecord::Vet, QByteArray::fromStdString(scriviJson(*vet)), d.nuovoStamp()))
        return no;
    d.registra(QString("#%1 %2 assegna allenamenti a %3").arg(s.id).arg(s.tesseraLogin, tessera));
    d.avvisaArciere(tessera, s.tesseraAttiva == tessera ? s.id : 0);
    d.avvisaStaff(tessera, s.id);
    return ok;
}

// The athlete's personal trainings shared with the instructors, in stored order.
QByteArray AreaIstruttore::allenamentiCondivisi(Sessione &, const Argomenti &a)
{
    const auto r = atleta(a);
    const std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
    if (!vet)
        return no;
    Json condivisi = Json::array();
    if ((*vet)[1].is_array())
        for (const Json &t : (*vet)[1])
            if (t.is_object() && t.value("allenamento_privato", Json(false)) == Json(true))
                condivisi.push_back(t);
    return QByteArray::fromStdString(scriviJson(condivisi));
}

// The note is kept as its Markdown text in `vet`[3]; it travels as base64 of UTF-8.
QByteArray AreaIstruttore::nota(Sessione &, const Argomenti &a)
{
    const auto r = atleta(a);
    const std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
    if (!vet || vet->size() < 4 || !(*vet)[3].is_string())
        return no;
    const std::string nota = (*vet)[3].get<std::string>();
    return nota.empty() ? no : QByteArray::fromStdString(nota).toBase64();
}

QByteArray AreaIstruttore::salvaNota(Sessione &s, const Argomenti &a)
{
    const std::optional<QByteArray> decodificata = a.base64(1);
    const std::optional<QString> nota = decodificata ? utf8(*decodificata) : std::nullopt;
    const auto r = atleta(a);
    std::optional<Json> vet = r ? vetDi(*r) : std::nullopt;
    if (!nota || !vet)
        return no;
    const QString &tessera = r->tessera;
    while (vet->size() < 4)
        vet->push_back(Json());
    (*vet)[3] = nota->toStdString();
    if (!d.archivio.aggiornaParte(tessera, ParteRecord::Vet, QByteArray::fromStdString(scriviJson(*vet)), d.nuovoStamp()))
        return no;
    d.avvisaArciere(tessera, s.tesseraAttiva == tessera ? s.id : 0);
    d.avvisaStaff(tessera, s.id);
    return ok;
}

QByteArray AreaIstruttore::arciere(Sessione &, const Argomenti &a)
{
    const auto r = atleta(a);
    return r ? r->record() : no;
}

QByteArray AreaIstruttore::allegatiPropri(Sessione &s, const Argomenti &)
{
    const std::optional<Json> lista = libreria().allegatiDi(s.tesseraLogin);
    return lista ? QByteArray::fromStdString(scriviJson(*lista)) : no;
}

QByteArray AreaIstruttore::aggiungiAllegato(Sessione &s, const Argomenti &a)
{
    const std::optional<QList<QByteArray>> immagini = immaginiDi(a.json(2, '['));
    if (!immagini)
        return no;
    const qint64 id = d.archivio.aggiungiAllegato(s.tesseraLogin, titoloDi(a.testo(0)), a.testo(1).trimmed());
    if (id == 0)
        return no;
    for (int i = 0; i < immagini->size(); ++i)
        d.archivio.salvaImmagineAllegato(id, i, QStringLiteral("1"), (*immagini)[i]);
    d.registra(QString("#%1 %2 crea l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(id));
    return QByteArray::number(id);
}

// The owner's attachment (or any, for "A_"), else nullopt.
std::optional<RigaAllegato> AreaIstruttore::proprio(const Sessione &s, const QByteArray &campo) const
{
    const std::optional<qint64> id = leggiId(campo);
    if (!id)
        return std::nullopt;
    std::optional<RigaAllegato> r = d.archivio.allegato(*id);
    if (!r || (r->proprietario != s.tesseraLogin && !haRuolo(s, {QStringLiteral("A_")})))
        return std::nullopt;
    return r;
}

// Images equal to the stored ones keep their version; a changed one gets a new one.
QByteArray AreaIstruttore::modificaAllegato(Sessione &s, const Argomenti &a)
{
    const std::optional<RigaAllegato> r = proprio(s, a[0]);
    const std::optional<QList<QByteArray>> immagini = immaginiDi(a.json(3, '['));
    if (!r || !immagini ||
        !libreria().modificaAllegato(r->id, titoloDi(a.testo(1)), a.testo(2).trimmed(), *immagini,
                                     [this] { return d.nuovoStamp(); }))
        return no;
    d.registra(QString("#%1 %2 modifica l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(r->id));
    return ok;
}

QByteArray AreaIstruttore::eliminaAllegato(Sessione &s, const Argomenti &a)
{
    const std::optional<RigaAllegato> r = proprio(s, a[0]);
    if (!r || !libreria().eliminaAllegato(r->id))
        return no;
    d.registra(QString("#%1 %2 elimina l'allegato %3").arg(s.id).arg(s.tesseraLogin).arg(r->id));
    return ok;
}

} // namespace

std::unique_ptr<Area> areaIstruttore(Server::Impl &d) { return std::make_unique<AreaIstruttore>(d); }

} // namespace srv
