#include "reverb_comb.h"

#include <algorithm>
#include <new>

namespace tq {
namespace reverb {

bool CombFilter::allocate(int length) {
    release();
    length = std::max(length, 1);
    buffer_.reset(new (std::nothrow) float[length]());
    if (!buffer_) return false;
    length_ = length;
    return true;
}

void CombFilter::release() {
    buffer_.reset();
    length_ = 0;
    position_ = 0;
    state_ = 0.0f;
}

void CombFilter::clear() {
    std::fill(buffer_.get(), buffer_.get() + length_, 0.0f);
}

}  // namespace reverb
}  // namespace tq
