#include "cutoff_range.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tq {

namespace {

constexpr float kTwoPi = 6.2831855f;  // 2 pi rounded to single precision

struct RateTable {
    uint32_t key;  // bit pattern of fs2
    float values[CutoffRange::kEntries];
};

// Tables live as long as the library: ranges of live instances point into them, and a rate
// costs only 4 KiB. Freed at unload, when no instance is left.
struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<RateTable>> tables;
};

Registry& registry() {
    static Registry r;
    return r;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

void fill(RateTable& t, float fs2, float lo, float span) {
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
    Registry& r = registry();
    const uint32_t key = bitsOf(fs2);
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& t : r.tables) {
        if (t->key == key) return t->values;
    }
    std::unique_ptr<RateTable> t(new (std::nothrow) RateTable);
    if (!t) return nullptr;
    t->key = key;
    fill(*t, fs2, lo, span);
    try {
        r.tables.push_back(std::move(t));
    } catch (...) {
        return nullptr;
    }
    return r.tables.back()->values;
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
    const uint32_t slot = (bitsOf(f) - bitsOf(1.0f)) >> indexShift;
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
