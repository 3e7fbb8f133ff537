// Phaser speed, in time per stereo sample, against the dependency chain of one sample.
//
// The chain, per sample, as phaserStep is written:
//   last sample's mix        mixed = ((swap(e) * cross) + (own * e) + b) * level:
//                            shuffle, mul, add, add, mul
//   first sub-step input     b = (mixed lanes 2 and 3, inputs): shuffle; c = (...) + b: add
//   each section             y = a * (y1 - x) + x1 on its input x: sub, mul, add
//                            2 x stages sections
//   second sub-step input    c = c * fb + (b + guard): mul, add
//                            2 x stages sections
// that is 2 shuffles, 12 * stages + 7 arithmetic operations in series. Their latencies are not
// added up from a table (an add fed by a multiply or a shuffle costs more than one fed by an
// add on some processors): BM_ChainLimit runs exactly this sequence, and every loop benchmark
// runs it right after its loop and reports x_bound, its time per sample as a multiple of the
// chain's. Goal: every phaser figure within 1.5 times its chain; for the decaying tail, the
// same as for the steady signal (no denormal slow-down).
//   build/linux/bench/bench_phaser_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dependency_chains.h"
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

using tqbench::measureAgainst;
using tqbench::perSample;

auto chainOf(int stages) {
    return [stages](int64_t n) { tqbench::phaserChain(stages, n); };
}

void BM_ChainLimit(benchmark::State& state) {
    const int stages = static_cast<int>(state.range(0));
    constexpr int kSamples = 64;
    for (auto _ : state) tqbench::phaserChain(stages, kSamples);
    perSample(state, kSamples);
}
BENCHMARK(BM_ChainLimit)->ArgName("stages")->Arg(1)->Arg(3)->Arg(6);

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
    measureAgainst(
        state, block,
        [&] {
            for (int i = 0; i < block; ++i) phaser.phaserStep(inL[i], inR[i], outL[i], outR[i]);
            benchmark::ClobberMemory();
        },
        chainOf(stages));
}
BENCHMARK(BM_EngineFixed)->ArgsProduct({{1, 3, 6}, {64, 1024}});

// A feedback tail decaying under zero input, against the same network on a steady signal.
// Without a guard the tail's states sink into denormals and every operation on them slows
// down many times; the goal is Tail / Steady <= 1.2 (x_bound of the two). Arg: stages.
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
    measureAgainst(
        state, kBlock,
        [&] {
            for (int i = 0; i < kBlock; ++i) phaser.phaserStep(in[i], in[i], outL[i], outR[i]);
            benchmark::ClobberMemory();
        },
        chainOf(static_cast<int>(state.range(0))));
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
    auto library = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/tq_phaser.tqp", error);
    if (!library) {
        state.SkipWithError(error.c_str());
        return;
    }
    refhost::HostOptions options;
    options.blockSize = block;
    refhost::HostInstance host(*library, options);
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
    measureAgainst(
        state, block,
        [&] {
            host.process(0, block);
            benchmark::ClobberMemory();
        },
        chainOf(stages));
}
BENCHMARK(BM_Module)->ArgNames({"stages", "block", "tracking"})->ArgsProduct({{1, 3, 6}, {64, 1024}, {0, 1}});

}  // namespace
