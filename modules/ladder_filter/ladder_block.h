// The buffers of one block of the dual ladder module, for DualLadderFilter::processBlock.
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

}  // namespace tq
