#include "ladder_block.h"

#include "ladder_kernel.h"

namespace tq {

namespace {

// All bits set in the lanes of each filter for which the condition holds.
float4 lanes(bool filter1, bool filter2) {
    const float4 on(filter2 ? 1.0f : 0.0f, filter2 ? 1.0f : 0.0f, filter1 ? 1.0f : 0.0f, filter1 ? 1.0f : 0.0f);
    return cmpEq(on, float4(1.0f));
}

// Tap choice as lane masks, so that one vector pass serves both filters whatever their modes.
// A filter switched off gets no mask at all: its output is zero while it keeps running.
struct Taps {
    float4 lp24, lp12, bp24, bp12, hp24, hp12, bypass;

    explicit Taps(const DualLadderFilter& f) {
        bool on[2], steep[2];
        int mode[2];
        for (int i = 0; i < 2; ++i) {
            on[i] = f.inputMode(i + 1) != kInputOff;
            steep[i] = f.steep(i + 1);
            mode[i] = f.tapMode(i + 1);
        }
        auto is = [&](int m, bool st) {
            return lanes(on[0] && mode[0] == m && steep[0] == st, on[1] && mode[1] == m && steep[1] == st);
        };
        lp24 = is(kTapLP, true);
        lp12 = is(kTapLP, false);
        bp24 = is(kTapBP, true);
        bp12 = is(kTapBP, false);
        hp24 = is(kTapHP, true);
        hp12 = is(kTapHP, false);
        bypass = is(kTapBypass, true) | is(kTapBypass, false);
    }
};

struct Mix {
    float4 drive, bias, comp, driveComp, takeOther;
};

template <bool kFiveStage>
void runFiltered(ladder::State& state, const ladder::Coefs& c, const Mix& mx, const Taps& tp, const LadderBlockIO& io,
                 int count) {
    // A local copy that no output store can alias keeps the state in registers across samples.
    ladder::State st = state;
    const float4 half(0.5f);
    for (int i = 0; i < count; ++i) {
        const float4 own(io.in2R[i], io.in2L[i], io.in1R[i], io.in1L[i]);
        const float4 in = own + (shuffle<2, 3, 0, 1>(own) & mx.takeOther);
        const float4 x = in * mx.drive + mx.bias;
        const float4 xHalf = x * half;
        ladder::pass<kFiveStage>(st, c, x, xHalf);
        const float4 u = ladder::pass<kFiveStage>(st, c, x, xHalf);

        const float4 bp24 = ladder::bandPass24(st.s2, st.s3, kFiveStage ? st.s4 : st.t4);
        const float4 bp12 = ladder::bandPass12(st.s1, st.s2);
        const float4 hp24 = ladder::highPass24(st.s1, st.s2, st.s3, u, mx.driveComp);
        const float4 hp12 = ladder::highPass12(st.s1, u, mx.driveComp);
        const float4 y = (st.s4 & tp.lp24) | (st.s2 & tp.lp12) | (bp24 & tp.bp24) | (bp12 & tp.bp12) |
                         (hp24 & tp.hp24) | (hp12 & tp.hp12) | (x & tp.bypass);

        const float4 gain(io.gain2[i], io.gain2[i], io.gain1[i], io.gain1[i]);
        const float4 z = y * mx.comp * gain * mx.driveComp;
        const float4 w = z + shuffle<2, 3, 2, 3>(z);  // lane 0 right, lane 1 left
        io.outR[i] = w.first();
        io.outL[i] = shuffle<1, 1, 1, 1>(w).first();
    }
    state = st;
}

// Both filters bypassed: plain gain-weighted sums, the engine left untouched.
void runBypassed(const DualLadderFilter& f, const LadderBlockIO& io, int count) {
    const bool on1 = f.inputMode(1) != kInputOff, on2 = f.inputMode(2) != kInputOff;
    const bool both1 = f.inputMode(1) == kInputAB, both2 = f.inputMode(2) == kInputAB;
    for (int i = 0; i < count; ++i) {
        const float l1 = io.in1L[i], r1 = io.in1R[i], l2 = io.in2L[i], r2 = io.in2R[i];
        const float sumL = l1 + l2, sumR = r1 + r2;
        const float a1L = both1 ? sumL : l1, a1R = both1 ? sumR : r1;
        const float a2L = both2 ? sumL : l2, a2R = both2 ? sumR : r2;
        const float g1 = io.gain1[i], g2 = io.gain2[i];
        io.outL[i] = (on1 ? g1 * a1L : 0.0f) + (on2 ? g2 * a2L : 0.0f);
        io.outR[i] = (on1 ? g1 * a1R : 0.0f) + (on2 ? g2 * a2R : 0.0f);
    }
}

}  // namespace

void DualLadderFilter::processBlock(const LadderBlockIO& io, int count) {
    if (count <= 0) return;
    if (tapMode1_ == kTapBypass && tapMode2_ == kTapBypass) {
        runBypassed(*this, io, count);
        return;
    }
    const Taps taps(*this);
    const Mix mix{drive_, bias_, comp_, driveComp_, lanes(inputMode1_ == kInputAB, inputMode2_ == kInputAB)};
    const ladder::Coefs c(g_, k_);
    ladder::State st = loopState();
    if (fiveStage_)
        runFiltered<true>(st, c, mix, taps, io, count);
    else
        runFiltered<false>(st, c, mix, taps, io, count);
    keepLoopState(st);
    recoverNonFinite();
}

}  // namespace tq
