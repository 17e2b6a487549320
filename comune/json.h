#pragma once
// Server data and the archer record stay JSON with their keys used verbatim.
// `Json` keeps key order as received, integers as integers and reals as reals.
// Every conversion between QString and JSON text goes through this file, and the
// small readers below treat absent, null and wrong-type values the same way.
#include "esito.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

using Json = nlohmann::ordered_json;

namespace json {

// Deepest nesting of objects and lists that a decoded text may hold.
inline constexpr int profonditaMassima = 64;

enum class Atteso { Valore, Oggetto, Lista };

// The one decoder of JSON from outside (server replies, stored records, links).
// Fails, with an Italian reason, on text that is not JSON, on nesting deeper
// than `profonditaMassima` and on a top-level value of another kind than
// `atteso` asks. Never throws.
tk::Esito<Json> leggi(const QByteArray &utf8, Atteso atteso = Atteso::Valore);
tk::Esito<Json> leggi(const QString &testo, Atteso atteso = Atteso::Valore);

// `leggi` of any value, in the optional form; `errore` receives the reason.
std::optional<Json> decodifica(const QString &testo, QString *errore = nullptr);

// Compact JSON text (no blanks), UTF-8 kept as is.
QString codifica(const Json &valore);

// Text of a JSON string value; "" for absent, null or another type.
QString testo(const Json &oggetto, const char *chiave);
// Like `testo`, but numbers and booleans give their JSON text ("12", "true").
QString testoOppureValore(const Json &oggetto, const char *chiave);
// Number (integer or real) of a key; `predefinito` for absent, null or non-numbers.
double numero(const Json &oggetto, const char *chiave, double predefinito = 0);
// Boolean of a key; `predefinito` for absent, null or non-booleans.
bool booleano(const Json &oggetto, const char *chiave, bool predefinito = false);
// The list under a key, or an empty list.
const Json &lista(const Json &oggetto, const char *chiave);
// The object under a key, or an empty object.
const Json &oggetto(const Json &oggetto, const char *chiave);

// QString <-> JSON string values.
inline Json stringa(const QString &s) { return Json(s.toStdString()); }
inline QString qstr(const std::string &s) { return QString::fromStdString(s); }
// Text of a JSON string; other values give their compact JSON text ("" for null).
QString qstr(const Json &valore);

} // namespace json
