// The sample loop of the dual ladder module on plain buffers: routes the four inputs into the
// engine's lanes, runs the engine, picks each filter's tap and mixes both filters to stereo.
#pragma once

#include "dual_ladder_filter.h"

namespace tq {

// Every pointer is already offset to the first sample of the block.
struct LadderBlockIO {
    const float* in1L;
    const float* in1R;
    const float* in2L;
    const float* in2R;
    const float* gain1;
    const float* gain2;
    float* outL;
    float* outR;
};

// Uses the coefficients as they stand; allocates nothing and takes no lock.
void processLadderBlock(DualLadderFilter& f, const LadderBlockIO& io, int count);

}  // namespace tq
