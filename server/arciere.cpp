// The archer's own record: the connection's end, the stamps, the record and its parts
// (trainings, bows, personal data) and the club's base record.
#include "aree.h"
#include "server_impl.h"
#include "vet_atleta.h"

namespace srv {

namespace {

// The connection's end and the acting archer's own record: stamp, parts, base record.
class AreaArciere final : public Area {
public:
    explicit AreaArciere(Server::Impl &d) : d(d) {}

    void registra() override;
    QByteArray esci(Sessione &s, const Argomenti &);
    QByteArray stamp(Sessione &s, const Argomenti &);
    QByteArray record(Sessione &s, const Argomenti &);
    QByteArray stampClient(Sessione &s, const Argomenti &a);
    QByteArray tokenNotifica(Sessione &s, const Argomenti &);
    QByteArray salvaVet(Sessione &s, const Argomenti &a);
    QByteArray salvaArchi(Sessione &s, const Argomenti &a);
    QByteArray salvaDatiPersonali(Sessione &s, const Argomenti &a);
    QByteArray base(Sessione &, const Argomenti &);

private:
    QByteArray salvaParte(Sessione &s, ParteRecord parte, const QByteArray &valore);
    // The club calendar as the base record holds it now, read again only after the base
    // record changed (the writes run on this thread).
    const Json &calendario();
    Server::Impl &d;
    std::optional<quint64> versioneCalendario;
    Json calendarioLetto;
};

void AreaArciere::registra()
{
    using C = AreaArciere;
    d.aggiungiComandi(this, {
        {"exit", &C::esci, {.accesso = Accesso::Libero}},
        {"get_data", &C::stamp, {.lettura = true}},
        {"get_all", &C::record, {.lettura = true}},
        {"set_ultimo_aggiornamento_del_client", &C::stampClient, {.campi = 1}},
        {"get_tokenNotifica", &C::tokenNotifica},
        {"set_vet", &C::salvaVet, {.campi = 1}},
        {"set_archi", &C::salvaArchi, {.campi = 1}},
        {"set_dp", &C::salvaDatiPersonali, {.campi = 3}},
        {"get_base", &C::base, {.lettura = true}},
    });
}

QByteArray AreaArciere::esci(Sessione &s, const Argomenti &)
{
    s.chiudiQuandoScritto = true;
    return ok;
}

QByteArray AreaArciere::stamp(Sessione &s, const Argomenti &)
{
    auto r = d.archivio.arciere(s.tesseraAttiva);
    return r ? r->stamp.toUtf8() : no;
}

QByteArray AreaArciere::record(Sessione &s, const Argomenti &)
{
    auto r = d.archivio.arciere(s.tesseraAttiva);
    return r ? r->record() : no;
}

QByteArray AreaArciere::stampClient(Sessione &s, const Argomenti &a)
{
    if (a[0].size() > d.opzioni.identificativoMassimo)
        return no;
    return d.archivio.aggiornaStampClient(s.tesseraAttiva, a.testo(0)) ? ok : no;
}

QByteArray AreaArciere::tokenNotifica(Sessione &s, const Argomenti &)
{
    auto r = d.archivio.arciere(s.tesseraAttiva);
    return r && !r->tokenNotifica.isEmpty() ? r->tokenNotifica.toUtf8() : nessuno;
}

// Stores one part of the acting archer's record: replies the new stamp and tells the
// archer's other sessions.
QByteArray AreaArciere::salvaParte(Sessione &s, ParteRecord parte, const QByteArray &valore)
{
    const QString stamp = d.nuovoStamp();
    if (!d.archivio.aggiornaParte(s.tesseraAttiva, parte, valore, stamp))
        return no;
    d.avvisaArciere(s.tesseraAttiva, s.id);
    return stamp.toUtf8();
}

// The registration states, the turn counts, the assigned trainings' staff fields and
// the instructor's note stay the server's.
QByteArray AreaArciere::salvaVet(Sessione &s, const Argomenti &a)
{
    if (a[0].size() > d.opzioni.vetMassimo)
        return no;
    const std::optional<QByteArray> memorizzato = d.archivio.vetArciere(s.tesseraAttiva);
    const std::optional<QByteArray> vet =
        memorizzato ? vetDellAtleta(a[0].trimmed(), *memorizzato, calendario()) : std::nullopt;
    return vet ? salvaParte(s, ParteRecord::Vet, *vet) : no;
}

const Json &AreaArciere::calendario()
{
    // The version is taken before the read: a write in between only costs another read.
    const quint64 versione = d.archivio.versioneBase();
    if (versioneCalendario != versione) {
        calendarioLetto = calendarioDelClub(d.archivio.base());
        versioneCalendario = versione;
    }
    return calendarioLetto;
}

QByteArray AreaArciere::salvaArchi(Sessione &s, const Argomenti &a)
{
    if (a[0].size() > d.opzioni.archiMassimi)
        return no;
    const std::optional<QByteArray> archi = a.testoJson(0, '[');
    return archi ? salvaParte(s, ParteRecord::Archi, *archi) : no;
}

QByteArray AreaArciere::salvaDatiPersonali(Sessione &s, const Argomenti &a)
{
    if (a[0].size() + a[1].size() + a[2].size() > d.opzioni.datiPersonaliMassimi)
        return no;
    std::optional<Json> agg = a.json(2, '{');
    auto r = d.archivio.arciere(s.tesseraAttiva);
    if (!agg || !r)
        return no;
    std::optional<Json> dati = leggiJson(r->dati.toStdString());
    if (!dati || !dati->is_object())
        dati = Json::object();
    (*dati)["mano"] = a[0].toStdString();
    (*dati)["data_di_nascita"] = a[1].toStdString();
    (*dati)["agg"] = std::move(*agg);
    return salvaParte(s, ParteRecord::Dati, QByteArray::fromStdString(scriviJson(*dati)));
}

QByteArray AreaArciere::base(Sessione &, const Argomenti &)
{
    const std::string b = d.archivio.base();
    return b.empty() ? no : QByteArray::fromStdString(b);
}

} // namespace

std::unique_ptr<Area> areaArciere(Server::Impl &d) { return std::make_unique<AreaArciere>(d); }

} // namespace srv
