/*
 * Renders one RenderJob two ways so tests can compare them sample for sample. renderModular drives
 * the reference host on the native plug-in: it sorts pins into outputs, signal inputs and held
 * controls, and sets every input's first status. It then queues settle and wake changes worked out
 * from runs of zeros in the inputs, and runs fixed 256-frame blocks, applying knob moves only at
 * block starts. renderLv2 reads the same plug-in's pin table just to lay out LV2 ports, then runs
 * in chunks that are cut at every knob move. Before each chunk it points the signal and output
 * ports at that chunk's offset. lv2Descriptor opens a bundle binary and returns its first
 * descriptor.
 */
#include "lv2_render.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "host_instance.h"
#include "support/plugin_path.h"

namespace tqtest {

namespace {

// True when the pin is fed from job.inputs rather than held as a control.
bool isSignal(const RenderJob& job, const std::string& name) {
    return std::find(job.signals.begin(), job.signals.end(), name) != job.signals.end();
}

// A setting given in the job wins; otherwise the pin's default text is parsed by strtod, which
// yields 0 for text that is not a number.
float settingOr(const RenderJob& job, const refhost::PinEntry& p) {
    auto it = job.settings.find(p.name);
    if (it != job.settings.end()) return it->second;
    return static_cast<float>(std::strtod(p.defaultText.c_str(), nullptr));
}

}  // namespace

bool renderModular(const RenderJob& job, Channels& out, std::string& error) {
    auto lib = loadPlugin(job.plugin, error);
    if (!lib) return false;
    refhost::HostOptions o;
    o.sampleRate = static_cast<float>(job.rate);
    o.blockSize = kModularBlock;
    refhost::HostInstance host(*lib, o);
    if (!host.valid()) {
        error = "no instance of " + job.plugin;
        return false;
    }
    host.open();
    std::vector<int32_t> signalPins, outputs;
    for (const refhost::PinEntry& p : host.pins()) {
        if (p.raw.direction == dirOut) {
            outputs.push_back(p.dspIndex);
        } else if (isSignal(job, p.name)) {
            signalPins.push_back(p.dspIndex);
        } else if (p.raw.datatype == dtAudio) {
            // Audio-typed controls hold the setting divided by 10 across the buffer, so a 5.0
            // setting fills it with 0.5.
            host.fill(p.dspIndex, settingOr(job, p) / 10.0f);
        } else if (p.raw.datatype == dtEnum) {
            host.setEnum(p.dspIndex, static_cast<int16_t>(settingOr(job, p)));
        }
    }
    // Runs after all values are written: signals start out streaming, every other input as one
    // change.
    for (const refhost::PinEntry& p : host.pins())
        if (p.raw.direction != dirOut)
            host.sendPinStatus(p.dspIndex, isSignal(job, p.name) ? statusStreaming : statusOneChange);

    // The first input's length sets the frame count for every channel.
    const int frames = job.inputs.empty() ? 0 : static_cast<int>(job.inputs[0].size());
    // The sources upstream: one that falls silent writes a block of zeros, then reports its value
    // settled at the next sample; its first sample that is not 0 reports it streaming again.
    // At one clock, settling comes before waking, each in pin order.
    struct Change {
        int clock, wake;
        std::size_t input;
    };
    std::vector<Change> changes;
    for (std::size_t c = 0; c < signalPins.size(); ++c) {
        bool settled = false;
        int zeros = 0;
        for (int i = 0; i < frames; ++i) {
            const float x = job.inputs[c][static_cast<std::size_t>(i)];
            if (settled && x != 0.0f) {
                changes.push_back({i, 1, c});
                settled = false;
                zeros = 0;
            }
            // zeros counts consecutive zero samples. When it reaches 256 at sample i, a settle is
            // queued at clock i+1; zeros over 2100..2355 settle at 2356. A later non-zero sample
            // queues a wake at its own clock, while a gap shorter than 256 queues nothing.
            if (!settled && (x == 0.0f ? ++zeros : (zeros = 0)) == kModularBlock) {
                changes.push_back({i + 1, 0, c});
                settled = true;
            }
        }
    }
    // wake is 0 for settling and 1 for waking, so at one clock the settles sort first, each kind
    // in input order.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return std::tie(a.clock, a.wake, a.input) < std::tie(b.clock, b.wake, b.input);
    });
    for (const Change& ch : changes)
        host.queuePinStatus(signalPins[ch.input], ch.wake ? statusStreaming : statusOneChange, ch.clock);

    out.assign(outputs.size(), std::vector<float>(frames, 0.0f));
    // The last partial block is padded with zeros on input, and only its n real frames are copied
    // out.
    for (int done = 0; done < frames; done += kModularBlock) {
        const int n = std::min(kModularBlock, frames - done);
        for (const KnobMove& m : job.moves) {
            // A move whose frame is not a block start is never applied here.
            if (m.frame != done) continue;
            const int32_t pin = host.findPin(m.pin);
            const refhost::PinEntry& p = host.pins()[pin];
            if (p.raw.datatype == dtEnum)
                host.setEnum(pin, static_cast<int16_t>(m.value));
            else
                host.fill(pin, m.value / 10.0f);
            host.sendPinStatus(pin, statusOneChange);
        }
        for (std::size_t c = 0; c < signalPins.size(); ++c) {
            float* b = host.buffer(signalPins[c]);
            for (int i = 0; i < kModularBlock; ++i) b[i] = done + i < frames ? job.inputs[c][done + i] : 0.0f;
        }
        host.runBlock();
        for (std::size_t c = 0; c < outputs.size(); ++c)
            std::copy(host.buffer(outputs[c]), host.buffer(outputs[c]) + n, out[c].begin() + done);
    }
    return true;
}

const LV2_Descriptor* lv2Descriptor(const std::string& binary, std::string& error) {
    const std::string path = std::string(TQ_LV2_TEST_BUNDLE) + "/" + binary + ".so";
    // RTLD_LOCAL keeps each binary's symbols apart; the handle is never closed.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // stays loaded for the whole test run
    if (!lib) {
        error = dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(lib, "lv2_descriptor"));
    // Only the first plugin index is asked for.
    const LV2_Descriptor* d = entry ? entry(0) : nullptr;
    if (!d) error = "no descriptor in " + path;
    return d;
}

bool renderLv2(const RenderJob& job, const std::vector<int>& runSizes, Channels& out, std::string& error) {
    const LV2_Descriptor* d = lv2Descriptor(job.binary, error);
    if (!d) return false;
    // Port layout from the module's own pin table: one port per pin, in pin order.
    auto lib = loadPlugin(job.plugin, error);
    if (!lib) return false;
    // Built without options, it serves only for pin names, directions and defaults.
    refhost::HostInstance table(*lib);
    LV2_Handle h = d->instantiate(d, job.rate, TQ_LV2_TEST_BUNDLE, nullptr);
    if (!h) {
        error = "instantiate refused";
        return false;
    }
    const int frames = job.inputs.empty() ? 0 : static_cast<int>(job.inputs[0].size());
    std::vector<float> controls(table.pins().size(), 0.0f);
    // A copy, because ports need non-const pointers while job stays const.
    Channels inputs = job.inputs;
    out.clear();
    std::size_t signal = 0;
    for (const refhost::PinEntry& p : table.pins()) {
        const uint32_t port = static_cast<uint32_t>(p.dspIndex);
        if (p.raw.direction == dirOut) {
            out.emplace_back(frames, 0.0f);
            d->connect_port(h, port, out.back().data());
        } else if (isSignal(job, p.name)) {
            d->connect_port(h, port, inputs[signal++].data());
        } else {
            controls[port] = settingOr(job, p);
            d->connect_port(h, port, &controls[port]);
        }
    }
    // out's buffers moved while it grew: connect the outputs again.
    std::size_t o = 0;
    for (const refhost::PinEntry& p : table.pins())
        if (p.raw.direction == dirOut) d->connect_port(h, static_cast<uint32_t>(p.dspIndex), out[o++].data());

    d->activate(h);
    // Base pointers are taken only after out has stopped growing, so they stay valid.
    std::vector<float*> inBase;
    for (auto& c : inputs) inBase.push_back(c.data());
    std::vector<float*> outBase;
    for (auto& c : out) outBase.push_back(c.data());
    int done = 0;
    std::size_t next = 0;
    while (done < frames) {
        // Run sizes cycle: {37, 300, 5, 511} gives 37, 300, 5, 511, 37, …, and the last run is
        // trimmed to the frames left.
        int n = std::min(runSizes[next++ % runSizes.size()], frames - done);
        for (const KnobMove& m : job.moves) {
            // A move at the run's start writes its control before run(). A move inside the run
            // shortens it, so with done 100, n 300 and a move at 256, n becomes 156.
            if (m.frame == done) controls[static_cast<std::size_t>(table.findPin(m.pin))] = m.value;
            if (m.frame > done && m.frame < done + n) n = m.frame - done;  // a run starts at every move
        }
        // Runs see their own stretch of the signals, as a host hands over fresh buffers.
        signal = 0;
        o = 0;
        for (const refhost::PinEntry& p : table.pins()) {
            const uint32_t port = static_cast<uint32_t>(p.dspIndex);
            if (p.raw.direction == dirOut)
                d->connect_port(h, port, outBase[o++] + done);
            else if (isSignal(job, p.name))
                d->connect_port(h, port, inBase[signal++] + done);
        }
        d->run(h, static_cast<uint32_t>(n));
        done += n;
    }
    // Deactivate then cleanup, ending the instance; the binary stays loaded.
    d->deactivate(h);
    d->cleanup(h);
    return true;
}

}  // namespace tqtest
