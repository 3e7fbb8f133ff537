// A float's bit pattern and back, without breaking aliasing rules.
#pragma once

#include <cstdint>
#include <cstring>

namespace tq {

inline std::uint32_t floatBits(float x) {
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float bitsFloat(std::uint32_t b) {
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

}  // namespace tq
