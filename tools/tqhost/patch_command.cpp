// tqhost patch: several module instances wired into a patch, run block by block the way the
// host runs them, with the status protocol carried along the wires.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "audio_file.h"
#include "commands.h"
#include "host_instance.h"
#include "pin_values.h"

namespace tqtool {

namespace {

using nlohmann::json;

constexpr double kPi = 3.14159265358979323846;

struct PatchError {
    std::string text;
};

// A generated or file-fed signal that can drive inputs.
struct Source {
    std::string name, type;
    double frequency = 440.0, level = 0.5, from = 0.0, until = 1e30;
    AudioData file;
    int channel = 0;
    double phase = 0.0;
    std::mt19937 rng{1};
    std::vector<float> block;
    bool ended = false;

    void render(long long startFrame, int n, float rate) {
        block.assign(static_cast<size_t>(n), 0.0f);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(startFrame + i) / rate;
            if (t < from || t >= until) continue;
            float v = 0.0f;
            if (type == "sine") {
                v = static_cast<float>(level * std::sin(2 * kPi * phase));
            } else if (type == "saw") {
                v = static_cast<float>(level * (2.0 * phase - 1.0));
            } else if (type == "noise") {
                v = static_cast<float>(level * std::uniform_real_distribution<double>(-1.0, 1.0)(rng));
            } else if (type == "impulse") {
                v = (startFrame + i == static_cast<long long>(std::llround(from * rate))) ? static_cast<float>(level) : 0.0f;
            } else if (type == "file") {
                const long long f = startFrame + i;
                v = f < file.frames ? file.samples[static_cast<size_t>(f) * file.channels + channel] : 0.0f;
            }
            block[i] = v;
            phase += frequency / rate;
            phase -= std::floor(phase);
        }
    }
    // Live while it still has signal ahead; then it settles at 0.
    bool liveAt(double t) const {
        const double end = type == "file" ? std::min(until, static_cast<double>(file.frames) / file.sampleRate) : until;
        return type != "silence" && t < end;
    }
};

struct Instance {
    std::string name;
    std::unique_ptr<tqhost::PluginLibrary> lib;
    std::unique_ptr<tqhost::HostInstance> host;
    size_t reportsSeen = 0;
    size_t midiSeen = 0;
    std::vector<std::pair<long long, int32_t>> midiIn;  // (frame, packed message) to its MIDI input
};

struct Endpoint {
    std::string instance;  // empty for a source
    std::string source;
    int32_t pin = -1;
};

struct Wire {
    Endpoint from;
    size_t toInstance;
    int32_t toPin;
};

std::string str(const json& j, const char* key, const std::string& fallback = "") {
    return j.contains(key) ? j.at(key).get<std::string>() : fallback;
}

}  // namespace

int runPatch(const PatchCommand& c) {
    try {
        std::ifstream in(c.file);
        if (!in) throw PatchError{"cannot read patch " + c.file};
        json patch;
        try {
            patch = json::parse(in);
        } catch (const json::exception& e) {
            throw PatchError{"patch " + c.file + " is not valid JSON: " + e.what()};
        }
        std::error_code pathError;
        const std::string base = std::filesystem::absolute(std::filesystem::path(c.file), pathError).parent_path().string();
        const float rate = patch.value("rate", 44100.0f);
        const int block = patch.value("block", 256);
        const double seconds = patch.value("seconds", 2.0);
        if (block < 1 || block > 65536 || !(rate >= 1000) || !(seconds > 0) || seconds > 3600)
            throw PatchError{"bad rate, block or seconds in " + c.file};
        const long long total = std::llround(seconds * rate);

        auto resolve = [&](const std::string& path, const std::string& dir) {
            return path.empty() || path[0] == '/' ? path : dir + "/" + path;
        };

        // Instances, made and opened in the order given; wires must run from earlier to later ones.
        std::vector<Instance> instances;
        std::map<std::string, size_t> byName;
        for (const json& j : patch.at("instances")) {
            Instance inst;
            inst.name = str(j, "name");
            if (inst.name.empty() || byName.count(inst.name)) throw PatchError{"instance without a unique name"};
            std::string error;
            inst.lib = tqhost::PluginLibrary::load(resolve(str(j, "plugin"), c.pluginDir), error);
            if (!inst.lib) throw PatchError{"instance " + inst.name + ": " + error};
            tqhost::HostOptions o;
            o.sampleRate = rate;
            o.blockSize = block;
            // A module's own files named by default (a MIDI learn map) go where the outputs go.
            o.fileBaseDir = c.outDir.empty() ? base : c.outDir;
            inst.host = std::make_unique<tqhost::HostInstance>(*inst.lib, o);
            if (!inst.host->valid()) throw PatchError{"instance " + inst.name + ": the plug-in made no instance"};
            if (patch.contains("tempo")) inst.host->setTempo(patch.at("tempo").get<double>());
            for (const json& m : j.value("midi", json::array())) {
                const auto bytes = m.at("message").get<std::vector<int>>();
                if (bytes.empty() || bytes.size() > 3) throw PatchError{"instance " + inst.name + ": a MIDI message has 1 to 3 bytes"};
                int32_t packed = 0;
                for (size_t b = 0; b < bytes.size(); ++b) packed |= (bytes[b] & 0xFF) << (8 * b);
                inst.midiIn.emplace_back(std::llround(m.value("time", 0.0) * rate), packed);
            }
            byName[inst.name] = instances.size();
            instances.push_back(std::move(inst));
        }

        std::map<std::string, Source> sources;
        for (const json& j : patch.value("sources", json::array())) {
            Source s;
            s.name = str(j, "name");
            s.type = str(j, "type", "sine");
            s.frequency = j.value("frequency", 440.0);
            s.level = j.value("level", 0.5);
            s.from = j.value("from", 0.0);
            s.until = j.value("until", 1e30);
            static const std::set<std::string> types{"sine", "saw", "noise", "impulse", "silence", "file"};
            if (s.name.empty() || !types.count(s.type)) throw PatchError{"source \"" + s.name + "\": bad name or type"};
            if (s.type == "file") {
                std::string error;
                if (!readAudio(resolve(str(j, "path"), base), s.file, error)) throw PatchError{error};
                s.channel = j.value("channel", 0);
                if (s.channel < 0 || s.channel >= s.file.channels) throw PatchError{"source " + s.name + ": no such channel"};
            }
            sources[s.name] = std::move(s);
        }

        // "instance.Pin Name" or a source name.
        auto endpoint = [&](const std::string& text, bool output) {
            Endpoint e;
            const auto dot = text.find('.');
            if (dot == std::string::npos) {
                if (!output || !sources.count(text)) throw PatchError{"unknown source \"" + text + "\""};
                e.source = text;
                return e;
            }
            e.instance = text.substr(0, dot);
            if (!byName.count(e.instance)) throw PatchError{"unknown instance in \"" + text + "\""};
            auto& host = *instances[byName[e.instance]].host;
            e.pin = host.findPin(text.substr(dot + 1));
            if (e.pin < 0) throw PatchError{"unknown pin in \"" + text + "\""};
            const bool isOut = host.pins()[e.pin].raw.direction == dirOut;
            if (isOut != output) throw PatchError{"\"" + text + "\" is " + (isOut ? "an output" : "an input")};
            return e;
        };

        std::vector<Wire> wires;
        for (const json& j : patch.value("wires", json::array())) {
            Endpoint from = endpoint(str(j, "from"), true);
            Endpoint to = endpoint(str(j, "to"), false);
            const auto typeOf = [&](const Endpoint& e) {
                return e.instance.empty() ? dtAudio : instances[byName[e.instance]].host->pins()[e.pin].raw.datatype;
            };
            if (typeOf(from) != typeOf(to) || (typeOf(to) != dtAudio && typeOf(to) != dtMidi))
                throw PatchError{"wire " + str(j, "from") + " -> " + str(j, "to") + " joins pins of different kinds"};
            if (!from.instance.empty() && byName[from.instance] >= byName[to.instance])
                throw PatchError{"wire " + str(j, "from") + " -> " + str(j, "to") + " runs backwards (list instances in wiring order)"};
            wires.push_back({from, byName[to.instance], to.pin});
        }

        if (!c.outDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(c.outDir, ec);
        }
        // Constant settings. File names are in place before open, where a module reads them.
        for (const json& j : patch.at("instances")) {
            Instance& inst = instances[byName[str(j, "name")]];
            const json settings = j.value("set", json::object());
            for (const auto& [pinName, value] : settings.items()) {
                const int32_t pin = inst.host->findPin(pinName);
                if (pin >= 0 && inst.host->pins()[pin].raw.datatype == dtText && value.is_string())
                    inst.host->setPinText(inst.host->pins()[pin].listIndex, resolve(value.get<std::string>(), base));
            }
            inst.host->open();
            for (const auto& [pinName, value] : settings.items()) {
                const int32_t pin = inst.host->findPin(pinName);
                if (pin < 0) throw PatchError{"instance " + inst.name + ": unknown pin \"" + pinName + "\""};
                const tqhost::PinEntry& e = inst.host->pins()[pin];
                const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
                if (e.raw.datatype == dtText) {
                    continue;  // set before open; a file name given in the patch is relative to the patch
                } else if (e.raw.datatype == dtEnum) {
                    auto v = parseEnumValue(e, text);
                    if (!v) throw PatchError{"instance " + inst.name + ": bad value \"" + text + "\" for \"" + pinName + "\""};
                    inst.host->setEnum(pin, static_cast<int16_t>(*v));
                } else {
                    auto v = parsePinScale(text);
                    if (!v) throw PatchError{"instance " + inst.name + ": bad value \"" + text + "\" for \"" + pinName + "\""};
                    inst.host->fill(pin, *v);
                }
            }
        }

        // Outputs to files.
        struct FileOut {
            std::string path;
            std::vector<Endpoint> pins;
            AudioData data;
        };
        std::vector<FileOut> files;
        for (const json& j : patch.value("outputs", json::array())) {
            FileOut f;
            f.path = resolve(str(j, "file"), c.outDir.empty() ? base : c.outDir);
            for (const json& p : j.at("pins")) {
                f.pins.push_back(endpoint(p.get<std::string>(), true));
                const Endpoint& e = f.pins.back();
                if (!e.instance.empty() && instances[byName[e.instance]].host->pins()[e.pin].raw.datatype != dtAudio)
                    throw PatchError{"output " + p.get<std::string>() + " is not an audio pin"};
            }
            f.data.channels = static_cast<int>(f.pins.size());
            f.data.sampleRate = static_cast<int>(rate);
            f.data.frames = total;
            f.data.samples.assign(static_cast<size_t>(total) * f.pins.size(), 0.0f);
            files.push_back(std::move(f));
        }

        // Starting statuses: inputs fed by a live source stream, all others are settled values.
        std::map<std::string, bool> sourceLive;
        for (auto& [name, s] : sources) sourceLive[name] = s.liveAt(0.0);
        for (size_t k = 0; k < instances.size(); ++k) {
            auto& host = *instances[k].host;
            for (const tqhost::PinEntry& p : host.pins()) {
                if (p.raw.direction == dirOut || (p.raw.datatype != dtAudio && p.raw.datatype != dtEnum)) continue;
                int32_t status = statusOneChange;
                for (const Wire& w : wires)
                    if (w.toInstance == k && w.toPin == p.dspIndex && !w.from.source.empty() && sourceLive[w.from.source])
                        status = statusStreaming;
                host.sendPinStatus(p.dspIndex, status);
            }
        }

        // MIDI the instances send is listed in "midi_log", a text file: instance, clock, message.
        FILE* midiLog = nullptr;
        if (patch.contains("midi_log")) {
            const std::string path = resolve(str(patch, "midi_log"), c.outDir.empty() ? base : c.outDir);
            midiLog = std::fopen(path.c_str(), "w");  // the output folder exists by now
            if (!midiLog) throw PatchError{"cannot write " + path};
        }

        for (long long done = 0; done < total; done += block) {
            const int n = static_cast<int>(std::min<long long>(block, total - done));
            const int32_t clock = static_cast<int32_t>(done);
            for (auto& [name, s] : sources) {
                s.render(done, block, rate);
                const bool live = s.liveAt(static_cast<double>(done) / rate);
                if (sourceLive[name] && !live) {
                    // The source settles: its wired inputs hear one last change.
                    for (const Wire& w : wires)
                        if (w.from.source == name) instances[w.toInstance].host->queuePinStatus(w.toPin, statusOneChange, clock);
                }
                sourceLive[name] = live;
            }
            for (size_t k = 0; k < instances.size(); ++k) {
                auto& host = *instances[k].host;
                for (const auto& [frame, message] : instances[k].midiIn)
                    if (frame >= done && frame < done + block) host.queueMidi(message, static_cast<int32_t>(frame));
                for (const Wire& w : wires) {
                    if (w.toInstance != k || host.pins()[w.toPin].raw.datatype != dtAudio) continue;
                    const float* from = w.from.source.empty() ? instances[byName[w.from.instance]].host->buffer(w.from.pin)
                                                              : sources[w.from.source].block.data();
                    std::copy(from, from + block, host.buffer(w.toPin));
                }
                host.runBlock();
                // MIDI it sent reaches the wired MIDI inputs at the same clock.
                for (; instances[k].midiSeen < host.midiOut.size(); ++instances[k].midiSeen) {
                    const tqhost::MidiMessage& m = host.midiOut[instances[k].midiSeen];
                    for (const Wire& w : wires)
                        if (w.from.instance == instances[k].name && w.from.pin == m.pin)
                            instances[w.toInstance].host->queueMidi(m.message, std::max(m.clock, clock));
                    if (midiLog) std::fprintf(midiLog, "%s %d raw 0x%06X\n", instances[k].name.c_str(), m.clock, m.message & 0xFFFFFF);
                }
                // Carry this block's output status reports to the wired inputs downstream.
                for (; instances[k].reportsSeen < host.statusReports.size(); ++instances[k].reportsSeen) {
                    const tqhost::StatusReport& r = host.statusReports[instances[k].reportsSeen];
                    for (const Wire& w : wires)
                        if (w.from.instance == instances[k].name && w.from.pin == r.pin)
                            instances[w.toInstance].host->queuePinStatus(w.toPin, r.status, std::max(r.clock, clock));
                }
            }
            for (FileOut& f : files) {
                for (size_t ch = 0; ch < f.pins.size(); ++ch) {
                    const Endpoint& e = f.pins[ch];
                    const float* b = e.source.empty() ? instances[byName[e.instance]].host->buffer(e.pin)
                                                      : sources[e.source].block.data();
                    for (int i = 0; i < n; ++i) f.data.samples[static_cast<size_t>(done + i) * f.pins.size() + ch] = b[i];
                }
            }
        }

        if (midiLog) std::fclose(midiLog);
        for (FileOut& f : files) {
            std::string error;
            if (!writeAudio(f.path, f.data, error)) throw PatchError{error};
            std::printf("wrote %s\n", f.path.c_str());
        }
        for (const Instance& inst : instances)
            std::printf("  %-12s %6d process calls, %6d skipped while asleep\n", inst.name.c_str(),
                        inst.host->processCalls(), inst.host->skippedCalls());
        return 0;
    } catch (const PatchError& e) {
        std::fprintf(stderr, "tqhost: %s\n", e.text.c_str());
    } catch (const json::exception& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    }
    return 1;
}

}  // namespace tqtool
