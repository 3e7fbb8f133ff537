#include "reverb_allpass.h"

#include <algorithm>

#include "float4.h"

namespace tq {
namespace reverb {

void AllpassFilter::processBlock(float* signal, int count) {
    FiniteCheck unused;
    run<false>(signal, count, unused);
}

void AllpassFilter::processBlock(float* signal, int count, FiniteCheck& finite) { run<true>(signal, count, finite); }

template <bool kCheck>
void AllpassFilter::run(float* signal, int count, FiniteCheck& finite) {
    // A copy the stores below cannot alias (float stores may reach any float), so it stays in a
    // register.
    FiniteCheck check = finite;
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
            const float4 y = b - x;
            (x + b * half).storeu(line + i);
            y.storeu(signal + i);
            if (kCheck) check.add(y);
        }
        for (; i < n; ++i) {
            const float x = signal[i];
            const float b = line[i] - kEpsilon;
            const float y = b - x;
            line[i] = x + b * 0.5f;
            signal[i] = y;
            if (kCheck) check.add(y);
        }
        at += n;
        signal += n;
        count -= n;
    }
    line_.setPosition(at);
    finite = check;
}

}  // namespace reverb
}  // namespace tq
