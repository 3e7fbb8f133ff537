// Cutoff value -> one-pole coefficient d, through a 1024-entry table per oversampled rate.
#pragma once

#include <cstdint>

namespace tq {

struct CutoffRange {
    static constexpr int kIndexBits = 10;
    static constexpr int kEntries = 1 << kIndexBits;

    float hi = 0.0f;  // cutoff value at which fc reaches the host rate (Nyquist of the 2x loop)
    float lo = -0.5f;
    float span = 0.0f;     // hi - lo
    float nyquist = 0.0f;  // d at fc = fs2 / 2
    float fs2 = 0.0f;
    int32_t indexBits = kIndexBits;
    int32_t indexShift = 23 - kIndexBits;
    // Shared by every range of the same fs2, kept until the library unloads; null only if it
    // could not be allocated.
    const float* table = nullptr;

    // Not for the audio path: may take the table registry's lock and fill a new table.
    void init(float oversampledRate);

    // Table slot for lo <= v < hi, never above the last entry.
    int index(float v) const;
    // d for any cutoff value.
    float pole(float v) const;
};

// The table for one oversampled rate, filled exactly once even when instances open concurrently.
// Returns null only when memory runs out.
const float* cutoffTableFor(float fs2, float lo, float span);

// d below the table, and wherever no table could be had.
float directPole(float v, float fs2);

}  // namespace tq
