/*
 * Turns the text of a pin setting into the value the pin takes. splitSetting cuts "name=value".
 * parsePinScale and parseAudioSetting read numbers, where a trailing V or v marks volts and is
 * divided by 10 to give pin scale. parseEnumSetting reads a number or a label through an EnumList
 * built from the pin's list text. Each parser returns nullopt on failure, and the audio and enum
 * parsers also fill error with what the pin allows. audioSpan supplies the range for
 * parseAudioSetting from the library's module id and the pin name.
 */
#include "pin_values.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace tqtool {

namespace {

std::optional<double> parseNumber(const std::string& s) {
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    // strtod sets errno only on failure, so errno is cleared first for the check below to mean
    // anything.
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // Refuses overflow, text with no number, trailing text such as "3.5x", and inf or nan, which
    // strtod would otherwise accept.
    if (errno != 0 || end == s.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A value above float's maximum would not fit in a float, so such values are refused before the
// cast.
bool fitsFloat(double v) { return std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()); }

std::string number(double v) {
    char buf[32];
    // %g keeps the range ends short in messages, so -10 prints as "-10" and 0.5 as "0.5".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

bool endsInVolts(const std::string& text) { return !text.empty() && (text.back() == 'V' || text.back() == 'v'); }

}  // namespace

bool splitSetting(const std::string& text, PinSetting& out) {
    // Splitting at the last '=' lets the pin name itself contain '=': "A=B=0.5" gives pin "A=B"
    // and value "0.5". An empty value is accepted here and refused later by the number parsers.
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) return false;
    out.pin = text.substr(0, eq);
    out.value = text.substr(eq + 1);
    return true;
}

std::optional<float> parsePinScale(const std::string& text) {
    const bool volts = endsInVolts(text);
    auto v = parseNumber(volts ? text.substr(0, text.size() - 1) : text);
    if (!v) return std::nullopt;
    // 10 V is pin scale 1.0, so "3.5V" becomes 0.35.
    const double scaled = volts ? *v / 10.0 : *v;
    if (!fitsFloat(scaled)) return std::nullopt;
    return static_cast<float>(scaled);
}

refhost::VoltSpan audioSpan(const refhost::HostInstance& host, const refhost::PinEntry& pin) {
    ModuleProperties props{};
    host.library().getModuleProperties(0, &props);
    // A null uniqueId becomes an empty module name for the range lookup.
    return refhost::acceptedSpan(props.uniqueId ? props.uniqueId : "", pin.name);
}

std::optional<float> parseAudioSetting(const std::string& text, const refhost::VoltSpan& span, std::string& error) {
    const bool volts = endsInVolts(text);
    auto v = parseNumber(volts ? text.substr(0, text.size() - 1) : text);
    if (!v) {
        error = "not a finite number (pin scale like 0.35, or volts like 3.5V)";
        return std::nullopt;
    }
    const double scaled = volts ? *v / 10.0 : *v;
    // The check is done in volts: with a span of -10 to 10 V, "5" means 50 V and is refused, while
    // "5V" is accepted.
    if (scaled * 10.0 < span.minimum || scaled * 10.0 > span.maximum) {
        error = "outside the range " + number(span.minimum) + " V to " + number(span.maximum) + " V";
        if (!volts) {
            error += " (a bare number is pin scale, 1.0 = 10 V";
            // The hint appears only when the bare number would have fitted as volts, so "5"
            // suggests "5V".
            if (*v >= span.minimum && *v <= span.maximum) error += "; did you mean " + text + "V?";
            error += ")";
        }
        return std::nullopt;
    }
    return static_cast<float>(scaled);
}

EnumList::EnumList(const std::string& listText) {
    if (listText.rfind("range", 0) == 0) {
        isRange_ = true;
        int lo = 0, hi = -1;
        // For "range 1,6", sscanf reads low 1 and high 6. If it fails, low 0 and high -1 remain,
        // and contains then accepts nothing.
        if (std::sscanf(listText.c_str() + 5, " %d , %d", &lo, &hi) == 2) {
            low_ = lo;
            high_ = hi;
        }
        return;
    }
    std::stringstream items(listText);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto eq = item.rfind('=');
        if (eq == std::string::npos) continue;
        // Items without '=' and items whose value is not a number are skipped; the value is
        // truncated to int.
        if (auto v = parseNumber(item.substr(eq + 1))) items_.emplace_back(item.substr(0, eq), static_cast<int>(*v));
    }
}

bool EnumList::contains(int value) const {
    if (isRange_) return value >= low_ && value <= high_;
    for (const auto& item : items_)
        if (item.second == value) return true;
    return false;
}

// Labels must match exactly; with a repeated label, the first item wins.
std::optional<int> EnumList::valueOf(const std::string& label) const {
    for (const auto& item : items_)
        if (item.first == label) return item.second;
    return std::nullopt;
}

std::string EnumList::describe() const {
    if (isRange_) return std::to_string(low_) + " to " + std::to_string(high_);
    std::string s;
    for (const auto& item : items_) s += (s.empty() ? "" : ", ") + item.first + "=" + std::to_string(item.second);
    return s;
}

std::optional<int> parseEnumSetting(const refhost::PinEntry& pin, const std::string& text, std::string& error) {
    const EnumList list(pin.listText);
    std::optional<int> value;
    if (auto v = parseNumber(text)) {
        // Only whole numbers within ±32767 are taken, so the int conversion stays in range; 2.5
        // leaves value empty and is refused below.
        if (*v == std::floor(*v) && std::fabs(*v) <= 32767) value = static_cast<int>(*v);
    } else {
        // Only non-numeric text is looked up as a label, so a label spelled "3" is always read as
        // the number 3.
        value = list.valueOf(text);
    }
    if (!value || !list.contains(*value)) {
        error = (list.isRange() ? "not a whole number from " : "not in its list (") + list.describe() +
                (list.isRange() ? "" : ")");
        return std::nullopt;
    }
    return value;
}

}  // namespace tqtool
