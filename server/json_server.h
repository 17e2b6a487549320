#pragma once
// JSON of the server: keys in received order, integers stay integers, reals stay reals.
#include <nlohmann/json.hpp>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace srv {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects accepted from a client: deeper texts would
// exhaust the stack when written back or destroyed.
inline constexpr int profonditaMassimaJson = 64;

// nullopt when `testo` is not valid JSON or nests deeper than `profonditaMassimaJson`.
inline std::optional<Json> leggiJson(const std::string &testo)
{
    bool troppoProfondo = false;
    const Json::parser_callback_t controllo = [&troppoProfondo](int profondita, Json::parse_event_t evento, Json &) {
        if ((evento == Json::parse_event_t::object_start || evento == Json::parse_event_t::array_start) &&
            profondita >= profonditaMassimaJson)
            troppoProfondo = true;
        return !troppoProfondo;
    };
    Json j = Json::parse(testo, controllo, false);
    if (troppoProfondo || j.is_discarded())
        return std::nullopt;
    return j;
}

// True when `testo` is valid JSON within `profonditaMassimaJson`, checked without building it.
inline bool jsonValido(std::string_view testo)
{
    struct Controllo : nlohmann::json_sax<Json> {
        int profondita = 0;
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t &) override { return true; }
        bool string(string_t &) override { return true; }
        bool binary(binary_t &) override { return true; }
        bool start_object(std::size_t) override { return ++profondita <= profonditaMassimaJson; }
        bool key(string_t &) override { return true; }
        bool end_object() override { return --profondita, true; }
        bool start_array(std::size_t) override { return ++profondita <= profonditaMassimaJson; }
        bool end_array() override { return --profondita, true; }
        bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }
    } controllo;
    return Json::sax_parse(testo.begin(), testo.end(), &controllo);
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
