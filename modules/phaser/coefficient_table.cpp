#include "coefficient_table.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "frequency_map.h"

namespace tq {

CoefficientTable::CoefficientTable(float lower, float range, float processingRate)
    : processingRate_(processingRate) {
    // 2pi in single precision; the rest in extended precision.
    const long double k = -6.2831854820251465L * 440.0L;
    const long double r = processingRate;
    const double step = static_cast<double>(range) / kIntervals;
    double c = lower;
    for (int i = 0; i < kEntries; ++i) {
        entries_[i] = static_cast<float>(std::exp(k * std::exp2(10.0L * c - 5.0L) / r));
        c += step;
    }
}

const CoefficientTable* CoefficientTable::forRate(float processingRate) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<CoefficientTable>> tables;

    // Keyed by bit pattern so that a NaN rate finds its own table again.
    auto bits = [](float x) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    const std::uint32_t key = bits(processingRate);

    std::lock_guard<std::mutex> guard(lock);
    for (const auto& t : tables) {
        if (bits(t->processingRate()) == key) return t.get();
    }
    const float upper = FrequencyMap::upperFor(processingRate);
    std::unique_ptr<CoefficientTable> table(
        new (std::nothrow) CoefficientTable(FrequencyMap::kLower, upper - FrequencyMap::kLower, processingRate));
    if (!table) return nullptr;
    try {
        tables.push_back(std::move(table));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the registry stays as it was; a later open may try again
    }
    return tables.back().get();
}

}  // namespace tq
