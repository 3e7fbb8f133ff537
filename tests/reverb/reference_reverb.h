// A literal, one-sample-at-a-time model of the reverb network for the engine tests to compare
// against: every step in the written order, lengths handed in rather than derived.
#pragma once

#include <cstdint>
#include <vector>

namespace reverbtest {

// Added to every comb read and subtracted from every all-pass read, so the model's sums match the
// engine's bit for bit.
constexpr float kEps = 1e-23f;

// Delay lengths in samples for each channel. preDelaySize must be a power of two, because the
// constructor uses preDelaySize - 1 as a wrap mask: 16384 gives 16383.
struct Lengths {
    int combLeft[8], combRight[8], allpassLeft[4], allpassRight[4];
    int preDelaySize;
};

// The lengths at 44.1 kHz and at 48 kHz.
inline const Lengths kLengths44k = {{701, 913, 1009, 1233, 1301, 1554, 1601, 1878},
                                    {751, 853, 1081, 1151, 1393, 1451, 1715, 1753},
                                    {251, 517, 601, 944},
                                    {301, 431, 721, 787},
                                    16384};
inline const Lengths kLengths48k = {{762, 994, 1098, 1342, 1416, 1692, 1742, 2044},
                                    {817, 928, 1176, 1252, 1517, 1579, 1867, 1908},
                                    {273, 562, 654, 1027},
                                    {327, 469, 784, 856},
                                    16384};

// A feedback comb with a one-pole low-pass inside the loop. The filter state is y * damp2 + state
// * damp1, and state * feedback is added to the input before it is written back. For example, damp
// 0.5 gives damp1 0.2 and damp2 0.8. The buffer must not be empty.
struct RefComb {
    std::vector<float> buffer;
    int position = 0;
    float state = 0.0f, feedback = 0.0f, damp1 = 0.0f, damp2 = 1.0f;

    float step(float input) {
        float y = buffer[position] + kEps;
        state = y * damp2 + state * damp1;
        buffer[position] = input + state * feedback;
        position = position + 1;
        if (position == static_cast<int>(buffer.size())) position = 0;
        return y;
    }
};

// Position wraps before the read rather than after the write. The step writes input + 0.5 *
// delayed and returns delayed - input.
struct RefAllpass {
    std::vector<float> buffer;
    int position = 0;

    float step(float input) {
        if (position >= static_cast<int>(buffer.size())) position = 0;
        float b = buffer[position] - kEps;
        buffer[position] = input + b * 0.5f;
        position = position + 1;
        return b - input;
    }
};

class RefNetwork {
public:
    // Each setter calls update(), so the mixing gains and comb coefficients are set by the end.
    // With mix 0, dry is about 0.99957 and wet is about 0.00043.
    explicit RefNetwork(const Lengths& l) {
        for (int k = 0; k < 8; ++k) {
            combs[k].buffer.assign(l.combLeft[k], 0.0f);
            combs[8 + k].buffer.assign(l.combRight[k], 0.0f);
        }
        for (int k = 0; k < 4; ++k) {
            allpasses[k].buffer.assign(l.allpassLeft[k], 0.0f);
            allpasses[4 + k].buffer.assign(l.allpassRight[k], 0.0f);
        }
        mask = l.preDelaySize - 1;
        left.assign(l.preDelaySize, 0.0f);
        right.assign(l.preDelaySize, 0.0f);
        setMix(0.0f);
        setRoomSize(0.5f);
        setDamp(0.5f);
        setWidth(1.0f);
    }

    void setRoomSize(float x) {
        // The same curve at x = 1 gives about 0.998. At x = 0.5 it gives 0.873, and at x = 0 it
        // gives -0.002. Inputs above 1, or near -1/6, would overshoot, so the clamp keeps the
        // feedback magnitude at or below that limit.
        float limit = (6.0f - 1.0f / (1.0f + 0.16666667f)) * 0.19444445f - 0.002f;
        roomSize = (6.0f - 1.0f / (x + 0.16666667f)) * 0.19444445f - 0.002f;
        if (roomSize != roomSize) roomSize = (6.0f - 1.0f / 0.16666667f) * 0.19444445f - 0.002f;  // NaN: as 0
        if (roomSize > limit) roomSize = limit;
        if (roomSize < -limit) roomSize = -limit;
        update();
    }
    void setDamp(float x) {
        damp = x * 0.4f;
        // NaN fails both comparisons, so it lands on 0. The result stays in [0, 0.4].
        damp = damp > 0.4f ? 0.4f : (damp > 0.0f ? damp : 0.0f);  // NaN and negatives: 0
        update();
    }
    void setWidth(float x) { width = x, update(); }
    void setMix(float x) { mix = x, update(); }
    void setPreDelay(int32_t samples) { preDelay = samples < mask ? samples : mask; }

    // A cubic in b = 1 - mix. Mix 1 gives dry 0 and wet 1. Width 1 makes wet2 zero, so there is no
    // crossfeed.
    void update() {
        float b = 1.0f - mix;
        dry = ((-0.4413f * b - 0.17255f) * b + 1.613419f) * b;
        float wet = 1.0f - dry;
        wet1 = wet * ((width + 1.0f) * 0.5f);
        wet2 = wet * ((1.0f - width) * 0.5f);
        for (RefComb& c : combs) {
            c.feedback = roomSize;
            c.damp1 = damp;
            c.damp2 = 1.0f - damp;
        }
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, int count) {
        for (int i = 0; i < count; ++i) {
            left[writeIndex] = inL[i];
            right[writeIndex] = inR[i];
            // The unsigned subtraction followed by the mask wraps behind the write point. For
            // example, writeIndex 3 and preDelay 10 read index 16377. A preDelay of 0 reads the
            // sample just written.
            int r = static_cast<int>((static_cast<uint32_t>(writeIndex) - static_cast<uint32_t>(preDelay)) &
                                     static_cast<uint32_t>(mask));
            float a = left[r] * gain, c = right[r] * gain;
            writeIndex = (writeIndex + 1) & mask;
            float sumL = 0.0f, sumR = 0.0f;
            // All eight combs of a channel take the same scaled input in parallel. Their sum then
            // passes through that channel's four all-passes in series.
            for (int k = 0; k < 8; ++k) sumL += combs[k].step(a);
            for (int k = 0; k < 8; ++k) sumR += combs[8 + k].step(c);
            float L = sumL, R = sumR;
            for (int k = 0; k < 4; ++k) L = allpasses[k].step(L);
            for (int k = 0; k < 4; ++k) R = allpasses[4 + k].step(R);
            float l = inL[i], rr = inR[i];
            // wet2 mixes in the other channel's wet signal. The dry path uses the undelayed input.
            outL[i] = wet1 * L + dry * l + wet2 * R;
            outR[i] = wet1 * R + dry * rr + wet2 * L;
        }
    }

    float gain = 0.015f, roomSize = 0, damp = 0, mix = 0, wet1 = 0, wet2 = 0, dry = 0, width = 0;
    int32_t preDelay = 0;
    int mask = 0, writeIndex = 0;
    std::vector<float> left, right;
    RefComb combs[16];
    RefAllpass allpasses[8];
};

}  // namespace reverbtest
