/*
 * Computes the map's fixed bounds and the coefficients that fall outside its table.
 */
#include "frequency_map.h"

#include <cmath>

namespace tq {

FrequencyMap::FrequencyMap(float processingRate, const CoefficientTable* table)
    : upper_(upperFor(processingRate)), lower_(kLower), range_(upper_ - lower_),
      coefficientAtUpper_(static_cast<float>(std::exp(-static_cast<double>(3.14159265358979f)))),
      processingRate_(processingRate), indexBits_(kIndexBits), fractionBits_(kFractionBits),
      fractionMask_(kFractionMask), table_(table ? table->entries() : nullptr) {}

float FrequencyMap::upperFor(float processingRate) {
    const float fs = processingRate * 0.5f;
    // Solves 13.75 * 2^(10v) = fs for v as (log2(fs / 440) + 5) / 10. For processingRate 88200, fs
    // is 44100 and v is about 1.1647.
    return (std::log10(fs * 0.0022727272f) / std::log10(2.0f) + 5.0f) * 0.1f;
}

float FrequencyMap::outsideTable(float v) const {
    if (v < lower_) {
        // Below the table: closed formula, 2pi * 13.75 in single precision, extended arithmetic.
        const long double a =
            std::exp(-86.393798828125L * std::exp2(10.0L * v) / static_cast<long double>(processingRate_));
        return static_cast<float>(a);
    }
    return coefficientAtUpper_;  // at or above upper, or NaN
}

}  // namespace tq
