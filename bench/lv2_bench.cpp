// The LV2 binaries of the bundle against the same modules through the reference host: one
// instance at 48 kHz, runs of 256 samples, signal inputs carrying noise, controls held at the
// given values (in volts). The difference is the adapter's own cost per sample.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host_instance.h"

namespace {

struct Setting {
    const char* pin;
    float volts;
};

struct Job {
    const char* file;    // native plug-in in dist/
    const char* binary;  // LV2 binary in the bundle
    std::vector<std::string> signals;
    std::vector<Setting> settings;
};

// Every run, in both paths, is this many samples; the LV2 side passes it to run() and the
// reference host uses it as its block size.
constexpr int kRun = 256;

// The fixed seed makes the noise the same on every call with that seed; both paths hand out seeds
// 1, 2, … in pin order, counting only signal inputs.
std::vector<float> noiseBlock(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    std::vector<float> v(kRun);
    for (float& x : v) x = noise(rng);
    return v;
}

// A listed setting wins; otherwise the pin's default is used, times 10 for audio pins. For
// example, an audio default of 0.5 gives 5 V, which the reference host divides back to 0.5.
float volts(const Job& job, const refhost::PinEntry& p) {
    for (const Setting& s : job.settings)
        if (p.name == s.pin) return s.volts;
    return refhost::defaultPinValue(p) * (p.raw.datatype == dtAudio ? 10.0f : 1.0f);
}

bool isSignal(const Job& job, const std::string& name) {
    return std::find(job.signals.begin(), job.signals.end(), name) != job.signals.end();
}

// The rate counts samples per second over all iterations; inverting it gives the time per sample.
void counters(benchmark::State& state) {
    state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRun,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The native library is loaded only to build a pin table. Each pin's dspIndex serves as its LV2
// port number.
void throughLv2(benchmark::State& state, Job job) {
    std::string error;
    auto lib = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/" + job.file, error);
    const std::string path = std::string(TQ_BENCH_LV2_BUNDLE) + "/" + job.binary + ".so";
    void* so = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry = so ? reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(so, "lv2_descriptor")) : nullptr;
    if (!lib || !entry) {
        state.SkipWithError(lib ? "no LV2 binary" : error.c_str());
        return;
    }
    // Only the binary's first descriptor is used, instantiated at 48 kHz with an empty bundle path
    // and no features.
    const LV2_Descriptor* d = entry(0);
    refhost::HostInstance table(*lib);
    LV2_Handle h = d->instantiate(d, 48000.0, "", nullptr);
    std::vector<std::vector<float>> buffers;
    // This is indexed by port, so every dspIndex must be below the pin count. It is sized once, so
    // the pointers given to connect_port stay fixed.
    std::vector<float> controls(table.pins().size());
    buffers.reserve(table.pins().size());
    unsigned seed = 1;
    for (const refhost::PinEntry& p : table.pins()) {
        const uint32_t port = static_cast<uint32_t>(p.dspIndex);
        // Outputs get a zeroed buffer and listed signal inputs get noise. Every other input is a
        // control that reads its single float in volts.
        if (p.raw.direction == dirOut || isSignal(job, p.name)) {
            buffers.push_back(p.raw.direction == dirOut ? std::vector<float>(kRun) : noiseBlock(seed++));
            d->connect_port(h, port, buffers.back().data());
        } else {
            controls[port] = volts(job, p);
            d->connect_port(h, port, &controls[port]);
        }
    }
    d->activate(h);
    for (auto _ : state) d->run(h, kRun);
    counters(state);
    d->deactivate(h);
    d->cleanup(h);
}

// This mirrors throughLv2 through the reference host, so the gap between the two is the adapter's
// cost.
void throughReferenceHost(benchmark::State& state, Job job) {
    std::string error;
    auto lib = refhost::PluginLibrary::load(std::string(TQ_BENCH_PLUGIN_DIR) + "/" + job.file, error);
    if (!lib) {
        state.SkipWithError(error.c_str());
        return;
    }
    refhost::HostOptions o;
    o.sampleRate = 48000.0f;
    o.blockSize = kRun;
    refhost::HostInstance host(*lib, o);
    host.open();
    unsigned seed = 1;
    for (const refhost::PinEntry& p : host.pins()) {
        if (p.raw.direction == dirOut) continue;
        if (isSignal(job, p.name)) {
            const std::vector<float> n = noiseBlock(seed++);
            std::copy(n.begin(), n.end(), host.buffer(p.dspIndex));
            host.sendPinStatus(p.dspIndex, statusStreaming);
        } else if (p.raw.datatype == dtAudio) {
            // Audio inputs that carry no noise are held at the volts value over 10, matching the
            // scaling in volts().
            host.holdInput(p.dspIndex, volts(job, p) / 10.0f);
        } else {
            // Other pins are taken as enums, and the volts value is truncated to an integer.
            host.setEnum(p.dspIndex, static_cast<int16_t>(volts(job, p)));
            host.sendPinStatus(p.dspIndex, statusOneChange);
        }
    }
    for (auto _ : state) {
        host.process(0, kRun);
        // The clock moves on one run each time, so each block follows the last as in a continuous
        // stream.
        host.setClock(host.blockStart() + kRun);
    }
    counters(state);
}

// Settings are in volts. Pins left out keep their defaults, and only the named signal pins carry
// noise.
const Job kLadder{"tq_ladderdual.tqm",
                  "tq_ladderdual",
                  {"Input1 L", "Input1 R", "Input2 L", "Input2 R"},
                  {{"Resonance1", 5.0f}, {"Resonance2", 5.0f}}};
const Job kClipper{"zv_clipper.tqm", "zv_clipper", {"Input1", "Input2"}, {{"Amount", 3.0f}, {"Dry/Wet", 10.0f}}};
const Job kPhaser{"tq_phaser.tqp", "tq_phaser", {"Input L", "Input R"}, {{"Feedback", 5.0f}}};
const Job kReverb{
    "tq_reverb.tqp", "tq_reverb", {"Input L", "Input R"}, {{"RoomSize", 5.0f}, {"Damp", 5.0f}, {"Dry/Wet", 5.0f}}};

}  // namespace

// Each job runs once through each path under the same name, so the two results can be read side by
// side.
BENCHMARK_CAPTURE(throughLv2, ladder_filter, kLadder);
BENCHMARK_CAPTURE(throughReferenceHost, ladder_filter, kLadder);
BENCHMARK_CAPTURE(throughLv2, clipper, kClipper);
BENCHMARK_CAPTURE(throughReferenceHost, clipper, kClipper);
BENCHMARK_CAPTURE(throughLv2, phaser, kPhaser);
BENCHMARK_CAPTURE(throughReferenceHost, phaser, kPhaser);
BENCHMARK_CAPTURE(throughLv2, reverb, kReverb);
BENCHMARK_CAPTURE(throughReferenceHost, reverb, kReverb);
