/*
 * Checks the dual ladder filter's block loop bit for bit in two ways: against the per-channel
 * reference model, and against the filter's own tick, tap and scale steps. It also covers bypass,
 * inputs switched off, settling after a click, recovery from NaN, and empty counts. Buffers holds
 * the eight per-sample streams a block reads and writes. run feeds them to processBlock in uneven
 * chunks, so state must carry from one call to the next. setUp applies a Config's modes plus fixed
 * cutoff, resonance and drive, and calls storeVectors last. Both parameterised suites run over the
 * same kConfigs table.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "dual_ladder_filter.h"
#include "ladder_block.h"
#include "ladder_reference.h"

namespace {

using ladder_test::lane;
using tq::DualLadderFilter;
using tq::float4;

// Gains default to 1, so a test that never calls fillSignals runs its inputs at unit gain; every
// output starts at 0.
struct Buffers {
    std::vector<float> in1L, in1R, in2L, in2R, gain1, gain2, outL, outR;

    explicit Buffers(int n) : in1L(n), in1R(n), in2L(n), in2R(n), gain1(n, 1.0f), gain2(n, 1.0f), outL(n), outR(n) {}

    // Pointers into all eight buffers at one offset, in the order LadderBlockIO takes them;
    // nothing here checks that start plus the coming count stays inside the vectors.
    tq::LadderBlockIO at(int start) {
        return {&in1L[start],  &in1R[start],  &in2L[start], &in2R[start],
                &gain1[start], &gain2[start], &outL[start], &outR[start]};
    }

    // Each input gets a sine of its own frequency and level, except in2R, a square wave of period
    // 50 (25 samples at +0.4, then 25 at -0.4). gain1 swings between 0.5 and 1.5 and gain2 between
    // 0.5 and 1.1, so each lane and gain sees distinct data.
    void fillSignals() {
        for (size_t n = 0; n < in1L.size(); ++n) {
            const float t = static_cast<float>(n);
            in1L[n] = 0.6f * std::sin(0.031f * t);
            in1R[n] = 0.9f * std::sin(0.017f * t + 0.5f);
            in2L[n] = 1.7f * std::sin(0.11f * t);
            in2R[n] = (n % 50 < 25) ? 0.4f : -0.4f;
            gain1[n] = 1.0f + 0.5f * std::sin(0.002f * t);
            gain2[n] = 0.8f - 0.3f * std::sin(0.003f * t);
        }
    }
};

// Cycles block sizes 1, 7, 64, 13, 256 and clips the last chunk to what remains. For count 2000,
// five rounds of 341 reach 1705, then 1, 7, 64 and 13 reach 1790, and the final 256 is clipped to
// 210.
void run(DualLadderFilter& f, Buffers& b, int count) {
    // Uneven block sizes: the loop must carry its state across calls.
    const int sizes[] = {1, 7, 64, 13, 256};
    int start = 0;
    for (int i = 0; start < count; ++i) {
        const int n = std::min(sizes[i % 5], count - start);
        f.processBlock(b.at(start), n);
        start += n;
    }
}

// One setup in setModes argument order: tap, input mode and steepness for filter 1, the same three
// for filter 2, then the shared five flag.
struct Config {
    int tap1, input1;
    bool steep1;
    int tap2, input2;
    bool steep2;
    bool five;
};

// storeVectors runs after every setter, so the coefficient vectors read by the block loop, the
// reference model and tick reflect all of them.
void setUp(DualLadderFilter& f, const Config& c) {
    f.setModes(c.tap1, c.input1, c.steep1, c.tap2, c.input2, c.steep2, c.five);
    f.setCutoff(1, 0.42f, true);
    f.setCutoff(2, 0.77f, true);
    f.setResonance(1, 0.35f);
    f.setResonance(2, 0.1f);
    f.setDrive(2.5f, 1.0f);
    f.storeVectors();
}

class BlockLoopAgainstModel : public ::testing::TestWithParam<Config> {};

// The reference model reads the filter's stored vectors and mode getters, which do not change
// while the block loop runs, so it can be stepped afterwards over the same buffers. After the
// sample check, each reference channel's final s4 and t4 are compared with the matching lane of
// the engine.
TEST_P(BlockLoopAgainstModel, GivesTheSameBitsAsTheSampleBySampleModel) {
    const Config c = GetParam();
    constexpr int kCount = 2000;
    DualLadderFilter f(44100.0f);
    setUp(f, c);
    ladder_test::RefFilter ref;
    Buffers b(kCount);
    b.fillSignals();
    run(f, b, kCount);
    for (int n = 0; n < kCount; ++n) {
        const auto want = ref.sample(f, b.in1L[n], b.in1R[n], b.in2L[n], b.in2R[n], b.gain1[n], b.gain2[n]);
        ASSERT_EQ(b.outL[n], want[0]) << "sample " << n;
        ASSERT_EQ(b.outR[n], want[1]) << "sample " << n;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(lane(f.section(4), i), ref.ch[i].s4);
        EXPECT_EQ(lane(f.saturated(4), i), ref.ch[i].t4);
    }
}

// Every tap mode and steepness, each input mode, both loops, and both filters bypassed.
const Config kConfigs[] = {Config{tq::kTapLP, tq::kInputA, true, tq::kTapLP, tq::kInputA, false, false},
                           Config{tq::kTapLP, tq::kInputA, true, tq::kTapLP, tq::kInputA, false, true},
                           Config{tq::kTapBP, tq::kInputAB, true, tq::kTapBP, tq::kInputA, false, false},
                           Config{tq::kTapBP, tq::kInputA, true, tq::kTapHP, tq::kInputAB, true, true},
                           Config{tq::kTapHP, tq::kInputA, false, tq::kTapHP, tq::kInputA, true, false},
                           Config{tq::kTapBypass, tq::kInputA, true, tq::kTapLP, tq::kInputAB, true, false},
                           Config{tq::kTapHP, tq::kInputOff, true, tq::kTapBP, tq::kInputAB, true, true},
                           Config{tq::kTapLP, tq::kInputAB, false, tq::kTapBypass, tq::kInputOff, true, false},
                           Config{tq::kTapBypass, tq::kInputAB, true, tq::kTapBypass, tq::kInputA, true, false},
                           Config{tq::kTapBypass, tq::kInputOff, true, tq::kTapBypass, tq::kInputAB, false, true},
                           Config{tq::kTapLP, tq::kInputOff, true, tq::kTapLP, tq::kInputOff, true, false}};

INSTANTIATE_TEST_SUITE_P(Modes, BlockLoopAgainstModel, ::testing::ValuesIn(kConfigs));

// The block loop against the filter's own per-sample operations, tick, tap and scale, on the
// same input: the two must stay bit for bit equal.
class BlockLoopAgainstTick : public ::testing::TestWithParam<Config> {};

// One filter runs the block loop, while a twin with the same setup is stepped one sample at a
// time. Both outputs and all four sections and saturated values must match exactly in every lane.
TEST_P(BlockLoopAgainstTick, GivesTheSameBitsAsTickTapAndScale) {
    const Config c = GetParam();
    constexpr int kCount = 2000;
    DualLadderFilter block(44100.0f), single(44100.0f);
    setUp(block, c);
    setUp(single, c);
    Buffers b(kCount);
    b.fillSignals();
    run(block, b, kCount);
    // With both taps bypassed, the per-sample comparison is skipped, but the final state
    // comparison still runs.
    const bool bypassed = c.tap1 == tq::kTapBypass && c.tap2 == tq::kTapBypass;
    for (int n = 0; n < kCount && !bypassed; ++n) {
        // The block loop adds the other pair's input masked to +0 when a filter takes input A only.
        auto in = [](int mode, float own, float other) { return own + (mode == tq::kInputAB ? other : 0.0f); };
        // Lane order matches the reference layout: 0 and 1 carry filter 2 right and left, 2 and 3
        // carry filter 1 right and left. Filter 1 also ticks when its input mode is off.
        const tq::LadderTick t =
            single.tick(float4(in(c.input2, b.in2R[n], b.in1R[n]), in(c.input2, b.in2L[n], b.in1L[n]),
                               in(c.input1, b.in1R[n], b.in2R[n]), in(c.input1, b.in1L[n], b.in2L[n])));
        auto out = [&](int filter, int input, float gain) {
            // A filter whose input is off yields zero before scaling, although the tick above
            // still advanced its lanes.
            const float4 y = input == tq::kInputOff ? float4::zero() : single.tap(filter, t.u, t.x);
            return single.scale(filter, y, gain);
        };
        const float4 z1 = out(1, c.input1, b.gain1[n]), z2 = out(2, c.input2, b.gain2[n]);
        // Right sums lane 0 of filter 2 and lane 2 of filter 1; left sums lanes 1 and 3.
        ASSERT_EQ(b.outR[n], lane(z2, 0) + lane(z1, 2)) << "sample " << n;
        ASSERT_EQ(b.outL[n], lane(z2, 1) + lane(z1, 3)) << "sample " << n;
    }
    for (int i = 1; i <= 4; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(lane(block.section(i), k), lane(single.section(i), k)) << "s" << i << " lane " << k;
            EXPECT_EQ(lane(block.saturated(i), k), lane(single.saturated(i), k)) << "t" << i << " lane " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BlockLoopAgainstTick, ::testing::ValuesIn(kConfigs));

// Low-pass runs first so the sections hold non-zero state; then both taps are bypassed. The
// outputs must then be exact gain-weighted sums with no bias, and all four lanes of every section
// must compare equal, giving mask 0xF.
TEST(BlockLoop, BothBypassedGivesExactSumsAndLeavesTheStateAlone) {
    constexpr int kCount = 300;
    DualLadderFilter f(44100.0f);
    setUp(f, {tq::kTapLP, tq::kInputA, true, tq::kTapLP, tq::kInputA, true, false});
    Buffers b(kCount);
    b.fillSignals();
    run(f, b, kCount);  // some state to freeze
    float4 s[4];
    for (int i = 0; i < 4; ++i) s[i] = f.section(i + 1);

    // Filter 1 takes A+B and filter 2 takes A only, so a1 carries both input pairs.
    f.setModes(tq::kTapBypass, tq::kInputAB, true, tq::kTapBypass, tq::kInputA, true, false);
    run(f, b, kCount);
    for (int n = 0; n < kCount; ++n) {
        const float a1L = b.in1L[n] + b.in2L[n], a1R = b.in1R[n] + b.in2R[n];
        ASSERT_EQ(b.outL[n], b.gain1[n] * a1L + b.gain2[n] * b.in2L[n]) << n;
        ASSERT_EQ(b.outR[n], b.gain1[n] * a1R + b.gain2[n] * b.in2R[n]) << n;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(moveMask(cmpEq(f.section(i + 1), s[i])), 0xF) << "s" << i + 1;

    // With filter 1's input off, only filter 2's term remains.
    f.setModes(tq::kTapBypass, tq::kInputOff, true, tq::kTapBypass, tq::kInputA, true, false);
    run(f, b, kCount);
    for (int n = 0; n < kCount; ++n) {
        ASSERT_EQ(b.outL[n], b.gain2[n] * b.in2L[n]) << n;
        ASSERT_EQ(b.outR[n], b.gain2[n] * b.in2R[n]) << n;
    }
}

// Filter 1's input is off and filter 2 is bypassed in A+B at drive 1. The test expects exactly
// (in1 + in2 + 1e-16) times gain2, and section 4 lane 3, filter 1 left, must have moved off zero.
TEST(BlockLoop, FilterOffStillFeedsTheOtherFilterInAPlusB) {
    constexpr int kCount = 100;
    DualLadderFilter f(44100.0f);
    // Filter 2 bypassed so that its output is its routed input, plus bias, times gain.
    f.setModes(tq::kTapLP, tq::kInputOff, true, tq::kTapBypass, tq::kInputAB, true, false);
    f.setCutoff(1, 0.5f, true);
    f.setCutoff(2, 0.5f, true);
    f.setDrive(1.0f, 1.0f);
    f.storeVectors();
    Buffers b(kCount);
    b.fillSignals();
    run(f, b, kCount);
    for (int n = 0; n < kCount; ++n) {
        ASSERT_EQ(b.outL[n], ((b.in1L[n] + b.in2L[n]) + 1e-16f) * b.gain2[n]) << n;
        ASSERT_EQ(b.outR[n], ((b.in1R[n] + b.in2R[n]) + 1e-16f) * b.gain2[n]) << n;
    }
    // The switched-off filter kept running on its own input.
    EXPECT_NE(lane(f.section(4), 3), 0.0f);
}

// Tap, steepness and five flag, used for both filters in the zero-input test.
struct SettleCase {
    int tap;
    bool steep;
    bool five;
};
class ZeroInput : public ::testing::TestWithParam<SettleCase> {};

// True only for a non-zero value smaller in size than FLT_MIN, so an exact zero does not count.
bool denormal(float v) { return v != 0.0f && std::fabs(v) < FLT_MIN; }

// One 0.5 click at sample 0 is followed by 95999 zero samples, two seconds at 48 kHz. The last
// 1000 outputs must all equal one value under 1e-12 in size, and no output or state lane may be
// denormal. Only low-pass must settle to a non-zero value.
TEST_P(ZeroInput, SettlesAtATinyConstantOutsideTheDenormalRange) {
    const SettleCase c = GetParam();
    constexpr int kCount = 96000;
    DualLadderFilter f(48000.0f);
    f.setModes(c.tap, tq::kInputA, c.steep, c.tap, tq::kInputA, c.steep, c.five);
    f.setCutoff(1, 0.1f, true);  // slowest decay of the cases, about 27 Hz
    f.setCutoff(2, 0.6f, true);
    f.setResonance(1, 0.4f);
    f.setResonance(2, 0.4f);
    f.setDrive(1.0f, 1.0f);
    f.storeVectors();
    Buffers b(kCount);
    b.in1L[0] = b.in1R[0] = b.in2L[0] = b.in2R[0] = 0.5f;  // a click that has to die away
    run(f, b, kCount);
    const float lastL = b.outL[kCount - 1], lastR = b.outR[kCount - 1];
    EXPECT_LT(std::fabs(lastL), 1e-12f);
    for (int n = kCount - 1000; n < kCount; ++n) {
        ASSERT_EQ(b.outL[n], lastL) << n;
        ASSERT_EQ(b.outR[n], lastR) << n;
    }
    if (c.tap == tq::kTapLP) {
        EXPECT_NE(lastL, 0.0f);
    }
    EXPECT_FALSE(denormal(lastL));
    EXPECT_FALSE(denormal(lastR));
    for (int i = 1; i <= 4; ++i) {
        for (int l = 0; l < 4; ++l) {
            EXPECT_FALSE(denormal(lane(f.section(i), l))) << "s" << i;
            EXPECT_FALSE(denormal(lane(f.saturated(i), l))) << "t" << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ZeroInput,
                         ::testing::Values(SettleCase{tq::kTapLP, true, false}, SettleCase{tq::kTapLP, false, true},
                                           SettleCase{tq::kTapBP, true, false}, SettleCase{tq::kTapBP, false, true},
                                           SettleCase{tq::kTapHP, true, true}, SettleCase{tq::kTapHP, false, false}));

// A NaN at sample 10 of the first block; after a second block of finite input, every output of
// that block must be finite.
TEST(BlockLoop, RecoversFromANonFiniteInputAfterTheBlock) {
    constexpr int kCount = 64;
    DualLadderFilter f(44100.0f);
    Buffers b(kCount);
    b.fillSignals();
    b.in1L[10] = std::numeric_limits<float>::quiet_NaN();
    f.processBlock(b.at(0), kCount);
    b.fillSignals();
    f.processBlock(b.at(0), kCount);
    for (int n = 0; n < kCount; ++n) {
        ASSERT_TRUE(std::isfinite(b.outL[n])) << n;
        ASSERT_TRUE(std::isfinite(b.outR[n])) << n;
    }
}

// Counts of 0 and -5 must leave the output buffer at 9 and section 1 at its initial zero.
TEST(BlockLoop, EmptyOrNegativeCountTouchesNothing) {
    DualLadderFilter f(44100.0f);
    Buffers b(4);
    b.outL.assign(4, 9.0f);
    f.processBlock(b.at(0), 0);
    f.processBlock(b.at(0), -5);
    EXPECT_EQ(b.outL[0], 9.0f);
    EXPECT_EQ(lane(f.section(1), 0), 0.0f);
}

}  // namespace
