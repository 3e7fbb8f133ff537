// Whole plug-ins through the reference host: one instance at 48 kHz, block 256, every audio
// input streaming (noise around its default), the module's own choice of process function.
// Reports the time per sample, the share of one core that one instance takes at 48 kHz, in
// percent, and for the four audio engines the time as a multiple of the dependency chain of
// the engine's loop in the setting used (x_bound, both measured in the same run).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dependency_chains.h"
#include "host_instance.h"

namespace {

struct Setting {
    const char* pin;
    float value;
};

using Chain = void (*)(int64_t samples);

void runModule(benchmark::State& state, const char* file, std::vector<Setting> settings, Chain chain) {
    std::string error;
    auto lib = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/" + file, error);
    if (!lib) {
        state.SkipWithError(error.c_str());
        return;
    }
    refhost::HostOptions o;
    o.fileBaseDir = std::filesystem::temp_directory_path().string();  // the MIDI learn map file
    o.sampleRate = 48000.0f;
    o.blockSize = 256;
    refhost::HostInstance host(*lib, o);
    host.open();
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (const refhost::PinEntry& p : host.pins()) {
        if (p.raw.datatype != dtAudio || p.raw.direction == dirOut) continue;
        float* b = host.buffer(p.dspIndex);
        // Signal inputs carry noise; controls sit at their defaults but still stream.
        const bool signal = p.defaultText == "0" && (p.raw.flags & 512);
        float level = refhost::defaultPinValue(p);
        for (const Setting& s : settings)
            if (p.name == s.pin) level = s.value;
        for (int i = 0; i < 256; ++i) b[i] = level + (signal ? noise(rng) : 0.0f);
        host.sendPinStatus(p.dspIndex, signal ? statusStreaming : statusOneChange);
    }
    const double t0 = tqbench::threadSeconds();
    for (auto _ : state) {
        host.process(0, 256);
        host.setClock(host.blockStart() + 256);
    }
    const double seconds = tqbench::threadSeconds() - t0;
    tqbench::perSample(state, 256);
    // One core's share for one instance at 48 kHz: the time taken for the time played.
    const double played = static_cast<double>(state.iterations()) * 256 / 48000.0;
    if (played <= 0.0) return;
    state.counters["core_pct_48k"] = benchmark::Counter(100.0 * seconds / played);
    if (chain) {
        const double bound = tqbench::boundSecondsPerSample(chain);
        state.counters["bound_ns"] = benchmark::Counter(bound * 1e9);
        state.counters["x_bound"] =
            benchmark::Counter(seconds / (static_cast<double>(state.iterations()) * 256 * bound));
    }
}

void ladderTwoSaturators(int64_t n) { tqbench::ladderChain(false, n); }
void phaserThreeStages(int64_t n) { tqbench::phaserChain(3, n); }

}  // namespace

// Settings that make each module do its full work (not its bypass).
BENCHMARK_CAPTURE(runModule, ladder_filter, "tq_ladderdual.tqm", {{"Resonance1", 0.5f}, {"Resonance2", 0.5f}},
                  ladderTwoSaturators);
BENCHMARK_CAPTURE(runModule, clipper, "zv_clipper.tqm", {{"Amount", 0.3f}, {"Dry/Wet", 1.0f}}, tqbench::clipperChain);
BENCHMARK_CAPTURE(runModule, phaser, "tq_phaser.tqp", {{"Feedback", 0.5f}}, phaserThreeStages);
BENCHMARK_CAPTURE(runModule, reverb, "tq_reverb.tqp", {{"RoomSize", 0.5f}, {"Damp", 0.5f}, {"Dry/Wet", 0.5f}},
                  tqbench::reverbChain);
BENCHMARK_CAPTURE(runModule, host_tempo, "Module.dll", {}, nullptr);
// Modules whose work happens in events and messages: their process function only asks to sleep.
BENCHMARK_CAPTURE(runModule, midi_learn, "tq_midilearn.tqm", {}, nullptr);
BENCHMARK_CAPTURE(runModule, text_format, "tq_format.tqm", {}, nullptr);
BENCHMARK_CAPTURE(runModule, double_click_spring, "tq_dblclickspring.tqm", {}, nullptr);
