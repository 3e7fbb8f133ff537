#include "clip_curves.h"

namespace tq {
namespace clipper {

namespace curve_constants {
const MemoryConstant kOne{{1.0f, 1.0f, 1.0f, 1.0f}};
const MemoryConstant kMinusOne{{-1.0f, -1.0f, -1.0f, -1.0f}};
const MemoryConstant kTwo{{2.0f, 2.0f, 2.0f, 2.0f}};
const MemoryConstant kQuarter{{0.25f, 0.25f, 0.25f, 0.25f}};
const MemoryConstant kMinusQuarter{{-0.25f, -0.25f, -0.25f, -0.25f}};
const MemoryConstant kSignBit{{-0.0f, -0.0f, -0.0f, -0.0f}};
const MemoryConstant kSimpleLow{{-kSimpleInputLimit, -kSimpleInputLimit, -kSimpleInputLimit, -kSimpleInputLimit}};
const MemoryConstant kSimpleHigh{{kSimpleInputLimit, kSimpleInputLimit, kSimpleInputLimit, kSimpleInputLimit}};
const MemoryConstant kSineLow{{-1.5f, -1.5f, -1.5f, -1.5f}};
const MemoryConstant kSineHigh{{1.5f, 1.5f, 1.5f, 1.5f}};
const MemoryConstant kSineCubicRow{{kSineCubic, kSineCubic, kSineCubic, kSineCubic}};
}  // namespace curve_constants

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
