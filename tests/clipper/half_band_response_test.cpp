// The half-band stage's frequency response, computed from its two coefficients: the figures its
// header states (pass band, transition band, stop-band attenuation).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "half_band_stage.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Gain in dB at f (a fraction of the stage's high rate): 0.5 * (A(z^2) + z^-1 B(z^2)), with
// the first-order all-pass A(z) = (a + z^-1) / (1 + a z^-1) of each branch.
double gainDb(double f) {
    const std::complex<double> zi = std::polar(1.0, -2.0 * kPi * f);  // z^-1
    const std::complex<double> zi2 = zi * zi;
    auto branch = [&](double a) { return (a + zi2) / (1.0 + a * zi2); };
    const std::complex<double> h =
        0.5 * (branch(tq::clipper::kBranchACoefficient) + zi * branch(tq::clipper::kBranchBCoefficient));
    return 20.0 * std::log10(std::abs(h));
}

struct Band {
    double from, to;
};

// Lowest and highest gain over a band, on a fine grid.
void range(Band b, double& lowest, double& highest) {
    lowest = 1e9;
    highest = -1e9;
    constexpr int kSteps = 200000;
    for (int i = 0; i <= kSteps; ++i) {
        const double g = gainDb(b.from + (b.to - b.from) * i / kSteps);
        lowest = std::min(lowest, g);
        highest = std::max(highest, g);
    }
}

TEST(HalfBandResponse, PassBandTransitionAndStopBandAsStated) {
    double lowest, highest;
    range({0.0, 0.2}, lowest, highest);
    EXPECT_GT(lowest, -0.0011);
    EXPECT_LT(highest, 1e-9);  // all-pass branches: never above unity
    // The stop band is equiripple at 36.2 dB: no better, no worse.
    range({0.3, 0.5}, lowest, highest);
    EXPECT_LT(highest, -36.2);
    EXPECT_GT(highest, -36.3);
    // Half power at a quarter of the rate, as a power-complementary half-band has.
    EXPECT_NEAR(gainDb(0.25), -3.0103, 1e-3);
    // A narrower transition band is not met: just inside it, neither figure holds.
    EXPECT_LT(gainDb(0.21), -0.0011);
    EXPECT_GT(gainDb(0.29), -36.2);
}

}  // namespace
