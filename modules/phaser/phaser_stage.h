// One phaser stage: two identical all-pass sections and the map that tunes them.
#pragma once

#include "coefficient_table.h"
#include "float4.h"
#include "frequency_map.h"
#include "phaser_section.h"

namespace tq {

struct alignas(16) PhaserStage {
    PhaserSection sectionA;
    PhaserSection sectionB;
    FrequencyMap map;
    float coefficientL = 0.0f;
    float coefficientR = 0.0f;
    // Values the coefficients were computed for. NaN never compares equal, so a fresh
    // stage computes its coefficients on its first tuning whatever the value, 0 included.
    float valueL;
    float valueR;

    // A null table leaves the stage untunable; its owner then never tunes it.
    PhaserStage(float processingRate, const CoefficientTable* table);
    PhaserStage(const PhaserStage&) = delete;
    PhaserStage& operator=(const PhaserStage&) = delete;

    // Back to the state of a newly made stage: silent sections, no coefficient yet.
    void reset();

    // Looks up only the coefficients whose value changed, then loads both sections.
    void tune(float newValueL, float newValueR);

    float4 step(float4 x) { return sectionB.step(sectionA.step(x)); }
};

}  // namespace tq
