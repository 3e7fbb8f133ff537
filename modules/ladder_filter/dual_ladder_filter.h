// Two stereo four-pole ladder filters computed together, one filter channel per lane:
// lane 0 filter 2 right, lane 1 filter 2 left, lane 2 filter 1 right, lane 3 filter 1 left.
// Controls arrive in pin scale (1.0 = 10 V); the loop runs twice per input sample.
//
// The per-sample operations (tick, tap, scale) and the block loop (processBlock) must stay bit
// for bit equal: both run ladder::pass and the tap formulas of ladder_kernel.h; the block loop
// only picks the taps by lane masks. tests/ladder_filter/ladder_block_test.cpp holds them to it
// (BlockLoopAgainstTick: every tap mode, steepness, input mode and loop, in uneven block
// splits), and holds both to the scalar model of ladder_reference.h with BlockLoopAgainstModel
// and, in dual_ladder_filter_test.cpp, TickAgainstModel and Tap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aligned.h"
#include "cutoff_range.h"
#include "float4.h"
#include "ladder_kernel.h"

namespace tq {

enum LadderTapMode : int { kTapLP = 0, kTapBP = 1, kTapHP = 2, kTapBypass = 3 };
enum LadderInputMode : int { kInputA = 0, kInputAB = 1, kInputOff = 2 };

struct LadderTick {
    float4 x;  // input after drive and bias
    float4 u;  // feedback-subtracted input of the second pass
};

struct LadderBlockIO;

class alignas(16) DualLadderFilter : public Aligned16 {
public:
    static constexpr float kCeiling = 1.0506f;
    static constexpr float kBias = 1e-16f;

    explicit DualLadderFilter(float sampleRate = 44100.0f) { init(sampleRate); }

    // Not for the audio path: may lock and fill the cutoff table of a new rate.
    void init(float sampleRate);

    void setModes(int tapMode1, int inputMode1, bool steep1, int tapMode2, int inputMode2, bool steep2, bool fiveStage);
    float lookupPole(float v) const { return range_.pole(v); }
    // filter is 1 or 2; any other value is ignored.
    void setCutoff(int filter, float v, bool force);
    void setResonance(int filter, float r);
    void setDrive(float drive1, float drive2);
    void storeVectors();

    LadderTick tick(float4 in);
    float4 tap(int filter, float4 u, float4 x) const;
    float4 scale(int filter, float4 y, float gain) const;

    // One block of the module: routes the four inputs into the lanes, runs the loop, picks each
    // filter's tap and mixes both filters to stereo, then recovers from non-finite state. Uses
    // the coefficients as they stand; allocates nothing and takes no lock. Defined in
    // ladder_block.cpp.
    void processBlock(const LadderBlockIO& io, int count);

    // Zeroes the loop state if a non-finite input got into it; true when it did.
    bool recoverNonFinite();

    const CutoffRange& range() const { return range_; }
    float oversampledRate() const { return fs2_; }
    float sectionCoef(int filter) const { return pick(filter, g1_, g2_); }
    float resonanceScale(int filter) const { return pick(filter, rs1_, rs2_); }
    float feedback(int filter) const { return pick(filter, k1_, k2_); }
    float compensation(int filter) const { return pick(filter, comp1_, comp2_); }
    float lastCutoff(int filter) const { return pick(filter, c1_, c2_); }
    float4 gVector() const { return g_; }
    float4 kVector() const { return k_; }
    float4 compVector() const { return comp_; }
    float4 driveVector() const { return drive_; }
    float4 driveCompVector() const { return driveComp_; }
    // Section state s1..s4 and saturated outputs t1..t4, index 1 to 4.
    float4 section(int i) const;
    float4 saturated(int i) const;
    int tapMode(int filter) const { return filter == 1 ? tapMode1_ : tapMode2_; }
    int inputMode(int filter) const { return filter == 1 ? inputMode1_ : inputMode2_; }
    bool steep(int filter) const { return filter == 1 ? steep1_ : steep2_; }
    bool fiveStage() const { return fiveStage_; }

private:
    // The loop's state gathered for the kernel, and kept again once it has run.
    ladder::State loopState() const { return ladder::State(s1_, s2_, s3_, s4_, t1_, t2_, t3_, t4_); }
    void keepLoopState(const ladder::State& st) {
        s1_ = st.s1;
        s2_ = st.s2;
        s3_ = st.s3;
        s4_ = st.s4;
        t1_ = st.t1;
        t2_ = st.t2;
        t3_ = st.t3;
        t4_ = st.t4;
    }

    static float pick(int filter, float a, float b) { return filter == 1 ? a : filter == 2 ? b : 0.0f; }
    static float resonanceScaleOf(float d);
    static float compensationFor(int tapMode, bool steep, float cut, float& rs);

    CutoffRange range_;
    float fs2_ = 0.0f;
    float rs1_ = 0.0f, rs2_ = 0.0f;
    float k1_ = 0.0f, k2_ = 0.0f;
    float c1_ = 0.0f, c2_ = 0.0f;
    float g1_ = 0.0f, g2_ = 0.0f;
    float comp1_ = 0.0f, comp2_ = 0.0f;
    float ceilCut_ = kCeiling, ceilG_ = 0.0f, ceilRs_ = 0.0f;
    float4 g_;
    float4 t1_, t2_, t3_, t4_;
    float4 s1_, s2_, s3_, s4_;
    float4 drive_;
    float4 driveComp_;
    float4 bias_;
    float4 k_;
    float4 comp_;
    int16_t tapMode1_ = kTapLP, tapMode2_ = kTapLP;
    int16_t inputMode1_ = kInputA, inputMode2_ = kInputA;
    bool steep1_ = true, steep2_ = true;
    bool fiveStage_ = false;
};

}  // namespace tq
