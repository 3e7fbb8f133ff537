// The dependency chain of each engine's sample loop, run on its own: the same vector operations
// in the same order, each fed by the one before, with nothing around them. A loop cannot run
// faster than its chain; the benchmarks report their time as a multiple of it (x_bound), both
// measured in the same run, so that the ratio means the same on any machine. The operands
// come from volatile loads, so that the compiler cannot fold a multiply by one or an add of 0.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "float4.h"

namespace tqbench {

using tq::float4;

// Ladder filter: one sample is two passes, each fed by the last through s4 (see
// ladder_filter_bench.cpp for the count).
template <bool kFiveStage>
inline float4 ladderPass(float4 v, float4 one, float4 zero) {
    auto mul = [&](float4 a) { return a * one; };
    auto add = [&](float4 a) { return a + zero; };
    auto sat = [&](float4 a) { return mul(tq::rcpApprox(add(mul(a)))); };
    v = add(mul(v));  // u
    v = sat(v);
    v = add(mul(add(v)));  // s1
    if (kFiveStage) v = sat(v);
    v = add(mul(add(add(v))));  // s2
    if (kFiveStage) v = sat(v);
    v = add(mul(add(v)));  // s3
    if (kFiveStage) v = sat(v);
    return add(mul(add(v)));  // s4
}

inline void ladderChain(bool five, int64_t samples) {
    volatile float oneSrc = 1.0f, zeroSrc = 0.0f;
    const float4 one(oneSrc), zero(zeroSrc);
    float4 v(1.0f);
    for (int64_t i = 0; i < samples; ++i) {
        if (five) {
            v = ladderPass<true>(ladderPass<true>(v, one, zero), one, zero);
        } else {
            v = ladderPass<false>(ladderPass<false>(v, one, zero), one, zero);
        }
    }
    benchmark::DoNotOptimize(v);
}

// Clipper: the sections of the twice-rate stages step twice per sample, y = a * (x - y1) + x1
// with y feeding the next step's y1: subtract, multiply, add, twice.
inline void clipperChain(int64_t samples) {
    volatile float coefficientSrc = 0.236471027f, xSrc = 0.5f;
    const float4 a(coefficientSrc), x(xSrc);
    float4 y1(0.0f), x1(0.0f);
    for (int64_t i = 0; i < samples; ++i) {
        y1 = a * (x - y1) + x1;
        x1 = x;
        y1 = a * (x - y1) + x1;
    }
    benchmark::DoNotOptimize(y1);
}

// Phaser: last sample's mix (shuffle, mul, add, add, mul), the first sub-step's input (shuffle,
// add), 2 x stages sections (sub, mul, add each), the second sub-step's input (mul, add) and
// 2 x stages sections again.
inline void phaserChain(int stages, int64_t samples) {
    volatile float oneSrc = 1.0f, zeroSrc = 0.0f;
    const float4 one(oneSrc), zero(zeroSrc);
    auto section = [&](float4 x) { return (zero - x) * one + zero; };
    float4 v(1.0f);
    for (int64_t i = 0; i < samples; ++i) {
        v = ((tq::shuffle<1, 0, 3, 2>(v) * one) + zero + zero) * one;
        v = float4(_mm_shuffle_ps(v.v, one.v, _MM_SHUFFLE(1, 0, 3, 2))) + zero;
        for (int k = 0; k < 2 * stages; ++k) v = section(v);
        v = v * one + zero;
        for (int k = 0; k < 2 * stages; ++k) v = section(v);
    }
    benchmark::DoNotOptimize(v);
}

// Reverb: each comb's damping recursion, state = y * damp2 + state * damp1, a multiply feeding
// an add once per sample. Four combs share a vector; the network runs its two banks per channel
// one pass after another (the channels side by side), so a stereo sample costs two such steps
// in series.
constexpr int kReverbBanksInSeries = 2;
inline void reverbChain(int64_t samples) {
    volatile float damp1Src = 0.2f, damp2Src = 0.8f;
    const float4 damp1(damp1Src), damp2(damp2Src), y(0.5f);
    float4 state(0.25f);
    for (int64_t i = 0; i < kReverbBanksInSeries * samples; ++i) state = y * damp2 + state * damp1;
    benchmark::DoNotOptimize(state);
}

}  // namespace tqbench
