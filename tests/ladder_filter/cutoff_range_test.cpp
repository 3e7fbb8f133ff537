/*
 * Checks the cutoff-to-pole lookup that DualLadderFilter exposes, at several sample rates, against
 * an independent double-precision formula. The table holds one pole per grid cell between lo and
 * hi. Cutoffs inside the range take the cell's lower entry, cutoffs at hi or above take a fixed
 * Nyquist value, and cutoffs below lo use the direct formula. The last tests check that filters at
 * the same rate share one table, including when several threads create filters at a new rate at
 * the same moment.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "cutoff_range.h"
#include "dual_ladder_filter.h"

namespace {

using tq::CutoffRange;
using tq::DualLadderFilter;

constexpr double kPi = 3.14159265358979323846;

// Entry i computed independently: fc at the grid point lo + i * span / 1024.
double expectedEntry(const CutoffRange& r, int i) {
    const double c = r.lo + i * (static_cast<double>(r.span) / 1024.0);
    // The cutoff maps to frequency as 440 * 2^(10c - 5), so c = 0.5 gives 10*0.5 - 5 = 0 and
    // exactly 440 Hz; fs2 is twice the sample rate.
    const double fc = 440.0 * std::pow(2.0, 10.0 * c - 5.0);
    return std::exp(-2.0 * kPi * fc / r.fs2);
}

// The same mapping written as 13.75 * 2^(10v), since 440 / 2^5 = 13.75.
double expectedDirect(float v, float fs2) { return std::exp(-2.0 * kPi * 13.75 * std::pow(2.0, 10.0 * v) / fs2); }

class CutoffRangeAtRate : public ::testing::TestWithParam<float> {
protected:
    void SetUp() override { filter_ = std::make_unique<DualLadderFilter>(GetParam()); }
    const CutoffRange& range() const { return filter_->range(); }
    std::unique_ptr<DualLadderFilter> filter_;
};

TEST_P(CutoffRangeAtRate, RangeFollowsTheRate) {
    const float rate = GetParam();
    EXPECT_FLOAT_EQ(range().fs2, 2.0f * rate);
    EXPECT_FLOAT_EQ(range().lo, -0.5f);
    // hi is where fc reaches the host's rate.
    EXPECT_NEAR(440.0 * std::pow(2.0, 10.0 * range().hi - 5.0), rate, rate * 1e-5);
    EXPECT_FLOAT_EQ(range().span, range().hi - range().lo);
    EXPECT_FLOAT_EQ(range().nyquist, static_cast<float>(std::exp(-kPi)));
    EXPECT_EQ(range().indexBits, 10);
    EXPECT_EQ(range().indexShift, 13);
    ASSERT_NE(range().table, nullptr);
}

TEST_P(CutoffRangeAtRate, TableHoldsThePolesOfItsOwnRate) {
    for (int i = 0; i < CutoffRange::kEntries; ++i) {
        EXPECT_NEAR(range().table[i], expectedEntry(range(), i), 1e-6) << "entry " << i;
    }
}

// Sampling every 31st cell, two points at 0.2 and 0.8 of a cell must both map to index i and to
// that cell's table entry.
TEST_P(CutoffRangeAtRate, InsideTheRangeTheLowerGridPointIsUsed) {
    const CutoffRange& r = range();
    const double step = static_cast<double>(r.span) / 1024.0;
    for (int i = 0; i < CutoffRange::kEntries; i += 31) {
        // Two values inside one grid cell give the same coefficient, that of the cell's lower end.
        const float a = static_cast<float>(r.lo + (i + 0.2) * step);
        const float b = static_cast<float>(r.lo + (i + 0.8) * step);
        EXPECT_EQ(r.index(a), i);
        EXPECT_EQ(r.index(b), i);
        EXPECT_EQ(filter_->lookupPole(a), r.table[i]);
        EXPECT_EQ(filter_->lookupPole(b), r.table[i]);
    }
    EXPECT_EQ(filter_->lookupPole(r.lo), r.table[0]);
}

// The 64 floats just below hi must all land in the last slot, index 1023, and never step past the
// end of the table.
TEST_P(CutoffRangeAtRate, LastFloatsBelowHiUseTheTopEntry) {
    const CutoffRange& r = range();
    float v = r.hi;
    for (int n = 0; n < 64; ++n) {
        v = std::nextafter(v, -1.0f);
        ASSERT_EQ(r.index(v), CutoffRange::kEntries - 1) << "v = " << v;
        ASSERT_EQ(filter_->lookupPole(v), r.table[CutoffRange::kEntries - 1]);
    }
}

// Sweeps -1.5 to 1.3 in steps of 1e-4 across the direct, table and Nyquist regions. The pole must
// never rise and must stay in (0, 1], and inside the range the index may differ from the exact
// floor by at most 1, to allow for float rounding.
TEST_P(CutoffRangeAtRate, PoleNeverRisesWithTheCutoff) {
    // A slot that wrapped to 0 would show as a jump back to a nearly shut filter.
    const CutoffRange& r = range();
    float prev = filter_->lookupPole(-1.5f);
    int prevIndex = 0;
    for (float v = -1.5f; v < 1.3f; v += 0.0001f) {
        const float d = filter_->lookupPole(v);
        ASSERT_LE(d, prev) << "v = " << v;
        ASSERT_GT(d, 0.0f);
        ASSERT_LE(d, 1.0f);
        if (v >= r.lo && v < r.hi) {
            const int idx = r.index(v);
            ASSERT_GE(idx, prevIndex);
            ASSERT_LE(idx, 1023);
            const double exact = 1024.0 * (static_cast<double>(v) - r.lo) / r.span;
            ASSERT_NEAR(idx, std::floor(exact), 1.0);
            prevIndex = idx;
        }
        prev = d;
    }
}

TEST_P(CutoffRangeAtRate, OutsideTheRange) {
    const CutoffRange& r = range();
    // The guard is needed because the fixed values can fall below hi. For example, at 44100 Hz, hi
    // = 0.5 + log2(44100/440)/10 ≈ 1.165, so 1.0506 lies inside the table there.
    for (float v : {r.hi, r.hi + 0.01f, 1.0506f, 3.0f, std::numeric_limits<float>::infinity()}) {
        if (v >= r.hi) {
            EXPECT_EQ(filter_->lookupPole(v), r.nyquist) << v;
        }
    }
    for (float v : {-0.5000001f, -0.6f, -1.0f, -2.5f}) {
        EXPECT_NEAR(filter_->lookupPole(v), expectedDirect(v, r.fs2), 1e-6) << v;
    }
    // The direct formula meets the table's first entry at the lower end.
    EXPECT_NEAR(tq::directPole(r.lo, r.fs2), r.table[0], 1e-6);
    // A cutoff of minus infinity means fc = 0, so the pole is exp(0) = 1.
    EXPECT_EQ(filter_->lookupPole(-std::numeric_limits<float>::infinity()), 1.0f);
}

TEST_P(CutoffRangeAtRate, NanCutoffGivesAFiniteCoefficient) {
    const float d = filter_->lookupPole(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(d));
    // A NaN cutoff ends at the first table entry instead of spreading into the filter.
    EXPECT_EQ(d, range().table[0]);
}

INSTANTIATE_TEST_SUITE_P(Rates, CutoffRangeAtRate, ::testing::Values(44100.0f, 48000.0f, 96000.0f, 16000.0f, 8000.0f));

// The table is shared by rate, so the table pointer matches for equal rates and differs for
// different rates. A cutoff of 0.5 gives the 440 Hz pole at each rate, within 2e-4 because of the
// grid.
TEST(CutoffTables, EachRateHasItsOwnTable) {
    DualLadderFilter first(44100.0f);
    DualLadderFilter other(96000.0f);
    DualLadderFilter again(44100.0f);
    EXPECT_NE(first.range().table, other.range().table);
    EXPECT_EQ(first.range().table, again.range().table);
    // 440 Hz at either rate.
    const double d44 = std::exp(-2.0 * kPi * 440.0 / 88200.0);
    const double d96 = std::exp(-2.0 * kPi * 440.0 / 192000.0);
    EXPECT_NEAR(first.lookupPole(0.5f), d44, 2e-4);
    EXPECT_NEAR(other.lookupPole(0.5f), d96, 2e-4);
    // An instance at the first rate sees exactly what the first one saw.
    for (float v = -0.7f; v < 1.2f; v += 0.013f) {
        EXPECT_EQ(again.lookupPole(v), first.lookupPole(v));
    }
}

// Eight threads spin on go so that they construct filters at the same moment; each must get the
// same table pointer as a later filter at that rate, with every entry already filled.
TEST(CutoffTables, ConcurrentOpensAtANewRateShareOneFilledTable) {
    constexpr float kRate = 37117.0f;  // used by no other test, so the table is new here
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<const float*> tables(kThreads, nullptr);
    std::vector<std::vector<float>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            DualLadderFilter f(kRate);
            tables[t] = f.range().table;
            seen[t].assign(f.range().table, f.range().table + CutoffRange::kEntries);
        });
    }
    go = true;
    for (auto& th : threads) th.join();

    DualLadderFilter ref(kRate);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tables[t], ref.range().table);
        for (int i = 0; i < CutoffRange::kEntries; ++i) {
            ASSERT_NEAR(seen[t][i], expectedEntry(ref.range(), i), 1e-6) << "thread " << t << " entry " << i;
        }
    }
}

}  // namespace
