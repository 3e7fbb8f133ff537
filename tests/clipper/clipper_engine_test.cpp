// Engine of the clipper on plain arrays: curves, controls, building and the oversampled path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "clip_curves.h"
#include "clipper_state.h"

namespace tq {
namespace clipper {
namespace {

// Used to build the test sines and to turn a fitted phase back into a delay in samples.
constexpr double kPi = 3.14159265358979323846;
// A relative bound of about 3.7e-4. It is scaled by the expected value for InvSqrt points and
// added as slack above 1 where InvSqrt output is bounded.
constexpr float kRsqrtError = 1.5f / 4096.0f;  // bound of the processor's estimate

// The half-band branch coefficients, written out here rather than taken from the engine, so
// that a wrong digit in the engine shows.
constexpr float kBranchA = 0.236471027f;
// Each half-band stage pairs A in its a section with B in its b section. The model channel further
// down uses the same pairing, and the build test compares these values with zero tolerance.
constexpr float kBranchB = 0.71454215f;

// Broadcasts v into all four lanes and reads lane 0, so scalar checks run through the same vector
// code the engine uses.
float curveAt(int mode, float v) { return clipCurve(mode, float4(v)).lane(0); }

// Compares representations rather than values, so +0 and -0 differ, and a NaN can match itself,
// where == would fail.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------
// Curves

struct CurvePoint {
    int mode;
    float v;
    float expected;
    float tolerance;  // 0: exact
};

// Lets gtest name the failing parameter in its messages instead of dumping raw bytes.
std::ostream& operator<<(std::ostream& os, const CurvePoint& p) { return os << "mode " << p.mode << " at " << p.v; }

class CurveValue : public ::testing::TestWithParam<CurvePoint> {};

TEST_P(CurveValue, MatchesAtNamedPoint) {
    const CurvePoint p = GetParam();
    const float y = curveAt(p.mode, p.v);
    // A tolerance of zero switches to exact equality, so those points must land on the float
    // exactly.
    if (p.tolerance == 0.0f) {
        EXPECT_EQ(y, p.expected) << "mode " << p.mode << " at " << p.v;
    } else {
        EXPECT_NEAR(y, p.expected, p.tolerance) << "mode " << p.mode << " at " << p.v;
    }
}

// Worked values from the model formulas below. Simple at 1: h = 2, giving 2/3. Fold at 10:
// 10/(25+1). Fold at 2: 2/2 = 1. Sine at 1: 1 - 0.148148149 ≈ 23/27. Sine at 1.5 and 40 clamp to
// 1.5, where the value rounds to 0.99999994. InvSqrt gives v/sqrt(v*v+1). SqrAbs at 1: 1 - 0.25.
// SqrAbs at 7 clamps to 2, giving 1. Clip saturates at 1.
INSTANTIATE_TEST_SUITE_P(
    Clipper, CurveValue,
    ::testing::Values(CurvePoint{kModeSimple, 1.0f, 2.0f / 3.0f, 1e-7f},
                      CurvePoint{kModeSimple, 1000.0f, 1001000.0f / 1001001.0f, 1e-6f},
                      CurvePoint{kModeFold, 2.0f, 1.0f, 0.0f}, CurvePoint{kModeFold, 10.0f, 10.0f / 26.0f, 1e-6f},
                      CurvePoint{kModeSine, 1.0f, 23.0f / 27.0f, 1e-7f}, CurvePoint{kModeSine, 1.5f, 0.99999994f, 0.0f},
                      CurvePoint{kModeSine, 40.0f, 0.99999994f, 0.0f},
                      CurvePoint{kModeInvSqrt, 1.0f, 0.70710678f, 0.70710678f * kRsqrtError},
                      CurvePoint{kModeInvSqrt, 3.0f, 0.94868330f, 0.94868330f * kRsqrtError},
                      CurvePoint{kModeSqrAbs, 1.0f, 0.75f, 0.0f}, CurvePoint{kModeSqrAbs, 2.0f, 1.0f, 0.0f},
                      CurvePoint{kModeSqrAbs, 7.0f, 1.0f, 0.0f}, CurvePoint{kModeClip, 0.5f, 0.5f, 0.0f},
                      CurvePoint{kModeClip, 3.0f, 1.0f, 0.0f}));

// About 216 evenly spaced points below 8. After them come a tiny subnormal-range value, the clamp
// points 1.5 (Sine) and 2.0 (SqrAbs), and values large enough that v*v dwarfs v.
std::vector<float> sweep() {
    std::vector<float> v;
    for (float x = 0.0f; x < 8.0f; x += 0.0371f) v.push_back(x);
    for (float x : {1e-30f, 1e-6f, 1.5f, 2.0f, 20.0f, 1e3f, 1e6f}) v.push_back(x);
    return v;
}

class CurveShape : public ::testing::TestWithParam<int> {};

TEST_P(CurveShape, IsOddBitForBit) {
    const int mode = GetParam();
    for (float v : sweep()) {
        // Each lane gets a different multiple of v, so all four lanes are exercised on distinct
        // values in one call. At v = 0 the check also demands that -0 maps to -0.
        const float4 pos = clipCurve(mode, float4(v, 0.5f * v, 2.0f * v, v + 1.0f));
        const float4 neg = clipCurve(mode, float4(-v, -0.5f * v, -2.0f * v, -(v + 1.0f)));
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_TRUE(sameBits(neg.lane(lane), -pos.lane(lane))) << "mode " << mode << " v " << v << " lane " << lane;
    }
}

TEST_P(CurveShape, HasSlopeOneAtZeroAndStaysWithinOne) {
    const int mode = GetParam();
    // The slope at zero is measured as curve(1e-5)/1e-5. InvSqrt runs through a
    // reciprocal-square-root estimate, so its slope may be off by that estimate's relative error.
    const float slopeTolerance = mode == kModeInvSqrt ? kRsqrtError : 1e-5f;
    EXPECT_NEAR(curveAt(mode, 1e-5f) / 1e-5f, 1.0f, slopeTolerance);
    const float bound = mode == kModeInvSqrt ? 1.0f + kRsqrtError : 1.0f;
    for (float v : sweep()) EXPECT_LE(std::fabs(curveAt(mode, v)), bound) << "mode " << mode << " v " << v;
}

// Finite in, finite out, up to the largest float: the Simple curve's plain formula overflows
// to inf / inf near 1.8e19.
TEST_P(CurveShape, IsFiniteForHugeFiniteInput) {
    const int mode = GetParam();
    const float bound = mode == kModeInvSqrt ? 1.0f + kRsqrtError : 1.0f;
    // v*v passes the float maximum once |v| is above roughly 1.84e19. The list therefore straddles
    // that point and reaches FLT_MAX, each value with both signs.
    for (float v : {1e18f, 1e19f, 1.8e19f, 1.9e19f, 1e20f, 1e30f, 1e38f, std::numeric_limits<float>::max()}) {
        for (float x : {v, -v}) {
            const float y = curveAt(mode, x);
            EXPECT_TRUE(std::isfinite(y)) << "mode " << mode << " x " << x << " gave " << y;
            EXPECT_LE(std::fabs(y), bound) << "mode " << mode << " x " << x;
        }
    }
}

// Runs every mode value from 0 to kModeCount - 1.
INSTANTIATE_TEST_SUITE_P(Clipper, CurveShape, ::testing::Range(0, kModeCount));

// Below the far limit the Simple curve is exactly (h * v) / (v * v + h), h = |v| + 1, in
// single precision, so mending the far end changed no result that was already finite.
TEST(CurveSimple, IsThePlainFormulaBitForBitUpToAMillion) {
    // Each step grows v by 1.37%, which gives roughly 6100 magnitudes between 1e-30 and 1e6, each
    // tested with both signs.
    for (float v = 1e-30f; v <= 1e6f; v *= 1.0137f) {
        for (float x : {v, -v}) {
            const float h = std::fabs(x) + 1.0f;
            // The same operation order as modelCurve's Simple case, so a bit-for-bit match also
            // holds the model to the engine.
            const float plain = (h * x) / (x * x + h);
            EXPECT_TRUE(sameBits(curveAt(kModeSimple, x), plain)) << "x " << x;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Controls

struct StateDeleter {
    // Routes unique_ptr cleanup through ClipperState::destroy, the counterpart of create, rather
    // than delete.
    void operator()(ClipperState* s) const { ClipperState::destroy(s); }
};
using StatePtr = std::unique_ptr<ClipperState, StateDeleter>;

StatePtr builtState() {
    StatePtr s(ClipperState::create());
    // The && short-circuits, so build is only called when create returned a state. Either failure
    // is recorded without stopping the test.
    EXPECT_TRUE(s && s->build());
    return s;
}

void expectAllLanes(float4 v, float expected, float tolerance, const char* what) {
    // Controls are broadcast across lanes, so every lane must carry the same value. A tolerance of
    // 0 makes the check exact.
    for (int lane = 0; lane < 4; ++lane) EXPECT_NEAR(v.lane(lane), expected, tolerance) << what << " lane " << lane;
}

struct AmountPoint {
    float amount;
    float drive;
    float compensation;
};

std::ostream& operator<<(std::ostream& os, const AmountPoint& p) { return os << "amount " << p.amount; }

class ClipControlsAmount : public ::testing::TestWithParam<AmountPoint> {};

TEST_P(ClipControlsAmount, GivesDriveAndCompensation) {
    const AmountPoint p = GetParam();
    StatePtr s = builtState();
    // Dry/Wet is held at 1 so only Amount affects drive and compensation.
    s->updateClipControls(p.amount, 1.0f);
    expectAllLanes(s->drive, p.drive, 1e-4f, "drive");
    expectAllLanes(s->compensation, p.compensation, 1e-4f, "compensation");
}

// From ModelControls, drive = 216a³ + 1, giving 1, 28 and 217. Compensation at a = 0.5: (0.9336 -
// 0.1850 - 1.5654 + 1.2) * 0.5 ≈ 0.1916. At a = 1: (3.7343 - 1.4802 - 3.1307 + 1.2) * 0.5 =
// 0.1617.
INSTANTIATE_TEST_SUITE_P(Clipper, ClipControlsAmount,
                         ::testing::Values(AmountPoint{0.0f, 1.0f, 0.6f}, AmountPoint{0.5f, 28.0f, 0.1916f},
                                           AmountPoint{1.0f, 217.0f, 0.1617f}));

struct DryWetPoint {
    float dryWet;
    float wet;
};

std::ostream& operator<<(std::ostream& os, const DryWetPoint& p) { return os << "dry/wet " << p.dryWet; }

class ClipControlsDryWet : public ::testing::TestWithParam<DryWetPoint> {};

TEST_P(ClipControlsDryWet, IsLimitedToZeroOne) {
    const DryWetPoint p = GetParam();
    StatePtr s = builtState();
    s->updateClipControls(0.3f, p.dryWet);
    // Exact checks: dry must be precisely 1 - wet, not merely close to it.
    expectAllLanes(s->wet, p.wet, 0.0f, "wet");
    expectAllLanes(s->dry, 1.0f - p.wet, 0.0f, "dry");
}

// Values below 0 give wet 0, values above 1 give wet 1, and NaN must also give wet 0 (dry 1).
INSTANTIATE_TEST_SUITE_P(Clipper, ClipControlsDryWet,
                         ::testing::Values(DryWetPoint{-0.5f, 0.0f}, DryWetPoint{0.0f, 0.0f}, DryWetPoint{0.25f, 0.25f},
                                           DryWetPoint{1.0f, 1.0f}, DryWetPoint{3.0f, 1.0f},
                                           DryWetPoint{std::numeric_limits<float>::quiet_NaN(), 0.0f}));

// ---------------------------------------------------------------------------------------
// Building

TEST(ClipperBuild, UnbuiltStateOwnsNoOversamplerAndPassesInputThrough) {
    StatePtr s(ClipperState::create());
    ASSERT_TRUE(s);
    // create alone allocates no filters. clipStep on such a state must copy the inputs straight to
    // the outputs.
    EXPECT_EQ(s->oversampler, nullptr);
    float o1 = 0, o2 = 0;
    s->clipStep(kModeSimple, 0.3f, -0.7f, o1, o2);
    EXPECT_EQ(o1, 0.3f);
    EXPECT_EQ(o2, -0.7f);
}  // destroyed unbuilt: nothing to free beyond the record

TEST(ClipperBuild, SetsUpFourTimesOversamplingAndNeutralControls) {
    StatePtr s = builtState();
    const Oversampler& os = *s->oversampler;
    // Two half-band stages, each doubling the rate, give the factor of 4.
    EXPECT_EQ(os.factor, 4);
    EXPECT_EQ(os.stageCount, 2);
    for (int k = 0; k < 2; ++k) {
        for (HalfBandStage* stage : {os.up[k], os.down[k]}) {
            // Up and down stages share the same coefficient pair, and every section's input and
            // output memory starts at zero.
            expectAllLanes(stage->a->a, kBranchA, 0.0f, "coefficient A");
            expectAllLanes(stage->b->a, kBranchB, 0.0f, "coefficient B");
            for (AllPassSection* sec : {stage->a, stage->b}) {
                expectAllLanes(sec->x1, 0.0f, 0.0f, "x1");
                expectAllLanes(sec->y1, 0.0f, 0.0f, "y1");
            }
        }
    }
    // 0.25 matches the factor the model applies to the summed down-stage output. The 1e-18 bias
    // matches the constant the model adds to the driven input.
    expectAllLanes(s->outputScale, 0.25f, 0.0f, "output scale");
    expectAllLanes(s->bias, 1.0e-18f, 0.0f, "bias");
    expectAllLanes(s->compensation, 0.0f, 0.0f, "compensation");
    expectAllLanes(s->drive, 1.0f, 0.0f, "drive");
    // With wet 0 and dry 1 the output formula reduces to the input, whatever the curve returns.
    expectAllLanes(s->wet, 0.0f, 0.0f, "wet");
    expectAllLanes(s->dry, 1.0f, 0.0f, "dry");

    // Before any control update the path is dry only.
    float o1 = 0, o2 = 0;
    // Exact equality holds because wet 0 zeroes the clipped term and dry 1 leaves the input
    // unchanged.
    s->clipStep(kModeFold, 0.3f, -0.7f, o1, o2);
    EXPECT_EQ(o1, 0.3f);
    EXPECT_EQ(o2, -0.7f);
}

TEST(ClipperBuild, RebuildStartsFromZeroState) {
    StatePtr s = builtState();
    s->updateClipControls(0.5f, 1.0f);
    float o1, o2;
    // Ten driven steps leave nonzero filter memories and a nonzero wet, so the rebuild has
    // something to clear.
    for (int i = 0; i < 10; ++i) s->clipStep(kModeSimple, 0.5f, 0.5f, o1, o2);
    ASSERT_TRUE(s->build());
    // build must reset both filter memory and controls, not only allocate.
    expectAllLanes(s->oversampler->down[0]->a->y1, 0.0f, 0.0f, "y1 after rebuild");
    expectAllLanes(s->wet, 0.0f, 0.0f, "wet after rebuild");
}

// ---------------------------------------------------------------------------------------
// Oversampled path

struct StereoRun {
    std::vector<float> out1, out2;
};

// Calls clipStep once per sample. in2 must be at least as long as in1, since only in1's size is
// used.
StereoRun runSteps(ClipperState& s, int mode, const std::vector<float>& in1, const std::vector<float>& in2) {
    StereoRun r{std::vector<float>(in1.size()), std::vector<float>(in1.size())};
    for (std::size_t i = 0; i < in1.size(); ++i) s.clipStep(mode, in1[i], in2[i], r.out1[i], r.out2[i]);
    return r;
}

std::vector<float> sine(double cyclesPerSample, double amplitude, int n) {
    std::vector<float> v(n);
    // The phase is computed in double and then narrowed, so long signals do not gather float phase
    // error.
    for (int i = 0; i < n; ++i) v[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * cyclesPerSample * i));
    return v;
}

// Least-squares fit of a sine of known frequency to the tail of a signal.
struct SineFit {
    double amplitude;
    double phase;     // radians; the signal is amplitude * sin(w n + phase)
    double residual;  // RMS of what the sine does not explain
};

// Least squares over samples from `from` onward. The 2×2 normal equations are solved by Cramer's
// rule for the sin weight a and the cos weight b. Since a·sin + b·cos = A·sin(wn + φ), with A cos
// φ = a and A sin φ = b, the amplitude is hypot(a, b) and the phase is atan2(b, a). Skipping the
// early samples leaves out the filters' start-up transient.
SineFit fitSine(const std::vector<float>& y, double cyclesPerSample, int from) {
    const double w = 2.0 * kPi * cyclesPerSample;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t n = from; n < y.size(); ++n) {
        const double s = std::sin(w * n), c = std::cos(w * n);
        ss += s * s, sc += s * c, cc += c * c, ys += y[n] * s, yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;  // sin weight
    const double b = (yc * ss - ys * sc) / det;  // cos weight
    double err = 0;
    for (std::size_t n = from; n < y.size(); ++n) {
        const double e = y[n] - (a * std::sin(w * n) + b * std::cos(w * n));
        err += e * e;
    }
    // Dividing by y.size() - from requires at least one sample past `from`.
    return {std::hypot(a, b), std::atan2(b, a), std::sqrt(err / (y.size() - from))};
}

struct DcCase {
    int mode;
    float amount;
    float level;
};

std::ostream& operator<<(std::ostream& os, const DcCase& p) {
    return os << "mode " << p.mode << " amount " << p.amount << " level " << p.level;
}

class ClipperDcGain : public ::testing::TestWithParam<DcCase> {};

TEST_P(ClipperDcGain, ConstantInputSettlesOnCurveTimesCompensation) {
    const DcCase p = GetParam();
    StatePtr s = builtState();
    s->updateClipControls(p.amount, 1.0f);
    const int n = 600;
    const StereoRun r = runSteps(*s, p.mode, std::vector<float>(n, p.level), std::vector<float>(n, -0.5f * p.level));

    // Each all-pass section passes a constant unchanged, because y = a(x - y) + x settles at y =
    // x. So once settled, d1 = d2 = 2c and y = 4c, and the 0.25 scale leaves c, the curve value.
    // Lanes 2 and 3 are unused padding.
    const float4 g = s->drive * float4(p.level, -0.5f * p.level, 0, 0) + s->bias;
    const float4 expected = clipCurve(p.mode, g) * s->compensation;
    const float e1 = expected.lane(0), e2 = expected.lane(1);
    // The relative tolerance covers float rounding. The 1e-9 absolute term lets the zero-level
    // case pass, where only the bias reaches the curve.
    EXPECT_NEAR(r.out1.back(), e1, 2e-6f * std::fabs(e1) + 1e-9f);
    EXPECT_NEAR(r.out2.back(), e2, 2e-6f * std::fabs(e2) + 1e-9f);
}

INSTANTIATE_TEST_SUITE_P(Clipper, ClipperDcGain,
                         ::testing::Values(DcCase{kModeSimple, 0.0f, 0.5f}, DcCase{kModeSimple, 0.6f, 0.3f},
                                           DcCase{kModeFold, 0.4f, 0.2f}, DcCase{kModeFold, 0.0f, -0.8f},
                                           DcCase{kModeSine, 0.3f, 0.1f}, DcCase{kModeInvSqrt, 0.7f, 0.25f},
                                           DcCase{kModeSqrAbs, 0.2f, 0.6f}, DcCase{kModeClip, 1.0f, 0.01f},
                                           DcCase{kModeClip, 0.0f, 0.0f}));

// With Clip the curve is the identity below 1, so the path is the filter chain alone.
TEST(ClipperChain, PassesLowSineAtUnityGainAfterItsDelay) {
    StatePtr s = builtState();
    s->updateClipControls(0.0f, 1.0f);  // drive 1, compensation 0.6
    // 100 samples per cycle, far below the band edge.
    const double f = 0.01;
    const std::vector<float> in = sine(f, 0.25, 4000);
    const StereoRun r = runSteps(*s, kModeClip, in, in);

    const SineFit fit = fitSine(r.out1, f, 1000);
    // Drive 1 keeps 0.25 below Clip's knee, so the expected amplitude is 0.25 × 0.6 = 0.15.
    EXPECT_NEAR(fit.amplitude / (0.25 * 0.6), 1.0, 1e-3);
    EXPECT_LT(fit.residual, 1e-5);
    // sin(wn + φ) equals sin(w(n - d)) with d = -φ/w. A delay between 0.5 and 6 samples confirms
    // the chain is causal and short.
    const double delay = -fit.phase / (2.0 * kPi * f);
    EXPECT_GT(delay, 0.5);
    EXPECT_LT(delay, 6.0);
    // Both channels are fed the same input and must come out identical.
    EXPECT_EQ(r.out1, r.out2);
}

struct ChainBand {
    double cyclesPerSample;
    double minGain, maxGain;
};

std::ostream& operator<<(std::ostream& os, const ChainBand& p) {
    return os << p.cyclesPerSample << " cycles per sample";
}

class ClipperChainResponse : public ::testing::TestWithParam<ChainBand> {};

TEST_P(ClipperChainResponse, IsFlatBelowAndFallsNearNyquist) {
    const ChainBand p = GetParam();
    StatePtr s = builtState();
    s->updateClipControls(0.0f, 1.0f);
    const std::vector<float> in = sine(p.cyclesPerSample, 0.25, 6000);
    const StereoRun r = runSteps(*s, kModeClip, in, in);
    const double gain = fitSine(r.out1, p.cyclesPerSample, 2000).amplitude / (0.25 * 0.6);
    EXPECT_GE(gain, p.minGain) << p.cyclesPerSample;
    EXPECT_LE(gain, p.maxGain) << p.cyclesPerSample;
}

// 0.1 and 0.4 cycles per sample must stay within about 0.1% and 0.2% of unity gain. 0.49 must be
// attenuated below half.
INSTANTIATE_TEST_SUITE_P(Clipper, ClipperChainResponse,
                         ::testing::Values(ChainBand{0.1, 0.999, 1.001}, ChainBand{0.4, 0.998, 1.001},
                                           ChainBand{0.49, 0.0, 0.5}));  // 0.49: more than 6 dB down

class ClipperSmallSignal : public ::testing::TestWithParam<int> {};

// An amplitude of 1e-4 keeps every curve in its slope-one region, so the output is the amount-0
// compensation, 0.6, times the input.
TEST_P(ClipperSmallSignal, AmountZeroFullWetGivesSixTenthsOfInput) {
    StatePtr s = builtState();
    s->updateClipControls(0.0f, 1.0f);
    const double f = 0.005;
    const std::vector<float> in = sine(f, 1e-4, 3000);
    const StereoRun r = runSteps(*s, GetParam(), in, in);
    // The InvSqrt slope carries its estimate's error, about 3.7e-4, so its tolerance is wider.
    const double tolerance = GetParam() == kModeInvSqrt ? 1e-3 : 1e-4;
    EXPECT_NEAR(fitSine(r.out2, f, 1000).amplitude / 1e-4, 0.6, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Clipper, ClipperSmallSignal, ::testing::Range(0, kModeCount));

TEST(ClipperChain, DryWetZeroOrBelowGivesInputWhileOversamplerRuns) {
    for (float dw : {0.0f, -2.0f}) {
        StatePtr s = builtState();
        s->updateClipControls(0.8f, dw);
        const std::vector<float> in1 = sine(0.03, 0.9, 200), in2 = sine(0.011, -0.4, 200);
        const StereoRun r = runSteps(*s, kModeFold, in1, in2);
        for (std::size_t i = 0; i < in1.size(); ++i) {
            ASSERT_EQ(r.out1[i], in1[i]) << "dry/wet " << dw << " sample " << i;
            ASSERT_EQ(r.out2[i], in2[i]) << "dry/wet " << dw << " sample " << i;
        }
        // A nonzero memory shows the filters kept running even though their result was weighted by
        // zero.
        EXPECT_NE(s->oversampler->down[0]->a->y1.lane(0), 0.0f);
    }
}

TEST(ClipperChain, SilenceKeepsBiasInStatesWithoutDenormals) {
    StatePtr s = builtState();
    s->updateClipControls(0.0f, 1.0f);
    const StereoRun r = runSteps(*s, kModeSimple, std::vector<float>(5000, 0.0f), std::vector<float>(5000, 0.0f));
    const float y1 = s->oversampler->down[0]->a->y1.lane(0);
    // With silent input, the curve sees only the 1e-18 bias. So the down[0] a section holds about
    // 2e-18, well above the smallest normal float, about 1.2e-38.
    EXPECT_GT(std::fabs(y1), std::numeric_limits<float>::min());
    // The output is the settled curve(1e-18) × 0.6, about 6e-19, which is a normal float, not zero
    // or denormal.
    EXPECT_EQ(std::fpclassify(r.out1.back()), FP_NORMAL);
}

// ---------------------------------------------------------------------------------------
// Block loop against a plain one-channel model of the path: one section per branch, one
// float per value, the operations in their stated order.

struct ModelSection {
    // x1 and y1 are the previous input and output. Together they give the first-order all-pass
    // H(z) = (a + z⁻¹)/(1 + a·z⁻¹).
    float a, x1 = 0.0f, y1 = 0.0f;
    float step(float x) {
        const float y = a * (x - y1) + x1;
        // Both memories are overwritten only after y has used their old values.
        x1 = x;
        y1 = y;
        return y;
    }
};

// Scalar versions of the curves. InvSqrt calls the engine's rsqrtApprox, so the estimate matches
// bit for bit. Any mode not listed falls to Clip.
float modelCurve(int mode, float v) {
    const auto limitTo = [](float x, float lo, float hi) { return std::max(lo, std::min(hi, x)); };
    switch (mode) {
        case kModeSimple: {
            const float h = std::fabs(v) + 1.0f;
            return (h * v) / (v * v + h);
        }
        case kModeFold:
            return v / (v * v * 0.25f + 1.0f);
        case kModeSine: {
            // The cubic c - 0.148148149c³ has zero slope at c² = 1/(3 × 0.148148149) ≈ 2.25, so
            // clamping at ±1.5 holds it at its peak.
            const float c = limitTo(v, -1.5f, 1.5f);
            return (c * c * -0.148148149f + 1.0f) * c;
        }
        case kModeInvSqrt:
            return rsqrtApprox(float4(v * v + 1.0f)).lane(0) * v;
        case kModeSqrAbs: {
            // |c| - c²/4 peaks at 1 when |c| = 2, hence the clamp. copysign keeps the curve odd,
            // including the sign of zero.
            const float c = limitTo(v, -2.0f, 2.0f);
            return std::copysign(c * c * -0.25f + std::fabs(c), c);
        }
        default:
            return limitTo(v, -1.0f, 1.0f);
    }
}

// The controls as the model computes them from Amount and Dry/Wet.
struct ModelControls {
    float drive, wet, dry, compensation;
    ModelControls(float amount, float dryWet) {
        // a² and a³ are formed once in this order. Both polynomials then reuse them, so their
        // rounding must match the engine's.
        const float a2 = amount * amount, a3 = a2 * amount;
        drive = a3 * 216.0f + 1.0f;
        // Clamps Dry/Wet to [0, 1] before dry is derived from it.
        wet = dryWet < 0.0f ? 0.0f : dryWet > 1.0f ? 1.0f : dryWet;
        dry = 1.0f - wet;
        compensation = ((a2 * 3.7343f - a3 * 1.4802f) - amount * 3.1307f + 1.2f) * 0.5f;
    }
};

struct ModelChannel {
    // Two up stages and two down stages, each a pair of sections on the A and B coefficients, for
    // one channel.
    ModelSection up0a{kBranchA}, up0b{kBranchB};
    ModelSection up1a{kBranchA}, up1b{kBranchB};
    ModelSection down1a{kBranchA}, down1b{kBranchB};
    ModelSection down0a{kBranchA}, down0b{kBranchB};

    float step(int mode, float in, const ModelControls& c) {
        const float g = c.drive * in + 1.0e-18f;
        // The first up stage feeds the same value to both sections, giving two samples at twice
        // the rate.
        const float u1 = up0a.step(g), u2 = up0b.step(g);
        float r[4];
        // up1a and up1b are each stepped twice per input, first for u1 and then for u2. Their
        // memories interleave the two streams, so this order must not change.
        r[0] = up1a.step(u1);
        r[1] = up1b.step(u1);
        r[2] = up1a.step(u2);
        r[3] = up1b.step(u2);
        for (float& v : r) v = modelCurve(mode, v);
        // Down stages take the even sample through b and the odd through a and add them. This
        // halves the rate twice, from four curve outputs to one y.
        const float b1 = down1b.step(r[0]);
        const float d1 = b1 + down1a.step(r[1]);
        const float b2 = down1b.step(r[2]);
        const float d2 = b2 + down1a.step(r[3]);
        const float b0 = down0b.step(d1);
        const float y = b0 + down0a.step(d2);
        // The grouping fixes the float rounding order the engine must reproduce exactly.
        return ((y * 0.25f) * c.wet) * c.compensation + c.dry * in;
    }
};

class ClipperBlock : public ::testing::TestWithParam<int> {};

TEST_P(ClipperBlock, MatchesPlainModelBitForBitInAnyBlockSizes) {
    const int mode = GetParam();
    StatePtr s = builtState();
    s->updateClipControls(0.45f, 0.7f);
    // A fixed seed makes the 517 random samples the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    const int n = 517;
    std::vector<float> in1(n), in2(n), o1(n), o2(n);
    for (int i = 0; i < n; ++i) in1[i] = dist(rng), in2[i] = dist(rng);

    int done = 0;
    // 1 + 64 + 3 + 200 + 249 = 517. The odd sizes make block boundaries fall at arbitrary points,
    // which must not change any sample.
    for (int size : {1, 64, 3, 200, 249}) {
        s->clipBlock(mode, in1.data() + done, in2.data() + done, o1.data() + done, o2.data() + done, size);
        done += size;
    }
    ASSERT_EQ(done, n);

    const ModelControls controls(0.45f, 0.7f);
    ModelChannel ch1, ch2;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(sameBits(o1[i], ch1.step(mode, in1[i], controls))) << "mode " << mode << " sample " << i;
        ASSERT_TRUE(sameBits(o2[i], ch2.step(mode, in2[i], controls))) << "mode " << mode << " sample " << i;
    }
    // The states left behind carry on exactly where the model is.
    const Oversampler& os = *s->oversampler;
    // Lane 0 holds channel 1 and lane 1 holds channel 2 throughout the state.
    EXPECT_TRUE(sameBits(os.up[1]->a->x1.lane(0), ch1.up1a.x1));
    EXPECT_TRUE(sameBits(os.up[1]->b->y1.lane(1), ch2.up1b.y1));
    EXPECT_TRUE(sameBits(os.down[1]->b->x1.lane(0), ch1.down1b.x1));
    EXPECT_TRUE(sameBits(os.down[0]->a->y1.lane(1), ch2.down0a.y1));
    // The last curve output of the last sample, r[3], was the final input to down1a, so it must
    // equal oversampled[3].
    EXPECT_TRUE(sameBits(s->oversampled[3].lane(0), ch1.down1a.x1));
}

TEST_P(ClipperBlock, InPlaceEqualsSeparateBuffers) {
    const int mode = GetParam();
    StatePtr a = builtState(), b = builtState();
    a->updateClipControls(0.8f, 1.0f);
    b->updateClipControls(0.8f, 1.0f);
    std::vector<float> in1 = sine(0.013, 0.7, 300), in2 = sine(0.021, 0.4, 300), o1(300), o2(300);
    a->clipBlock(mode, in1.data(), in2.data(), o1.data(), o2.data(), 300);
    // Output pointers alias the inputs, so each sample must be read before its slot is
    // overwritten.
    b->clipBlock(mode, in1.data(), in2.data(), in1.data(), in2.data(), 300);
    EXPECT_EQ(in1, o1);
    EXPECT_EQ(in2, o2);
}

INSTANTIATE_TEST_SUITE_P(Clipper, ClipperBlock, ::testing::Range(0, kModeCount));

TEST(ClipperBlockModes, UnknownModeCopiesInputAndKeepsState) {
    // Values below zero, just past the last mode, and far past it.
    for (int mode : {-1, 6, 32767}) {
        StatePtr s = builtState();
        s->updateClipControls(0.5f, 1.0f);
        float o1, o2;
        // One real step first, so the memory checked afterwards is a driven value rather than the
        // initial zero.
        s->clipStep(kModeSimple, 0.2f, 0.1f, o1, o2);
        const float y1 = s->oversampler->down[1]->a->y1.lane(0);

        const float in1[3] = {0.5f, -0.25f, 0.125f}, in2[3] = {-1.0f, 2.0f, 0.0f};
        float out1[3] = {9, 9, 9}, out2[3] = {9, 9, 9};
        s->clipBlock(mode, in1, in2, out1, out2, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out1[i], in1[i]) << "mode " << mode;
            EXPECT_EQ(out2[i], in2[i]) << "mode " << mode;
        }
        s->clipStep(mode, 0.7f, 0.6f, o1, o2);
        EXPECT_EQ(o1, 0.7f);
        EXPECT_EQ(o2, 0.6f);
        // An unknown mode must leave the filter memory untouched, not just pass the samples
        // through.
        EXPECT_EQ(s->oversampler->down[1]->a->y1.lane(0), y1) << "mode " << mode;
    }
}

TEST(ClipperBlockModes, HugeFiniteInputGivesFiniteOutputInEveryMode) {
    for (int mode = 0; mode < kModeCount; ++mode) {
        // Every level is past the point where squaring overflows. 256 samples give the filters
        // time to carry it through.
        for (float level : {1e19f, -3e25f, 1e38f}) {
            StatePtr s = builtState();
            s->updateClipControls(0.0f, 1.0f);  // fully wet: the curve alone reaches the output
            std::vector<float> in(256, level), o1(256), o2(256);
            s->clipBlock(mode, in.data(), in.data(), o1.data(), o2.data(), 256);
            for (int i = 0; i < 256; ++i) {
                ASSERT_TRUE(std::isfinite(o1[i]) && std::isfinite(o2[i]))
                    << "mode " << mode << " level " << level << " sample " << i;
            }
        }
    }
}

TEST(ClipperBlockModes, RecoversFromNonFiniteInputAfterTheBlock) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        StatePtr s = builtState(), fresh = builtState();
        s->updateClipControls(0.3f, 1.0f);
        fresh->updateClipControls(0.3f, 1.0f);
        std::vector<float> in1 = sine(0.02, 0.5, 64), in2 = sine(0.03, 0.5, 64);
        std::vector<float> o1(64), o2(64), f1(64), f2(64);
        // A single non-finite sample in the middle of the block.
        in1[10] = b;
        s->clipBlock(kModeSine, in1.data(), in2.data(), o1.data(), o2.data(), 64);
        // The bad sample must reach the output at its own position.
        EXPECT_FALSE(std::isfinite(o1[10]));

        in1[10] = 0.1f;
        s->clipBlock(kModeSine, in1.data(), in2.data(), o1.data(), o2.data(), 64);
        fresh->clipBlock(kModeSine, in1.data(), in2.data(), f1.data(), f2.data(), 64);
        // After one clean block, the output must equal a fresh state's output. So non-finite
        // memory from the previous block cannot carry over.
        EXPECT_EQ(o1, f1);
        EXPECT_EQ(o2, f2);
    }
}

}  // namespace
}  // namespace clipper
}  // namespace tq
