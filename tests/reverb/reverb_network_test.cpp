// Reverb network on plain arrays: delay lengths, mappings, the pre-delay ring, width and mix,
// sample-exact agreement with a one-sample-at-a-time model, and the shape of the tail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "reference_reverb.h"
#include "reverb_network.h"

namespace {

using reverbtest::Lengths;
using reverbtest::RefNetwork;
using tq::reverb::ReverbNetwork;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The level the silence tests compare against: a tail whose every sample stays under 2^-63 counts
// as silent.
const float kTwoToMinus63 = std::ldexp(1.0f, -63);

// Two channels of equal length, zero-filled on construction; size() reads only the left one, so
// every helper here assumes both channels are kept the same length.
struct Stereo {
    std::vector<float> left, right;
    explicit Stereo(size_t n = 0) : left(n, 0.0f), right(n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// Runs the whole signal through in blocks of `block` samples.
Stereo run(ReverbNetwork& net, const Stereo& in, int block) {
    // One network is driven across all blocks, so its state carries from block to block; the last
    // block is shorter when the length is not a multiple of `block` (6000 samples in blocks of
    // 1024 gives five full blocks and one of 880). `block` must be positive or the loop never
    // advances.
    Stereo out(in.size());
    for (size_t i = 0; i < in.size(); i += block) {
        const int n = static_cast<int>(std::min<size_t>(block, in.size() - i));
        net.process(&in.left[i], &in.right[i], &out.left[i], &out.right[i], n);
    }
    return out;
}

// The seed fixes the sequence; left and right are drawn alternately from one generator, so the
// channels differ from each other yet repeat exactly from run to run.
Stereo noise(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Stereo s(n);
    for (size_t i = 0; i < n; ++i) {
        s.left[i] = dist(gen);
        s.right[i] = dist(gen);
    }
    return s;
}

// A single 1.0 at sample 0 on each chosen channel, zeros everywhere else.
Stereo impulse(size_t n, bool left = true, bool right = true) {
    Stereo s(n);
    s.left[0] = left ? 1.0f : 0.0f;
    s.right[0] = right ? 1.0f : 0.0f;
    return s;
}

// Sum of squares over the half-open range [from, to), accumulated in double so long quiet
// stretches do not lose precision.
double energy(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < to; ++i) e += double(x[i]) * x[i];
    return e;
}

// Energy of the first difference: weights the high frequencies.
double highEnergy(const std::vector<float>& x, size_t from, size_t to) {
    // Starts at from + 1 so that every difference taken lies inside the range.
    double e = 0.0;
    for (size_t i = from + 1; i < to; ++i) {
        const double d = double(x[i]) - x[i - 1];
        e += d * d;
    }
    return e;
}

// First sample whose magnitude stands above the epsilon floor.
size_t firstArrival(const std::vector<float>& x) {
    // A threshold above zero is needed because the epsilon floor leaves tiny non-zero samples long
    // before any real arrival; returns x.size() when nothing rises above it.
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > 1e-9f) return i;
    }
    return x.size();
}

// Mix 1 removes the dry path, so the output is reverb only. EXPECT rather than ASSERT because the
// helper returns a reference; returning the network lets a test chain another setter onto it.
ReverbNetwork& wetNetwork(ReverbNetwork& net, float rate = 44100.0f) {
    EXPECT_TRUE(net.init(rate));
    net.setMix(1.0f);
    return net;
}

// ---- Delay lengths and sizes ----

void expectLengths(const ReverbNetwork& net, const Lengths& want) {
    // Combs 0..7 form the left bank and 8..15 the right; all-passes 0..3 are left and 4..7 right.
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(testing::Message() << "comb " << k);
        EXPECT_EQ(net.comb(k).line().length(), want.combLeft[k]);
        EXPECT_EQ(net.comb(8 + k).line().length(), want.combRight[k]);
    }
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "all-pass " << k);
        EXPECT_EQ(net.allpass(k).line().length(), want.allpassLeft[k]);
        EXPECT_EQ(net.allpass(4 + k).line().length(), want.allpassRight[k]);
    }
}

TEST(ReverbNetworkInit, DelayLengthsAt44100) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    expectLengths(net, reverbtest::kLengths44k);
}

TEST(ReverbNetworkInit, DelayLengthsAt48000) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(48000.0f));
    expectLengths(net, reverbtest::kLengths48k);
}

TEST(ReverbNetworkInit, PreDelaySizeFollowsRate) {
    const struct {
        float rate;
        int size;
    } cases[] = {{44100.0f, 16384}, {48000.0f, 16384}, {96000.0f, 32768}, {22050.0f, 8192}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ReverbNetwork net;
        ASSERT_TRUE(net.init(c.rate));
        EXPECT_EQ(net.preDelaySize(), c.size);
        EXPECT_EQ(net.preDelayMask(), c.size - 1);
    }
}

TEST(ReverbNetworkInit, InitialParametersAndState) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    // The defaults follow the mappings tested below: room 0.5 gives (6 - 1/0.6667) * 0.19444 -
    // 0.002 = 0.873, and damp 0.5 gives 0.5 * 0.4 = 0.2.
    EXPECT_TRUE(net.ready());
    EXPECT_EQ(net.mix(), 0.0f);
    EXPECT_NEAR(net.roomSize(), 0.873, 5e-4);
    EXPECT_FLOAT_EQ(net.damp(), 0.2f);
    EXPECT_EQ(net.width(), 1.0f);
    EXPECT_EQ(net.preDelay(), 0);
    EXPECT_EQ(net.gain(), 0.015f);
    EXPECT_EQ(net.writeIndex(), 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(net.comb(k).line().position(), 0);
        EXPECT_EQ(net.comb(k).state(), 0.0f);
        EXPECT_EQ(net.comb(k).feedback(), net.roomSize());
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(net.allpass(k).line().position(), 0);
        EXPECT_EQ(net.allpass(k).feedback(), 0.5f);
    }
}

// A rate that is not a positive finite number (or absurdly high) leaves a network that writes
// silence; a very low rate still gets lines of at least one sample.
TEST(ReverbNetworkInit, BadRatesGiveSilentNetwork) {
    // 1e9 is the absurdly high rate; the others are zero, negative or not finite.
    const float bad[] = {0.0f, -44100.0f, kNaN, kInf, 1e9f};
    const Stereo in = noise(300, 1);
    for (float rate : bad) {
        SCOPED_TRACE(rate);
        ReverbNetwork net;
        EXPECT_FALSE(net.init(rate));
        EXPECT_FALSE(net.ready());
        // Setters and clear on a network whose init failed must not touch lines that were never
        // built, and the output is pre-filled with 5 so the test shows process overwrites it with
        // zeros.
        net.setMix(1.0f);
        net.setPreDelay(1000);
        net.clear();
        Stereo out(in.size());
        out.left.assign(in.size(), 5.0f);
        out.right.assign(in.size(), 5.0f);
        net.process(in.left.data(), in.right.data(), out.left.data(), out.right.data(), 300);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_EQ(out.left[i], 0.0f);
            ASSERT_EQ(out.right[i], 0.0f);
        }
    }
}

TEST(ReverbNetworkInit, VeryLowRateStillRuns) {
    ReverbNetwork net;
    ASSERT_TRUE(wetNetwork(net, 100.0f).ready());
    for (int k = 0; k < 8; ++k) EXPECT_GE(net.allpass(k).line().length(), 1);
    // An odd block length of 37 so blocks do not line up with any delay length.
    const Stereo out = run(net, noise(2000, 2), 37);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    }
}

// A second init rebuilds from scratch for the new rate.
TEST(ReverbNetworkInit, ReinitAtAnotherRate) {
    ReverbNetwork net;
    ASSERT_TRUE(wetNetwork(net).ready());
    net.setPreDelay(500);
    run(net, noise(1000, 3), 64);
    // The first run moved the write index and set pre-delay and mix; the second init must put all
    // three back to their defaults as well as resize the lines.
    ASSERT_TRUE(net.init(48000.0f));
    expectLengths(net, reverbtest::kLengths48k);
    EXPECT_EQ(net.writeIndex(), 0);
    EXPECT_EQ(net.preDelay(), 0);
    EXPECT_EQ(net.mix(), 0.0f);
}

// ---- Mappings ----

float roomFormula(float x) { return (6.0f - 1.0f / (x + 0.16666667f)) * 0.19444445f - 0.002f; }

// Worked values of the formula: x = 0 gives (6 - 6) * 0.19444 - 0.002 = -0.002, and x = 1 gives (6
// - 0.857) * 0.19444 - 0.002 = 0.998, the largest feedback allowed.
TEST(ReverbNetworkMapping, RoomSizeUpToOneFollowsTheMapping) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    const struct {
        float x;
        double approx;
    } cases[] = {{0.0f, -0.002}, {0.5f, 0.873}, {1.0f, 0.998}, {0.25f, 0.0}, {0.9f, 0.0}, {-0.05f, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        net.setRoomSize(c.x);
        EXPECT_EQ(net.roomSize(), roomFormula(c.x));
        if (c.approx != 0.0) {
            EXPECT_NEAR(net.roomSize(), c.approx, 5e-4);
        }
        // All 16 combs share one feedback value.
        for (int k = 0; k < 16; ++k) EXPECT_EQ(net.comb(k).feedback(), net.roomSize());
    }
}

// Above 1.0 the comb feedback stays where 1.0 puts it, so the network cannot grow.
TEST(ReverbNetworkMapping, RoomSizeAboveOneBehavesAsOne) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    // 0.998, below 1, so the loops decay.
    const float atOne = roomFormula(1.0f);
    ASSERT_LT(atOne, 1.0f);
    // Covers the very next float above 1.0 as well as infinity, so the clamp has no gap at its
    // edge.
    for (float x : {std::nextafter(1.0f, 2.0f), 1.014f, 1.1f, 2.0f, 1000.0f, kInf}) {
        SCOPED_TRACE(x);
        net.setRoomSize(x);
        EXPECT_EQ(net.roomSize(), atOne);
        EXPECT_EQ(net.comb(15).feedback(), atOne);
    }
}

TEST(ReverbNetworkMapping, NegativeRoomSizesNeverLeaveTheStableRange) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    const float limit = roomFormula(1.0f);
    // Between the pole at -1/6 and 0 the mapping plunges below -1; below the pole it passes +1.
    for (float x : {-0.01f, -0.05f, -0.1f, -0.16f, -0.1666f, -0.17f, -0.5f, -10.0f, -kInf}) {
        SCOPED_TRACE(x);
        net.setRoomSize(x);
        // Whatever the formula gives, the stored feedback stays within plus or minus the value at
        // 1.0.
        EXPECT_LE(std::fabs(net.roomSize()), limit);
        const float mapped = roomFormula(x);
        // Where the formula itself lands inside the range it is used unchanged, so the clamp
        // touches only the out-of-range cases.
        if (std::fabs(mapped) <= limit) {
            EXPECT_EQ(net.roomSize(), mapped);
        }
    }
    // Worked case: -0.1 gives (6 - 15) * 0.19444 - 0.002 = -1.752, which is clamped to -0.998.
    net.setRoomSize(-0.1f);
    EXPECT_EQ(net.roomSize(), -limit);
    // A NaN room size is handled as 0, giving -0.002.
    net.setRoomSize(std::nanf(""));
    EXPECT_EQ(net.roomSize(), roomFormula(0.0f));
}

TEST(ReverbNetworkMapping, DampingStaysWithinZeroToOne) {
    // Negative damping boosts the highs in every comb loop; with a large room the network grew
    // without bound. Inside 0..1.0 the mapping holds exactly.
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    const struct {
        float x, mapped;
    } cases[] = {{0.0f, 0.0f},  {0.5f, 0.2f}, {1.0f, 0.4f}, {0.25f, 0.25f * 0.4f}, {-0.1f, 0.0f},
                 {-1.0f, 0.0f}, {3.0f, 0.4f}, {kInf, 0.4f}, {-kInf, 0.0f},         {std::nanf(""), 0.0f}};
    for (const auto& c : cases) {
        net.setDamp(c.x);
        // Comb 3 stands for all combs here; DampWidthMixStored checks every one.
        EXPECT_EQ(net.comb(3).damp1(), c.mapped) << c.x;
    }

    // Three seconds at 44100 with room 1.0, the longest feedback, so growth would show within the
    // run.
    const Stereo in = impulse(44100 * 3);
    ReverbNetwork big;
    wetNetwork(big).setRoomSize(1.0f);
    big.setDamp(-0.2f);  // grew to about 5e18 within five seconds before
    const Stereo out = run(big, in, 512);
    // First second against third second: a stable network must have less energy late.
    const double early = energy(out.left, 0, 44100), late = energy(out.left, 88200, 132300);
    EXPECT_TRUE(std::isfinite(early) && std::isfinite(late));
    EXPECT_LT(late, early);
}

TEST(ReverbNetworkMapping, RoomSizeTwoDecaysLikeOne) {
    const Stereo in = impulse(60000);
    ReverbNetwork big, one;
    wetNetwork(big).setRoomSize(2.0f);
    wetNetwork(one).setRoomSize(1.0f);
    const Stereo a = run(big, in, 512);
    const Stereo b = run(one, in, 512);
    // Room 2 maps to the same feedback as room 1, so the outputs are identical sample for sample,
    // not just close.
    EXPECT_EQ(a.left, b.left);
    const double early = energy(a.left, 0, 20000), late = energy(a.left, 40000, 60000);
    EXPECT_TRUE(std::isfinite(early));
    EXPECT_LT(late, early);
}

TEST(ReverbNetworkMapping, DampWidthMixStored) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    // Includes -0.3 to show width and mix are stored as given while damp alone is clamped.
    for (float x : {0.0f, 0.5f, 1.0f, -0.3f}) {
        SCOPED_TRACE(x);
        net.setDamp(x);
        net.setWidth(x);
        net.setMix(x);
        EXPECT_EQ(net.damp(), x < 0.0f ? 0.0f : x * 0.4f);  // damping is never negative
        EXPECT_EQ(net.width(), x);
        EXPECT_EQ(net.mix(), x);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(net.comb(k).damp1(), net.damp());
            // Each comb's two damping coefficients always sum to 1.
            EXPECT_EQ(net.comb(k).damp2(), 1.0f - net.damp());
        }
    }
}

TEST(ReverbNetworkMapping, DryWetFactors) {
    const struct {
        float mix;
        double dry, wet;
    } cases[] = {{0.0f, 0.999569, 0.000431}, {0.5f, 0.708, 0.292}, {1.0f, 0.0, 1.0}};
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mix);
        net.setMix(c.mix);
        EXPECT_NEAR(net.dry(), c.dry, 1e-3);
        EXPECT_NEAR(net.wet1(), c.wet, 1e-3);
        EXPECT_EQ(net.wet1(), 1.0f - net.dry());  // width 1: all of the wet signal on its own side
        EXPECT_EQ(net.wet2(), 0.0f);
    }
    net.setMix(0.0f);
    EXPECT_NEAR(net.dry(), 0.999569, 1e-6);
    EXPECT_NEAR(net.wet1(), 0.000431, 1e-6);
    net.setMix(1.0f);
    EXPECT_EQ(net.dry(), 0.0f);
    EXPECT_EQ(net.wet1(), 1.0f);
}

TEST(ReverbNetworkMapping, WidthSplitsTheWetSignal) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    net.setMix(0.5f);
    // The wet total is derived from the dry factor so the cases hold exactly for any mapping of
    // mix.
    const float wet = 1.0f - net.dry();
    const struct {
        float width, wet1, wet2;
    } cases[] = {{1.0f, wet, 0.0f}, {0.0f, wet * 0.5f, wet * 0.5f}, {-1.0f, 0.0f, wet}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        net.setWidth(c.width);
        EXPECT_EQ(net.wet1(), c.wet1);
        EXPECT_EQ(net.wet2(), c.wet2);
    }
}

// With a left-only input: width 1 keeps the reverb on the left, 0 puts the same signal on both
// sides, -1 moves it to the right.
TEST(ReverbNetworkMapping, WidthOnTheSignal) {
    const Stereo in = impulse(5000, true, false);
    ReverbNetwork full, mono, swapped;
    wetNetwork(full).setWidth(1.0f);
    wetNetwork(mono).setWidth(0.0f);
    wetNetwork(swapped).setWidth(-1.0f);
    const Stereo a = run(full, in, 64), b = run(mono, in, 64), c = run(swapped, in, 64);
    EXPECT_GT(energy(a.left, 0, 5000), 1e-3);
    // Not exactly zero: the right bank still carries the epsilon floor.
    EXPECT_LT(energy(a.right, 0, 5000), 1e-30);
    EXPECT_EQ(b.left, b.right);
    for (size_t i = 0; i < in.size(); ++i) {
        // FLOAT_EQ allows rounding in the half-and-half mix; the swapped case below needs exact
        // equality.
        ASSERT_FLOAT_EQ(b.left[i], 0.5f * a.left[i] + 0.5f * a.right[i]) << i;
        ASSERT_EQ(c.right[i], a.left[i]) << i;
        ASSERT_EQ(c.left[i], a.right[i]) << i;
    }
}

// ---- Pre-delay ----

TEST(ReverbNetworkPreDelay, SamplesFromPinValue) {
    const struct {
        float rate, value;
        int samples;
    } cases[] = {{44100.0f, 1.0f, 441},         {48000.0f, 1.0f, 480}, {44100.0f, 0.5f, 220},
                 {44100.0f, -0.5f, -220},       {96000.0f, 0.0f, 0},   {44100.0f, 1e30f, INT32_MAX},
                 {44100.0f, -1e30f, INT32_MIN}, {44100.0f, kNaN, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.value);
        EXPECT_EQ(tq::reverb::preDelaySamples(c.rate, c.value), c.samples);
    }
}

TEST(ReverbNetworkPreDelay, LimitedFromAboveOnly) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    const struct {
        int32_t given, stored;
    } cases[] = {{441, 441},   {16383, 16383},   {16384, 16383},        {INT32_MAX, 16383},
                 {-100, -100}, {-20000, -20000}, {INT32_MIN, INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        net.setPreDelay(c.given);
        EXPECT_EQ(net.preDelay(), c.stored);
    }
    ASSERT_TRUE(net.init(96000.0f));
    // At 96000 the ring is 32768, so the cap moves to 32767.
    net.setPreDelay(100000);
    EXPECT_EQ(net.preDelay(), 32767);
}

// The wet impulse of the left bank first arrives through its shortest comb (701 samples) after
// the pre-delay; a negative pre-delay wraps through the ring.
TEST(ReverbNetworkPreDelay, ImpulseArrivesAfterThePreDelay) {
    const struct {
        int32_t preDelay;
        size_t delay;
    } cases[] = {{0, 0}, {441, 441}, {1 << 20, 16383}, {-100, 16284}, {-16384, 0}, {-20000, 12768}};
    const Stereo in = impulse(18000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preDelay);
        ReverbNetwork net;
        wetNetwork(net).setPreDelay(c.preDelay);
        const Stereo out = run(net, in, 256);
        EXPECT_EQ(firstArrival(out.left), c.delay + 701);
        // The right bank's shortest comb is 751 samples, so its first arrival comes 50 samples
        // after the left.
        EXPECT_EQ(firstArrival(out.right), c.delay + 751);
    }
}

// The dry path takes the input before the pre-delay.
TEST(ReverbNetworkPreDelay, DryPathIsNotDelayed) {
    ReverbNetwork net;
    ASSERT_TRUE(net.init(44100.0f));
    net.setMix(0.5f);
    net.setPreDelay(441);
    const Stereo out = run(net, impulse(100), 64);
    // At sample 0 the wet path has not arrived yet (at least 441 + 701 samples away), so the
    // output is the dry factor times the unit impulse.
    EXPECT_NEAR(out.left[0], net.dry(), 1e-12);
    EXPECT_NEAR(out.right[0], net.dry(), 1e-12);
}

// ---- Agreement with the one-sample model ----

struct Scenario {
    const char* name;
    float room, damp, width, mix;
    int32_t preDelay;
};

// The scenarios cover room 0, room at and above the limit, full damping, negative width, the
// largest pre-delay, a negative pre-delay and mix 0.
const Scenario kScenarios[] = {
    {"defaults wet", 0.5f, 0.5f, 1.0f, 1.0f, 0},
    {"room 0", 0.0f, 0.0f, 0.3f, 0.7f, 10},
    {"room at limit, full damp", 1.0f, 1.0f, -1.0f, 1.0f, 441},
    {"room above limit", 3.0f, 0.2f, 0.0f, 0.5f, 0},
    {"pre-delay at the limit", 0.7f, 0.6f, 0.5f, 1.0f, 16383},
    {"negative pre-delay", 0.7f, 0.6f, 0.5f, 1.0f, -3},
    {"mix 0", 0.5f, 0.5f, 1.0f, 0.0f, 200},
};

TEST(ReverbNetworkProcess, MatchesOneSampleModelAtEveryBlockSize) {
    const Stereo in = noise(6000, 7);
    for (const Scenario& s : kScenarios) {
        // Block sizes of 1, small odd and even lengths, lengths around 256 and blocks larger than
        // any comb, up to the whole 6000-sample signal in one call.
        for (int block : {1, 3, 4, 64, 255, 257, 1024, 6000}) {
            SCOPED_TRACE(testing::Message() << s.name << ", block " << block);
            ReverbNetwork net;
            ASSERT_TRUE(net.init(44100.0f));
            // The model is built from the same length table the network is expected to use, so any
            // length mismatch shows as a sample difference.
            RefNetwork ref(reverbtest::kLengths44k);
            net.setRoomSize(s.room), ref.setRoomSize(s.room);
            net.setDamp(s.damp), ref.setDamp(s.damp);
            net.setWidth(s.width), ref.setWidth(s.width);
            net.setMix(s.mix), ref.setMix(s.mix);
            net.setPreDelay(s.preDelay), ref.setPreDelay(s.preDelay);
            const Stereo got = run(net, in, block);
            Stereo want(in.size());
            ref.process(in.left.data(), in.right.data(), want.left.data(), want.right.data(),
                        static_cast<int>(in.size()));
            // Exact equality: block splitting must not change a single bit of the output.
            ASSERT_EQ(got.left, want.left);
            ASSERT_EQ(got.right, want.right);
            // Internal positions, comb states and the write index must match too, so state left
            // between blocks agrees, not just the output.
            for (int k = 0; k < 16; ++k) {
                ASSERT_EQ(net.comb(k).line().position(), ref.combs[k].position);
                ASSERT_EQ(net.comb(k).state(), ref.combs[k].state);
            }
            for (int k = 0; k < 8; ++k) ASSERT_EQ(net.allpass(k).line().position(), ref.allpasses[k].position);
            ASSERT_EQ(net.writeIndex(), ref.writeIndex);
        }
    }
}

// Parameters changed between blocks take effect from the next sample; in-place processing gives
// the same result as separate buffers.
TEST(ReverbNetworkProcess, ParameterChangesAndInPlace) {
    const Stereo in = noise(8192, 11);
    ReverbNetwork net;
    ASSERT_TRUE(net.init(48000.0f));
    RefNetwork ref(reverbtest::kLengths48k);
    // `buf` is processed in place while the model reads the untouched `in`, so in-place use is
    // checked against separate buffers.
    Stereo buf = in, want(in.size());
    std::mt19937 gen(5);
    // Values from -0.2 to 1.2 cross the clamp edges of room size and damping.
    std::uniform_real_distribution<float> value(-0.2f, 1.2f);
    std::uniform_int_distribution<int> length(1, 300);
    size_t i = 0;
    while (i < in.size()) {
        const float room = value(gen), damp = value(gen), width = value(gen), mix = value(gen);
        // Pre-delays from -490 to 2500 samples, so negative wraps occur between blocks.
        const int32_t pre = length(gen) * 10 - 500;
        net.setRoomSize(room), ref.setRoomSize(room);
        net.setDamp(damp), ref.setDamp(damp);
        net.setWidth(width), ref.setWidth(width);
        net.setMix(mix), ref.setMix(mix);
        net.setPreDelay(pre), ref.setPreDelay(pre);
        // A second draw sets the block length, 1 to 300, cut short at the end of the signal.
        const int n = static_cast<int>(std::min<size_t>(length(gen), in.size() - i));
        net.process(&buf.left[i], &buf.right[i], &buf.left[i], &buf.right[i], n);
        ref.process(&in.left[i], &in.right[i], &want.left[i], &want.right[i], n);
        i += n;
    }
    EXPECT_EQ(buf.left, want.left);
    EXPECT_EQ(buf.right, want.right);
}

TEST(ReverbNetworkProcess, EmptyCountWritesNothing) {
    ReverbNetwork net;
    wetNetwork(net);
    float in = 1.0f, out = 7.0f;
    net.process(&in, &in, &out, &out, 0);
    // A negative count is treated as zero: no output written and the write index does not move.
    net.process(&in, &in, &out, &out, -5);
    EXPECT_EQ(out, 7.0f);
    EXPECT_EQ(net.writeIndex(), 0);
}

// ---- clear and the epsilon floor ----

TEST(ReverbNetworkProcess, ClearZeroesLinesKeepsPositions) {
    ReverbNetwork net;
    wetNetwork(net).setPreDelay(300);
    run(net, noise(3001, 13), 64);
    int positions[16];
    float states[16];
    // Positions and comb filter states are saved so the test can show clear leaves them alone.
    for (int k = 0; k < 16; ++k) positions[k] = net.comb(k).line().position(), states[k] = net.comb(k).state();
    const int writeIndex = net.writeIndex();
    net.clear();
    EXPECT_EQ(net.writeIndex(), writeIndex);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(net.comb(k).line().position(), positions[k]);
        // clear zeroes the line contents only; the comb filter state survives, hence the settling
        // run below.
        EXPECT_EQ(net.comb(k).state(), states[k]);
        for (int i = 0; i < net.comb(k).line().length(); ++i) ASSERT_EQ(net.comb(k).line().data()[i], 0.0f);
    }
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < net.allpass(k).line().length(); ++i) ASSERT_EQ(net.allpass(k).line().data()[i], 0.0f);
    }
    // Nothing of the old input comes back out of the pre-delay ring.
    net.setRoomSize(0.0f);
    net.setDamp(0.0f);
    run(net, Stereo(2000), 64);  // lets the comb states settle
    // 16384 samples is the whole pre-delay ring at 44100, so any stale input left in it would
    // surface here.
    const Stereo out = run(net, Stereo(16384), 256);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_LT(std::fabs(out.left[i]), 1e-18f) << i;
}

// Silence in leaves a tiny level made of the epsilon terms: not zero, yet below 2^-63 even with
// the longest tail the room size allows.
TEST(ReverbNetworkProcess, SilenceSettlesOnEpsilonFloor) {
    // Room 5 clamps to the largest feedback, the longest tail possible.
    for (float room : {0.0f, 0.5f, 5.0f}) {
        SCOPED_TRACE(room);
        ReverbNetwork net;
        wetNetwork(net).setRoomSize(room);
        // About nine seconds of silence, far longer than any tail takes to fall to the floor.
        const Stereo out = run(net, Stereo(400000), 1024);
        float peak = 0.0f;
        for (size_t i = 0; i < out.size(); ++i) {
            peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
        }
        // The last samples are non-zero: the floor is there, it just stays below 2^-63.
        EXPECT_NE(out.left.back(), 0.0f);
        EXPECT_NE(out.right.back(), 0.0f);
        EXPECT_LT(peak, kTwoToMinus63);
    }
}

// Infinite or NaN values poison the lines only for a while: once input and parameters are finite
// again the network clears itself and carries on. A huge finite input stays finite.
TEST(ReverbNetworkProcess, RecoversFromNonFiniteValues) {
    enum What { kInput, kRoom, kDamp };
    const struct {
        const char* name;
        What what;
        float value;
        bool settles;  // back to a normal level within the checked stretch
    } cases[] = {{"NaN input", kInput, kNaN, true},    {"inf input", kInput, kInf, true},
                 {"-inf input", kInput, -kInf, true},  {"huge input", kInput, 3e38f, false},
                 {"NaN room size", kRoom, kNaN, true}, {"NaN damp", kDamp, kNaN, true},
                 {"infinite damp", kDamp, kInf, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbNetwork net;
        // Mix 0.5 so both the dry and wet paths carry the bad values.
        wetNetwork(net).setMix(0.5f);
        // A warm-up run fills the lines with real signal before the bad block.
        run(net, noise(3000, 17), 64);
        Stereo bad = noise(64, 18);
        if (c.what == kInput) {
            bad.left.assign(64, c.value);
        } else if (c.what == kRoom) {
            net.setRoomSize(c.value);
        } else {
            net.setDamp(c.value);
        }
        // A single 64-sample block of non-finite values or parameters.
        run(net, bad, 64);
        net.setRoomSize(0.5f);
        net.setDamp(0.5f);
        const Stereo out = run(net, noise(44100, 19), 64);
        // The first 4410 samples, a tenth of a second, are left for recovery; the huge finite
        // input is only checked for staying finite.
        for (size_t i = 4410; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
            if (c.settles) {
                ASSERT_LT(std::fabs(out.left[i]), 10.0f) << i;
            }
        }
    }
}

// ---- The tail ----

TEST(ReverbNetworkTail, ImpulseEnergyDecays) {
    ReverbNetwork net;
    wetNetwork(net);
    const Stereo out = run(net, impulse(44100), 64);
    // Quarter-second windows; with the default room of 0.873 each must carry less than half the
    // energy of the one before.
    const size_t w = 11025;
    double previous = energy(out.left, 0, w) + energy(out.right, 0, w);
    EXPECT_GT(previous, 1e-4);
    for (size_t from = w; from + w <= out.size(); from += w) {
        const double e = energy(out.left, from, from + w) + energy(out.right, from, from + w);
        EXPECT_LT(e, previous * 0.5) << from;
        previous = e;
    }
}

TEST(ReverbNetworkTail, LargerRoomRingsLonger) {
    ReverbNetwork small, large;
    wetNetwork(small).setRoomSize(0.3f);
    wetNetwork(large).setRoomSize(0.9f);
    const Stereo in = impulse(44100);
    const Stereo a = run(small, in, 64), b = run(large, in, 64);
    // Same early level, much more left half a second later.
    const double ratioSmall = energy(a.left, 22050, 44100) / energy(a.left, 0, 4410);
    const double ratioLarge = energy(b.left, 22050, 44100) / energy(b.left, 0, 4410);
    EXPECT_GT(ratioLarge, 100.0 * ratioSmall);
}

TEST(ReverbNetworkTail, MoreDampingIsDarker) {
    ReverbNetwork bright, dark;
    wetNetwork(bright).setDamp(0.0f);
    wetNetwork(dark).setDamp(1.0f);
    bright.setRoomSize(0.8f);
    dark.setRoomSize(0.8f);
    const Stereo in = impulse(44100);
    const Stereo a = run(bright, in, 64), b = run(dark, in, 64);
    const size_t from = 13230, to = 35280;  // 0.3 s to 0.8 s
    // High-frequency share as a ratio to total energy, so it is independent of how loud each tail
    // is.
    const double brightShare = highEnergy(a.left, from, to) / energy(a.left, from, to);
    const double darkShare = highEnergy(b.left, from, to) / energy(b.left, from, to);
    EXPECT_LT(darkShare, 0.5 * brightShare);
}

}  // namespace
