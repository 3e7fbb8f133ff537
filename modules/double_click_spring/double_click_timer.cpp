/*
 * Turns seconds or pin values into sample windows by saturating truncation. It also steps the
 * detector between idle and armed as presses and counted process calls arrive.
 */
#include "double_click_timer.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kIntMax = std::numeric_limits<int32_t>::max();
constexpr double kIntMin = std::numeric_limits<int32_t>::min();

// Truncation toward zero that stays defined for any double.
int32_t truncateSaturated(double v) {
    if (std::isnan(v)) return 0;
    // The comparisons are done in double, so a value outside the int32 range never reaches the
    // cast, where it would be undefined.
    if (v >= kIntMax) return std::numeric_limits<int32_t>::max();
    if (v <= kIntMin) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

// Two singles multiply exactly in double, so the truncation sees the true product.
int32_t DoubleClickTimer::defaultWindow(float sampleRate) {
    return truncateSaturated(static_cast<double>(sampleRate) * static_cast<double>(kDefaultSeconds));
}

int32_t DoubleClickTimer::windowFromPin(float value, float sampleRate) {
    const int32_t samples = truncateSaturated(static_cast<double>(value) * static_cast<double>(sampleRate));
    // Because the value is truncated before it is scaled by ten, every window taken from the pin
    // is a multiple of 10.
    return truncateSaturated(static_cast<double>(samples) * kSecondsPerUnit);
}

bool DoubleClickTimer::press() {
    if (armed_) {
        armed_ = false;
        elapsed_ = 0;
        return true;
    }
    armed_ = true;
    return false;
}

bool DoubleClickTimer::count(int32_t samples) {
    // The sum is taken in 64 bits and clamped to the int32 maximum, so a very long wait cannot
    // wrap to a negative count that would never reach the window.
    const int64_t sum = static_cast<int64_t>(elapsed_) + samples;
    elapsed_ =
        sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(sum);
    if (elapsed_ < window_) return false;
    reset();
    return true;
}
