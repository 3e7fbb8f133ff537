// The four units, with the formatter's default "%f" and the texts the module is known to show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "float_format.h"
#include "value_units.h"

namespace {

// Formats the unit value with FloatFormat into a stack buffer of kCapacity chars and returns it as
// a string, so each case compares the whole text.
std::string show(float x, int16_t mode, const char* format) {
    char out[FloatFormat::kCapacity];
    FloatFormat(format).format(toUnit(x, mode), out);
    return out;
}

TEST(ValueUnits, KnownTexts) {
    struct Case {
        int16_t mode;
        float x;
        const char* format;
        const char* text;
    };
    // Worked cases: Hertz 0.625 is 440·2^(10·0.125) = 440·2^1.25 ≈ 1046.50. Decibel 0.5 is 20·ln
    // 0.5 ≈ −13.86. Normal −0.1f shows −1.000, so the unit does not floor at zero. Modes 4 and −1
    // fall through to the raw sample.
    const Case cases[] = {
        {unitNormal, 0.25f, "%f", "2.500000"},   {unitPercent, 0.75f, "%.2f", "75.00"},
        {unitHertz, 0.5f, "%g", "440"},          {unitHertz, 0.625f, "%f", "1046.502261"},
        {unitDecibel, 0.5f, "%f", "-13.862944"},  // natural logarithm: base 10 would give -6.02
        {unitDecibel, 1.0f, "%f", "0.000000"},   {4, 0.25f, "%f", "0.250000"},  // no unit: the sample itself
        {-1, 0.25f, "%f", "0.250000"},           {unitNormal, -0.1f, "%.3f", "-1.000"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.x, c.mode, c.format), c.text) << c.mode << " " << c.x;
}

TEST(ValueUnits, ComputedInDoubleFromTheWidenedSample) {
    const float x = 0.1f;  // not 0.1 exactly: the widened value shows
    EXPECT_EQ(toUnit(x, unitNormal), static_cast<double>(x) * 10.0);
    EXPECT_EQ(toUnit(x, unitPercent), static_cast<double>(x) * 100.0);
    // Multiplying in float rounds differently for 0.1f, which is how this line tells the two paths
    // apart.
    EXPECT_NE(toUnit(x, unitPercent), static_cast<double>(x * 100.0f));
    EXPECT_EQ(toUnit(0.5f, unitHertz), 440.0);
    // The ratio is compared exactly: 0.5 is the 440 point, and each step of 0.1 is one octave.
    EXPECT_EQ(toUnit(0.6f, unitHertz) / toUnit(0.5f, unitHertz),
              std::pow(2.0, 10.0 * (static_cast<double>(0.6f) - 0.5)));
}

TEST(ValueUnits, NoClampingInDecibels) {
    // Zero reaches negative infinity and a negative sample gives NaN; neither is held at a floor.
    EXPECT_EQ(toUnit(0.0f, unitDecibel), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(toUnit(-0.5f, unitDecibel)));
    EXPECT_TRUE(std::isnan(toUnit(std::nanf(""), unitNormal)));
}

// 0x8000 becoming −32768 shows the low half is read as signed. 65538 drops its high bit and gives
// mode 2.
TEST(ValueUnits, ModeIsTheLowSixteenBits) {
    EXPECT_EQ(modeFromPin(0), unitNormal);
    EXPECT_EQ(modeFromPin(3), unitDecibel);
    EXPECT_EQ(modeFromPin(65536), unitNormal);
    EXPECT_EQ(modeFromPin(65536 + 2), unitHertz);
    EXPECT_EQ(modeFromPin(-1), -1);
    EXPECT_EQ(modeFromPin(0x7FFF), 0x7FFF);
    EXPECT_EQ(modeFromPin(0x8000), -32768);
}

}  // namespace
