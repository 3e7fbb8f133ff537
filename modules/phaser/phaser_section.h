// First-order all-pass (z^-1 - a) / (1 - a z^-1) in four lanes (R, L, R, L).
#pragma once

#include "aligned.h"
#include "float4.h"

namespace tq {

struct alignas(16) PhaserSection : Aligned16 {
    float4 a;   // coefficient
    float4 x1;  // previous input
    float4 y1;  // previous output

    float4 step(float4 x) {
        const float4 y = a * (y1 - x) + x1;
        x1 = x;
        y1 = y;
        return y;
    }
};

}  // namespace tq
