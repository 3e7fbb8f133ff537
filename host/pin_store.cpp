/*
 * Keeps one value per pin and holds each both as a 32-bit payload and as text, so a pin can be
 * read either way whatever its data type. reset builds the pins from parallel lists of data types
 * and default texts. The three setters each convert an incoming float, integer or text into the
 * pin's own kind and pass the result through update, which reports whether anything changed. Float
 * and audio pins store the float's bit pattern, integer-like pins store the integer itself, and
 * text pins keep 0. Reads of a pin out of range answer 0 or the shared empty text.
 */
#include "pin_store.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tq_records.h"

namespace refhost {

namespace {

// A static, so text() can return it by reference for an out-of-range pin and the reference stays
// valid after the call.
const std::string kEmpty;

// memcpy copies the bit pattern without the aliasing trouble of a pointer cast.
int32_t floatBits(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float bitsFloat(int32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Clamps before the cast because casting an out-of-range float to int is undefined. For example
// 3e9f gives INT32_MAX, -2.7f truncates to -2, and NaN gives 0.
int32_t toInt(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0f) return INT32_MAX;
    if (x <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(x);
}

std::string floatText(float x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(x));
    return buf;
}

// The end pointer is ignored, so empty or junk text reads 0.
float parseFloat(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

// Parses as long long first, so out-of-range values clamp instead of wrapping: "5000000000" reads
// INT32_MAX and "abc" reads 0.
int32_t parseInt(const std::string& text) {
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

bool PinStore::isFloatType(int32_t datatype) { return datatype == dtFloat || datatype == dtAudio; }
bool PinStore::isTextType(int32_t datatype) { return datatype == dtText; }

void PinStore::reset(const std::vector<int32_t>& datatypes, const std::vector<std::string>& defaults) {
    // Drops every earlier pin, so pin indices always match the new lists.
    pins_.assign(datatypes.size(), Pin{});
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        Pin& p = pins_[i];
        p.datatype = datatypes[i];
        // A missing default becomes an empty text, which number pins read as 0.
        const std::string def = i < defaults.size() ? defaults[i] : std::string();
        if (isTextType(p.datatype)) {
            p.text = def;
        } else if (isFloatType(p.datatype)) {
            // Audio pins are written in volts: "5" reads 0.5.
            float x = parseFloat(def);
            if (p.datatype == dtAudio) x /= 10.0f;
            p.bits = floatBits(x);
            p.text = floatText(x);
        } else {
            // Integer, list and boolean pins. The text is rewritten from the parsed number, so a
            // default of "7.9" stores 7 and the text "7".
            p.bits = parseInt(def);
            p.text = std::to_string(p.bits);
        }
    }
}

int32_t PinStore::bits(int32_t pin) const { return has(pin) ? pins_[pin].bits : 0; }
float PinStore::asFloat(int32_t pin) const { return bitsFloat(bits(pin)); }
const std::string& PinStore::text(int32_t pin) const { return has(pin) ? pins_[pin].text : kEmpty; }
const char* PinStore::textAddress(int32_t pin) const { return text(pin).c_str(); }

bool PinStore::update(Pin& p, int32_t bits, std::string text) {
    // Compares before anything is moved, so the result covers both the payload and the text.
    const bool changed = p.bits != bits || p.text != text;
    p.bits = bits;
    if (p.text != text) p.text = std::move(text);  // an unchanged text keeps its address
    return changed;
}

bool PinStore::setFloat(int32_t pin, float x) {
    if (!has(pin)) return false;
    Pin& p = pins_[pin];
    // A text pin gets the number written out, and its payload stays 0.
    if (isTextType(p.datatype)) return update(p, 0, floatText(x));
    if (isFloatType(p.datatype)) return update(p, floatBits(x), floatText(x));
    // Truncates toward zero, so 2.9f stores 2.
    const int32_t v = toInt(x);
    return update(p, v, std::to_string(v));
}

bool PinStore::setInt(int32_t pin, int32_t v) {
    if (!has(pin)) return false;
    Pin& p = pins_[pin];
    if (isTextType(p.datatype)) return update(p, 0, std::to_string(v));
    if (isFloatType(p.datatype)) {
        // Integers above 2^24 may round in float: 16777217 stores 16777216.
        const float x = static_cast<float>(v);
        return update(p, floatBits(x), floatText(x));
    }
    return update(p, v, std::to_string(v));
}

bool PinStore::setText(int32_t pin, const std::string& text) {
    if (!has(pin)) return false;
    Pin& p = pins_[pin];
    if (isTextType(p.datatype)) return update(p, 0, text);
    if (isFloatType(p.datatype)) {
        // The stored text is rewritten from the parsed value, so "0.50" is kept as "0.5".
        const float x = parseFloat(text);
        return update(p, floatBits(x), floatText(x));
    }
    const int32_t v = parseInt(text);
    return update(p, v, std::to_string(v));
}

}  // namespace refhost
