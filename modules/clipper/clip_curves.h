// The six transfer curves, lane by lane. All are odd with slope 1 at zero.
#pragma once

#include "float4.h"

namespace tq {
namespace clipper {

enum ClipMode : int {
    kModeSimple = 0,
    kModeFold = 1,
    kModeSine = 2,
    kModeInvSqrt = 3,
    kModeSqrAbs = 4,
    kModeClip = 5,
};
constexpr int kModeCount = 6;

inline bool isClipMode(int mode) { return mode >= 0 && mode < kModeCount; }

// Smaller of hi and v first, then larger of lo and that.
inline float4 limit(float4 v, float lo, float hi) { return max(float4(lo), min(float4(hi), v)); }

inline float4 signBit(float4 v) { return v & float4(-0.0f); }

constexpr float kSineCubic = -0.148148149f;  // nearest single to -4/27

template <int Mode>
inline float4 clipCurve(float4 v);

// Far out the curve is +-1 within a rounding; v is limited to +-1e18 there, where v * v and
// h * v still fit a float (both overflow near 1.8e19, and inf / inf would be NaN). Up to that
// limit, the result is what the plain formula gives.
constexpr float kSimpleInputLimit = 1e18f;

template <>
inline float4 clipCurve<kModeSimple>(float4 x) {
    const float4 v = limit(x, -kSimpleInputLimit, kSimpleInputLimit);
    const float4 h = abs(v) + float4(1.0f);
    return (h * v) / (v * v + h);
}

template <>
inline float4 clipCurve<kModeFold>(float4 v) {
    return v / (v * v * float4(0.25f) + float4(1.0f));
}

template <>
inline float4 clipCurve<kModeSine>(float4 v) {
    const float4 c = limit(v, -1.5f, 1.5f);
    return (c * c * float4(kSineCubic) + float4(1.0f)) * c;
}

template <>
inline float4 clipCurve<kModeInvSqrt>(float4 v) {
    return rsqrtApprox(v * v + float4(1.0f)) * v;
}

// c = v limited to [-2, 2]; m = c * c * (-0.25) + |c|; the sign of c put on m. Worked on
// |c| = min(2, |v|), which squares to the same bits and has the same sign as c; m is never
// negative there, so or-ing the sign bit in is enough.
template <>
inline float4 clipCurve<kModeSqrAbs>(float4 v) {
    const float4 a = min(float4(2.0f), abs(v));
    const float4 m = a * a * float4(-0.25f) + a;
    return m | signBit(v);
}

template <>
inline float4 clipCurve<kModeClip>(float4 v) {
    return limit(v, -1.0f, 1.0f);
}

// Run-time choice, for tests and single values; the sample loops use the templates.
// An unknown mode returns v unchanged.
float4 clipCurve(int mode, float4 v);

}  // namespace clipper
}  // namespace tq
