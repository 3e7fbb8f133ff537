// The memory of a delay line: a zeroed buffer of a fixed length and the position of its head.
// How the line is read, written and stepped is up to its owner.
#pragma once

#include <algorithm>
#include <memory>
#include <new>

namespace tq {

class DelayLine {
public:
    // A zeroed line of `length` samples (at least one), the head at 0. False when memory is short;
    // the line is then empty (length 0).
    bool allocate(int length) {
        release();
        length = std::max(length, 1);
        buffer_.reset(new (std::nothrow) float[length]());
        if (!buffer_) return false;
        length_ = length;
        return true;
    }
    void release() {
        buffer_.reset();
        length_ = 0;
        position_ = 0;
    }
    // Zeroes every sample; the head stays where it is.
    void clear() { std::fill(buffer_.get(), buffer_.get() + length_, 0.0f); }

    float* data() { return buffer_.get(); }
    const float* data() const { return buffer_.get(); }
    int length() const { return length_; }
    int position() const { return position_; }
    void setPosition(int position) { position_ = position; }

private:
    std::unique_ptr<float[]> buffer_;
    int length_ = 0;
    int position_ = 0;
};

}  // namespace tq
