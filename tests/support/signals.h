// Test signals shared by the module tests.
#pragma once

#include <vector>

namespace tqtest {

// Deterministic white noise in [-0.5, 0.5), the same on every platform.
inline std::vector<float> noise(int n, unsigned seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return v;
}

}  // namespace tqtest
