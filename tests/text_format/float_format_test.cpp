// The safe format: formats with one floating conversion print exactly what the formatted-print
// routine prints (cut at 254 characters); every other format shows its own text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "float_format.h"

namespace {

// What the routine itself prints for the format and one double, cut to what the buffer holds.
std::string routine(const std::string& format, double value) {
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    if (n < 0) return "<error>";
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), format.c_str(), value);
    return std::string(big.data()).substr(0, FloatFormat::kMaxText);
}

std::string apply(const std::string& format, double value) {
    FloatFormat f(format);
    char out[FloatFormat::kCapacity];
    std::memset(out, 'Z', sizeof out);  // a missing terminator would show
    const size_t n = f.format(value, out);
    EXPECT_LE(n, FloatFormat::kMaxText) << format;
    EXPECT_EQ(out[n], '\0') << format;
    EXPECT_EQ(std::strlen(out), n) << format;
    return std::string(out);
}

const double kValues[] = {0.0,
                          -0.0,
                          2.5,
                          -13.862943611198906,
                          1046.5022612023945,
                          1e300,
                          -1e-300,
                          std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};

TEST(FloatFormat, OneFloatingConversionPrintsWhatTheRoutinePrints) {
    const std::string longPrefix(300, 'x');
    const char* const formats[] = {
        "%f",
        "%F",
        "%e",
        "%E",
        "%g",
        "%G",
        "%a",
        "%A",
        "%lf",
        "%lg",
        "%.2f",
        "%.0e",
        "%.f",
        "%10.3g",
        "%-12.4e|",
        "%+08.3f",
        "% f",
        "%#.0f",
        "%#g",
        "%0-+ #9.2f",
        "%.005f",
        "Hz: %7.1f Hz",
        "100%% of %f",
        "%%%f%%",
        "%254f",
        "%.254f",
        "%254.254f",
        "%.254e",
        "%-254a|",
        "%.0001f",
        "%000000f",
        "%-+ #0-f",
        "%.000000000000000000000000254f",  // leading zeros and repeated flags change nothing
    };
    for (const char* format : formats) {
        FloatFormat f(format);
        EXPECT_TRUE(f.usable()) << format;
        for (double v : kValues) EXPECT_EQ(apply(format, v), routine(format, v)) << format << " with " << v;
    }
    // Literal text around the conversion is cut with the rest at 254 characters.
    const std::string longFormat = longPrefix + "%f";
    EXPECT_EQ(apply(longFormat, 1.0), std::string(254, 'x'));
    const std::string endsInConversion = std::string(250, 'y') + "%f";
    EXPECT_EQ(apply(endsInConversion, 2.5), std::string(250, 'y') + "2.50");
}

TEST(FloatFormat, DefaultIsSixDecimals) {
    FloatFormat f;
    EXPECT_EQ(f.text(), "%f");
    char out[FloatFormat::kCapacity];
    f.format(2.5, out);
    EXPECT_STREQ(out, "2.500000");
}

// Every hostile format shows its own text (cut at 254): the routine never sees it.
TEST(FloatFormat, HostileFormatsShowTheirOwnText) {
    const std::string thousand(1000, 'q');
    const std::string hostile[] = {
        "",        // no conversion at all
        "volts",   // literal only
        "100%%",   // only an escaped percent
        "%f %f",   // two conversions
        "%f%%%e",  // two, around an escape
        "%n",      // writes through a pointer
        "%f%n",
        "%s",  // reads a string through the double's bits
        "%f %s",
        "%d",
        "%i",
        "%u",
        "%x",
        "%o",
        "%c",
        "%p",  // integer and pointer conversions
        "%*f",
        "%.*f",
        "%*.*f",  // width or precision from the arguments
        "%",
        "abc%",
        "%5",
        "%.3",
        "%l",
        "%-",  // a lone or unfinished percent
        "%1$f",
        "%-%",
        "%+%",  // positional, a percent with flags
        "%Lf",
        "%llf",
        "%hf",
        "%lc",
        "%ls",
        "%zf",
        "%jf",
        "%qf",  // wrong length or conversion
        "%255f",
        "%.255f",
        "%1000f",
        "%99999999999f",
        "%.2147483648f",
        "%0999f",
        "%.0000255f",  // absurd fields
        "%k",
        "%y%f",
        "%\xff",
        thousand,  // a long literal
        thousand + "%d",
    };
    for (const std::string& format : hostile) {
        FloatFormat f(format);
        EXPECT_FALSE(f.usable()) << format;
        for (double v : {2.5, std::numeric_limits<double>::quiet_NaN()})
            EXPECT_EQ(apply(format, v), format.substr(0, FloatFormat::kMaxText)) << format;
    }
}

TEST(FloatFormat, TextIsReadToTheFirstNul) {
    const std::string withNul("%f\0%s", 5);
    FloatFormat f(withNul);
    EXPECT_TRUE(f.usable());
    char out[FloatFormat::kCapacity];
    f.format(1.0, out);
    EXPECT_STREQ(out, "1.000000");

    FloatFormat g(std::string("ab\0%f", 5));
    EXPECT_FALSE(g.usable());
    g.format(1.0, out);
    EXPECT_STREQ(out, "ab");
}

TEST(FloatFormat, ANewTextReplacesTheVerdict) {
    FloatFormat f("%s");
    EXPECT_FALSE(f.usable());
    f.setText("%.1f");
    EXPECT_TRUE(f.usable());
    f.setText("%.1f%n");
    EXPECT_FALSE(f.usable());
    EXPECT_FALSE(FloatFormat::accepts(nullptr));
}

}  // namespace
