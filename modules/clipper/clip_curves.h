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

constexpr float kSineCubic = -0.148148149f;  // nearest single to -4/27

// Far out the curve is +-1 within a rounding; v is limited to +-1e18 there, where v * v and
// h * v still fit a float (both overflow near 1.8e19, and inf / inf would be NaN). Up to that
// limit, the result is what the plain formula gives.
constexpr float kSimpleInputLimit = 1e18f;

// The curves' constants, one value in every lane. The oversampling loop runs two curves per
// sample beside its recurrences; from memory, each constant is one operand there on i686.
namespace curve_constants {
extern const MemoryConstant kOne, kMinusOne, kTwo, kQuarter, kMinusQuarter, kSignBit;
extern const MemoryConstant kSimpleLow, kSimpleHigh, kSineLow, kSineHigh, kSineCubicRow;
}  // namespace curve_constants

// Smaller of hi and v first, then larger of lo and that.
inline float4 limit(float4 v, const MemoryConstant& lo, const MemoryConstant& hi) { return max(lo(), min(hi(), v)); }

inline float4 signBit(float4 v) { return v & curve_constants::kSignBit(); }
inline float4 magnitude(float4 v) { return andNot(curve_constants::kSignBit(), v); }

template <int Mode>
inline float4 clipCurve(float4 v);

template <>
inline float4 clipCurve<kModeSimple>(float4 x) {
    using namespace curve_constants;
    const float4 v = limit(x, kSimpleLow, kSimpleHigh);
    const float4 h = magnitude(v) + kOne();
    return (h * v) / (v * v + h);
}

template <>
inline float4 clipCurve<kModeFold>(float4 v) {
    using namespace curve_constants;
    return v / (v * v * kQuarter() + kOne());
}

template <>
inline float4 clipCurve<kModeSine>(float4 v) {
    using namespace curve_constants;
    const float4 c = limit(v, kSineLow, kSineHigh);
    return (c * c * kSineCubicRow() + kOne()) * c;
}

template <>
inline float4 clipCurve<kModeInvSqrt>(float4 v) {
    return rsqrtApprox(v * v + curve_constants::kOne()) * v;
}

// c = v limited to [-2, 2]; m = c * c * (-0.25) + |c|; the sign of c put on m. Worked on
// |c| = min(2, |v|), which squares to the same bits and has the same sign as c; m is never
// negative there, so or-ing the sign bit in is enough.
template <>
inline float4 clipCurve<kModeSqrAbs>(float4 v) {
    using namespace curve_constants;
    const float4 a = min(kTwo(), magnitude(v));
    const float4 m = a * a * kMinusQuarter() + a;
    return m | signBit(v);
}

template <>
inline float4 clipCurve<kModeClip>(float4 v) {
    return limit(v, curve_constants::kMinusOne, curve_constants::kOne);
}

// Run-time choice, for tests and single values; the sample loops use the templates.
// An unknown mode returns v unchanged.
float4 clipCurve(int mode, float4 v);

}  // namespace clipper
}  // namespace tq
