/*
 * Tests DualLadderFilter, which runs two ladder filters side by side in the four float lanes:
 * lanes 0 and 1 belong to filter 2, and lanes 2 and 3 to filter 1. The setters for cutoff,
 * resonance and mode change each filter's scalar state. Cutoff, resonance, compensation and mode
 * reach the vectors that tick uses only through storeVectors, while drive writes its vectors at
 * once. The loop is checked bit for bit against the plain per-channel model in ladder_reference,
 * and further tests cover the tap formulas, drive clamping and compensation, and recovery after
 * non-finite input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dual_ladder_filter.h"
#include "ladder_reference.h"

namespace {

using ladder_test::lane;
using tq::DualLadderFilter;
using tq::float4;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kCutoffCeiling = 1.0506f;  // the highest cutoff value the filter is tuned to

// The resonance scale is a cubic in the pole d, times 3. For example, d = 1 gives 3 * 0.981347 ≈
// 2.944, and the Nyquist pole exp(-π) ≈ 0.0432 gives about 1.400, the two ends checked at 743 and
// 746.
float rsOf(float d) { return 3.0f * (((2.741973f * d - 6.303611f) * d + 4.248185f) * d + 0.2948f); }

// Takes filter 2's expected value first, because filter 2 sits in the low lanes.
void expectLanes(float4 v, float f2, float f1, const char* what) {
    EXPECT_FLOAT_EQ(lane(v, 0), f2) << what;
    EXPECT_FLOAT_EQ(lane(v, 1), f2) << what;
    EXPECT_FLOAT_EQ(lane(v, 2), f1) << what;
    EXPECT_FLOAT_EQ(lane(v, 3), f1) << what;
}

// The new filter must be 16-byte aligned and run at twice the rate. Both filters start as steep
// low-pass at cutoff 0.5 (440 Hz), with g = 1 - d, feedback 0.5 * rs, compensation 1.2, unity
// drive and zeroed sections.
TEST(DualLadderFilterInit, StartsAsLowPassAt440HzWithUnityDrive) {
    auto f = std::make_unique<DualLadderFilter>(44100.0f);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(f.get()) % 16, 0u);
    EXPECT_FLOAT_EQ(f->oversampledRate(), 88200.0f);
    const float d = f->lookupPole(0.5f);
    for (int filter : {1, 2}) {
        EXPECT_EQ(f->tapMode(filter), tq::kTapLP);
        EXPECT_EQ(f->inputMode(filter), tq::kInputA);
        EXPECT_TRUE(f->steep(filter));
        EXPECT_FLOAT_EQ(f->lastCutoff(filter), 0.5f);
        EXPECT_FLOAT_EQ(f->sectionCoef(filter), 1.0f - d);
        EXPECT_FLOAT_EQ(f->resonanceScale(filter), rsOf(d));
        EXPECT_FLOAT_EQ(f->feedback(filter), 0.5f * rsOf(d));
        EXPECT_FLOAT_EQ(f->compensation(filter), 1.2f);
    }
    EXPECT_FALSE(f->fiveStage());
    expectLanes(f->gVector(), 1.0f - d, 1.0f - d, "g");
    expectLanes(f->kVector(), 0.5f * rsOf(d), 0.5f * rsOf(d), "k");
    expectLanes(f->compVector(), 1.2f, 1.2f, "comp");
    expectLanes(f->driveVector(), 1.0f, 1.0f, "drive");
    expectLanes(f->driveCompVector(), 1.0f, 1.0f, "drive comp");
    for (int i = 1; i <= 4; ++i) {
        expectLanes(f->section(i), 0.0f, 0.0f, "s");
        expectLanes(f->saturated(i), 0.0f, 0.0f, "t");
    }
}

// A rate of zero, below zero, NaN or infinite falls back to 44100 Hz, so the oversampled rate is
// 88200 Hz.
TEST(DualLadderFilterInit, NonsenseSampleRateFallsBackToTheDefault) {
    for (float rate : {0.0f, -48000.0f, kNaN, std::numeric_limits<float>::infinity()}) {
        DualLadderFilter f(rate);
        EXPECT_FLOAT_EQ(f.oversampledRate(), 88200.0f) << rate;
        EXPECT_TRUE(std::isfinite(f.sectionCoef(1))) << rate;
    }
}

// At 16000 Hz, hi is about 1.018, so 1.04 is past it and takes the Nyquist pole.
TEST(DualLadderFilterInit, ResonanceScaleAtTheEnds) {
    DualLadderFilter f(16000.0f);
    f.setCutoff(1, -3.0f, true);  // d close to 1
    EXPECT_NEAR(f.resonanceScale(1), 2.944, 1e-3);
    ASSERT_LT(f.range().hi, 1.04f);
    f.setCutoff(1, 1.04f, true);  // above hi: the Nyquist coefficient
    EXPECT_NEAR(f.resonanceScale(1), 1.400, 1e-3);
    EXPECT_FLOAT_EQ(f.sectionCoef(1), 1.0f - f.range().nyquist);
}

// Compensation and resonance scale by tap mode, steepness and cutoff.
struct CompCase {
    int mode;
    bool steep;
    float cutoff;
    float comp;
    float rsFactor;  // rs relative to the plain rs of the same cutoff
};

class Compensation : public ::testing::TestWithParam<CompCase> {};

TEST_P(Compensation, FollowsModeSteepnessAndCutoff) {
    const CompCase c = GetParam();
    DualLadderFilter f(44100.0f);
    for (int filter : {1, 2}) {
        f.setModes(filter == 1 ? c.mode : tq::kTapLP, 0, filter == 1 ? c.steep : true,
                   filter == 2 ? c.mode : tq::kTapLP, 0, filter == 2 ? c.steep : true, false);
        f.setCutoff(filter, c.cutoff, true);
        // The expected rs uses the cutoff clamped to the ceiling, because setCutoff treats
        // anything above it as the ceiling.
        const float cut = std::fmin(c.cutoff, kCutoffCeiling);
        const float plainRs = rsOf(f.lookupPole(cut));
        EXPECT_NEAR(f.compensation(filter), c.comp, 1e-4) << "filter " << filter;
        EXPECT_NEAR(f.resonanceScale(filter), plainRs * c.rsFactor, 1e-5) << "filter " << filter;
    }
}

// Low-pass compensation is 1.2 and non-steep band-pass is 1.5. Steep band-pass is 3 up to 0.75 and
// 3*(41.1c² - 61.2c + 23.8) above it; 0.76 gives 3.081 and the ceiling gives 14.6035. High-pass
// compensation rises by (c - 0.4) when steep and by 2(c - 0.4) when not, for example 1.6506 and
// 2.3012 at the ceiling. High-pass rs is scaled by 0.5c + 0.8 up to 1, so it reaches 0 at -1.6.
INSTANTIATE_TEST_SUITE_P(
    Modes, Compensation,
    ::testing::Values(CompCase{tq::kTapLP, true, 0.3f, 1.2f, 1.0f}, CompCase{tq::kTapLP, false, 0.9f, 1.2f, 1.0f},
                      CompCase{tq::kTapBP, true, 0.5f, 3.0f, 1.0f}, CompCase{tq::kTapBP, true, 0.75f, 3.0f, 1.0f},
                      CompCase{tq::kTapBP, true, 0.76f, 3.0f * (41.1f * 0.76f * 0.76f - 61.2f * 0.76f + 23.8f), 1.0f},
                      CompCase{tq::kTapBP, true, 0.9f, 3.0f * (41.1f * 0.81f - 61.2f * 0.9f + 23.8f), 1.0f},
                      CompCase{tq::kTapBP, true, 1.0506f, 14.6035f, 1.0f},
                      CompCase{tq::kTapBP, true, 7.0f, 14.6035f, 1.0f}, CompCase{tq::kTapBP, false, 0.2f, 1.5f, 1.0f},
                      CompCase{tq::kTapBP, false, 1.0f, 1.5f, 1.0f}, CompCase{tq::kTapHP, true, 0.8f, 1.4f, 1.0f},
                      CompCase{tq::kTapHP, false, 0.8f, 1.8f, 1.0f}, CompCase{tq::kTapHP, true, 0.4f, 1.0f, 1.0f},
                      CompCase{tq::kTapHP, false, 0.4f, 1.0f, 1.0f}, CompCase{tq::kTapHP, true, 0.0f, 1.0f, 0.8f},
                      CompCase{tq::kTapHP, false, 0.2f, 1.0f, 0.9f}, CompCase{tq::kTapHP, true, -1.6f, 1.0f, 0.0f},
                      CompCase{tq::kTapHP, true, -2.0f, 1.0f, -0.2f}, CompCase{tq::kTapHP, true, 2.0f, 1.6506f, 1.0f},
                      CompCase{tq::kTapHP, false, 2.0f, 2.3012f, 1.0f},
                      CompCase{tq::kTapBypass, true, 0.7f, 1.0f, 1.0f}, CompCase{7, true, 0.7f, 1.0f, 1.0f}));

// Every cutoff above the ceiling, infinity included, gives exactly the ceiling's coefficients,
// while lastCutoff keeps the raw value.
TEST(SetCutoff, AboveTheCeilingBehavesLikeTheCeiling) {
    for (int mode = 0; mode < 4; ++mode) {
        for (bool steep : {false, true}) {
            DualLadderFilter a(48000.0f), b(48000.0f);
            a.setModes(mode, 0, steep, mode, 0, steep, false);
            b.setModes(mode, 0, steep, mode, 0, steep, false);
            a.setCutoff(1, kCutoffCeiling, true);
            for (float v : {1.06f, 1.5f, 100.0f, std::numeric_limits<float>::infinity()}) {
                b.setCutoff(1, v, true);
                EXPECT_EQ(b.sectionCoef(1), a.sectionCoef(1)) << mode << " " << v;
                EXPECT_EQ(b.resonanceScale(1), a.resonanceScale(1)) << mode << " " << v;
                EXPECT_EQ(b.compensation(1), a.compensation(1)) << mode << " " << v;
                EXPECT_EQ(b.lastCutoff(1), v);
            }
        }
    }
}

// Below about 20 kHz, hi drops under the ceiling, so every cutoff from hi upward gets the Nyquist
// coefficient.
TEST(SetCutoff, BelowRoughly20kHzRatesEverythingFromHiUpIsNyquist) {
    DualLadderFilter f(16000.0f);
    ASSERT_LT(f.range().hi, kCutoffCeiling);
    for (float v : {f.range().hi, 1.03f, kCutoffCeiling, 1.2f}) {
        f.setCutoff(2, v, true);
        EXPECT_FLOAT_EQ(f.sectionCoef(2), 1.0f - f.range().nyquist) << v;
    }
}

// Without force, a repeated cutoff skips recomputation even after a mode change, so the high-pass
// factor arrives only with the forced call: 0.5*0.3 + 0.8 = 0.95. A new value is taken without
// force.
TEST(SetCutoff, WithoutForceARepeatedValueIsSkipped) {
    DualLadderFilter f(44100.0f);
    f.setCutoff(1, 0.3f, false);
    const float rs = f.resonanceScale(1);
    EXPECT_FLOAT_EQ(f.compensation(1), 1.2f);
    f.setModes(tq::kTapHP, 0, true, tq::kTapLP, 0, true, false);
    f.setCutoff(1, 0.3f, false);
    EXPECT_FLOAT_EQ(f.compensation(1), 1.2f);
    EXPECT_FLOAT_EQ(f.resonanceScale(1), rs);
    f.setCutoff(1, 0.3f, true);
    EXPECT_FLOAT_EQ(f.resonanceScale(1), rs * (0.5f * 0.3f + 0.8f));
    f.setCutoff(1, 0.31f, false);
    EXPECT_FLOAT_EQ(f.lastCutoff(1), 0.31f);
    EXPECT_FLOAT_EQ(f.sectionCoef(1), 1.0f - f.lookupPole(0.31f));
}

// A moveMask of 0xF means all four lanes are still equal to the earlier g vector, so the setters
// have not touched the loop's vectors before storeVectors.
TEST(SetCutoff, FiltersAreIndependentAndReachTheLoopOnlyThroughStoreVectors) {
    DualLadderFilter f(44100.0f);
    const float4 before = f.gVector();
    f.setCutoff(1, 0.2f, true);
    f.setCutoff(2, 0.9f, true);
    f.setResonance(1, 0.1f);
    f.setResonance(2, 0.3f);
    EXPECT_EQ(moveMask(cmpEq(f.gVector(), before)), 0xF);
    f.storeVectors();
    const float g1 = 1.0f - f.lookupPole(0.2f), g2 = 1.0f - f.lookupPole(0.9f);
    expectLanes(f.gVector(), g2, g1, "g");
    expectLanes(f.kVector(), 0.3f * f.resonanceScale(2), 0.1f * f.resonanceScale(1), "k");
    expectLanes(f.compVector(), 1.2f, 1.2f, "comp");
}

// Filter numbers other than 1 and 2 change nothing, and reading filter 3 gives 0.
TEST(SetCutoff, BadFilterNumbersAreIgnored) {
    DualLadderFilter f(44100.0f);
    const float g1 = f.sectionCoef(1), g2 = f.sectionCoef(2);
    f.setCutoff(0, 0.9f, true);
    f.setCutoff(3, 0.9f, true);
    f.setResonance(-1, 3.0f);
    EXPECT_EQ(f.sectionCoef(1), g1);
    EXPECT_EQ(f.sectionCoef(2), g2);
    EXPECT_EQ(f.sectionCoef(3), 0.0f);
}

struct ResonanceCase {
    float r;
    float factor;
};
class Resonance : public ::testing::TestWithParam<ResonanceCase> {};

// Feedback is the resonance times the scale, with the resonance clamped to [0, 5] and NaN taken as
// 0.
TEST_P(Resonance, IsClampedToZeroToFiveTimesTheScale) {
    DualLadderFilter f(44100.0f);
    f.setCutoff(1, 0.35f, true);
    f.setCutoff(2, 0.8f, true);
    f.setResonance(1, GetParam().r);
    f.setResonance(2, GetParam().r);
    EXPECT_FLOAT_EQ(f.feedback(1), f.resonanceScale(1) * GetParam().factor);
    EXPECT_FLOAT_EQ(f.feedback(2), f.resonanceScale(2) * GetParam().factor);
}

INSTANTIATE_TEST_SUITE_P(Values, Resonance,
                         ::testing::Values(ResonanceCase{-0.3f, 0.0f}, ResonanceCase{0.0f, 0.0f},
                                           ResonanceCase{0.25f, 0.25f}, ResonanceCase{0.5f, 0.5f},
                                           ResonanceCase{5.0f, 5.0f}, ResonanceCase{7.5f, 5.0f},
                                           ResonanceCase{kNaN, 0.0f}));

struct DriveCase {
    int mode1, mode2;
    float drive1, drive2;
    float want1, want2;
};
class Drive : public ::testing::TestWithParam<DriveCase> {};

// Drive is clamped to [1, 1000], with NaN taken as 1 and infinity as 1000. A filter in tap mode 3
// keeps drive 1, and the compensation is 5 / ((drive - 1) + 5); drive 3, for example, gives 5/7.
TEST_P(Drive, IsClampedAndCompensated) {
    const DriveCase c = GetParam();
    DualLadderFilter f(44100.0f);
    f.setModes(c.mode1, 0, true, c.mode2, 0, true, false);
    f.setDrive(c.drive1, c.drive2);
    expectLanes(f.driveVector(), c.want2, c.want1, "drive");
    expectLanes(f.driveCompVector(), 5.0f / ((c.want2 - 1.0f) + 5.0f), 5.0f / ((c.want1 - 1.0f) + 5.0f), "comp");
}

INSTANTIATE_TEST_SUITE_P(
    Values, Drive,
    ::testing::Values(DriveCase{0, 0, 1.0f, 1.0f, 1.0f, 1.0f}, DriveCase{0, 0, 0.0f, -3.0f, 1.0f, 1.0f},
                      DriveCase{0, 0, 3.0f, 0.5f, 3.0f, 1.0f}, DriveCase{1, 2, 2000.0f, 1000.0f, 1000.0f, 1000.0f},
                      DriveCase{3, 0, 4.0f, 4.0f, 1.0f, 4.0f}, DriveCase{2, 3, 4.0f, 4.0f, 4.0f, 1.0f},
                      DriveCase{0, 0, kNaN, std::numeric_limits<float>::infinity(), 1.0f, 1000.0f}));

// Drive 1000 gives 5 / (999 + 5) = 5/1004 in filter 1's lane 3.
TEST(Drive, CompensationAtTheTop) {
    DualLadderFilter f(44100.0f);
    f.setDrive(1000.0f, 1.0f);
    EXPECT_FLOAT_EQ(lane(f.driveCompVector(), 3), 5.0f / 1004.0f);
}

// The engine against the plain per-channel model, sample by sample.
class TickAgainstModel : public ::testing::TestWithParam<bool> {};

// Over 3000 samples and for both loop variants, every lane's output, section and saturator must
// match the model bit for bit. Filter 1 is steep low-pass and filter 2 is non-steep high-pass with
// drive 1, so both paths are covered.
TEST_P(TickAgainstModel, GivesTheSameBitsInEveryLane) {
    const bool five = GetParam();
    DualLadderFilter f(48000.0f);
    f.setModes(tq::kTapLP, 0, true, tq::kTapHP, 0, false, five);
    f.setCutoff(1, 0.35f, true);
    f.setCutoff(2, 0.85f, true);
    f.setResonance(1, 0.45f);
    f.setResonance(2, 0.2f);
    f.setDrive(4.0f, 1.0f);
    f.storeVectors();

    ladder_test::RefFilter ref;
    for (int n = 0; n < 3000; ++n) {
        const float a = 0.8f * std::sin(0.013f * n), b = 1.5f * std::sin(0.071f * n + 1.0f);
        const float in[4] = {b, -a, a * b, a};
        float x[4], u[4];
        ref.tick(f, in, x, u);
        const tq::LadderTick t = f.tick(float4(in[0], in[1], in[2], in[3]));
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(lane(t.x, i), x[i]) << "sample " << n << " lane " << i;
            ASSERT_EQ(lane(t.u, i), u[i]) << "sample " << n << " lane " << i;
            ASSERT_EQ(lane(f.section(1), i), ref.ch[i].s1);
            ASSERT_EQ(lane(f.section(2), i), ref.ch[i].s2);
            ASSERT_EQ(lane(f.section(3), i), ref.ch[i].s3);
            ASSERT_EQ(lane(f.section(4), i), ref.ch[i].s4);
            ASSERT_EQ(lane(f.saturated(4), i), ref.ch[i].t4);
            if (five) {
                ASSERT_EQ(lane(f.saturated(1), i), ref.ch[i].t1);
                ASSERT_EQ(lane(f.saturated(2), i), ref.ch[i].t2);
                ASSERT_EQ(lane(f.saturated(3), i), ref.ch[i].t3);
            }
        }
        // Taps and scaling of the engine's own operations, per filter lanes.
        for (int filter : {1, 2}) {
            const float4 y = f.tap(filter, t.u, t.x);
            const float4 z = f.scale(filter, y, 0.7f);
            // Filter 1 is checked in lanes 2 and 3 and filter 2 in lanes 0 and 1; scaling
            // multiplies the tap by compensation, the gain and the drive compensation.
            for (int i = filter == 1 ? 2 : 0; i < (filter == 1 ? 4 : 2); ++i) {
                const float dc = lane(f.driveCompVector(), i);
                const float want = ref.ch[i].tap(f.tapMode(filter), f.steep(filter), five, u[i], x[i], dc);
                ASSERT_EQ(lane(y, i), want);
                ASSERT_EQ(lane(z, i), want * lane(f.compVector(), i) * 0.7f * dc);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, TickAgainstModel, ::testing::Values(false, true));

// After 51 ticks with drive 3 on filter 1, each tap mode must give its formula from the stored
// state in filter 1's lanes, and an unknown mode (-1) must give zero.
TEST(Tap, EveryModeAndSteepness) {
    DualLadderFilter f(44100.0f);
    f.setDrive(3.0f, 1.0f);
    for (int n = 0; n < 50; ++n) f.tick(float4(0.3f, -0.2f, 0.5f, 0.1f));
    const tq::LadderTick t = f.tick(float4(0.3f, -0.2f, 0.5f, 0.1f));
    const float4 s1 = f.section(1), s2 = f.section(2), s3 = f.section(3), s4 = f.section(4), t4 = f.saturated(4);
    const float4 dc = f.driveCompVector();
    struct {
        int mode;
        bool steep;
        float4 want;
    } cases[] = {
        {tq::kTapLP, true, s4},
        {tq::kTapLP, false, s2},
        {tq::kTapBP, true, (s2 - float4(2.0f) * s3) + t4},
        {tq::kTapBP, false, s1 - s2},
        {tq::kTapHP, true, (((s2 - s1) * float4(3.0f) + t.u) - s3) * dc},
        {tq::kTapHP, false, (t.u - s1) * dc},
        {tq::kTapBypass, true, t.x},
        {tq::kTapBypass, false, t.x},
        {-1, true, float4::zero()},
    };
    for (const auto& c : cases) {
        f.setModes(c.mode, 0, c.steep, tq::kTapLP, 0, true, false);
        const float4 y = f.tap(1, t.u, t.x);
        EXPECT_EQ(lane(y, 2), lane(c.want, 2)) << c.mode << " " << c.steep;
        EXPECT_EQ(lane(y, 3), lane(c.want, 3)) << c.mode << " " << c.steep;
    }
    // Bypass hands back the driven input plus the bias.
    EXPECT_FLOAT_EQ(lane(t.x, 3), 0.1f * 3.0f + 1e-16f);
    EXPECT_FLOAT_EQ(lane(t.x, 0), 0.3f + 1e-16f);
    // The five-saturator loop takes s4 in the 24 dB band-pass.
    f.setModes(tq::kTapBP, 0, true, tq::kTapLP, 0, true, true);
    // In the five-saturator loop, the steep band-pass uses s4 where the four-saturator loop uses
    // t4.
    EXPECT_EQ(lane(f.tap(1, t.u, t.x), 3), lane((s2 - float4(2.0f) * s3) + s4, 3));
}

// recoverNonFinite leaves finite state alone and returns false. Once an infinite input has
// poisoned a lane, it returns true and zeroes every section in all lanes, and the next tick is
// finite again.
TEST(NonFinite, PoisonedStateIsClearedAndFiniteStateKept) {
    DualLadderFilter f(44100.0f);
    for (int n = 0; n < 20; ++n) f.tick(float4(0.5f));
    const float kept = lane(f.section(4), 1);
    EXPECT_FALSE(f.recoverNonFinite());
    EXPECT_EQ(lane(f.section(4), 1), kept);
    f.tick(float4(0.5f, std::numeric_limits<float>::infinity(), 0.5f, 0.5f));
    EXPECT_TRUE(f.recoverNonFinite());
    for (int i = 1; i <= 4; ++i) expectLanes(f.section(i), 0.0f, 0.0f, "s");
    f.tick(float4(0.5f));
    EXPECT_TRUE(std::isfinite(lane(f.section(4), 1)));
}

}  // namespace
