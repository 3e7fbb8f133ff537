// Phaser network on plain arrays: coefficient lookup, stage tuning, the all-pass sections,
// the mix, rebuilding, and the guards against denormals and non-finite values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "coefficient_table.h"
#include "frequency_map.h"
#include "phaser_section.h"
#include "phaser_state.h"
#include "support/signals.h"

namespace {

using tq::CoefficientTable;
using tq::float4;
using tq::FrequencyMap;
using tq::PhaserSection;
using tq::PhaserState;

constexpr double kPi = 3.14159265358979323846;

// The exact coefficient for a frequency at a sample rate: the chain runs at twice the rate.
double exactCoefficient(double hz, double sampleRate) { return std::exp(-kPi * hz / sampleRate); }
// A value of 0 is 13.75 Hz and each step of 0.1 doubles the frequency, so 0.5 gives 13.75 * 2^5 =
// 440 Hz.
double hzOf(double v) { return 13.75 * std::pow(2.0, 10.0 * v); }
// The inverse of hzOf: 440 Hz gives log2(32) / 10 = 0.5.
double valueOf(double hz) { return std::log2(hz / 13.75) / 10.0; }

// Both the map and its table run at twice the sample rate. For that reason exactCoefficient,
// written in terms of fs, equals exp(-2*pi*hz / (2*fs)).
FrequencyMap makeMap(float sampleRate) {
    return FrequencyMap(2.0f * sampleRate, CoefficientTable::forRate(2.0f * sampleRate));
}

TEST(FrequencyMapTest, BoundsAt44100) {
    const FrequencyMap map = makeMap(44100.0f);
    // hzOf(1.16471) is about 44100 Hz, so upper is the value of a frequency equal to the sample
    // rate. At that frequency the coefficient is exp(-pi), which is about 0.0432139.
    EXPECT_NEAR(map.upper(), 1.16471, 1e-5);
    EXPECT_EQ(map.lower(), -0.5f);
    EXPECT_FLOAT_EQ(map.range(), map.upper() + 0.5f);
    EXPECT_EQ(map.coefficientAtUpper(), 0.0432139151f);
    EXPECT_EQ(map.processingRate(), 88200.0f);
}

TEST(FrequencyMapTest, Coefficient440At44100) {
    const FrequencyMap map = makeMap(44100.0f);
    // 0.5 is 440 Hz, and exp(-pi * 440 / 44100) = exp(-0.031345), which is about 0.96914.
    EXPECT_NEAR(map.coefficient(0.5f), 0.96914, 1e-5);
    EXPECT_NEAR(map.coefficient(0.5f), exactCoefficient(440.0, 44100.0), 2e-6);
}

// Across the table's range the interpolated value follows the exact formula; each rate
// uses its own table, whatever rate was asked for first.
TEST(FrequencyMapTest, TableFollowsFormulaAtEveryRate) {
    const float rates[] = {44100.0f, 96000.0f, 22050.0f, 48000.0f};
    const double freqs[] = {1.0, 20.0, 100.0, 440.0, 1000.0, 5000.0, 10000.0, 15000.0};
    for (float fs : rates) {
        const FrequencyMap map = makeMap(fs);
        for (double hz : freqs) {
            // Keeps to frequencies below the sample rate, which lie below upper and so inside the
            // table.
            if (hz >= fs) continue;
            const float v = static_cast<float>(valueOf(hz));
            SCOPED_TRACE(testing::Message() << "fs " << fs << " Hz " << hz);
            EXPECT_NEAR(map.coefficient(v), exactCoefficient(hz, fs), 1e-5);
        }
    }
}

TEST(FrequencyMapTest, AtAndAboveUpperAndNaN) {
    const FrequencyMap map = makeMap(44100.0f);
    // Every case here, from upper itself through infinity and NaN, must clamp to the coefficient
    // at upper.
    const float cases[] = {
        map.upper(), std::nextafter(map.upper(), 10.0f),     1.5f,
        100.0f,      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float v : cases) {
        SCOPED_TRACE(v);
        EXPECT_EQ(map.coefficient(v), 0.0432139151f);
    }
}

TEST(FrequencyMapTest, ClosedFormulaBelowLower) {
    const FrequencyMap map = makeMap(44100.0f);
    // Below the lower bound the coefficient comes from the closed formula, so the tolerance is
    // relative. Minus infinity means 0 Hz, and exp(0) = 1.
    const float cases[] = {std::nextafter(-0.5f, -1.0f), -0.6f, -1.0f, -3.0f};
    for (float v : cases) {
        SCOPED_TRACE(v);
        const double expected = exactCoefficient(hzOf(v), 44100.0);
        EXPECT_NEAR(map.coefficient(v), expected, 1e-7 * expected);
    }
    EXPECT_EQ(map.coefficient(-std::numeric_limits<float>::infinity()), 1.0f);
    // Continuous across the lower bound.
    EXPECT_NEAR(map.coefficient(std::nextafter(-0.5f, -1.0f)), map.coefficient(-0.5f), 1e-6);
}

// The last floats below upper make 1 + u round to 2.0, whose mantissa reads index 0.
TEST(FrequencyMapTest, ValuesJustBelowUpperStayAtTheTopOfTheTable) {
    const float rates[] = {44100.0f, 48000.0f, 96000.0f};
    for (float fs : rates) {
        const FrequencyMap map = makeMap(fs);
        int roundedToTwo = 0;
        float v = map.upper();
        for (int i = 0; i < 64; ++i) {
            v = std::nextafter(v, 0.0f);
            // (v - lower) / range + 1 lands in [1, 2). The counter records how often float
            // rounding gives exactly 2.0 instead.
            if ((v - map.lower()) / map.range() + 1.0f == 2.0f) ++roundedToTwo;
            SCOPED_TRACE(testing::Message() << "fs " << fs << " v " << v);
            EXPECT_NEAR(map.coefficient(v), map.coefficientAtUpper(), 1e-4);
        }
        // Requires that the rounding to 2.0 happened at least once at each rate, so the loop
        // really tests it.
        EXPECT_GT(roundedToTwo, 0) << "fs " << fs << ": the case under test did not occur";
    }
}

TEST(CoefficientTableTest, OneTablePerRate) {
    // forRate hands out one shared table per rate: asking for the same rate again returns the same
    // pointer, and a different rate gets a different table.
    const CoefficientTable* a = CoefficientTable::forRate(88200.0f);
    const CoefficientTable* b = CoefficientTable::forRate(96000.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a, CoefficientTable::forRate(88200.0f));
    EXPECT_NE(a, b);
    EXPECT_EQ(a->processingRate(), 88200.0f);
    EXPECT_EQ(b->processingRate(), 96000.0f);
    // Entry 0 is for -0.5, entry 1024 for upper.
    EXPECT_NEAR(a->entries()[0], exactCoefficient(hzOf(-0.5), 44100.0), 1e-7);
    EXPECT_NEAR(a->entries()[1024], exactCoefficient(44100.0, 44100.0), 1e-6);
}

TEST(CoefficientTableTest, ConcurrentFirstRequestsShareOneFilledTable) {
    constexpr int kThreads = 8;
    // Because no other test asks for this rate, the eight threads race on the very first request
    // for it.
    const float rate = 2.0f * 37000.0f;  // a rate no other test asks for
    std::vector<const CoefficientTable*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&got, i, rate] { got[i] = CoefficientTable::forRate(rate); });
    for (auto& t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (int i = 1; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]);
    // A table built directly, with lower -0.5 and range upper + 0.5. Bitwise equality with it
    // shows that the shared table was fully filled before any thread received it.
    const CoefficientTable reference(-0.5f, FrequencyMap::upperFor(rate) + 0.5f, rate);
    EXPECT_EQ(std::memcmp(got[0]->entries(), reference.entries(), sizeof(float) * CoefficientTable::kEntries), 0);
}

TEST(CoefficientTableTest, InstancesAtTwoRatesAreEachTunedRight) {
    // Two states at different rates exist at once. Each state's 440 Hz coefficient must match its
    // own rate.
    PhaserState first(44100.0f);
    PhaserState second(96000.0f);
    EXPECT_NEAR(first.stages[0].coefficientL, exactCoefficient(440.0, 44100.0), 2e-6);
    EXPECT_NEAR(second.stages[0].coefficientL, exactCoefficient(440.0, 96000.0), 2e-6);
}

// Stage tuning ------------------------------------------------------------------------

void expectSectionsHold(const tq::PhaserStage& stage) {
    // In the lane layout, lanes 0 and 2 carry the right coefficient and lanes 1 and 3 the left
    // one, in both sections of a stage.
    for (const PhaserSection* s : {&stage.sectionA, &stage.sectionB}) {
        EXPECT_EQ(s->a.lane(0), stage.coefficientR);
        EXPECT_EQ(s->a.lane(1), stage.coefficientL);
        EXPECT_EQ(s->a.lane(2), stage.coefficientR);
        EXPECT_EQ(s->a.lane(3), stage.coefficientL);
    }
}

// By default there are three stages at centre 0.5 with no spread, so all of them sit at 440 Hz.
// centreIndex is (3 - 1) / 2 = 1. The defaults are level 0.5, own gain 1, cross gain 0 and
// feedback 0.
TEST(StageTuningTest, ConstructionGivesThreeStagesAt440) {
    PhaserState state(44100.0f);
    ASSERT_EQ(state.stageCount, 3);
    EXPECT_TRUE(state.valid());
    EXPECT_EQ(state.centreIndex, 1.0f);
    EXPECT_EQ(state.processingRate, 88200.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(state.stages[i].coefficientL, 0.96914, 1e-5);
        EXPECT_EQ(state.stages[i].coefficientR, state.stages[i].coefficientL);
        expectSectionsHold(state.stages[i]);
    }
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(state.level.lane(lane), 0.5f);
        EXPECT_EQ(state.ownGain.lane(lane), 1.0f);
        EXPECT_EQ(state.crossGain.lane(lane), 0.0f);
        EXPECT_EQ(state.feedback.lane(lane), 0.0f);
    }
}

struct TuningCase {
    int stages;
    float centreL, centreR, spread;
    std::vector<double> hzL, hzR;  // first stage first
};

TEST(StageTuningTest, StagesSitAroundTheCentres) {
    const double h = std::sqrt(2.0);
    // Stage i sits at centre + (i - centreIndex) * spread, and a spread of 0.1 is one octave. Two
    // stages give offsets of +/-0.05, half an octave. With one stage the spread does nothing. With
    // four stages and spread -0.1, the offsets run +0.15 down to -0.15, so the first stage is 440
    // * 2^1.5 = 440 * 2 * sqrt(2).
    const TuningCase cases[] = {
        {3, 0.5f, 0.5f, 0.1f, {220, 440, 880}, {220, 440, 880}},
        {3, 0.5f, 0.6f, 0.1f, {220, 440, 880}, {440, 880, 1760}},
        {2, 0.5f, 0.5f, 0.1f, {440 / h, 440 * h}, {440 / h, 440 * h}},
        {1, 0.4f, 0.5f, 0.3f, {220}, {440}},
        {4,
         0.5f,
         0.5f,
         -0.1f,
         {440 * 2 * h, 440 * h, 440 / h, 440 / 2 / h},
         {440 * 2 * h, 440 * h, 440 / h, 440 / 2 / h}},
    };
    for (const TuningCase& c : cases) {
        PhaserState state(44100.0f);
        state.centreL = c.centreL;
        state.centreR = c.centreR;
        state.spread = c.spread;
        state.rebuildStages(c.stages);
        ASSERT_EQ(state.stageCount, c.stages);
        for (int i = 0; i < c.stages; ++i) {
            SCOPED_TRACE(testing::Message() << c.stages << " stages, stage " << i);
            EXPECT_NEAR(state.stages[i].coefficientL, exactCoefficient(c.hzL[i], 44100.0), 1e-5);
            EXPECT_NEAR(state.stages[i].coefficientR, exactCoefficient(c.hzR[i], 44100.0), 1e-5);
            expectSectionsHold(state.stages[i]);
        }
    }
}

// updateStageCoefficients retunes the existing stages from the centre and spread stored on the
// state. Changing centreR moves only the right coefficients.
TEST(StageTuningTest, RetuningFollowsStoredValues) {
    PhaserState state(44100.0f);
    state.spread = 0.1f;
    state.updateStageCoefficients();
    EXPECT_NEAR(state.stages[0].coefficientL, exactCoefficient(220.0, 44100.0), 1e-5);
    state.centreR = 0.6f;
    state.updateStageCoefficients();
    EXPECT_NEAR(state.stages[0].coefficientL, exactCoefficient(220.0, 44100.0), 1e-5);
    EXPECT_NEAR(state.stages[0].coefficientR, exactCoefficient(440.0, 44100.0), 1e-5);
    expectSectionsHold(state.stages[0]);
}

// A stage that is built while its value is exactly 0 gets the coefficient of 13.75 Hz,
// not the 0 it starts with.
TEST(StageTuningTest, StageBuiltAtValueZeroIsTuned) {
    // With value 0, the frequency is 13.75 Hz and the expected coefficient is exp(-pi * 13.75 /
    // 44100).
    PhaserState state(44100.0f);
    state.centreL = 0.0f;
    state.centreR = 0.0f;
    state.spread = 0.0f;
    state.rebuildStages(1);
    EXPECT_NEAR(state.stages[0].coefficientL, exactCoefficient(13.75, 44100.0), 1e-6);
    EXPECT_NEAR(state.stages[0].coefficientR, exactCoefficient(13.75, 44100.0), 1e-6);
    expectSectionsHold(state.stages[0]);
}

// All-pass sections -------------------------------------------------------------------

// Gain of a section, in every lane, for a sine at hz (rate 2 * fs).
float4 sectionGain(float a, double hz, double fs) {
    // Drives a single section at the doubled rate, hence w = 2*pi*hz / (2*fs). The first 20000
    // outputs are discarded so the start-up transient from zero state does not count. Gain is
    // sqrt(output power / input power) for each lane.
    PhaserSection s;
    s.a = float4(a);
    const double w = 2.0 * kPi * hz / (2.0 * fs);
    double inPower = 0.0;
    double outPower[4] = {};
    const int settle = 20000, measure = 200000;
    for (int n = 0; n < settle + measure; ++n) {
        const float x = static_cast<float>(std::sin(w * n));
        const float4 y = s.step(float4(x));
        if (n < settle) continue;
        inPower += double(x) * x;
        for (int lane = 0; lane < 4; ++lane) outPower[lane] += double(y.lane(lane)) * y.lane(lane);
    }
    float4 g;
    alignas(16) float r[4];
    for (int lane = 0; lane < 4; ++lane) r[lane] = static_cast<float>(std::sqrt(outPower[lane] / inPower));
    g = float4::load(r);
    return g;
}

// An all-pass section must keep unit gain at every frequency and every tuning, within 2e-3.
TEST(PhaserSectionTest, PassesEveryFrequencyAtUnitGain) {
    const FrequencyMap map = makeMap(44100.0f);
    const float tunings[] = {0.2f, 0.5f, 0.9f};
    const double freqs[] = {30.0, 440.0, 3000.0, 12000.0, 20000.0};
    for (float v : tunings) {
        for (double hz : freqs) {
            SCOPED_TRACE(testing::Message() << "tuned " << hzOf(v) << " Hz, sine " << hz << " Hz");
            const float4 g = sectionGain(map.coefficient(v), hz, 44100.0);
            for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(g.lane(lane), 1.0f, 2e-3);
        }
    }
}

TEST(PhaserSectionTest, ImpulseResponseOfTheAllPass) {
    // (z^-1 - a) / (1 - a z^-1): h0 = -a, h1 = 1 - a^2, h(n) = a h(n-1).
    PhaserSection s;
    const float a = 0.75f;
    s.a = float4(a);
    std::vector<float> h;
    // Every lane gets the same impulse, so reading lane 2 alone is enough. With a = 0.75 the
    // response is -0.75, then 0.4375, then 0.328125.
    for (int n = 0; n < 5; ++n) h.push_back(s.step(float4(n == 0 ? 1.0f : 0.0f)).lane(2));
    EXPECT_FLOAT_EQ(h[0], -a);
    EXPECT_FLOAT_EQ(h[1], 1 - a * a);
    for (int n = 2; n < 5; ++n) EXPECT_FLOAT_EQ(h[n], a * h[n - 1]);
}

// Mix ---------------------------------------------------------------------------------

struct MixCase {
    float depth, width;
    float level, own, cross;
};

TEST(PhaserMixTest, GainsFromDepthAndWidth) {
    // The cases require level = 1 - depth / 2, own = depth * (1 + w) / 2 and cross = depth * (1 -
    // w) / 2, where w is width limited to [0, 1]. For example, depth 1 and width 0.5 give 0.75 and
    // 0.25, width -3 acts as 0 and width 7 acts as 1. Depth is not limited: depth 4 gives level
    // -1.
    const MixCase cases[] = {
        {0.0f, 1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 0.5f, 1.0f, 0.0f},   {2.0f, 1.0f, 0.0f, 2.0f, 0.0f},
        {1.0f, 0.0f, 0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 0.5f, 0.75f, 0.25f}, {1.0f, -3.0f, 0.5f, 0.5f, 0.5f},
        {1.0f, 7.0f, 0.5f, 1.0f, 0.0f}, {4.0f, 1.0f, -1.0f, 4.0f, 0.0f},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.width);
        PhaserState state(44100.0f);
        state.updatePhaserMix(c.depth, c.width);
        for (int lane = 0; lane < 4; ++lane) {
            EXPECT_EQ(state.level.lane(lane), c.level);
            EXPECT_EQ(state.ownGain.lane(lane), c.own);
            EXPECT_EQ(state.crossGain.lane(lane), c.cross);
        }
    }
}

using tqtest::noise;

// At depth 0 both wet gains are 0 and level is 1. Each output must therefore equal the previous
// input exactly, even with feedback 0.7.
TEST(PhaserStepTest, DepthZeroDelaysByOneSample) {
    PhaserState state(44100.0f);
    state.setFeedback(0.7f);
    state.updatePhaserMix(0.0f, 1.0f);
    const auto l = noise(256, 1), r = noise(256, 2);
    float prevL = 0.0f, prevR = 0.0f;
    for (int i = 0; i < 256; ++i) {
        float outL, outR;
        state.phaserStep(l[i], r[i], outL, outR);
        ASSERT_EQ(outL, prevL) << i;
        ASSERT_EQ(outR, prevR) << i;
        prevL = l[i];
        prevR = r[i];
    }
}

// Depth 2 gives level 0 and own gain 2, and the test requires both outputs to stay exactly zero
// when the two inputs have opposite signs.
TEST(PhaserStepTest, DepthTwoSilences) {
    PhaserState state(44100.0f);
    state.updatePhaserMix(2.0f, 1.0f);
    const auto l = noise(64, 3);
    for (int i = 0; i < 64; ++i) {
        float outL, outR;
        state.phaserStep(l[i], -l[i], outL, outR);
        ASSERT_EQ(outL, 0.0f);
        ASSERT_EQ(outR, 0.0f);
    }
}

// With the left input only, width 1 keeps the right output silent; width 0 shares the wet.
TEST(PhaserStepTest, WidthControlsCrossTalk) {
    // Width 1 gives a cross gain of 0, so nothing from the left channel reaches the right output.
    // Width 0 gives 0.5, which puts clearly audible power there.
    for (float width : {1.0f, 0.0f}) {
        PhaserState state(44100.0f);
        state.updatePhaserMix(1.0f, width);
        const auto l = noise(512, 4);
        double powerR = 0.0;
        for (float x : l) {
            float outL, outR;
            state.phaserStep(x, 0.0f, outL, outR);
            powerR += double(outR) * outR;
        }
        if (width == 1.0f)
            EXPECT_LT(powerR, 1e-20);
        else
            EXPECT_GT(powerR, 1.0);
    }
}

// Rebuilding --------------------------------------------------------------------------

TEST(RebuildStagesTest, FreshSectionsWithFeedbackAndGainsKept) {
    PhaserState state(44100.0f);
    state.setFeedback(0.6f);
    state.updatePhaserMix(1.5f, 0.25f);
    state.centreL = 0.45f;
    state.centreR = 0.55f;
    state.spread = 0.05f;
    state.updateStageCoefficients();
    const auto l = noise(300, 5), r = noise(300, 6);
    float outL, outR;
    for (int i = 0; i < 300; ++i) state.phaserStep(l[i], r[i], outL, outR);

    // Saves the network-wide state, bit for bit, so it can be compared after each rebuild.
    alignas(16) float before[5][4];
    state.mixed.store(before[0]);
    state.chainOut.store(before[1]);
    state.feedback.store(before[2]);
    state.ownGain.store(before[3]);
    state.crossGain.store(before[4]);
    const float levelBefore = state.level.lane(0);
    // Makes sure the section memory is nonzero before rebuilding, so that the zeroing checked
    // below is observable.
    ASSERT_NE(state.stages[0].sectionA.y1.lane(0), 0.0f);

    // A rebuild must leave the mix gains, feedback, level, mixed and chainOut unchanged. It sets
    // centreIndex to (count - 1) / 2, retunes every stage from the stored centres and spread, and
    // starts every section at zero.
    for (int count : {3, 5}) {
        state.rebuildStages(count);
        ASSERT_EQ(state.stageCount, count);
        EXPECT_EQ(state.centreIndex, (count - 1) * 0.5f);
        alignas(16) float after[5][4];
        state.mixed.store(after[0]);
        state.chainOut.store(after[1]);
        state.feedback.store(after[2]);
        state.ownGain.store(after[3]);
        state.crossGain.store(after[4]);
        EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
        EXPECT_EQ(state.level.lane(0), levelBefore);
        for (int i = 0; i < count; ++i) {
            // With five stages, centreIndex is 2, so stage 0 sits 0.1 below each centre: 0.35 on
            // the left and 0.45 on the right.
            const float d = (i - state.centreIndex) * 0.05f;
            EXPECT_NEAR(state.stages[i].coefficientL, exactCoefficient(hzOf(0.45 + d), 44100.0), 1e-5);
            EXPECT_NEAR(state.stages[i].coefficientR, exactCoefficient(hzOf(0.55 + d), 44100.0), 1e-5);
            for (const PhaserSection* s : {&state.stages[i].sectionA, &state.stages[i].sectionB}) {
                for (int lane = 0; lane < 4; ++lane) {
                    EXPECT_EQ(s->x1.lane(lane), 0.0f);
                    EXPECT_EQ(s->y1.lane(lane), 0.0f);
                }
            }
        }
    }
}

TEST(RebuildStagesTest, CountOutsideTheRangeIsLimited) {
    // The stage count is limited to the range 0 to 6. Even zero stages must still produce finite
    // output.
    const int cases[][2] = {{-4, 0}, {0, 0}, {1, 1}, {6, 6}, {7, 6}, {1000, 6}};
    for (const auto& c : cases) {
        PhaserState state(44100.0f);
        state.rebuildStages(c[0]);
        EXPECT_EQ(state.stageCount, c[1]) << c[0];
        float outL = 1.0f, outR = 1.0f;
        for (int i = 0; i < 16; ++i) state.phaserStep(0.25f, -0.25f, outL, outR);
        EXPECT_TRUE(std::isfinite(outL) && std::isfinite(outR)) << c[0];
    }
}

// Guards ------------------------------------------------------------------------------

bool normalOrZero(float x) { return x == 0.0f || std::fabs(x) >= FLT_MIN; }

// Checks that each section's x1 and y1 in every stage, as well as chainOut and mixed, is either
// exactly zero or at least FLT_MIN in size.
void expectNoDenormalState(const PhaserState& state) {
    for (int i = 0; i < state.stageCount; ++i) {
        for (const PhaserSection* s : {&state.stages[i].sectionA, &state.stages[i].sectionB}) {
            for (int lane = 0; lane < 4; ++lane) {
                ASSERT_TRUE(normalOrZero(s->x1.lane(lane))) << s->x1.lane(lane);
                ASSERT_TRUE(normalOrZero(s->y1.lane(lane))) << s->y1.lane(lane);
            }
        }
    }
    for (int lane = 0; lane < 4; ++lane) {
        ASSERT_TRUE(normalOrZero(state.chainOut.lane(lane)));
        ASSERT_TRUE(normalOrZero(state.mixed.lane(lane)));
    }
}

// Each run feeds 1000 samples of noise and then 200000 silent samples, checking for denormals
// after every 1000 steps. It ends by requiring that the output has decayed below 1e-15, with
// positive, zero and negative feedback.
TEST(GuardTest, DecayingTailNeverTurnsDenormal) {
    for (float fb : {0.0f, 0.9f, -0.9f}) {
        SCOPED_TRACE(fb);
        PhaserState state(44100.0f);
        state.setFeedback(fb);
        state.centreL = state.centreR = 0.9f;  // high tuning: the fastest decay
        state.updateStageCoefficients();
        const auto l = noise(1000, 7);
        float outL, outR;
        for (float x : l) state.phaserStep(x, x, outL, outR);
        for (int n = 0; n < 200000; ++n) {
            state.phaserStep(0.0f, 0.0f, outL, outR);
            if (n % 1000 == 999) expectNoDenormalState(state);
        }
        EXPECT_LT(std::fabs(outL), 1e-15f);
    }
}

// Three cases: a NaN at sample 10, an infinity at sample 10, and feedback above 1 that keeps
// growing. After feedback is set back to 0.5 and five steps have passed, 100 samples of noise must
// give only finite output.
TEST(GuardTest, NonFiniteValuesDoNotPoisonTheNetwork) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float badInput, badFeedback;
    } cases[] = {{"NaN input", nan, 0.5f}, {"infinite input", inf, 0.5f}, {"runaway feedback", 0.5f, 1.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhaserState state(44100.0f);
        state.setFeedback(c.badFeedback);
        state.updatePhaserMix(10.0f, 0.0f);  // a wet gain of 10 overflows long before the chain
        float outL, outR;
        for (int i = 0; i < 5000; ++i) {
            state.phaserStep(i == 10 ? c.badInput : 0.5f, 0.5f, outL, outR);
            // A runaway is cut short before the output overflows.
            if (std::isfinite(c.badInput)) {
                ASSERT_TRUE(std::isfinite(outL) && std::isfinite(outR)) << i;
            }
        }
        state.setFeedback(0.5f);
        for (int i = 0; i < 5; ++i) state.phaserStep(0.5f, 0.5f, outL, outR);
        const auto l = noise(100, 8);
        for (float x : l) {
            state.phaserStep(x, x, outL, outR);
            ASSERT_TRUE(std::isfinite(outL) && std::isfinite(outR));
        }
    }
}

}  // namespace
