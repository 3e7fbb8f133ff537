// Phaser speed, in ns per stereo sample.
//
// Dependency-chain limit of one sample. With L the latency of one vector add or multiply
// (3 cycles on recent AMD cores, 4 on recent Intel cores), per sample:
//   each section      y = a * (y1 - x) + x1          sub, mul, add on x:  3L
//   first sub-step    c = (chain out * fb + guard) + b, where b holds lanes 2 and 3
//                     of last sample's mix ((swap(e) * cross + own * e) + b) * level:
//                     swap, 4 ops, shuffle, add:                     5L + 2 cycles
//                     then 2 x stages sections:                      6 * stages * L
//   second sub-step   c = c * fb + (b + guard):                      2L
//                     then 2 x stages sections:                      6 * stages * L
//   total                                                          (12 * stages + 7) L + 2
// Zen 4 (L = 3): 1 stage 59, 3 stages 131, 6 stages 239 cycles. BM_AddLatency measures L in
// ns on the machine at hand, so the limit in ns is (12 * stages + 7) * that + 2 cycles.
// Goal: every phaser figure below within 1.5 times that limit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "float4.h"
#include "host_instance.h"
#include "phaser_state.h"
#include "plugin_library.h"

namespace {

std::vector<float> noise(int n, unsigned seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int>(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
    }
    return v;
}

void perSample(benchmark::State& state, int samples) {
    state.counters["ns/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The latency L of one dependent vector add, in ns: the unit of the estimate above.
__attribute__((noinline)) __m128 addChain(__m128 x, __m128 d) {
    for (int i = 0; i < 1000; ++i) {
        x = _mm_add_ps(x, d);
        asm volatile("" : "+x"(x));
    }
    return x;
}

void BM_AddLatency(benchmark::State& state) {
    __m128 x = _mm_set1_ps(1.0f);
    const __m128 d = _mm_set1_ps(1e-30f);
    float sink = 0.0f;
    for (auto _ : state) sink += _mm_cvtss_f32(addChain(x, d));
    benchmark::DoNotOptimize(sink);
    state.counters["ns/add"] =
        benchmark::Counter(1000, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddLatency);

// Engine alone, fixed controls: phaserStep over one block. Args: stages, block.
void BM_EngineFixed(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    tq::PhaserState phaser(44100.0f);
    phaser.setFeedback(0.5f);
    phaser.spread = 0.1f;
    phaser.rebuildStages(stages);
    const auto inL = noise(block, 1), inR = noise(block, 2);
    std::vector<float> outL(block), outR(block);
    for (auto _ : state) {
        for (int i = 0; i < block; ++i) phaser.phaserStep(inL[i], inR[i], outL[i], outR[i]);
        benchmark::ClobberMemory();
    }
    perSample(state, block);
}
BENCHMARK(BM_EngineFixed)->ArgsProduct({{1, 3, 6}, {64, 1024}});

// A feedback tail decaying under zero input, against the same network on a steady signal.
// Without a guard the tail's states sink into denormals and every operation on them slows
// down many times; the goal is Tail / Steady <= 1.2. Arg: stages.
void denormalCase(benchmark::State& state, bool tail) {
    constexpr int kBlock = 1024;
    tq::PhaserState phaser(44100.0f);
    phaser.setFeedback(0.9f);
    phaser.centreL = phaser.centreR = 0.9f;
    phaser.rebuildStages(static_cast<int>(state.range(0)));
    const auto burst = noise(kBlock, 3);
    const std::vector<float> zeros(kBlock, 0.0f);
    std::vector<float> outL(kBlock), outR(kBlock);
    for (int i = 0; i < kBlock; ++i) phaser.phaserStep(burst[i], burst[i], outL[i], outR[i]);
    const std::vector<float>& in = tail ? zeros : burst;
    // Let the tail decay far below the smallest normal float before timing.
    if (tail)
        for (int n = 0; n < 100; ++n)
            for (int i = 0; i < kBlock; ++i) phaser.phaserStep(0.0f, 0.0f, outL[i], outR[i]);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) phaser.phaserStep(in[i], in[i], outL[i], outR[i]);
        benchmark::ClobberMemory();
    }
    perSample(state, kBlock);
}
void BM_DenormalSteady(benchmark::State& state) { denormalCase(state, false); }
void BM_DenormalTail(benchmark::State& state) { denormalCase(state, true); }
BENCHMARK(BM_DenormalSteady)->Arg(3)->Arg(6);
BENCHMARK(BM_DenormalTail)->Arg(3)->Arg(6);

// The plug-in's block loop through the reference host: one process call per block.
// Args: stages, block, tracking (all six controls streaming, read every 8 samples).
void BM_Module(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const bool tracking = state.range(2) != 0;
    std::string error;
    auto library = tqhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/tq_phaser.tqp", error);
    if (!library) {
        state.SkipWithError(error.c_str());
        return;
    }
    tqhost::HostOptions options;
    options.blockSize = block;
    tqhost::HostInstance host(*library, options);
    host.open();
    host.setEnum(8, static_cast<int16_t>(stages));
    host.sendPinStatus(8, statusOneChange);
    const float controls[] = {0.45f, 0.55f, 0.05f, 0.5f, 1.0f, 0.8f};  // pins 2..7
    for (int pin = 2; pin <= 7; ++pin) {
        host.fill(pin, controls[pin - 2]);
        host.sendPinStatus(pin, tracking ? statusStreaming : statusOneChange);
    }
    const auto l = noise(block, 1), r = noise(block, 2);
    std::memcpy(host.buffer(0), l.data(), sizeof(float) * block);
    std::memcpy(host.buffer(1), r.data(), sizeof(float) * block);
    host.sendPinStatus(0, statusStreaming);
    host.sendPinStatus(1, statusStreaming);
    for (auto _ : state) {
        host.process(0, block);
        benchmark::ClobberMemory();
    }
    perSample(state, block);
}
BENCHMARK(BM_Module)->ArgNames({"stages", "block", "tracking"})->ArgsProduct({{1, 3, 6}, {64, 1024}, {0, 1}});

}  // namespace
