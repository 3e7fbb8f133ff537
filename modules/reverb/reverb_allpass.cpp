#include "reverb_allpass.h"

#include <algorithm>

#include "float4.h"

namespace tq {
namespace reverb {

bool AllpassFilter::allocate(int length) {
    release();
    return line_.allocate(length);
}

void AllpassFilter::release() {
    line_.release();
    position_ = 0;
}

void AllpassFilter::processBlock(float* signal, int count) {
    const float4 eps(kEpsilon);
    const float4 half(0.5f);
    while (count > 0) {
        if (position_ >= line_.length()) position_ = 0;
        const int n = std::min(count, line_.length() - position_);
        float* line = line_.data() + position_;
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            const float4 x = float4::loadu(signal + i);
            const float4 b = float4::loadu(line + i) - eps;
            (x + b * half).storeu(line + i);
            (b - x).storeu(signal + i);
        }
        for (; i < n; ++i) {
            const float x = signal[i];
            const float b = line[i] - kEpsilon;
            line[i] = x + b * 0.5f;
            signal[i] = b - x;
        }
        position_ += n;
        signal += n;
        count -= n;
    }
}

}  // namespace reverb
}  // namespace tq
