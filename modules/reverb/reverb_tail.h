// The test behind the module's tail watch: has a block of output died away?
#pragma once

namespace tq {
namespace reverb {

// True when no sample of either channel has one of the two highest exponent bits set, that is
// every magnitude is below 2^-63 and none is an infinity or NaN. Scans from the end of the block,
// where a decaying tail is quietest, and stops at the first loud sample.
bool outputIsQuiet(const float* left, const float* right, int count);

}  // namespace reverb
}  // namespace tq
