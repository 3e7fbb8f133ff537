// One phaser stage: two identical all-pass sections and the map that tunes them.
#pragma once

#include "aligned.h"
#include "coefficient_table.h"
#include "float4.h"
#include "frequency_map.h"
#include "phaser_section.h"

namespace tq {

struct PhaserStage : Aligned16 {
    PhaserSection* sectionA;
    PhaserSection* sectionB;
    FrequencyMap* map;  // owned
    float coefficientL = 0.0f;
    float coefficientR = 0.0f;
    // Values the coefficients were computed for. NaN never compares equal, so a fresh
    // stage computes its coefficients on its first tuning whatever the value, 0 included.
    float valueL;
    float valueR;

    PhaserStage(float processingRate, const CoefficientTable& table);
    ~PhaserStage();
    PhaserStage(const PhaserStage&) = delete;
    PhaserStage& operator=(const PhaserStage&) = delete;

    // As freshly made: zeroed sections, coefficients to be computed on the next tuning.
    void reset();
    // Looks up only the coefficients whose value changed, then loads both sections.
    void tune(float newValueL, float newValueR);

    float4 step(float4 x) { return sectionB->step(sectionA->step(x)); }
};

}  // namespace tq
