/*
 * Implements StereoOutput through the owner module's pins and host calls. writeSilence counts down
 * from the length beginSilence sets, and only then reports the outputs settled and sleeps.
 */
#include "stereo_output.h"

#include <cstring>

void StereoOutput::announceStreaming() {
    // The left output's status stands for both, because the pair is only ever sent together.
    if (owner_->pin(left_).getStatus() == statusStreaming) return;
    const int32_t clock = owner_->getSampleClock();
    owner_->pin(left_).sendStatus(clock, statusStreaming);
    owner_->pin(right_).sendStatus(clock, statusStreaming);
}

void StereoOutput::beginSilence() { silenceCountdown_ = owner_->getBlockSize(); }

void StereoOutput::writeSilence(int32_t offset, int32_t count) {
    for (int32_t i = offset; i < offset + count; ++i) {
        (*bufferLeft_)[i] = 0.0f;
        (*bufferRight_)[i] = 0.0f;
    }
    // Example: with block size 64 and calls of 32 samples, 64 becomes 32 and the call returns; the
    // next call reaches 0, reports statusOneChange and sleeps.
    if (silenceCountdown_ > 0) silenceCountdown_ -= count;
    if (silenceCountdown_ > 0) return;
    if (owner_->pin(left_).getStatus() != statusOneChange) {
        const int32_t clock = owner_->getSampleClock();
        owner_->pin(left_).sendStatus(clock, statusOneChange);
        owner_->pin(right_).sendStatus(clock, statusOneChange);
    }
    owner_->sleep();
}

bool StereoOutput::inputsSilent(std::initializer_list<int32_t> pins) const {
    for (int32_t p : pins) {
        TQPin& pin = owner_->pin(p);
        if (pin.getStatus() == statusStreaming || !(pin.valueNow() == 0.0f)) return false;
    }
    return true;
}

void StereoOutput::copyFrom(const float* left, const float* right, int32_t offset, int32_t count) {
    if (count <= 0) return;
    const auto bytes = sizeof(float) * static_cast<std::size_t>(count);
    // memmove rather than memcpy, because an output buffer may be the same memory as its input.
    std::memmove(*bufferLeft_ + offset, left + offset, bytes);
    std::memmove(*bufferRight_ + offset, right + offset, bytes);
}
