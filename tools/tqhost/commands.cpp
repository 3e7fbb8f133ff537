#include "commands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "audio_file.h"
#include "host_instance.h"
#include "pin_values.h"

namespace tqtool {

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "tqhost: %s\n", message.c_str());
    return 1;
}

std::unique_ptr<tqhost::PluginLibrary> loadOrSay(const std::string& path, std::string& error) {
    auto lib = tqhost::PluginLibrary::load(path, error);
    if (!lib) return nullptr;
    ModuleProperties props{};
    if (lib->getModuleProperties(0, &props) != 1 || props.name == nullptr) {
        error = "not a plug-in (no module at index 0): " + path;
        return nullptr;
    }
    return lib;
}

std::string flagsText(int32_t flags) {
    std::string s = std::to_string(flags);
    std::string names;
    if (flags & pinFlagRepeatLast) names += " repeat-last";
    if (flags & pinFlagGuiOnly) names += " gui-only";
    if (flags & pinFlagAlsoDsp) names += " also-dsp";
    return names.empty() ? s : s + " (" + names.substr(1) + ")";
}

}  // namespace

int runInfo(const std::string& pluginPath) {
    std::string error;
    auto lib = loadOrSay(pluginPath, error);
    if (!lib) return fail(error);
    ModuleProperties props{};
    lib->getModuleProperties(0, &props);
    std::printf("name:      %s\nunique id: %s\nabout:     %s\nversion:   %d\n", props.name,
                props.uniqueId ? props.uniqueId : "", props.about ? props.about : "", props.sdkVersion);
    void* gui = lib->makeModule(0, moduleTypeGui, nullptr, 0);
    std::printf("interface: %s\n", gui ? "audio side and user-interface side" : "audio side only");
    if (gui) {
        auto* rec = static_cast<GuiRecord*>(gui);
        rec->dispatcherEntry(rec, 1, 0, 0, nullptr, 0.0f);  // guiClose: the object deletes itself
    }

    tqhost::HostInstance host(*lib);
    if (!host.valid()) return fail("the plug-in made no instance: " + pluginPath);
    std::printf("magic:     0x%08X\n\npins:\n", static_cast<unsigned>(host.record()->magic));
    std::printf("%-5s %-5s %-22s %-8s %-6s %-10s %-22s %s\n", "table", "index", "name", "dir", "type", "default",
                "list", "flags");
    for (const tqhost::PinEntry& p : host.table()) {
        const std::string index = p.dspIndex >= 0 ? std::to_string(p.dspIndex) : "-";
        std::printf("%-5d %-5s %-22s %-8s %-6s %-10s %-22s %s\n", p.tableIndex, index.c_str(), ("\"" + p.name + "\"").c_str(),
                    tqhost::directionName(p.raw.direction), tqhost::datatypeName(p.raw.datatype),
                    p.defaultText.empty() ? "-" : p.defaultText.c_str(), p.listText.empty() ? "-" : p.listText.c_str(),
                    flagsText(p.raw.flags).c_str());
    }
    return 0;
}

int runRender(const RenderOptions& o) {
    std::string error;
    auto lib = loadOrSay(o.plugin, error);
    if (!lib) return fail(error);

    AudioData input;
    if (!o.in.empty() && !readAudio(o.in, input, error)) return fail(error);
    const bool haveInput = !o.in.empty();
    const float rate = o.rate ? *o.rate : (haveInput ? static_cast<float>(input.sampleRate) : 44100.0f);
    if (!(rate >= 1000.0f && rate <= 768000.0f)) return fail("bad --rate: " + std::to_string(rate));
    if (haveInput && o.rate && static_cast<int>(*o.rate) != input.sampleRate)
        return fail("input " + o.in + " is " + std::to_string(input.sampleRate) + " Hz but --rate asks for " +
                    std::to_string(static_cast<int>(*o.rate)) + " Hz (no resampling)");
    if (o.block < 1 || o.block > 65536) return fail("bad --block: " + std::to_string(o.block));
    double seconds = o.seconds ? *o.seconds : (haveInput ? static_cast<double>(input.frames) / rate : 2.0);
    if (!(seconds >= 0.0) || seconds > 3600.0) return fail("bad --seconds: " + std::to_string(seconds));
    const long long totalFrames = static_cast<long long>(std::llround(seconds * rate));

    tqhost::HostOptions hopts;
    hopts.sampleRate = rate;
    hopts.blockSize = o.block;
    tqhost::HostInstance host(*lib, hopts);
    if (!host.valid()) return fail("the plug-in made no instance: " + o.plugin);
    host.setTempo(o.tempo);

    // Settings by pin name.
    std::map<int32_t, float> constants;
    std::map<int32_t, int16_t> enums;
    for (const std::string& text : o.settings) {
        PinSetting s;
        if (!splitSetting(text, s)) return fail("bad --set \"" + text + "\" (expected \"Pin Name=VALUE\")");
        const int32_t pin = host.findPin(s.pin);
        if (pin < 0) return fail("unknown pin \"" + s.pin + "\" in " + o.plugin);
        const tqhost::PinEntry& entry = host.pins()[pin];
        if (entry.raw.direction == dirOut) return fail("pin \"" + s.pin + "\" is an output");
        if (entry.raw.datatype == dtAudio) {
            auto v = parsePinScale(s.value);
            if (!v) return fail("bad value \"" + s.value + "\" for pin \"" + s.pin + "\" (a number, or volts like 3.5V)");
            constants[pin] = *v;
        } else if (entry.raw.datatype == dtEnum) {
            auto v = parseEnumValue(entry, s.value);
            if (!v) return fail("bad value \"" + s.value + "\" for pin \"" + s.pin + "\" (list: " + entry.listText + ")");
            enums[pin] = static_cast<int16_t>(*v);
        } else {
            return fail("pin \"" + s.pin + "\" is not an audio or list pin and cannot be set here");
        }
    }

    // Input channels feed the audio inputs that are not set, in pin order.
    std::vector<int32_t> streamed, outputs;
    for (const tqhost::PinEntry& p : host.pins()) {
        if (p.raw.datatype != dtAudio) continue;
        if (p.raw.direction == dirOut)
            outputs.push_back(p.dspIndex);
        else if (haveInput && !constants.count(p.dspIndex) && static_cast<int>(streamed.size()) < input.channels)
            streamed.push_back(p.dspIndex);
    }
    if (outputs.empty()) return fail("the plug-in has no audio outputs: " + o.plugin);

    host.open();
    for (const auto& [pin, v] : constants) host.fill(pin, v);
    for (const auto& [pin, v] : enums) host.setEnum(pin, v);
    // Report the starting status of every input, as a host does once a patch runs.
    for (const tqhost::PinEntry& p : host.pins()) {
        if (p.raw.direction == dirOut || (p.raw.datatype != dtAudio && p.raw.datatype != dtEnum)) continue;
        const bool live = std::find(streamed.begin(), streamed.end(), p.dspIndex) != streamed.end();
        host.sendPinStatus(p.dspIndex, live ? statusStreaming : statusOneChange);
    }

    AudioData out;
    out.channels = static_cast<int>(outputs.size());
    out.sampleRate = static_cast<int>(rate);
    out.frames = totalFrames;
    out.samples.assign(static_cast<size_t>(totalFrames) * outputs.size(), 0.0f);

    const bool progress = isatty(STDERR_FILENO) && seconds > 3.0;
    bool inputEnded = false;
    int lastPercent = -1;
    for (long long done = 0; done < totalFrames; done += o.block) {
        const long long n = std::min<long long>(o.block, totalFrames - done);
        if (!streamed.empty()) {
            if (!inputEnded && done >= input.frames) {
                // The source has stopped: its signal settles at 0.
                inputEnded = true;
                for (int32_t pin : streamed) {
                    host.fill(pin, 0.0f);
                    host.sendPinStatus(pin, statusOneChange);
                }
            }
            if (!inputEnded) {
                for (size_t c = 0; c < streamed.size(); ++c) {
                    float* b = host.buffer(streamed[c]);
                    for (int i = 0; i < o.block; ++i) {
                        const long long frame = done + i;
                        b[i] = frame < input.frames ? input.samples[static_cast<size_t>(frame) * input.channels + c] : 0.0f;
                    }
                }
            }
        }
        host.runBlock();
        for (size_t c = 0; c < outputs.size(); ++c) {
            const float* b = host.buffer(outputs[c]);
            for (long long i = 0; i < n; ++i) out.samples[static_cast<size_t>(done + i) * outputs.size() + c] = b[i];
        }
        if (progress) {
            const int percent = static_cast<int>(100 * (done + n) / std::max<long long>(totalFrames, 1));
            if (percent != lastPercent) {
                std::fprintf(stderr, "\rrendering %3d%%", percent);
                lastPercent = percent;
            }
        }
    }
    if (progress) std::fprintf(stderr, "\n");

    if (!writeAudio(o.out, out, error)) return fail(error);
    std::printf("wrote %s: %d channel(s), %lld frames at %d Hz (%d process calls, %d skipped while asleep)\n",
                o.out.c_str(), out.channels, out.frames, out.sampleRate, host.processCalls(), host.skippedCalls());
    return 0;
}

}  // namespace tqtool
