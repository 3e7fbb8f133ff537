// Frequency value -> all-pass coefficient for one processing rate (twice the sample rate).
// A value v stands for 13.75 * 2^(10 v) Hz; the coefficient is exp(-2 pi f / rate).
#pragma once

#include <cstdint>

#include "aligned.h"
#include "coefficient_table.h"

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

    float coefficient(float v) const;

    float upper() const { return upper_; }
    float lower() const { return lower_; }
    float range() const { return range_; }
    float coefficientAtUpper() const { return coefficientAtUpper_; }
    float processingRate() const { return processingRate_; }

private:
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
