// The tail watch's test of a block: any sample of 2^-63 or more (or inf, NaN) keeps it loud.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "reverb_tail.h"

namespace {

using tq::reverb::outputIsQuiet;

// Each count is checked twice: first as an all-zero block, then with every sample just under the
// limit. The counts include zero and sizes that are not multiples of four, so both whole groups
// and trailing samples are covered.
TEST(OutputIsQuiet, SilenceAndTinyLevelsAreQuiet) {
    for (int count : {0, 1, 3, 4, 5, 64, 67}) {
        SCOPED_TRACE(count);
        std::vector<float> left(count, 0.0f), right(count, 0.0f);
        EXPECT_TRUE(outputIsQuiet(left.data(), right.data(), count));
        for (int i = 0; i < count; ++i) {
            // nextafter(2^-63, 0) is the largest float below 2^-63, and the signs alternate, so
            // the magnitude decides. The right channel mixes 5e-22, far below 2^-63 (about
            // 1.08e-19), with FLT_TRUE_MIN, the smallest denormal.
            left[i] = (i % 2 ? -1.0f : 1.0f) * std::nextafter(std::ldexp(1.0f, -63), 0.0f);
            right[i] = i % 3 ? 5e-22f : FLT_TRUE_MIN;
        }
        EXPECT_TRUE(outputIsQuiet(left.data(), right.data(), count));
    }
}

// One loud sample anywhere, in either channel, in the vector part or the remainder.
TEST(OutputIsQuiet, OneLoudSampleAnywhere) {
    // Exactly 2^-63 of either sign must read as loud, so the limit is inclusive. Infinity and NaN
    // must read as loud as well.
    const float loudValues[] = {std::ldexp(1.0f, -63),
                                -std::ldexp(1.0f, -63),
                                1e-10f,
                                1.0f,
                                -3.0f,
                                FLT_MAX,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    for (int count : {1, 5, 7, 64}) {
        for (int at = 0; at < count; ++at) {
            for (float value : loudValues) {
                for (int channel = 0; channel < 2; ++channel) {
                    // The background samples of ±1e-22 are quiet, so the one planted value alone
                    // decides the result. ASSERT stops the test at the first failing combination
                    // instead of repeating failures for every later position.
                    std::vector<float> left(count, 1e-22f), right(count, -1e-22f);
                    (channel ? right : left)[at] = value;
                    ASSERT_FALSE(outputIsQuiet(left.data(), right.data(), count))
                        << "count " << count << " at " << at << " value " << value << " channel " << channel;
                }
            }
        }
    }
}

}  // namespace
