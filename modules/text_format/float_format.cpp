#include "float_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isFloatConversion(char c) { return c != '\0' && std::strchr("fFeEgGaA", c) != nullptr; }

// Reads a width or precision: leading zeros change nothing, then at most kMaxDigits digits
// whose value is at most kMaxField.
bool readField(const char*& p) {
    while (*p == '0') ++p;
    int digits = 0;
    int value = 0;
    while (isDigit(*p)) {
        if (++digits > FloatFormat::kMaxDigits) return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return value <= FloatFormat::kMaxField;
}

}  // namespace

bool FloatFormat::accepts(const char* text) {
    if (text == nullptr) return false;
    int conversions = 0;
    const char* p = text;
    while (*p != '\0') {
        if (*p++ != '%') continue;
        if (*p == '%') {
            ++p;
            continue;
        }
        while (isFlag(*p)) ++p;  // repeated flags change nothing
        if (!readField(p)) return false;
        if (*p == '.') {
            ++p;
            if (!readField(p)) return false;
        }
        if (*p == 'l') ++p;  // no effect on a floating conversion
        if (!isFloatConversion(*p)) return false;
        ++p;
        if (++conversions > 1) return false;
    }
    return conversions == 1;
}

void FloatFormat::setText(std::string text) {
    text_ = std::move(text);
    usable_ = accepts(text_.c_str());
}

std::size_t FloatFormat::literal(char (&out)[kCapacity]) const {
    const std::size_t n = std::min(std::strlen(text_.c_str()), kMaxText);
    std::memcpy(out, text_.c_str(), n);
    out[n] = '\0';
    return n;
}

std::size_t FloatFormat::format(double value, char (&out)[kCapacity]) const {
    if (!usable_) return literal(out);
    // The text was checked to consume exactly one double.
    const int n = std::snprintf(out, kCapacity, text_.c_str(), value);
    if (n < 0) return literal(out);  // the routine refused it: same defined result
    return std::strlen(out);
}
