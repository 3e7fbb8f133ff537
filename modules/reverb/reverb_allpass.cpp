#include "reverb_allpass.h"

#include <algorithm>

#include "float4.h"

namespace tq {
namespace reverb {

void AllpassFilter::processBlock(float* signal, int count) {
    const float4 eps(kEpsilon);
    const float4 half(0.5f);
    int at = line_.position();
    while (count > 0) {
        if (at >= line_.length()) at = 0;
        const int n = std::min(count, line_.length() - at);
        float* line = line_.data() + at;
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
        at += n;
        signal += n;
        count -= n;
    }
    line_.setPosition(at);
}

}  // namespace reverb
}  // namespace tq
