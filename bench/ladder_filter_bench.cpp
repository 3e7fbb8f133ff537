// Speed of the dual ladder filter: the module's block loop through the plug-in, the same loop on
// plain arrays, and the dependency chain it is measured against.
//
// Dependency chain of one sample. Each input sample runs the loop twice, and every pass
// depends on the previous one through s4: u = x - k*s4 feeds sat(u), which feeds s1, s2, s3 and
// finally s4 again. Everything else (input routing, taps, output scaling, the s/2 copies that let
// each curve start early, t4 in the two-saturator loop) hangs off that chain and overlaps with it.
// The dependent vector operations on it, as the loop is written (ladder_kernel.h):
//
//   two-saturator pass: k*s4, x-  (2) | h*h, 1+, rcp, u*  (4) | -s1, g*, s1+  (3)
//                       s1+s1new, -2s2, g/2*, s2+  (4) | -s3, g*, s3+  (3) | -t4, g*, s4+  (3)
//                       = 19 ops: 7 mul, 11 add/sub, 1 rcp
//   five-saturator pass: k*s4, x-  (2) | sat(u) (4) | -t1, g*, s1+ (3) | sat(s1) (4)
//                       t1+t1old, -2t2, g/2*, s2+ (4) | sat(s2) (4) | -t3, g*, s3+ (3) | sat(s3) (4)
//                       -t4, g*, s4+ (3)
//                       = 31 ops: 13 mul, 14 add/sub, 4 rcp
//
// One sample is two passes: 38 ops (14 mul, 22 add, 2 rcp) or 62 ops (26 mul, 28 add, 8 rcp).
// Their latencies do not simply add up: an add costs more when a multiply or a reciprocal feeds
// it than when an add does, on some processors. So the chain is not estimated but run:
// BM_ChainLimit runs exactly these operations in this order, and every loop benchmark runs
// the same chain right after its loop and reports x_bound, its time per sample as a multiple
// of the chain's. The goal is x_bound within 1.5; nothing but the loop itself runs per sample.
//   build/linux/bench/bench_ladder_filter_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dependency_chains.h"
#include "dual_ladder_filter.h"
#include "host_instance.h"
#include "ladder_block.h"

namespace {

using tq::float4;

using tqbench::measureAgainst;
using tqbench::perSample;

// ---- The limit ----------------------------------------------------------------------------

// Latency of one dependent vector operation: 0 mulps, 1 addps, 2 rcpps.
void BM_OpLatency(benchmark::State& state) {
    volatile float oneSrc = 1.0f, zeroSrc = 0.0f;
    const float4 one(oneSrc), zero(zeroSrc);
    float4 v(1.0f);
    const int op = static_cast<int>(state.range(0));
    constexpr int kChain = 256;
    for (auto _ : state) {
        if (op == 0) {
            for (int i = 0; i < kChain; ++i) v = v * one;
        } else if (op == 1) {
            for (int i = 0; i < kChain; ++i) v = v + zero;
        } else {
            for (int i = 0; i < kChain; ++i) v = tq::rcpApprox(v);
        }
        benchmark::DoNotOptimize(v);
    }
    state.counters["per_op"] =
        benchmark::Counter(kChain, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OpLatency)->Arg(0)->Arg(1)->Arg(2);

// The bound of a loop: the chain of the five- or two-saturator loop (dependency_chains.h).
auto chainOf(bool five) {
    return [five](int64_t n) { tqbench::ladderChain(five, n); };
}

void BM_ChainLimit(benchmark::State& state) {
    constexpr int kSamples = 64;
    const bool five = state.range(0) != 0;
    for (auto _ : state) tqbench::ladderChain(five, kSamples);
    perSample(state, kSamples);
}
BENCHMARK(BM_ChainLimit)->ArgName("five")->Arg(0)->Arg(1);

// ---- The engine on plain arrays -------------------------------------------------------------

struct Signals {
    std::vector<float> in1L, in1R, in2L, in2R, gain1, gain2, outL, outR;
    explicit Signals(int n) : in1L(n), in1R(n), in2L(n), in2R(n), gain1(n, 1.0f), gain2(n, 0.8f), outL(n), outR(n) {
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i);
            in1L[i] = 0.5f * std::sin(0.05f * t);
            in1R[i] = 0.4f * std::sin(0.031f * t);
            in2L[i] = 0.6f * std::sin(0.2f * t);
            in2R[i] = (i % 37 < 18) ? 0.3f : -0.3f;
        }
    }
    tq::LadderBlockIO io() {
        return {in1L.data(),  in1R.data(),  in2L.data(), in2R.data(),
                gain1.data(), gain2.data(), outL.data(), outR.data()};
    }
};

// Args: five-saturator loop, block size, modulated (one control update per block, cutoff changing).
void BM_EngineBlock(benchmark::State& state) {
    const bool five = state.range(0) != 0;
    const int block = static_cast<int>(state.range(1));
    const bool modulated = state.range(2) != 0;
    auto f = std::unique_ptr<tq::DualLadderFilter>(new tq::DualLadderFilter(44100.0f));
    f->setModes(tq::kTapLP, tq::kInputA, true, tq::kTapHP, tq::kInputAB, false, five);
    f->setCutoff(1, 0.55f, true);
    f->setCutoff(2, 0.35f, true);
    f->setResonance(1, 0.3f);
    f->setResonance(2, 0.2f);
    f->setDrive(2.0f, 1.0f);
    f->storeVectors();
    Signals s(block);
    const tq::LadderBlockIO io = s.io();
    int n = 0;
    measureAgainst(
        state, block,
        [&] {
            if (modulated) {
                const float c = (++n & 1) ? 0.55f : 0.56f;
                f->setDrive(2.0f, 1.0f);
                f->setCutoff(1, c, false);
                f->setCutoff(2, 0.35f, false);
                f->setResonance(1, 0.3f);
                f->setResonance(2, 0.2f);
                f->storeVectors();
            }
            f->processBlock(io, block);
            benchmark::ClobberMemory();
        },
        chainOf(five));
}
BENCHMARK(BM_EngineBlock)->ArgNames({"five", "block", "modulated"})->ArgsProduct({{0, 1}, {64, 1024}, {0, 1}});

void BM_SetCutoff(benchmark::State& state) {
    tq::DualLadderFilter f(44100.0f);
    float v = 0.1f;
    for (auto _ : state) {
        v = v < 1.0f ? v + 0.001f : 0.1f;
        f.setCutoff(1, v, true);
        benchmark::DoNotOptimize(f.sectionCoef(1));
    }
}
BENCHMARK(BM_SetCutoff);

// ---- The module's block loop, through the plug-in --------------------------------------------

enum ModulePin : int32_t {
    kIn1L = 0,
    kIn1R = 1,
    kCutoff1 = 2,
    kRes1 = 3,
    kDrive1 = 4,
    kGain1 = 5,
    kFiltMode1 = 7,
    kSteep1 = 8,
    kIn2L = 9,
    kIn2R = 10,
    kCutoff2 = 11,
    kRes2 = 12,
    kGain2 = 14,
    kInputMode2 = 15,
    kFiltMode2 = 16,
    kDistortion = 18
};

// Args as BM_EngineBlock. The host's part per block is one call and a clock update.
void BM_ModuleBlock(benchmark::State& state) {
    const bool five = state.range(0) != 0;
    const int block = static_cast<int>(state.range(1));
    const bool modulated = state.range(2) != 0;
    std::string error;
    auto lib = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/tq_ladderdual.tqm", error);
    if (!lib) {
        state.SkipWithError(error.c_str());
        return;
    }
    refhost::HostOptions o;
    o.blockSize = block;
    refhost::HostInstance h(*lib, o);
    h.open();
    auto setEnum = [&](int32_t pin, int16_t v) {
        h.setEnum(pin, v);
        h.sendPinStatus(pin, statusOneChange);
    };
    setEnum(kSteep1, 1);
    setEnum(kFiltMode2, 2);
    setEnum(kInputMode2, 1);
    setEnum(kDistortion, five ? 1 : 0);
    Signals s(block);
    const std::pair<int32_t, const std::vector<float>*> inputs[] = {
        {kIn1L, &s.in1L}, {kIn1R, &s.in1R}, {kIn2L, &s.in2L}, {kIn2R, &s.in2R}, {kGain1, &s.gain1}, {kGain2, &s.gain2}};
    for (const auto& in : inputs) {
        std::copy(in.second->begin(), in.second->end(), h.buffer(in.first));
        h.sendPinStatus(in.first, statusStreaming);
    }
    h.fill(kCutoff1, 0.55f);
    h.fill(kRes1, 0.3f);
    h.fill(kDrive1, 2.0f);
    h.fill(kCutoff2, 0.35f);
    h.fill(kRes2, 0.2f);
    if (modulated) {
        for (int32_t p : {kCutoff1, kRes1, kDrive1, kCutoff2, kRes2}) h.sendPinStatus(p, statusStreaming);
    } else {
        h.sendPinStatus(kCutoff1, statusOneChange);
    }
    float* cutoff = h.buffer(kCutoff1);
    int n = 0;
    measureAgainst(
        state, block,
        [&] {
            if (modulated) cutoff[0] = (++n & 1) ? 0.55f : 0.56f;  // a new table lookup every block
            h.process(0, block);
            benchmark::ClobberMemory();
        },
        chainOf(five));
    if (h.count(hostSleep) != 0) state.SkipWithError("the module went to sleep");
}
BENCHMARK(BM_ModuleBlock)->ArgNames({"five", "block", "modulated"})->ArgsProduct({{0, 1}, {64, 1024}, {0, 1}});

}  // namespace
