// One series all-pass stage with a fixed feedback of one half.
#pragma once

#include "delay_line.h"
#include "float4.h"
#include "reverb_epsilon.h"

namespace tq {
namespace reverb {

class AllpassFilter {
public:
    // Allocates a zeroed line of `length` samples (at least one) and resets the position.
    // False when memory is short; the stage is then empty and must not be run.
    bool allocate(int length) { return line_.allocate(length); }
    void release() { line_.release(); }
    // Zeroes the line; the position is kept.
    void clear() { line_.clear(); }

    // One sample. The position wraps before the read, so after the last sample of the line it
    // rests at `length` until the next call.
    float process(float input) {
        float* const line = line_.data();
        int at = line_.position();
        if (at >= line_.length()) at = 0;
        const float b = line[at] - kEpsilon;
        line[at] = input + b * 0.5f;
        line_.setPosition(at + 1);
        return b - input;
    }

    // Runs `count` samples of `signal` in place through stages[0], stages[1], ... in one pass,
    // adding every output of the last stage to `finite`: the last stage checks the wet signal
    // on its way out. Each line is at least as long as any stretch handled at once, so no read
    // of a stretch sees a write of it and the stretch is computed four samples at a time; the
    // signal is loaded and stored once for all the stages.
    template <int kStages>
    static void processChain(AllpassFilter* stages, float* signal, int count, FiniteCheck& finite);

    float feedback() const { return feedback_; }
    const DelayLine& line() const { return line_; }

private:
    float feedback_ = 0.5f;
    DelayLine line_;
};

}  // namespace reverb
}  // namespace tq
