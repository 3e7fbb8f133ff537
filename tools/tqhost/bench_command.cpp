// bench: the cost of a plug-in's process calls, in nanoseconds per sample and as a share of one
// core at the given rate. The signal inputs stream noise; the controls are first held at their
// defaults and then stream small noise around them, which is what a patched modulation costs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "commands.h"
#include "crash_report.h"
#include "host_instance.h"
#include "pin_values.h"

namespace tqtool {

namespace {

struct Timing {
    double nsPerSample = 0.0;
    double coreShare = 0.0;  // of one core, 1 = all of it
};

// Signal inputs are the audio inputs named "Input..." (or every audio input of a module without
// them), as render feeds them; the other audio inputs are controls.
void splitInputs(const refhost::HostInstance& h, std::vector<int32_t>& signals, std::vector<int32_t>& controls) {
    std::vector<int32_t> audioIns;
    for (const refhost::PinEntry& p : h.pins())
        if (p.raw.datatype == dtAudio && p.raw.direction == dirIn) audioIns.push_back(p.dspIndex);
    for (int32_t pin : audioIns) {
        if (h.pins()[pin].name.rfind("Input", 0) == 0)
            signals.push_back(pin);
        else
            controls.push_back(pin);
    }
    if (signals.empty()) signals.swap(controls);
}

// A control's level: its --set value where one names it, else its default.
float controlLevel(const refhost::HostInstance& h, int32_t pin, const BenchCommand& c) {
    for (const std::string& text : c.settings) {
        PinSetting s;
        std::string error;
        if (splitSetting(text, s) && s.pin == h.pins()[pin].name)
            if (auto v = parseAudioSetting(s.value, audioSpan(h, h.pins()[pin]), error)) return *v;
    }
    return refhost::defaultPinValue(h.pins()[pin]);
}

// What a timed call costs with nothing in it: the median of back-to-back clock reads. Left out of
// every timed call, since reading the clock takes about 25 ns on Linux but about 110 ns under
// Wine, a third of a nanosecond per sample at block 256, which would count against the Win32 builds.
std::chrono::steady_clock::duration clockCost() {
    std::vector<std::chrono::steady_clock::duration> d(1001);
    for (auto& x : d) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto t1 = std::chrono::steady_clock::now();
        x = t1 - t0;
    }
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    return d[d.size() / 2];
}

Timing measure(const refhost::PluginLibrary& lib, const BenchCommand& c, bool controlsStream) {
    refhost::HostOptions o;
    o.sampleRate = static_cast<float>(c.rate);
    o.blockSize = c.block;
    refhost::HostInstance h(lib, o);
    std::vector<int32_t> signals, controls;
    splitInputs(h, signals, controls);
    h.open();
    for (int32_t pin : signals) h.streamInput(pin, 0.0f);
    for (int32_t pin : controls) {
        const float level = controlLevel(h, pin, c);
        if (controlsStream)
            h.streamInput(pin, level);
        else
            h.holdInput(pin, level);
    }
    // Noise made before the clock starts: the timing holds the process calls alone.
    std::mt19937 rng(14);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const int32_t n = c.block;
    const std::size_t blocksOfNoise = 64;
    std::vector<float> noise(blocksOfNoise * static_cast<std::size_t>(n));
    for (float& x : noise) x = 0.5f * u(rng);
    const long long total = static_cast<long long>(std::llround(c.seconds * c.rate));
    const long long warmUp = std::min<long long>(total / 10, static_cast<long long>(c.rate / 10));
    // The machine may be shared: the median of short stretches leaves out the ones in which
    // another program had the core, where a plain total would count them.
    constexpr int kBlocksPerStretch = 16;
    std::vector<double> stretches;
    const std::chrono::steady_clock::duration emptyCall = clockCost();
    std::chrono::steady_clock::duration spent{};
    int blocksInStretch = 0;
    std::size_t k = 0;
    for (long long done = 0; done < warmUp + total; done += n, ++k) {
        const float* src = noise.data() + (k % blocksOfNoise) * static_cast<std::size_t>(n);
        for (int32_t pin : signals) std::copy(src, src + n, h.buffer(pin));
        if (controlsStream)
            for (int32_t pin : controls) {
                const float level = controlLevel(h, pin, c);
                float* b = h.buffer(pin);
                for (int32_t i = 0; i < n; ++i) b[i] = level + 0.02f * src[(i * 7 + 3) % n];
            }
        const auto t0 = std::chrono::steady_clock::now();
        if (!h.asleep()) h.process(0, n);
        const auto t1 = std::chrono::steady_clock::now();
        h.setClock(h.blockStart() + n);
        if (done >= warmUp) {
            spent += std::max(t1 - t0 - emptyCall, std::chrono::steady_clock::duration::zero());
            if (++blocksInStretch == kBlocksPerStretch) {
                stretches.push_back(std::chrono::duration<double>(spent).count() * 1e9 / (kBlocksPerStretch * n));
                spent = {};
                blocksInStretch = 0;
            }
        }
    }
    if (stretches.empty() && blocksInStretch > 0)
        stretches.push_back(std::chrono::duration<double>(spent).count() * 1e9 / (blocksInStretch * n));
    Timing t;
    if (!stretches.empty()) {
        std::nth_element(stretches.begin(), stretches.begin() + stretches.size() / 2, stretches.end());
        t.nsPerSample = stretches[stretches.size() / 2];
    }
    t.coreShare = t.nsPerSample * 1e-9 * c.rate;
    return t;
}

}  // namespace

int runBench(const BenchCommand& c) {
    if (!(c.rate >= kMinRate && c.rate <= kMaxRate) || c.rate != std::floor(c.rate))
        return fail("bad --rate " + std::to_string(c.rate) + " (whole Hz from 1000 to 768000)");
    if (c.block < 1 || c.block > kMaxBlock) return fail("bad --block " + std::to_string(c.block) + " (1 to 65536)");
    if (!(c.seconds > 0.0 && c.seconds <= kMaxSeconds))
        return fail("bad --seconds " + std::to_string(c.seconds) + " (more than 0 and at most 3600)");
    std::string error;
    if (!lengthFitsClock(static_cast<long long>(std::ceil(c.seconds * 1.1 * c.rate)), c.block, error))
        return fail(error);
    std::vector<std::unique_ptr<refhost::PluginLibrary>> libs;
    std::set<std::string> used;  // --set texts that named a control
    for (const std::string& path : c.plugins) {
        if (!std::filesystem::is_regular_file(path)) return fail("no such plug-in file: " + path);
        setCrashCulprit(path);
        auto lib = refhost::PluginLibrary::load(path, error);
        if (!lib) return fail(error);
        refhost::HostInstance probe(*lib, refhost::HostOptions{});
        if (!probe.valid()) return fail("the plug-in made no instance: " + path);
        libs.push_back(std::move(lib));
        // Each --set must name a control of some plug-in and give it a value it accepts.
        std::vector<int32_t> signals, controls;
        splitInputs(probe, signals, controls);
        for (const std::string& text : c.settings) {
            PinSetting s;
            if (!splitSetting(text, s)) return fail("bad --set \"" + text + "\" (\"Pin Name=VALUE\")");
            for (int32_t pin : controls)
                if (probe.pins()[pin].name == s.pin) {
                    if (!parseAudioSetting(s.value, audioSpan(probe, probe.pins()[pin]), error))
                        return fail("--set \"" + text + "\": " + error);
                    used.insert(text);
                }
        }
    }
    for (const std::string& text : c.settings)
        if (!used.count(text)) return fail("--set \"" + text + "\" names no control of these plug-ins");
    std::printf("%-28s %-20s %12s %12s\n", "plug-in", "controls", "ns/sample", "% of a core");
    std::printf("(%g Hz, block %d, %g s each)\n", c.rate, c.block, c.seconds);
    for (const auto& lib : libs) {
        const std::string name = std::filesystem::path(lib->path()).filename().string();
        setCrashCulprit(lib->path());
        for (bool streaming : {false, true}) {
            const Timing t = measure(*lib, c, streaming);
            std::printf("%-28s %-20s %12.2f %12.3f\n", name.c_str(), streaming ? "streaming" : "fixed", t.nsPerSample,
                        100.0 * t.coreShare);
            std::fflush(stdout);
        }
    }
    return kExitOk;
}

}  // namespace tqtool
