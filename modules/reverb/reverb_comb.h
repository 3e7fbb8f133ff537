// One damped feedback comb: a delay line whose recirculation runs through a one-pole low-pass.
#pragma once

#include "delay_line.h"
#include "reverb_epsilon.h"

namespace tq {
namespace reverb {

class CombFilter {
public:
    // Allocates a zeroed line of `length` samples (at least one) and resets state and position.
    // False when memory is short; the comb is then empty and must not be run.
    bool allocate(int length) {
        state_ = 0.0f;
        return line_.allocate(length);
    }
    void release() {
        state_ = 0.0f;
        line_.release();
    }
    // Zeroes the line; the filter state and the position are kept.
    void clear() { line_.clear(); }

    void setFeedback(float feedback) { feedback_ = feedback; }
    void setDamp(float damp) {
        damp1_ = damp;
        damp2_ = 1.0f - damp;
    }

    // One sample. The output is the delayed sample plus the epsilon.
    float process(float input) {
        float* const line = line_.data();
        int at = line_.position();
        const float y = line[at] + kEpsilon;
        state_ = y * damp2_ + state_ * damp1_;
        line[at] = input + state_ * feedback_;
        if (++at >= line_.length()) at = 0;
        line_.setPosition(at);
        return y;
    }

    // Block access for the network's vector kernel: it works on head()[0 .. remaining()-1]
    // directly, then hands back the filter state and the number of samples it consumed.
    float* head() { return line_.data() + line_.position(); }
    int remaining() const { return line_.length() - line_.position(); }
    void setState(float state) { state_ = state; }
    void advance(int count) {
        int at = line_.position() + count;
        if (at >= line_.length()) at -= line_.length();
        line_.setPosition(at);
    }

    float feedback() const { return feedback_; }
    float state() const { return state_; }
    float damp1() const { return damp1_; }
    float damp2() const { return damp2_; }
    const DelayLine& line() const { return line_; }

private:
    float feedback_ = 0.0f;
    float state_ = 0.0f;
    float damp1_ = 0.0f;
    float damp2_ = 1.0f;
    DelayLine line_;
};

}  // namespace reverb
}  // namespace tq
