/*
 * Runs a chain of reverb all-pass stages in place, stretch by stretch. Each stretch ends where the
 * first line would wrap and is done four samples at a time with a scalar tail. Each line's
 * position is left advanced, so process() can continue from it.
 */
#include "reverb_allpass.h"

#include <algorithm>

#include "float4.h"

namespace tq {
namespace reverb {

template <int kStages>
void AllpassFilter::processChain(AllpassFilter* stages, float* signal, int count, FiniteCheck& finite) {
    // A copy the stores below cannot alias (float stores may reach any float), so it stays in a
    // register.
    FiniteCheck check = finite;
    const float4 eps(kEpsilon);
    const float4 half(0.5f);
    int at[kStages];
    for (int k = 0; k < kStages; ++k) at[k] = stages[k].line_.position();
    while (count > 0) {
        // A stretch ends where the first line wraps.
        int n = count;
        float* line[kStages];
        for (int k = 0; k < kStages; ++k) {
            // A position resting at the line's length, as process() or an earlier stretch leaves
            // it, wraps to 0 here, so n is always at least 1.
            if (at[k] >= stages[k].line_.length()) at[k] = 0;
            n = std::min(n, stages[k].line_.length() - at[k]);
            line[k] = stages[k].line_.data() + at[k];
        }
        int i = 0;
        // Each stage reads its four slots before writing them, the same per-slot order as the
        // scalar loop.
        for (; i + 4 <= n; i += 4) {
            float4 x = float4::loadu(signal + i);
            for (int k = 0; k < kStages; ++k) {
                const float4 b = float4::loadu(line[k] + i) - eps;
                const float4 y = b - x;
                (x + b * half).storeu(line[k] + i);
                x = y;
            }
            x.storeu(signal + i);
            check.add(x);
        }
        for (; i < n; ++i) {
            float x = signal[i];
            for (int k = 0; k < kStages; ++k) {
                const float b = line[k][i] - kEpsilon;
                const float y = b - x;
                line[k][i] = x + b * 0.5f;
                x = y;
            }
            signal[i] = x;
            check.add(x);
        }
        for (int k = 0; k < kStages; ++k) at[k] += n;
        signal += n;
        count -= n;
    }
    // Positions may be left equal to the length; the next call or process() wraps them.
    for (int k = 0; k < kStages; ++k) stages[k].line_.setPosition(at[k]);
    finite = check;
}

template void AllpassFilter::processChain<4>(AllpassFilter*, float*, int, FiniteCheck&);

}  // namespace reverb
}  // namespace tq
