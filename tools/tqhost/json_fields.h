// Strict reading of a JSON document: every key must be known and every value of the expected
// type; a fault is reported with the value's path ("instances[2].sett: unknown key").
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace tqtool {

struct JsonFieldError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonFields {
public:
    JsonFields(const nlohmann::json& value, std::string path);

    const std::string& path() const { return path_; }
    const nlohmann::json& value() const { return value_; }
    // Throws for any key not in `known`; the value must be an object.
    void allowOnly(std::initializer_list<const char*> known) const;
    bool has(const char* key) const { return value_.contains(key); }

    std::string text(const char* key) const;  // required
    std::string text(const char* key, const std::string& fallback) const;
    double number(const char* key, double fallback) const;  // finite
    double number(const char* key) const;
    int integer(const char* key, int fallback) const;
    // An array's elements (empty when the key is absent and not required).
    std::vector<JsonFields> array(const char* key, bool required = false) const;
    JsonFields object(const char* key) const;  // required, an object
    std::string where(const char* key) const { return path_.empty() ? key : path_ + "." + key; }
    [[noreturn]] void fault(const char* key, const std::string& what) const;

private:
    const nlohmann::json& at(const char* key) const;
    const nlohmann::json& value_;
    std::string path_;
};

}  // namespace tqtool
