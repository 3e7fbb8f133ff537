/*
 * Releases a comb's line and resets its position and filter state, also before each new
 * allocation.
 */
#include "reverb_comb.h"

namespace tq {
namespace reverb {

bool CombFilter::allocate(int length) {
    release();
    return line_.allocate(length);
}

void CombFilter::release() {
    line_.release();
    position_ = 0;
    state_ = 0.0f;
}

}  // namespace reverb
}  // namespace tq
