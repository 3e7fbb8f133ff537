// The tiny constant that keeps the recirculating reverb state out of the denormal range.
#pragma once

namespace tq {
namespace reverb {

// Added to every comb output and taken off every all-pass read: decaying values settle on
// a level made of it instead of sinking into denormals, so no processor mode is needed.
constexpr float kEpsilon = 1e-23f;

}  // namespace reverb
}  // namespace tq
