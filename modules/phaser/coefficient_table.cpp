/*
 * Builds the per-rate tables of all-pass coefficients, exp(-2pi * 440 * 2^(10c - 5) / rate), and
 * shares one table per processing rate. The value 440 * 2^(10c - 5) equals the map's 13.75 *
 * 2^(10c).
 */
#include "coefficient_table.h"

#include <cmath>
#include <memory>
#include <new>

#include "frequency_map.h"
#include "rate_table_registry.h"

namespace tq {

CoefficientTable::CoefficientTable(float lower, float range, float processingRate) : processingRate_(processingRate) {
    // 2pi in single precision; the rest in extended precision.
    const long double k = -6.2831854820251465L * 440.0L;
    const long double r = processingRate;
    // c is advanced by a double step rather than recomputed from i, so later entries carry
    // accumulated rounding.
    const double step = static_cast<double>(range) / kIntervals;
    double c = lower;
    for (int i = 0; i < kEntries; ++i) {
        entries_[i] = static_cast<float>(std::exp(k * std::exp2(10.0L * c - 5.0L) / r));
        c += step;
    }
}

const CoefficientTable* CoefficientTable::forRate(float processingRate) {
    static RateTableRegistry<CoefficientTable> registry;
    // The factory covers kLower up to the rate's upper value. A failed nothrow allocation gives a
    // null pointer, which is what forRate returns.
    return registry.find(processingRate, [processingRate] {
        const float upper = FrequencyMap::upperFor(processingRate);
        return std::unique_ptr<CoefficientTable>(
            new (std::nothrow) CoefficientTable(FrequencyMap::kLower, upper - FrequencyMap::kLower, processingRate));
    });
}

}  // namespace tq
