// Stereo waveshaper path: drive, 4x oversampling through two half-band stages each way,
// one of six curves, output compensation and dry/wet. Channel 1 rides in lane 0 of every
// vector, channel 2 in lane 1; lanes 2 and 3 carry no channel and never reach an output.
#pragma once

#include "aligned.h"
#include "float4.h"
#include "oversampler.h"

namespace tq {
namespace clipper {

constexpr int kOversampling = 4;
constexpr float kBias = 1.0e-18f;      // keeps the recursive states clear of denormals in silence
constexpr float kOutputScale = 0.25f;  // undoes the gain of 2 of each decimating stage

struct ClipperState : Aligned16 {
    Oversampler* oversampler = nullptr;  // from build() on
    float4 wet;
    float4 dry;
    float4 oversampled[4];  // the last sample's four values at the high rate, after the curve
    float4 outputScale;
    float4 drive;
    float4 bias;
    float4 compensation;

    // 16-byte aligned; the path is not built yet, so destroy() has no oversampler to free.
    static ClipperState* create();
    static void destroy(ClipperState* state);

    // Builds a fresh oversampler (all sections zero) and the fixed vectors. Drive, wet and
    // dry take the values of Amount 0 and Dry/Wet 0. False when an allocation failed; the
    // path then stays unbuilt and every step passes the input through.
    bool build();
    bool built() const { return oversampler != nullptr; }

    // Amount is not limited; Dry/Wet is limited to [0, 1], and NaN counts as 0 (dry only).
    void updateClipControls(float amount, float dryWet);

    // One base-rate sample. A mode outside 0..5 passes the input through and leaves the
    // filter states as they are.
    void clipStep(int mode, float in1, float in2, float& out1, float& out2);

    // clipStep over count samples with the sections held in registers; bit for bit the
    // same results. Inputs and outputs may be the same buffers. If the states turn
    // non-finite (NaN or infinite input, runaway Amount), they restart from zero after the
    // block, so a bad sample cannot silence the path for good.
    void clipBlock(int mode, const float* in1, const float* in2, float* out1, float* out2, int count);
};

}  // namespace clipper
}  // namespace tq
