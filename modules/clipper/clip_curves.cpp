#include "clip_curves.h"

namespace tq {
namespace clipper {

float4 clipCurve(int mode, float4 v) {
    switch (mode) {
        case kModeSimple: return clipCurve<kModeSimple>(v);
        case kModeFold: return clipCurve<kModeFold>(v);
        case kModeSine: return clipCurve<kModeSine>(v);
        case kModeInvSqrt: return clipCurve<kModeInvSqrt>(v);
        case kModeSqrAbs: return clipCurve<kModeSqrAbs>(v);
        case kModeClip: return clipCurve<kModeClip>(v);
        default: return v;
    }
}

}  // namespace clipper
}  // namespace tq
