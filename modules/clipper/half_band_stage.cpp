/*
 * Allocates a stage and its two sections with non-throwing new; any failure returns null.
 */
#include "half_band_stage.h"

#include <new>

namespace tq {
namespace clipper {

HalfBandStage* HalfBandStage::create() {
    HalfBandStage* stage = new (std::nothrow) HalfBandStage;
    if (!stage) return nullptr;
    stage->a = new (std::nothrow) AllPassSection(kBranchACoefficient);
    stage->b = new (std::nothrow) AllPassSection(kBranchBCoefficient);
    // destroy skips null sections and frees the stage, so nothing is left allocated.
    if (!stage->a || !stage->b) {
        destroy(stage);
        return nullptr;
    }
    return stage;
}

void HalfBandStage::destroy(HalfBandStage* stage) {
    if (!stage) return;
    delete stage->a;
    delete stage->b;
    delete stage;
}

}  // namespace clipper
}  // namespace tq
