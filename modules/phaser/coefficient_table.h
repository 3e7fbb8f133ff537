// Section coefficients sampled over the frequency-value range of one processing rate.
#pragma once

namespace tq {

class CoefficientTable {
public:
    static constexpr int kIntervals = 1024;
    static constexpr int kEntries = kIntervals + 1;

    // Entry i is the coefficient for lower + i * (range / 1024) at processingRate.
    CoefficientTable(float lower, float range, float processingRate);

    // The shared table of one processing rate, filled on first request; null when memory ran
    // out (nothing is thrown). Takes a lock: call it when an instance opens, never on the audio
    // path. The table lives as long as the library.
    static const CoefficientTable* forRate(float processingRate);

    const float* entries() const { return entries_; }
    float processingRate() const { return processingRate_; }

private:
    float processingRate_;
    float entries_[kEntries];
};

}  // namespace tq
