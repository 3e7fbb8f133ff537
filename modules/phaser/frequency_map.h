// Frequency value -> all-pass coefficient for one processing rate (twice the sample rate).
// A value v stands for 13.75 * 2^(10 v) Hz; the coefficient is exp(-2 pi f / rate).
#pragma once

#include <cstdint>

#include "aligned.h"
#include "coefficient_table.h"
#include "float_bits.h"

namespace tq {

class FrequencyMap : public Aligned16 {
public:
    static constexpr float kLower = -0.5f;  // 0.4296875 Hz
    static constexpr int kIndexBits = 10;   // log2 of the table's interval count
    static constexpr int kFractionBits = 23 - kIndexBits;
    static constexpr std::int32_t kFractionMask = (1 << kFractionBits) - 1;

    // table must have been built for the same processing rate; without one (null) the map
    // must not be asked for coefficients.
    FrequencyMap(float processingRate, const CoefficientTable* table);

    // The frequency value whose frequency is the sample rate (processingRate / 2).
    static float upperFor(float processingRate);

    // Inside [lower, upper) from the table; below it from the closed formula; at or above upper,
    // and for NaN, the coefficient at upper. Inline, because on i686 a float result comes back
    // through the x87 stack and memory, which costs more than the lookup itself.
    float coefficient(float v) const { return v >= lower_ && v < upper_ ? fromTable(v) : outsideTable(v); }

    float upper() const { return upper_; }
    float lower() const { return lower_; }
    float range() const { return range_; }
    float coefficientAtUpper() const { return coefficientAtUpper_; }
    float processingRate() const { return processingRate_; }

private:
    static constexpr std::uint32_t kOneBits = 0x3F800000u;  // 1.0f
    static constexpr std::uint32_t kTwoBits = 0x40000000u;  // 2.0f
    static constexpr std::uint32_t kMantissaMask = 0x007FFFFFu;

    float fromTable(float v) const {
        // Index and fraction straight from the mantissa of 1 + u, u in [0, 1).
        const float u = (v - lower_) / range_;
        const std::uint32_t t = floatBits(u + 1.0f);
        // For the last floats below upper, 1 + u rounds to 2.0 and the mantissa reads 0:
        // that is the top of the table, not its bottom.
        if (t >= kTwoBits) return table_[CoefficientTable::kIntervals];
        const std::uint32_t m = t & kMantissaMask;
        const std::uint32_t k = m >> fractionBits_;
        const float q = bitsFloat(kOneBits | ((m & static_cast<std::uint32_t>(fractionMask_)) << indexBits_)) - 1.0f;
        return (table_[k + 1] - table_[k]) * q + table_[k];
    }
    float outsideTable(float v) const;

    float upper_;
    float lower_;
    float range_;
    float coefficientAtUpper_;
    float processingRate_;
    std::int32_t indexBits_;
    std::int32_t fractionBits_;
    std::int32_t fractionMask_;
    const float* table_;
};

}  // namespace tq
