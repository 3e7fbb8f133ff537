/*
 * Parses the midi command's text event list line by line into MidiEvent records, and turns a
 * packed message back into the same short form. Each line loses its '#' comment and surrounding
 * blanks, then yields a decimal clock checked against maxClock and a kind word. set lines keep
 * their pin text for the caller to check, while cc, on, off and raw become packed 32-bit messages.
 * describeMidi is the inverse used for output lines.
 */
#include "midi_events.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "pin_values.h"

namespace tqtool {

namespace {

// Decimal only: "010" is ten, not an octal eight. Hexadecimal needs its "0x" and is taken only
// where `hexOk` (a raw message).
bool parseLong(const std::string& text, long long& out, bool hexOk = false) {
    if (text.empty()) return false;
    const bool hex = hexOk && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    // The loop starts past a sign or "0x" and allows only digits after it, so strtoll never sees
    // leading blanks or trailing text. "-" on its own passes the loop but fails the end check.
    for (std::size_t i = hex ? 2 : (text[0] == '-' || text[0] == '+'); i < text.size(); ++i)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                  : std::isdigit(static_cast<unsigned char>(text[i]))))
            return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    // errno flags a value beyond long long's range, which strtoll clamps.
    return errno == 0 && *end == '\0';
}

bool inRange(const std::string& text, long long lo, long long hi, long long& out, bool hexOk = false) {
    return parseLong(text, out, hexOk) && out >= lo && out <= hi;
}

std::string trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return std::string();
    const auto b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

bool readMidiEvents(std::istream& in, int32_t maxClock, std::vector<MidiEvent>& out, std::string& error) {
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // Text after '#' is dropped before trimming, so "10 on 1 60 100 # kick" keeps only the
        // event.
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        auto fail = [&](const std::string& what) {
            error = std::to_string(lineNo) + ": " + what + ": \"" + line + "\"";
            return false;
        };
        std::istringstream words(line);
        std::string clockText, kind;
        words >> clockText >> kind;
        MidiEvent e;
        e.line = lineNo;
        long long v = 0;
        if (!inRange(clockText, 0, maxClock, v))
            return fail("expected a sample clock from 0 to " + std::to_string(maxClock) + " (decimal) first");
        e.clock = static_cast<int32_t>(v);

        if (kind == "set") {
            std::string rest;
            std::getline(words, rest);
            PinSetting s;
            if (!splitSetting(trim(rest), s)) return fail("expected set Pin Name=VALUE");
            e.isSetting = true;
            e.pin = trim(s.pin);
            e.value = s.value;
            out.push_back(e);
            continue;
        }

        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        if (kind == "raw") {
            // Both signed and unsigned 32-bit ranges are accepted, so -1 and 0xFFFFFFFF give the
            // same bits.
            if (args.size() != 1 || !inRange(args[0], INT32_MIN, UINT32_MAX, v, true))
                return fail("expected raw MESSAGE, a 32-bit number (decimal, or hexadecimal after 0x)");
            e.message = static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFFLL));
        } else if (kind == "cc" || kind == "on" || kind == "off") {
            long long ch = 0, d1 = 0, d2 = 0;
            if (args.size() != 3 || !inRange(args[0], 1, 16, ch) || !inRange(args[1], 0, 127, d1) ||
                !inRange(args[2], 0, 127, d2))
                return fail("expected " + kind + " CHANNEL(1-16) DATA1(0-127) DATA2(0-127)");
            const int32_t status = kind == "cc" ? 0xB0 : kind == "on" ? 0x90 : 0x80;
            // Worked through: "on 1 60 100" packs as 0x90 | 0 | (60 << 8) | (100 << 16), which is
            // 0x00643C90.
            e.message =
                status | static_cast<int32_t>(ch - 1) | static_cast<int32_t>(d1 << 8) | static_cast<int32_t>(d2 << 16);
        } else {
            return fail("unknown event \"" + kind + "\" (cc, on, off, raw or set)");
        }
        out.push_back(e);
    }
    return true;
}

std::string describeMidi(int32_t message) {
    const auto u = static_cast<uint32_t>(message);
    const uint32_t status = u & 0xF0;
    const uint32_t d1 = (u >> 8) & 0xFF, d2 = (u >> 16) & 0xFF;
    const char* kind = status == 0xB0 ? "cc" : status == 0x90 ? "on" : status == 0x80 ? "off" : nullptr;
    char buf[48];
    // The short form is used only when the top byte is zero and both data bytes fit in 7 bits, so
    // reading the line back gives the same message; anything else prints as raw hex.
    if (kind && (u >> 24) == 0 && d1 < 128 && d2 < 128)
        std::snprintf(buf, sizeof buf, "%s %u %u %u", kind, (u & 0x0F) + 1, d1, d2);
    else
        std::snprintf(buf, sizeof buf, "raw 0x%08X", u);
    return buf;
}

}  // namespace tqtool
