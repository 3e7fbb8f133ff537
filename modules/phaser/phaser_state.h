// The stereo phaser network: 1 to 6 stages run twice per sample with feedback around the
// chain, mixed with the dry signal by depth and width.
//
// Lanes 2 and 3 carry the first pass of R and L; lanes 0 and 1 a second pass that takes
// the first pass's finished output of the previous sample, so each channel goes through
// the network twice in series, one sample apart.
#pragma once

#include <cstdint>

#include "aligned.h"
#include "coefficient_table.h"
#include "float4.h"
#include "phaser_stage.h"

namespace tq {

class alignas(16) PhaserState : public Aligned16 {
public:
    static constexpr int kMaxStages = 6;
    // Added to the chain input: the all-pass passes it as a tiny DC level, which keeps a
    // decaying feedback tail far above the denormal range.
    static constexpr float kDenormalGuard = 1e-18f;
    // Far above any signal; low enough that the mix of a chain output below it stays finite.
    static constexpr float kRunawayLimit = 1e18f;

    // Three stages at 440 Hz, no feedback, depth 1 and width 1. Fetches the coefficient
    // table of the rate, which may take a lock. Storage for the longest chain is part of the
    // state, so a change of stage count later allocates nothing and cannot fail. Without memory
    // for the table the state is not valid() and must not be run.
    explicit PhaserState(float sampleRate);
    PhaserState(const PhaserState&) = delete;
    PhaserState& operator=(const PhaserState&) = delete;

    bool valid() const { return table_ != nullptr; }

    // Retunes every stage from centreL, centreR and spread.
    void updateStageCoefficients();
    void updatePhaserMix(float depth, float width);
    void setFeedback(float amount) { feedback = float4(amount); }
    // Fresh, zeroed stages (count limited to 0..kMaxStages), tuned to the stored values;
    // feedback, gains, chain out and mixed carry on.
    void rebuildStages(int count);

    inline void phaserStep(float inL, float inR, float& outL, float& outR);

private:
    const CoefficientTable* table_;  // before the stages, which are built with it

public:
    float processingRate;
    PhaserStage stages[kMaxStages];  // the first stageCount run
    std::int32_t stageCount = 3;
    float centreL = 0.5f;
    float centreR = 0.5f;
    float spread = 0.0f;
    float centreIndex = 0.0f;
    float4 mixed;
    float4 feedback;
    float4 chainOut;
    float4 ownGain;
    float4 crossGain;
    float4 level;

private:
    // Clears the section states and chain out after the chain ran away or produced a NaN.
    void recover();
};

inline void PhaserState::phaserStep(float inL, float inR, float& outL, float& outR) {
    const float4 in = interleaveLow(_mm_set_ss(inR), _mm_set_ss(inL));  // (inR, inL, 0, 0)
    const float4 guard(kDenormalGuard);
    // b waits for last sample's mix; add the guard on the feedback side to keep it off
    // that path. The second sub-step's b is long ready.
    const float4 b = upperThenLower(mixed, in);
    const int n = stageCount;

    float4 c = (chainOut * feedback + guard) + b;
    for (int i = 0; i < n; ++i) c = stages[i].step(c);
    c = c * feedback + (b + guard);
    for (int i = 0; i < n; ++i) c = stages[i].step(c);

    // A NaN, an infinity or a runaway (feedback beyond 1) would recirculate for good or
    // reach the output as infinity: start the chain afresh (NaN lanes fail the test too).
    if (moveMask(cmpLt(abs(c), float4(kRunawayLimit))) != 0xF) {
        recover();
        c = float4::zero();
    }
    chainOut = c;
    mixed = ((shuffle<1, 0, 3, 2>(c) * crossGain) + (ownGain * c) + b) * level;
    outR = mixed.first();
    outL = shuffle<1, 1, 1, 1>(mixed).first();
}

}  // namespace tq
