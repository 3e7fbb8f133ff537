#include "frequency_map.h"

#include <cmath>

#include "float_bits.h"

namespace tq {

namespace {

constexpr std::uint32_t kOneBits = 0x3F800000u;  // 1.0f
constexpr std::uint32_t kTwoBits = 0x40000000u;  // 2.0f
constexpr std::uint32_t kMantissaMask = 0x007FFFFFu;

}  // namespace

FrequencyMap::FrequencyMap(float processingRate, const CoefficientTable* table)
    : upper_(upperFor(processingRate)), lower_(kLower), range_(upper_ - lower_),
      coefficientAtUpper_(static_cast<float>(std::exp(-static_cast<double>(3.14159265358979f)))),
      processingRate_(processingRate), indexBits_(kIndexBits), fractionBits_(kFractionBits),
      fractionMask_(kFractionMask), table_(table ? table->entries() : nullptr) {}

float FrequencyMap::upperFor(float processingRate) {
    const float fs = processingRate * 0.5f;
    return (std::log10(fs * 0.0022727272f) / std::log10(2.0f) + 5.0f) * 0.1f;
}

float FrequencyMap::coefficient(float v) const {
    if (v >= lower_ && v < upper_) {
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
    if (v < lower_) {
        // Below the table: closed formula, 2pi * 13.75 in single precision, extended arithmetic.
        const long double a =
            std::exp(-86.393798828125L * std::exp2(10.0L * v) / static_cast<long double>(processingRate_));
        return static_cast<float>(a);
    }
    return coefficientAtUpper_;  // at or above upper, or NaN
}

}  // namespace tq
