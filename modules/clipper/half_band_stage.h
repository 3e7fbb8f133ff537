// One 2x half-band stage: two all-pass branches A and B. Interpolating, each input u gives
// A(u) then B(u); decimating, each pair p, q in time order gives B(p) + A(q), without the
// factor 0.5 (the path scales once at its end).
#pragma once

#include "aligned.h"
#include "all_pass_section.h"

namespace tq {
namespace clipper {

// A two-coefficient polyphase half-band design: two branches of one first-order all-pass
// section each in z^-2, averaged with one branch delayed by a sample. At the stage's high rate
// fs it passes 0 to 0.2 fs within 0.0011 dB, is 3 dB down at 0.25 fs and at least 36.2 dB down
// from 0.3 fs to 0.5 fs (equiripple); the band from 0.2 fs to 0.3 fs is its transition band.
// tests/clipper/half_band_response_test.cpp measures these figures from the coefficients.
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
