// Shape of the frequency response, measured with sine waves through the block loop.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dual_ladder_filter.h"
#include "ladder_block.h"

namespace {

using tq::DualLadderFilter;

constexpr float kRate = 48000.0f;
constexpr int kSettle = 24000;
constexpr int kMeasure = 24000;  // whole periods of 100, 440 and 5000 Hz
constexpr double kPi = 3.14159265358979323846;

struct Setting {
    int tap;
    bool steep;
    float resonance;
    bool five;
};

// Gain of filter 1 at one frequency: the output's component at that frequency over the input's.
double gainAt(const Setting& s, double hz) {
    DualLadderFilter f(kRate);
    f.setModes(s.tap, tq::kInputA, s.steep, tq::kTapLP, tq::kInputOff, true, s.five);
    f.setCutoff(1, 0.5f, true);  // 440 Hz
    f.setCutoff(2, 0.5f, true);
    f.setResonance(1, s.resonance);
    f.setResonance(2, 0.0f);
    f.setDrive(1.0f, 1.0f);
    f.storeVectors();

    const int n = kSettle + kMeasure;
    const float amp = 0.05f;  // small enough for the curve to be nearly linear
    std::vector<float> in(n), zero(n, 0.0f), one(n, 1.0f), outL(n), outR(n);
    for (int i = 0; i < n; ++i) in[i] = amp * static_cast<float>(std::sin(2.0 * kPi * hz * i / kRate));
    for (int start = 0; start < n; start += 64) {
        const tq::LadderBlockIO io{&in[start],  &in[start],  &zero[start], &zero[start],
                                   &one[start], &one[start], &outL[start], &outR[start]};
        f.processBlock(io, 64);
    }
    double re = 0.0, im = 0.0;
    for (int i = kSettle; i < n; ++i) {
        const double w = 2.0 * kPi * hz * i / kRate;
        re += outL[i] * std::cos(w);
        im += outL[i] * std::sin(w);
    }
    return 2.0 * std::sqrt(re * re + im * im) / kMeasure / amp;
}

double dB(double g) { return 20.0 * std::log10(g); }

struct SlopeCase {
    Setting s;
    double passHz, stopHz;
    double minDrop, maxDrop;  // dB between pass and stop frequency
};

class Slope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(Slope, PassesOneSideAndCutsTheOtherByItsSteepness) {
    const SlopeCase c = GetParam();
    const double pass = gainAt(c.s, c.passHz), stop = gainAt(c.s, c.stopHz);
    // Pass band near unity times the tap's level compensation (LP 1.2, HP 1.0 to 1.1 here).
    EXPECT_GT(dB(pass), -3.0);
    EXPECT_LT(dB(pass), 3.0);
    const double drop = dB(pass) - dB(stop);
    EXPECT_GT(drop, c.minDrop);
    EXPECT_LT(drop, c.maxDrop);
}

// 440 Hz cutoff: 5 kHz lies 3.5 octaves above, 100 Hz 2.1 octaves below. The low-passes fall by
// 6 dB per octave and pole (24 dB: four poles, about 84 dB; 12 dB: two, about 42 dB). The high-pass
// taps are the (1 - G)^3 and 1 - G mixes, 18 and 6 dB per octave, a little less so near the corner.
INSTANTIATE_TEST_SUITE_P(Taps, Slope,
                         ::testing::Values(SlopeCase{{tq::kTapLP, true, 0.0f, false}, 100.0, 5000.0, 78.0, 90.0},
                                           SlopeCase{{tq::kTapLP, true, 0.0f, true}, 100.0, 5000.0, 78.0, 90.0},
                                           SlopeCase{{tq::kTapLP, false, 0.0f, false}, 100.0, 5000.0, 37.0, 47.0},
                                           SlopeCase{{tq::kTapHP, true, 0.0f, false}, 5000.0, 100.0, 28.0, 40.0},
                                           SlopeCase{{tq::kTapHP, false, 0.0f, true}, 5000.0, 100.0, 10.0, 16.0}));

TEST(Resonance, RaisesThePeakNearTheCutoff) {
    const Setting flat{tq::kTapLP, true, 0.0f, false};
    const Setting peaked{tq::kTapLP, true, 1.0f, false};
    const double flatAtCutoff = gainAt(flat, 440.0) / gainAt(flat, 100.0);
    const double peakAtCutoff = gainAt(peaked, 440.0) / gainAt(peaked, 100.0);
    EXPECT_LT(flatAtCutoff, 0.5);  // about -12 dB at the corner of four poles
    EXPECT_GT(peakAtCutoff, 2.0);
}

TEST(Distortion, FiveStageLoopShapesLikeTheTwoStageOneAtLowLevel) {
    for (double hz : {100.0, 440.0, 2000.0}) {
        const double two = gainAt({tq::kTapLP, true, 0.3f, false}, hz);
        const double five = gainAt({tq::kTapLP, true, 0.3f, true}, hz);
        EXPECT_NEAR(dB(five), dB(two), 3.0) << hz;
    }
}

}  // namespace
