// Keeps one dtAudio output at a held value: each change is reported once as statusOneChange
// and written into the buffer for one block size of samples, then the buffer is left alone.
#pragma once

#include <cstdint>

class TQModule_base;

class HeldValueOutput {
public:
    HeldValueOutput(TQModule_base* owner, int32_t pinIndex) : owner_(owner), pinIndex_(pinIndex) {}

    // The pin's variable: the host stores the output buffer's address here.
    float** bufferField() { return &buffer_; }
    float value() const { return value_; }

    // A NaN never equals the held value, so it is always reported.
    void setValue(int32_t clock, float v);
    void fill(int32_t offset, int32_t count);

private:
    float* buffer_ = nullptr;
    float value_ = 0.0f;
    TQModule_base* owner_;
    int32_t pinIndex_;
    int32_t remaining_ = 200;
};
