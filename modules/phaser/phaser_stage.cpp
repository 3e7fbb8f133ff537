/*
 * Tunes one phaser stage: tune converts only the changed channel values to coefficients through
 * the map and loads them into both sections, and reset returns the stage to its fresh state.
 */
#include "phaser_stage.h"

#include <initializer_list>
#include <limits>

namespace tq {

PhaserStage::PhaserStage(float processingRate, const CoefficientTable* table)
    : map(processingRate, table), valueL(std::numeric_limits<float>::quiet_NaN()),
      valueR(std::numeric_limits<float>::quiet_NaN()) {}

void PhaserStage::reset() {
    for (PhaserSection* s : {&sectionA, &sectionB}) {
        s->a = float4::zero();
        s->x1 = float4::zero();
        s->y1 = float4::zero();
    }
    coefficientL = 0.0f;
    coefficientR = 0.0f;
    valueL = std::numeric_limits<float>::quiet_NaN();
    valueR = std::numeric_limits<float>::quiet_NaN();
}

void PhaserStage::tune(float newValueL, float newValueR) {
    // This test is also true when valueL is NaN, so the first tune after construction or reset
    // always computes the coefficient.
    if (!(newValueL == valueL)) {
        valueL = newValueL;
        coefficientL = map.coefficient(newValueL);
    }
    if (!(newValueR == valueR)) {
        valueR = newValueR;
        coefficientR = map.coefficient(newValueR);
    }
    // The lanes are ordered R, L, R, L to match the sections' layout.
    const float4 a(coefficientR, coefficientL, coefficientR, coefficientL);
    sectionA.a = a;
    sectionB.a = a;
}

}  // namespace tq
