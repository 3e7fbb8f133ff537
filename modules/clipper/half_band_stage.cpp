#include "half_band_stage.h"

#include "aligned_object.h"

namespace tq {
namespace clipper {

HalfBandStage* HalfBandStage::create() {
    HalfBandStage* stage = newAligned<HalfBandStage>();
    if (!stage) return nullptr;
    stage->a = newAligned<AllPassSection>(kBranchACoefficient);
    stage->b = newAligned<AllPassSection>(kBranchBCoefficient);
    if (!stage->a || !stage->b) {
        destroy(stage);
        return nullptr;
    }
    return stage;
}

void HalfBandStage::destroy(HalfBandStage* stage) {
    if (!stage) return;
    deleteAligned(stage->a);
    deleteAligned(stage->b);
    deleteAligned(stage);
}

}  // namespace clipper
}  // namespace tq
