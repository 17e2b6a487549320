/*
 * Turns text into Json and back, and reads one member of an object by key with a type check. A
 * missing key, a value of another kind or a container that is not an object gives the caller's
 * default, an empty QString, or a shared empty array or object. Callers can therefore chain
 * lookups without testing each step. Every accessor goes through the single lookup in `trova`.
 */
#include "json.h"

namespace json {

namespace {
// A static instance lets `lista` and `oggetto` return a reference that stays valid after the call
// returns.
const Json &listaVuota()
{
    static const Json vuota = Json::array();
    return vuota;
}
const Json &oggettoVuoto()
{
    static const Json vuoto = Json::object();
    return vuoto;
}
const Json *trova(const Json &oggetto, const char *chiave)
{
    if (!oggetto.is_object())
        return nullptr;
    const auto it = oggetto.find(chiave);
    return it == oggetto.end() ? nullptr : &*it;
}
} // namespace

std::optional<Json> decodifica(const QString &testo, QString *errore)
{
    const QByteArray utf8 = testo.toUtf8();
    try {
        // A parse error arrives as Json::exception; it becomes nullopt, with the message copied
        // into `errore` when one is given.
        return Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception &e) {
        if (errore)
            *errore = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

QString codifica(const Json &valore)
{
    // Indent -1 gives compact output; with the replace handler, invalid UTF-8 inside strings is
    // substituted instead of throwing.
    return QString::fromStdString(valore.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString testo(const Json &oggetto, const char *chiave)
{
    const Json *v = trova(oggetto, chiave);
    return v && v->is_string() ? QString::fromStdString(v->get_ref<const std::string &>()) : QString();
}

QString testoOppureValore(const Json &oggetto, const char *chiave)
{
    const Json *v = trova(oggetto, chiave);
    return v ? qstr(*v) : QString();
}

double numero(const Json &oggetto, const char *chiave, double predefinito)
{
    const Json *v = trova(oggetto, chiave);
    return v && v->is_number() ? v->get<double>() : predefinito;
}

bool booleano(const Json &oggetto, const char *chiave, bool predefinito)
{
    const Json *v = trova(oggetto, chiave);
    return v && v->is_boolean() ? v->get<bool>() : predefinito;
}

const Json &lista(const Json &oggetto, const char *chiave)
{
    const Json *v = trova(oggetto, chiave);
    return v && v->is_array() ? *v : listaVuota();
}

const Json &oggetto(const Json &o, const char *chiave)
{
    const Json *v = trova(o, chiave);
    return v && v->is_object() ? *v : oggettoVuoto();
}

QString qstr(const Json &valore)
{
    if (valore.is_string())
        return QString::fromStdString(valore.get_ref<const std::string &>());
    if (valore.is_null())
        return QString();
    // Numbers, booleans, arrays and objects come back as their compact JSON text, so the number 3
    // gives "3".
    return codifica(valore);
}

} // namespace json
