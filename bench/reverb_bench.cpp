// Reverb speed: the network at 44.1 kHz in blocks of 64 and 1024 (reported per stereo sample),
// the same network run one sample at a time through the comb and all-pass step functions for
// comparison, the per-block cost of the tail watch, and the plug-in's block loop through the
// reference host.
//
// What bounds the network loop, per stereo sample (block path, four samples per vector):
// - Memory: 16 comb reads and writes, 8 all-pass reads and writes (plus the all-pass signal
//   array, once per channel), 2 pre-delay writes and reads: about 10 vector loads and 10 vector
//   stores, all unit stride over ~100 KB of lines at 44.1 kHz (L2-resident; one stream per line).
// - Dependency chain: each comb's damping recursion, state = y*damp2 + state*damp1, is a
//   multiply and an add per sample in series. Four combs share one vector; a pass runs one bank
//   of each channel side by side (two independent chains; all four banks at once would not fit
//   i686's eight registers), and the two passes run one after the other, so a stereo sample
//   passes two such chains in series. The all-pass stages are serial per sample but not across
//   samples (no line is shorter than a stretch), so they vectorise over time, all four stages
//   of a channel in one pass. BM_ChainLimit runs exactly that chain (a multiply feeding an add,
//   twice per sample).
// - Throughput: ~40 vector arithmetic ops and 16 shuffles (two 4x4 transposes per comb quad per
//   four samples) per bank, 80 and 32 per pass of two banks, against a chain of four
//   multiply-adds per four samples: x_bound shows what that throughput, the pre-delay, the
//   all-passes and the mix add to the chain.
// Every loop benchmark runs its bound right after its loop and reports x_bound, its time per
// sample as a multiple of the bound's; the tail scan is measured against a plain read of both
// channels.
//   build/linux/bench/bench_reverb_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dependency_chains.h"
#include "float4.h"
#include "host_instance.h"
#include "plugin_library.h"
#include "reverb_network.h"
#include "reverb_tail.h"

namespace {

using tq::reverb::AllpassFilter;
using tq::reverb::CombFilter;
using tq::reverb::ReverbNetwork;

struct Signal {
    std::vector<float> inLeft, inRight, outLeft, outRight;
    explicit Signal(int n) : inLeft(n), inRight(n), outLeft(n), outRight(n) {
        std::mt19937 gen(1);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (int i = 0; i < n; ++i) {
            inLeft[i] = dist(gen);
            inRight[i] = dist(gen);
        }
    }
};

using tq::float4;
using tqbench::measureAgainst;
using tqbench::perSample;

void BM_ChainLimit(benchmark::State& state) {
    constexpr int kSamples = 1024;
    for (auto _ : state) tqbench::reverbChain(kSamples);
    perSample(state, kSamples);
}
BENCHMARK(BM_ChainLimit);

// n samples of a plain read of both channels of a block.
auto readOf(int block) {
    return [block](int64_t n) {
        std::vector<float> left(block, 3e-21f), right(block, -3e-21f);
        float4 any = float4::zero();
        for (int64_t done = 0; done < n; done += block) {
            for (int i = 0; i + 4 <= block; i += 4)
                any = any | (float4::loadu(left.data() + i) | float4::loadu(right.data() + i));
            benchmark::DoNotOptimize(any);
        }
    };
}

// One block of noise through a network, block after block, against the comb damping chain.
template <typename Network>
void measureNetwork(benchmark::State& state, Network& net) {
    const int block = static_cast<int>(state.range(0));
    Signal s(block);
    measureAgainst(
        state, block,
        [&] {
            net.process(s.inLeft.data(), s.inRight.data(), s.outLeft.data(), s.outRight.data(), block);
            benchmark::ClobberMemory();
        },
        tqbench::reverbChain);
}

void BM_NetworkProcess(benchmark::State& state) {
    ReverbNetwork net;
    net.init(44100.0f);
    net.setMix(0.5f);
    net.setPreDelay(441);
    measureNetwork(state, net);
}
BENCHMARK(BM_NetworkProcess)->Arg(64)->Arg(1024);

// The same network one sample at a time through CombFilter::process and AllpassFilter::process,
// the straightforward form of the loop, as a yardstick for the block path above.
class PerSampleNetwork {
public:
    PerSampleNetwork() {
        const int combLeft[8] = {701, 913, 1009, 1233, 1301, 1554, 1601, 1878};
        const int combRight[8] = {751, 853, 1081, 1151, 1393, 1451, 1715, 1753};
        const int allpassLeft[4] = {251, 517, 601, 944};
        const int allpassRight[4] = {301, 431, 721, 787};
        for (int k = 0; k < 8; ++k) {
            combs_[k].allocate(combLeft[k]);
            combs_[8 + k].allocate(combRight[k]);
        }
        for (int k = 0; k < 4; ++k) {
            allpasses_[k].allocate(allpassLeft[k]);
            allpasses_[4 + k].allocate(allpassRight[k]);
        }
        for (CombFilter& c : combs_) {
            c.setFeedback(0.873f);
            c.setDamp(0.2f);
        }
        left_.assign(16384, 0.0f);
        right_.assign(16384, 0.0f);
    }

    void process(const float* inL, const float* inR, float* outL, float* outR, int count) {
        for (int i = 0; i < count; ++i) {
            left_[w_] = inL[i];
            right_[w_] = inR[i];
            const int r = (w_ - 441) & 16383;
            const float a = left_[r] * 0.015f, c = right_[r] * 0.015f;
            w_ = (w_ + 1) & 16383;
            float l = 0.0f, rr = 0.0f;
            for (int k = 0; k < 8; ++k) {
                l += combs_[k].process(a);
                rr += combs_[8 + k].process(c);
            }
            for (int k = 0; k < 4; ++k) {
                l = allpasses_[k].process(l);
                rr = allpasses_[4 + k].process(rr);
            }
            outL[i] = 0.292f * l + 0.708f * inL[i];
            outR[i] = 0.292f * rr + 0.708f * inR[i];
        }
    }

private:
    CombFilter combs_[16];
    AllpassFilter allpasses_[8];
    std::vector<float> left_, right_;
    int w_ = 0;
};

void BM_PerSampleNetwork(benchmark::State& state) {
    PerSampleNetwork net;
    measureNetwork(state, net);
}
BENCHMARK(BM_PerSampleNetwork)->Arg(64)->Arg(1024);

// The scan of the tail watch when the tail has died: every sample of both channels is read (the
// worst case; a live tail stops at its last sample). The module runs it on one block in twelve.
void BM_TailScanQuietBlock(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    std::vector<float> left(block, 3e-21f), right(block, -3e-21f);
    measureAgainst(
        state, block, [&] { benchmark::DoNotOptimize(tq::reverb::outputIsQuiet(left.data(), right.data(), block)); },
        readOf(block));
}
BENCHMARK(BM_TailScanQuietBlock)->Arg(64)->Arg(1024);

// The plug-in's reverb function, called by the host once per block at 44.1 kHz with Dry/Wet at
// 5 V. Arguments: block size, and whether the inputs stream (the tail watch stops at the status
// check) or hold a constant non-zero value (it also reads both inputs through the host on every
// twelfth block). Either way the watch never scans here: a scan means the tail has died away.
void BM_ModuleBlockLoop(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    const bool streaming = state.range(1) != 0;
    std::string error;
    auto library = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/tq_reverb.tqp", error);
    if (!library) {
        state.SkipWithError(error.c_str());
        return;
    }
    refhost::HostOptions options;
    options.sampleRate = 44100.0f;
    options.blockSize = block;
    refhost::HostInstance host(*library, options);
    host.open();
    const int32_t inL = host.findPin("Input L"), inR = host.findPin("Input R"), dryWet = host.findPin("Dry/Wet");
    host.fill(dryWet, 0.5f);
    host.sendPinStatus(dryWet, statusOneChange);
    Signal s(block);
    if (streaming) {
        std::memcpy(host.buffer(inL), s.inLeft.data(), sizeof(float) * block);
        std::memcpy(host.buffer(inR), s.inRight.data(), sizeof(float) * block);
        host.sendPinStatus(inL, statusStreaming);
        host.sendPinStatus(inR, statusStreaming);
    } else {
        host.fill(inL, 0.25f);
        host.fill(inR, -0.25f);
        host.sendPinStatus(inL, statusOneChange);
        host.sendPinStatus(inR, statusOneChange);
    }
    measureAgainst(
        state, block,
        [&] {
            host.process(0, block);
            benchmark::ClobberMemory();
        },
        tqbench::reverbChain);
}
BENCHMARK(BM_ModuleBlockLoop)->Args({64, 1})->Args({1024, 1})->Args({64, 0})->Args({1024, 0});

}  // namespace
