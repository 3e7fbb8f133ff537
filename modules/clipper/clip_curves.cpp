/*
 * Defines the constant rows that the inline curves read from memory, and the run-time dispatcher
 * that maps a mode number onto the compile-time curves.
 */
#include "clip_curves.h"

namespace tq {
namespace clipper {

namespace curve_constants {
const MemoryConstant kOne = MemoryConstant::splat(1.0f);
const MemoryConstant kMinusOne = MemoryConstant::splat(-1.0f);
const MemoryConstant kTwo = MemoryConstant::splat(2.0f);
const MemoryConstant kQuarter = MemoryConstant::splat(0.25f);
const MemoryConstant kMinusQuarter = MemoryConstant::splat(-0.25f);
// Minus zero has only the sign bit set, which makes this the mask that signBit keeps and magnitude
// clears.
const MemoryConstant kSignBit = MemoryConstant::splat(-0.0f);
// The Simple curve limits its input to these bounds before squaring.
const MemoryConstant kSimpleLow = MemoryConstant::splat(-kSimpleInputLimit);
const MemoryConstant kSimpleHigh = MemoryConstant::splat(kSimpleInputLimit);
const MemoryConstant kSineLow = MemoryConstant::splat(-1.5f);
const MemoryConstant kSineHigh = MemoryConstant::splat(1.5f);
const MemoryConstant kSineCubicRow = MemoryConstant::splat(kSineCubic);
}  // namespace curve_constants

// Each case calls the same inline template that the sample loops instantiate, so a single value
// gets the same result as in a block.
float4 clipCurve(int mode, float4 v) {
    switch (mode) {
        case kModeSimple:
            return clipCurve<kModeSimple>(v);
        case kModeFold:
            return clipCurve<kModeFold>(v);
        case kModeSine:
            return clipCurve<kModeSine>(v);
        case kModeInvSqrt:
            return clipCurve<kModeInvSqrt>(v);
        case kModeSqrAbs:
            return clipCurve<kModeSqrAbs>(v);
        case kModeClip:
            return clipCurve<kModeClip>(v);
        default:
            return v;
    }
}

}  // namespace clipper
}  // namespace tq
