/*
 * Implements the readers declared in json.h. `leggi` first measures the nesting depth of the raw
 * bytes and refuses anything deeper than `profonditaMassima` before parsing. It then parses with
 * nlohmann, turns a parser exception into an `Errore` and checks the top-level kind. `decodifica`
 * wraps `leggi` into an optional. Every key reader goes through `trova`, so a missing key, a
 * non-object container or a wrong type falls back to the caller's default, or to a shared static
 * empty list or object.
 */
#include "json.h"

#include <algorithm>

namespace json {

namespace {
// Static empties let `lista` and `oggetto` return a reference that stays valid after the call even
// when the key is missing.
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

// Deepest nesting of "[" and "{" outside strings. Text that is no JSON may
// give any figure here: the parser rejects it afterwards.
int profondita(const QByteArray &utf8)
{
    int livello = 0;
    int massimo = 0;
    bool inStringa = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inStringa) {
            // A backslash skips the byte after it, so an escaped quote such as \" does not end the
            // string and brackets inside strings are never counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inStringa = false;
            continue;
        }
        switch (c) {
        case '"': inStringa = true; break;
        case '[':
        case '{': massimo = std::max(massimo, ++livello); break;
        case ']':
        case '}': --livello; break;
        default: break;
        }
    }
    return massimo;
}

} // namespace

tk::Esito<Json> leggi(const QByteArray &utf8, Atteso atteso)
{
    // Depth is checked before parsing: with `profonditaMassima` at 64, a text opening 65 nested
    // "[" fails here even when it is otherwise well-formed.
    if (profondita(utf8) > profonditaMassima)
        return tk::Errore{QStringLiteral("JSON annidato oltre %1 livelli").arg(profonditaMassima)};
    Json valore;
    try {
        // `parse` throws on malformed text; the catch turns any nlohmann exception into an
        // `Errore` carrying the parser's own message.
        valore = Json::parse(utf8.constData(), utf8.constData() + utf8.size());
    } catch (const Json::exception &e) {
        return tk::Errore{QStringLiteral("JSON non valido: ") + QString::fromUtf8(e.what())};
    }
    if (atteso == Atteso::Oggetto && !valore.is_object())
        return tk::Errore{QStringLiteral("il JSON non è un oggetto")};
    if (atteso == Atteso::Lista && !valore.is_array())
        return tk::Errore{QStringLiteral("il JSON non è una lista")};
    return valore;
}

tk::Esito<Json> leggi(const QString &testo, Atteso atteso)
{
    return leggi(testo.toUtf8(), atteso);
}

std::optional<Json> decodifica(const QString &testo, QString *errore)
{
    tk::Esito<Json> r = leggi(testo);
    if (!r) {
        if (errore)
            *errore = r.errore();
        return std::nullopt;
    }
    return std::move(r).valore();
}

QString codifica(const Json &valore)
{
    // An indent of -1 gives compact output, and `replace` substitutes invalid UTF-8 with U+FFFD
    // instead of throwing.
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
    // `is_number` covers integers too, so {"n": 12} reads as 12.0.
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
    // Numbers, booleans, lists and objects give their compact text, e.g. 12 gives "12" and true
    // gives "true".
    return codifica(valore);
}

} // namespace json
