/*
 * Builds and retunes the stereo phaser network. Construction fetches the coefficient table and
 * tunes the default three stages, the setters turn control values into coefficients and mix gains,
 * and recover zeroes filter memory after a runaway.
 */
#include "phaser_state.h"

#include <algorithm>
#include <initializer_list>

namespace tq {

static_assert(PhaserState::kMaxStages == 6, "the stage initialiser below lists every stage");

PhaserState::PhaserState(float sampleRate)
    : table_(CoefficientTable::forRate(2.0f * sampleRate)),
      processingRate(2.0f * sampleRate), stages{{processingRate, table_}, {processingRate, table_},
                                                {processingRate, table_}, {processingRate, table_},
                                                {processingRate, table_}, {processingRate, table_}},
      ownGain(1.0f), crossGain(0.0f), level(0.5f) {
    centreIndex = (stageCount - 1) * 0.5f;
    updateStageCoefficients();
}

void PhaserState::updateStageCoefficients() {
    if (!valid()) return;
    for (int i = 0; i < stageCount; ++i) {
        // Offsets are symmetric about the middle stage: 3 stages, centreIndex 1 and spread 0.2
        // give -0.2, 0 and +0.2.
        const float d = (static_cast<float>(i) - centreIndex) * spread;
        stages[i].tune(centreL + d, centreR + d);
    }
}

void PhaserState::updatePhaserMix(float depth, float width) {
    // For depth 1 and width 1: h is 0.5, level 0.5, own gain 1 and cross gain 0. Width 0 gives own
    // and cross gains of 0.5 each. Width is clamped; depth is not.
    const float h = depth * 0.5f;
    const float w = width < 0.0f ? 0.0f : (width > 1.0f ? 1.0f : width);
    level = float4(1.0f - h);
    ownGain = float4((w + 1.0f) * h);
    crossGain = float4((1.0f - w) * h);
}

void PhaserState::rebuildStages(int count) {
    count = std::min(std::max(count, 0), kMaxStages);
    for (PhaserStage& s : stages) s.reset();
    stageCount = count;
    centreIndex = (count - 1) * 0.5f;
    if (count >= 1) updateStageCoefficients();
}

void PhaserState::recover() {
    for (int i = 0; i < stageCount; ++i) {
        for (PhaserSection* s : {&stages[i].sectionA, &stages[i].sectionB}) {
            s->x1 = float4::zero();
            s->y1 = float4::zero();
        }
    }
    chainOut = float4::zero();
}

}  // namespace tq
