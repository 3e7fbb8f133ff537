#include "reverb_tail.h"

#include <cstdint>

#include "float4.h"
#include "float_bits.h"

namespace tq {
namespace reverb {

namespace {

constexpr uint32_t kLoudBits = 0x60000000u;

bool loud(float x) { return (floatBits(x) & kLoudBits) != 0; }

}  // namespace

bool outputIsQuiet(const float* left, const float* right, int count) {
    // The masked patterns 0, 2^-63, 2 and 2^65 are ordinary floats, so a float compare with zero
    // tells them apart.
    const float4 loudBits(bitsFloat(kLoudBits));
    const float4 zero = float4::zero();
    int i = count;
    for (; i >= 4; i -= 4) {
        const float4 either = float4::loadu(left + i - 4) | float4::loadu(right + i - 4);
        if (moveMask(cmpEq(either & loudBits, zero)) != 0xF) return false;
    }
    while (i > 0) {
        --i;
        if (loud(left[i]) || loud(right[i])) return false;
    }
    return true;
}

}  // namespace reverb
}  // namespace tq
