// Cascade of 2x half-band stages, one chain up and one chain down.
#pragma once

#include <cstdint>

#include "aligned.h"
#include "half_band_stage.h"

namespace tq {
namespace clipper {

struct Oversampler : Aligned16 {
    std::int32_t stageCount = 0;  // log2 of factor
    std::int32_t factor = 0;
    HalfBandStage** down = nullptr;  // element k works between rates 2^k and 2^(k+1)
    HalfBandStage** up = nullptr;

    // Every section starts at zero. Null when any allocation fails or factor < 2.
    static Oversampler* create(int factor);
    static void destroy(Oversampler* os);
};

}  // namespace clipper
}  // namespace tq
