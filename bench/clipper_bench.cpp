// Speed of the clipper: the engine's block loop, the plug-in's process functions through the
// reference host, and the bounds they are measured against.
//
// The dependency chain. An all-pass step is y = a * (x - y1) + x1, and its output is the
// next step's y1, so each step is a subtract, a multiply and an add in series. The sections
// are independent of one another, but each section of up stage 1 and of down stage 1 works at
// twice the rate of its input and takes two steps per base-rate sample, so no loop can produce
// a sample faster than two such steps in series. BM_RecurrenceFloor runs exactly that chain
// (two dependent steps per sample, dependency_chains.h); its latency is measured, not
// added up from a table, because an add fed by a multiply costs more than one fed by an add on
// some processors. Everything else (drive, curves, sums, mix: some 50 operations per sample,
// the two branches of a stage sharing one vector) has to fit beside the recurrences on the
// idle ports; the curves with a division or a limit cost the most. The goal for the block
// loop is 1.5 times the chain.
//
// The bypass is bound by a plain copy of both channels (BM_MemcpyTwoChannels).
//
// Every loop benchmark runs its bound right after its loop and reports x_bound, its time per
// sample as a multiple of the bound's; per_sample is the time per stereo sample (CPU time).
//   build/linux/bench/bench_clipper_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "clip_curves.h"
#include "clipper_state.h"
#include "dependency_chains.h"
#include "host_instance.h"

namespace {

using tq::clipper::ClipperState;

constexpr int32_t kIn1 = 0, kIn2 = 1, kAmount = 2, kDryWet = 3, kMode = 4;

struct StereoSignal {
    std::vector<float> in1, in2, out1, out2;
    explicit StereoSignal(int n) : in1(n), in2(n), out1(n), out2(n) {
        for (int i = 0; i < n; ++i) {
            in1[i] = 0.8f * std::sin(0.031f * i);
            in2[i] = 0.6f * std::sin(0.017f * i + 1.0f);
        }
    }
};

using tqbench::measureAgainst;
using tqbench::perSample;

// n samples of a plain copy of both channels, a block at a time.
auto copyOf(int block) {
    return [block](int64_t n) {
        StereoSignal sig(block);
        for (int64_t done = 0; done < n; done += block) {
            std::memcpy(sig.out1.data(), sig.in1.data(), sizeof(float) * block);
            std::memcpy(sig.out2.data(), sig.in2.data(), sizeof(float) * block);
            benchmark::ClobberMemory();
        }
    };
}

void BM_RecurrenceFloor(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    for (auto _ : state) tqbench::clipperChain(block);
    perSample(state, block);
}
BENCHMARK(BM_RecurrenceFloor)->Arg(1024);

// The engine's block loop on plain arrays: args are Mode and block size.
void BM_EngineClipBlock(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    ClipperState* s = ClipperState::create();
    s->build();
    s->updateClipControls(0.5f, 0.8f);
    StereoSignal sig(block);
    measureAgainst(
        state, block,
        [&] {
            s->clipBlock(mode, sig.in1.data(), sig.in2.data(), sig.out1.data(), sig.out2.data(), block);
            benchmark::ClobberMemory();
        },
        tqbench::clipperChain);
    ClipperState::destroy(s);
}
BENCHMARK(BM_EngineClipBlock)
    ->ArgsProduct({benchmark::CreateDenseRange(0, tq::clipper::kModeCount - 1, 1), {64, 1024}});

// The plug-in from dist/, set up through the reference host; the loop then calls its
// current process entry directly, as the host does once per block.
class PluginRun {
public:
    PluginRun(int block, int16_t mode, float dryWet) {
        std::string error;
        library_ = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/zv_clipper.tqm", error);
        if (!library_) {
            error_ = error;
            return;
        }
        refhost::HostOptions o;
        o.blockSize = block;
        host_ = std::make_unique<refhost::HostInstance>(*library_, o);
        host_->open();
        host_->setEnum(kMode, mode);
        host_->sendPinStatus(kMode, statusOneChange);
        host_->fill(kAmount, 0.5f);
        host_->sendPinStatus(kAmount, statusOneChange);
        host_->fill(kDryWet, dryWet);
        host_->sendPinStatus(kDryWet, statusOneChange);
        StereoSignal sig(block);
        std::memcpy(host_->buffer(kIn1), sig.in1.data(), sizeof(float) * block);
        std::memcpy(host_->buffer(kIn2), sig.in2.data(), sizeof(float) * block);
        host_->sendPinStatus(kIn1, statusStreaming);
        host_->sendPinStatus(kIn2, statusStreaming);
    }
    const std::string& error() const { return error_; }
    void process(int block) { host_->record()->processEntry(host_->object(), 0, block); }

private:
    std::unique_ptr<refhost::PluginLibrary> library_;
    std::unique_ptr<refhost::HostInstance> host_;
    std::string error_;
};

// processClip per Mode: args are Mode and block size.
void BM_ModuleProcessClip(benchmark::State& state) {
    const int block = static_cast<int>(state.range(1));
    PluginRun run(block, static_cast<int16_t>(state.range(0)), 0.8f);
    if (!run.error().empty()) {
        state.SkipWithError(run.error().c_str());
        return;
    }
    measureAgainst(
        state, block,
        [&] {
            run.process(block);
            benchmark::ClobberMemory();
        },
        tqbench::clipperChain);
}
BENCHMARK(BM_ModuleProcessClip)
    ->ArgsProduct({benchmark::CreateDenseRange(0, tq::clipper::kModeCount - 1, 1), {64, 1024}});

// processBypass (Dry/Wet 0).
void BM_ModuleProcessBypass(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    PluginRun run(block, 0, 0.0f);
    if (!run.error().empty()) {
        state.SkipWithError(run.error().c_str());
        return;
    }
    measureAgainst(
        state, block,
        [&] {
            run.process(block);
            benchmark::ClobberMemory();
        },
        copyOf(block));
}
BENCHMARK(BM_ModuleProcessBypass)->Arg(64)->Arg(1024);

// What the bypass is measured against: a plain copy of both channels.
void BM_MemcpyTwoChannels(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    StereoSignal sig(block);
    for (auto _ : state) {
        std::memcpy(sig.out1.data(), sig.in1.data(), sizeof(float) * block);
        std::memcpy(sig.out2.data(), sig.in2.data(), sizeof(float) * block);
        benchmark::ClobberMemory();
    }
    perSample(state, block);
}
BENCHMARK(BM_MemcpyTwoChannels)->Arg(64)->Arg(1024);

}  // namespace
