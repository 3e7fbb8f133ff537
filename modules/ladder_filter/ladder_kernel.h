// The ladder loop itself, on a register copy of the filter state, and the tap formulas. Shared
// by the per-sample operations and the block loop so that both give the same bits.
//
// sat(z) = z / (1 + 0.25 z^2) is evaluated as z * rcp(1 + h*h) with h = z / 2. Scaling by a power
// of two is exact, so h can be carried beside each state (h += (g/2) * delta, in parallel with
// s += g * delta) and the curve starts as soon as the state is known, one multiply earlier,
// with results identical to the plain formula. The same holds for the averaged second section:
// g * ((a + b) * 0.5 - s) == (g/2) * ((a + b) - 2s).
#pragma once

#include "float4.h"

namespace tq {
namespace ladder {

inline float4 satOfHalf(float4 z, float4 h) { return z * rcpApprox(float4(1.0f) + h * h); }

struct Coefs {
    float4 g, gHalf, gQuarter, k, kHalf;

    Coefs(float4 g_, float4 k_)
        : g(g_), gHalf(g_ * float4(0.5f)), gQuarter(g_ * float4(0.25f)), k(k_), kHalf(k_ * float4(0.5f)) {}
};

struct State {
    float4 s1, s2, s3, s4;
    float4 t1, t2, t3, t4;
    float4 h1, h2, h3, h4;  // exactly s / 2

    State(float4 a1, float4 a2, float4 a3, float4 a4, float4 b1, float4 b2, float4 b3, float4 b4)
        : s1(a1), s2(a2), s3(a3), s4(a4), t1(b1), t2(b2), t3(b3), t4(b4), h1(a1 * float4(0.5f)), h2(a2 * float4(0.5f)),
          h3(a3 * float4(0.5f)), h4(a4 * float4(0.5f)) {}
};

// One pass of the loop; returns u. xHalf is exactly x / 2.
template <bool kFiveStage>
inline float4 pass(State& st, const Coefs& c, float4 x, float4 xHalf) {
    const float4 one(1.0f);
    const float4 u = x - c.k * st.s4;
    const float4 uHalf = xHalf - c.kHalf * st.s4;
    const float4 su = u * rcpApprox(one + uHalf * uHalf);
    if (kFiveStage) {
        const float4 d1 = su - st.t1;
        st.s1 += c.g * d1;
        st.h1 += c.gHalf * d1;
        const float4 t1old = st.t1;
        st.t1 = satOfHalf(st.s1, st.h1);

        const float4 d2 = (st.t1 + t1old) - (st.t2 + st.t2);
        st.s2 += c.gHalf * d2;
        st.h2 += c.gQuarter * d2;
        st.t2 = satOfHalf(st.s2, st.h2);

        const float4 d3 = st.t2 - st.t3;
        st.s3 += c.g * d3;
        st.h3 += c.gHalf * d3;
        st.t3 = satOfHalf(st.s3, st.h3);
    } else {
        const float4 s1new = st.s1 + c.g * (su - st.s1);
        st.s2 += c.gHalf * ((st.s1 + s1new) - (st.s2 + st.s2));
        st.s1 = s1new;
        st.s3 += c.g * (st.s2 - st.s3);
    }
    const float4 d4 = (kFiveStage ? st.t3 : st.s3) - st.t4;
    st.s4 += c.g * d4;
    st.h4 += c.gHalf * d4;
    st.t4 = satOfHalf(st.s4, st.h4);
    return u;
}

// The taps, each filter mode's output from the states after the second pass. u is that pass's
// feedback-subtracted input; last is s4 with five stages and t4 with two-point saturation.
inline float4 bandPass24(float4 s2, float4 s3, float4 last) { return (s2 - float4(2.0f) * s3) + last; }
inline float4 bandPass12(float4 s1, float4 s2) { return s1 - s2; }
inline float4 highPass24(float4 s1, float4 s2, float4 s3, float4 u, float4 driveComp) {
    return (((s2 - s1) * float4(3.0f) + u) - s3) * driveComp;
}
inline float4 highPass12(float4 s1, float4 u, float4 driveComp) { return (u - s1) * driveComp; }

}  // namespace ladder
}  // namespace tq
