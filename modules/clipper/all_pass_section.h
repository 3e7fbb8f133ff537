// First-order all-pass section in the variable z^-2 of a polyphase half-band branch.
#pragma once

#include "aligned.h"
#include "float4.h"

namespace tq {
namespace clipper {

struct AllPassSection : Aligned16 {
    float4 a;   // coefficient, equal in all lanes
    float4 x1;  // previous input
    float4 y1;  // previous output

    AllPassSection() = default;  // float4 members start at zero
    explicit AllPassSection(float coefficient) : a(coefficient) {}

    // Subtract, multiply, add, in this order: both builds must round alike.
    static float4 output(float4 a, float4 x, float4 x1, float4 y1) { return a * (x - y1) + x1; }

    float4 step(float4 x) {
        const float4 y = output(a, x, x1, y1);
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() {
        x1 = float4::zero();
        y1 = float4::zero();
    }
};

}  // namespace clipper
}  // namespace tq
