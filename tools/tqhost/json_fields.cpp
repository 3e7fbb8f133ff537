/*
 * Reads a parsed JSON object strictly. Each accessor looks up a key, checks its type, and throws
 * JsonFieldError naming the key's dotted path when the key is absent or the value is the wrong
 * kind. Nested objects and array elements come back as new JsonFields whose path extends the
 * parent's, so an error deep in the document reads like "instances[2].gain: expected a number". A
 * JsonFields only refers to its JSON value, so that value must outlive it and every JsonFields
 * made from it.
 */
#include "json_fields.h"

#include <cmath>
#include <limits>

namespace tqtool {

JsonFields::JsonFields(const nlohmann::json& value, std::string path) : value_(value), path_(std::move(path)) {
    // An empty path means the top level, which the message calls "the patch".
    if (!value_.is_object())
        throw JsonFieldError((path_.empty() ? std::string("the patch") : path_) + ": expected an object");
}

void JsonFields::allowOnly(std::initializer_list<const char*> known) const {
    for (const auto& item : value_.items()) {
        bool ok = false;
        // The loop does not stop early, so each key is compared with every name in the list.
        for (const char* k : known) ok |= item.key() == k;
        if (!ok) throw JsonFieldError(where(item.key().c_str()) + ": unknown key");
    }
}

void JsonFields::fault(const char* key, const std::string& what) const {
    throw JsonFieldError(where(key) + ": " + what);
}

const nlohmann::json& JsonFields::at(const char* key) const {
    if (!value_.contains(key)) fault(key, "missing");
    return value_.at(key);
}

std::string JsonFields::text(const char* key) const {
    const nlohmann::json& v = at(key);
    if (!v.is_string()) fault(key, "expected a string");
    return v.get<std::string>();
}

std::string JsonFields::text(const char* key, const std::string& fallback) const {
    return has(key) ? text(key) : fallback;
}

double JsonFields::number(const char* key) const {
    const nlohmann::json& v = at(key);
    if (!v.is_number()) fault(key, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fault(key, "expected a finite number");
    return d;
}

double JsonFields::number(const char* key, double fallback) const { return has(key) ? number(key) : fallback; }

int JsonFields::integer(const char* key, int fallback) const {
    if (!has(key)) return fallback;
    const double d = number(key);
    // Fractions and magnitudes beyond int's range are refused before the cast: 2.0 gives 2, while
    // 2.5 and 3e9 throw.
    if (d != std::floor(d) || std::fabs(d) > std::numeric_limits<int>::max()) fault(key, "expected a whole number");
    return static_cast<int>(d);
}

std::vector<JsonFields> JsonFields::array(const char* key, bool required) const {
    std::vector<JsonFields> out;
    if (!has(key) && !required) return out;
    const nlohmann::json& v = at(key);
    if (!v.is_array()) fault(key, "expected an array");
    // Element paths add the index to the key's path, so "instances" at the top gives
    // "instances[0]", "instances[1]" and so on. An element that is not an object throws in the
    // constructor.
    for (std::size_t i = 0; i < v.size(); ++i) out.emplace_back(v[i], where(key) + "[" + std::to_string(i) + "]");
    return out;
}

JsonFields JsonFields::object(const char* key) const {
    const nlohmann::json& v = at(key);
    if (!v.is_object()) fault(key, "expected an object");
    return JsonFields(v, where(key));
}

}  // namespace tqtool
