// The stereo reverb engine: per channel a pre-delay, eight parallel damped combs and four
// series all-passes, then a width and dry/wet mix. Host-free; fed in blocks of plain arrays.
#pragma once

#include <cstdint>
#include <memory>

#include "reverb_allpass.h"
#include "reverb_comb.h"

namespace tq {
namespace reverb {

// Pre-delay in samples for a control value in pin scale (1.0 = 10 V = 10 ms): truncated toward
// zero; values beyond the 32-bit range saturate and NaN gives 0, so the result is always defined.
int preDelaySamples(float sampleRate, float value);

// The room-size mapping itself (pin scale to comb feedback).
constexpr float mapRoomSize(float x) { return (6.0f - 1.0f / (x + 0.16666667f)) * 0.19444445f - 0.002f; }
// setRoomSize limits the mapped feedback to +-(its value at 1.0), 0.998: from about 1.014 on the
// mapping passes 1, and just above its pole at -1/6 it falls below -1; the network would then
// grow without bound.
constexpr float kRoomSizeLimit = mapRoomSize(1.0f);

class ReverbNetwork {
public:
    static constexpr int kCombsPerChannel = 8;
    static constexpr int kAllpassesPerChannel = 4;
    // Highest rate init accepts; far beyond audio rates, it keeps every length in 32-bit range.
    static constexpr float kMaxSampleRate = 16777216.0f;

    ReverbNetwork() = default;
    ReverbNetwork(const ReverbNetwork&) = delete;
    ReverbNetwork& operator=(const ReverbNetwork&) = delete;

    // Builds every delay line for the rate and sets the initial parameters. False for a rate that
    // is not a positive finite number up to kMaxSampleRate, or when memory is short: the network
    // then holds no lines and process writes silence.
    bool init(float sampleRate);
    bool ready() const { return ready_; }

    // x in pin scale (1.0 = 10 V). Each stores its mapped value and calls update().
    void setRoomSize(float x);
    void setDamp(float x);
    void setWidth(float x);
    void setMix(float x);
    // Limited to preDelayMask from above only; a negative value wraps through the mask.
    void setPreDelay(int32_t samples);

    void update();
    // Zeroes every line and both pre-delay rings; filter states, positions and the write index stay.
    void clear();
    // Any of the arrays may be the same (in-place); count <= 0 does nothing.
    // Should the wet signal of a stretch come out infinite or NaN (such input, or parameters that
    // blew the network up), the lines, rings and filter states are zeroed after that stretch, so
    // the network does not stay poisoned once its input and parameters are finite again.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count);

    float gain() const { return gain_; }
    float roomSize() const { return roomSize_; }
    float damp() const { return damp_; }
    float mix() const { return mix_; }
    float wet1() const { return wet1_; }
    float wet2() const { return wet2_; }
    float dry() const { return dry_; }
    float width() const { return width_; }
    int32_t preDelay() const { return preDelay_; }
    int preDelaySize() const { return preDelaySize_; }
    int preDelayMask() const { return preDelayMask_; }
    int writeIndex() const { return writeIndex_; }
    // Left combs 0..7, then right 0..7; left all-passes 0..3, then right 0..3.
    const CombFilter& comb(int index) const { return combs_[index]; }
    const AllpassFilter& allpass(int index) const { return allpasses_[index]; }

private:
    // The network runs in stretches of at most kChunk samples through the scratch arrays below.
    static constexpr int kChunk = 256;

    void release();
    void feedPreDelay(const float* inLeft, const float* inRight, int count);
    void runCombs(int count);
    void runCombQuads(int offset, int count);
    void mixOutput(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) const;
    void recover();

    float gain_ = 0.015f;
    float roomSize_ = 0.0f;
    float damp_ = 0.0f;
    float mix_ = 0.0f;
    float wet1_ = 0.0f;
    float wet2_ = 0.0f;
    float dry_ = 0.0f;
    float width_ = 0.0f;
    int32_t preDelay_ = 0;
    int preDelaySize_ = 0;
    int preDelayMask_ = 0;
    std::unique_ptr<float[]> preDelayLeft_;
    std::unique_ptr<float[]> preDelayRight_;
    int writeIndex_ = 0;
    CombFilter combs_[2 * kCombsPerChannel];
    AllpassFilter allpasses_[2 * kAllpassesPerChannel];
    bool ready_ = false;

public:
    // One channel's scratch for a stretch: the pre-delayed, scaled input of its combs, then the
    // comb sums, which the all-passes turn into the wet signal in place. Both in one record, so
    // that the comb kernel reaches them through one address register (i686 has six).
    // Read with unaligned loads: the network may live inside an object from a plain new.
    struct Stretch {
        float feed[kChunk] = {};
        float wet[kChunk] = {};
    };

private:
    Stretch left_;
    Stretch right_;
};

}  // namespace reverb
}  // namespace tq
