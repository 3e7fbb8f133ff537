/*
 * portSymbol keeps ASCII letters (lowercased) and digits, and turns each run of any other
 * characters into one underscore; isValidSymbol checks a symbol against the LV2 pattern.
 */
#include "port_symbol.h"

namespace tqlv2 {

namespace {
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string portSymbol(const std::string& pinName) {
    std::string out;
    bool pendingSeparator = false;
    for (char c : pinName) {
        if (isAsciiLetter(c) || isAsciiDigit(c)) {
            if (pendingSeparator) out += '_';
            pendingSeparator = false;
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        } else {
            pendingSeparator = true;
        }
    }
    // A trailing run becomes one underscore as well: "Gain %" gives "gain_".
    if (pendingSeparator) out += '_';
    // An empty name gives "_", and "2 Pole" gives "_2_pole".
    if (out.empty() || isAsciiDigit(out[0])) out.insert(out.begin(), '_');
    return out;
}

bool isValidSymbol(const std::string& symbol) {
    if (symbol.empty() || isAsciiDigit(symbol[0])) return false;
    for (char c : symbol)
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '_') return false;
    return true;
}

}  // namespace tqlv2
