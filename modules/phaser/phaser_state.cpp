#include "phaser_state.h"

#include <algorithm>

namespace tq {

PhaserState::PhaserState(float sampleRate)
    : processingRate(2.0f * sampleRate),
      ownGain(1.0f),
      crossGain(0.0f),
      level(0.5f),
      table_(&CoefficientTable::forRate(2.0f * sampleRate)) {
    buildStages(3);
    centreIndex = (stageCount - 1) * 0.5f;
    updateStageCoefficients();
}

PhaserState::~PhaserState() { freeStages(); }

void PhaserState::buildStages(int count) {
    stagesBuilt = 1;
    stageCount = count;
    // Every stage a later Stages change may ask for is made now: the change arrives as an input
    // status change on the audio thread, where it only resets stages.
    stages = static_cast<PhaserStage**>(alignedAlloc(sizeof(PhaserStage*) * kMaxStages));
    if (stages == nullptr) throw std::bad_alloc();
    for (int i = 0; i < kMaxStages; ++i) stages[i] = new PhaserStage(processingRate, *table_);
}

void PhaserState::freeStages() {
    if (!stagesBuilt) return;
    for (int i = 0; i < kMaxStages; ++i) delete stages[i];
    alignedFree(stages);
    stages = nullptr;
    stagesBuilt = 0;
}

void PhaserState::updateStageCoefficients() {
    for (int i = 0; i < stageCount; ++i) {
        const float d = (static_cast<float>(i) - centreIndex) * spread;
        stages[i]->tune(centreL + d, centreR + d);
    }
}

void PhaserState::updatePhaserMix(float depth, float width) {
    const float h = depth * 0.5f;
    const float w = width < 0.0f ? 0.0f : (width > 1.0f ? 1.0f : width);
    level = float4(1.0f - h);
    ownGain = float4((w + 1.0f) * h);
    crossGain = float4((1.0f - w) * h);
}

void PhaserState::rebuildStages(int count) {
    count = std::min(std::max(count, 0), kMaxStages);
    for (int i = 0; i < count; ++i) stages[i]->reset();
    stageCount = count;
    centreIndex = (count - 1) * 0.5f;
    if (count >= 1) updateStageCoefficients();
}

void PhaserState::recover() {
    for (int i = 0; i < stageCount; ++i) {
        for (PhaserSection* s : {stages[i]->sectionA, stages[i]->sectionB}) {
            s->x1 = float4::zero();
            s->y1 = float4::zero();
        }
    }
    chainOut = float4::zero();
}

}  // namespace tq
