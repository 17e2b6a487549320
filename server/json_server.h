#pragma once
// JSON of the server: keys in received order, integers stay integers, reals stay reals.
#include <nlohmann/json.hpp>
#include <QString>
#include <optional>
#include <string>

namespace srv {

using Json = nlohmann::ordered_json;

// nullopt when `testo` is not valid JSON.
inline std::optional<Json> leggiJson(const std::string &testo)
{
    Json j = Json::parse(testo, nullptr, false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}
inline std::optional<Json> leggiJson(const QString &testo) { return leggiJson(testo.toStdString()); }

// Compact text; invalid UTF-8 inside strings is replaced rather than thrown.
inline std::string scriviJson(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

inline Json stringaJson(const QString &s) { return Json(s.toStdString()); }

// Text of a string value, "" for anything else.
inline QString testoJson(const Json &o, const char *chiave)
{
    if (!o.is_object())
        return {};
    auto it = o.find(chiave);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace srv
