// One 2x half-band stage: two all-pass branches A and B. Interpolating, each input u gives
// A(u) then B(u); decimating, each pair p, q in time order gives B(p) + A(q), without the
// factor 0.5 (the path scales once at its end).
#pragma once

#include "aligned.h"
#include "all_pass_section.h"

namespace tq {
namespace clipper {

constexpr float kBranchACoefficient = 0.236471027f;
constexpr float kBranchBCoefficient = 0.71454215f;

struct HalfBandStage : Aligned16 {
    AllPassSection* a = nullptr;
    AllPassSection* b = nullptr;

    // Null when any allocation fails; nothing is left behind then.
    static HalfBandStage* create();
    static void destroy(HalfBandStage* stage);
};

}  // namespace clipper
}  // namespace tq
