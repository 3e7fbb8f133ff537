// The two audio outputs of a stereo module and their side of the status protocol: they are
// announced streaming together, and the idle process function writes zeros for one block size,
// then reports both outputs settled and asks the host for sleep on every call. Also the plumbing
// every stereo module shares: whether its inputs are silent, and the bit-exact bypass copy.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tq_module_base.h"

class StereoOutput {
public:
    // bufferLeft and bufferRight are the module's pin variables, where the host stores the
    // output buffers' addresses.
    StereoOutput(TQModule_base* owner, int32_t pinLeft, int32_t pinRight, float** bufferLeft, float** bufferRight)
        : owner_(owner), left_(pinLeft), right_(pinRight), bufferLeft_(bufferLeft), bufferRight_(bufferRight) {}

    // statusStreaming on both outputs at the current clock, unless the left one already reads it.
    void announceStreaming();
    // Starts the countdown of one block size of zeros; the module then selects its idle function.
    void beginSilence();
    // Starts the countdown and installs the module's idle process function F (which calls
    // writeSilence).
    template <auto F>
    void enterSilence() {
        beginSilence();
        owner_->setProcessFunction<F>();
    }
    // True when none of the pins streams and each holds 0 now (NaN is not silent).
    bool inputsSilent(std::initializer_list<int32_t> pins) const;
    // Copies the inputs to the outputs bit for bit (NaN payloads, -0.0) at memory-copy speed; an
    // output may be its input.
    void copyFrom(const float* left, const float* right, int32_t offset, int32_t count);
    // The idle process function's work. The countdown stops at 0, so however long a host keeps
    // calling a sleeping module it cannot wrap around.
    void writeSilence(int32_t offset, int32_t count);

private:
    TQModule_base* owner_;
    int32_t left_, right_;
    float** bufferLeft_;
    float** bufferRight_;
    int32_t silenceCountdown_ = 0;
};
