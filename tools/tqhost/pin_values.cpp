#include "pin_values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace tqtool {

namespace {
std::optional<double> parseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}
}  // namespace

bool splitSetting(const std::string& text, PinSetting& out) {
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    out.pin = text.substr(0, eq);
    out.value = text.substr(eq + 1);
    return true;
}

std::optional<float> parsePinScale(const std::string& text) {
    if (!text.empty() && (text.back() == 'V' || text.back() == 'v')) {
        auto v = parseNumber(text.substr(0, text.size() - 1));
        if (!v) return std::nullopt;
        return static_cast<float>(*v / 10.0);
    }
    auto v = parseNumber(text);
    if (!v) return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<int> parseEnumValue(const tqhost::PinEntry& pin, const std::string& text) {
    const std::string& list = pin.listText;
    if (auto v = parseNumber(text)) {
        if (*v != std::floor(*v) || std::fabs(*v) > 32767) return std::nullopt;
        return static_cast<int>(*v);
    }
    if (list.rfind("range", 0) == 0) return std::nullopt;  // a plain range takes numbers only
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto eq = item.rfind('=');
        if (eq == std::string::npos) continue;
        if (item.substr(0, eq) == text) {
            if (auto v = parseNumber(item.substr(eq + 1))) return static_cast<int>(*v);
        }
    }
    return std::nullopt;
}

}  // namespace tqtool
