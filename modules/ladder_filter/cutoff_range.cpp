#include "cutoff_range.h"

#include <cmath>
#include <memory>
#include <new>

#include "float_bits.h"
#include "rate_table_registry.h"

namespace tq {

namespace {

constexpr float kTwoPi = 6.2831855f;  // 2 pi rounded to single precision

struct CutoffTable {
    float values[CutoffRange::kEntries];
};

void fill(CutoffTable& t, float fs2, float lo, float span) {
    const double step = static_cast<double>(span) / CutoffRange::kEntries;
    double c = lo;
    for (int i = 0; i < CutoffRange::kEntries; ++i) {
        const double fc = 440.0 * std::pow(2.0, 10.0 * c - 5.0);
        t.values[i] = static_cast<float>(std::exp(-static_cast<double>(kTwoPi) * fc / fs2));
        c += step;
    }
}

}  // namespace

const float* cutoffTableFor(float fs2, float lo, float span) {
    static RateTableRegistry<CutoffTable> registry;
    const CutoffTable* t = registry.find(fs2, [fs2, lo, span] {
        std::unique_ptr<CutoffTable> fresh(new (std::nothrow) CutoffTable);
        if (fresh) fill(*fresh, fs2, lo, span);
        return fresh;
    });
    return t ? t->values : nullptr;
}

float directPole(float v, float fs2) {
    // 86.393798828125 = 2 pi * 13.75 Hz in single precision; 13.75 Hz is fc at v = 0.
    return std::exp(-86.393798828125f * std::exp2(10.0f * v) / fs2);
}

void CutoffRange::init(float oversampledRate) {
    fs2 = oversampledRate;
    hi = (std::log2(fs2 / 2.0f / 440.0f) + 5.0f) * 0.1f;
    lo = -0.5f;
    span = hi - lo;
    nyquist = static_cast<float>(std::exp(-static_cast<double>(3.14159265358979f)));
    indexBits = kIndexBits;
    indexShift = 23 - kIndexBits;
    table = cutoffTableFor(fs2, lo, span);
}

int CutoffRange::index(float v) const {
    // 1 + (v - lo) / span lies in [1, 2]: its top mantissa bits are the slot, read without a
    // float-to-int conversion. The last floats below hi round up to exactly 2.0, whose mantissa
    // is 0; counting from the bits of 1.0 instead gives 1024 there, which the clamp folds back.
    const float f = 1.0f + (v - lo) / span;
    const uint32_t slot = (floatBits(f) - floatBits(1.0f)) >> indexShift;
    return slot < static_cast<uint32_t>(kEntries - 1) ? static_cast<int>(slot) : kEntries - 1;
}

float CutoffRange::pole(float v) const {
    if (v >= lo && v < hi) return table ? table[index(v)] : directPole(v, fs2);
    if (v >= hi) return nyquist;
    if (v < lo) return directPole(v, fs2);
    // NaN: the bottom of the range, a nearly shut filter rather than a poisoned one.
    return table ? table[0] : directPole(lo, fs2);
}

}  // namespace tq
