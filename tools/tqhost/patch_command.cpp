// tqhost patch: several module instances wired into a patch, run block by block the way the
// host runs them, with the status protocol carried along the wires.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "audio_file.h"
#include "commands.h"
#include "host_instance.h"
#include "json_fields.h"
#include "pin_values.h"
#include "progress.h"

namespace tqtool {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

struct PatchError {
    std::string text;
};

// A generated or file-fed signal that can drive inputs.
struct Source {
    std::string name, type;
    double frequency = 440.0, level = 0.5, from = 0.0, until = 1e30;
    std::unique_ptr<AudioReader> file;  // read block by block
    std::vector<float> fileBlock;
    int channel = 0;
    double phase = 0.0;
    std::mt19937 rng{1};
    std::vector<float> block;

    void render(long long startFrame, int n, double rate) {
        block.assign(static_cast<size_t>(n), 0.0f);
        if (type == "file") {
            const int channels = file->channels();
            fileBlock.assign(static_cast<size_t>(n) * channels, 0.0f);
            std::string error;
            long long got = 0;
            while (got < n) {
                const long long r = file->read(fileBlock.data() + got * channels, n - got, error);
                if (r < 0) throw PatchError{"source " + name + ": " + error};
                if (r == 0) break;
                got += r;
            }
            for (long long i = 0; i < got; ++i) {
                const double t = static_cast<double>(startFrame + i) / rate;
                if (t >= from && t < until) block[i] = fileBlock[static_cast<size_t>(i) * channels + channel];
            }
            return;
        }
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
            }
            block[i] = v;
            phase += frequency / rate;
            phase -= std::floor(phase);
        }
    }
    // Live while it still has signal ahead; then it settles at 0.
    bool liveAt(double t) const {
        const double end = type == "file" ? std::min(until, static_cast<double>(file->frames()) / file->sampleRate()) : until;
        return type != "silence" && t < end;
    }
};

// What an output last told the inputs wired to it: a repeated report of the same settled value
// is news to nobody, and passing it on would make every instance down a chain answer it again.
struct ForwardedStatus {
    int32_t status = -1;
    float value = 0.0f;
};

struct Instance {
    std::string name;
    std::unique_ptr<tqhost::PluginLibrary> lib;
    std::unique_ptr<tqhost::HostInstance> host;
    std::vector<std::pair<long long, int32_t>> midiIn;  // (frame, packed message) to its MIDI input
    std::map<int32_t, ForwardedStatus> forwarded;       // by output pin
};

struct Endpoint {
    std::string instance;  // empty for a source
    std::string source;
    int32_t pin = -1;
};

struct Wire {
    Endpoint from;
    size_t fromInstance = 0;  // when from.instance is set
    size_t toInstance;
    int32_t toPin;
};

// A plug-in named by a patch must lie inside the plug-in folder: a patch passed around must not
// be able to load an arbitrary library.
std::string confinedPlugin(const std::string& name, const std::string& dir, const std::string& where) {
    const fs::path p(name);
    if (name.empty()) throw PatchError{where + ": empty plug-in name"};
    if (p.is_absolute()) throw PatchError{where + ": \"" + name + "\" is an absolute path (plug-ins are named inside --plugins)"};
    for (const fs::path& part : p)
        if (part == "..") throw PatchError{where + ": \"" + name + "\" leaves the plug-in folder"};
    return (fs::path(dir) / p).string();
}

}  // namespace

int runPatch(const PatchCommand& c) {
    // A patch that fails half-way leaves no output that looks finished.
    std::vector<std::string> started;
    auto removeStarted = [&] {
        for (const std::string& path : started) {
            std::error_code ec;
            fs::remove(path, ec);
        }
    };
    try {
        std::error_code kindError;
        if (!fs::is_regular_file(c.file, kindError))
            throw PatchError{"cannot read patch " + c.file + (fs::exists(c.file, kindError) ? ": not a file" : ": no such file")};
        std::ifstream in(c.file);
        if (!in) throw PatchError{"cannot read patch " + c.file};
        json patch;
        try {
            patch = json::parse(in);
        } catch (const json::exception& e) {
            throw PatchError{"patch " + c.file + " is not valid JSON: " + e.what()};
        }
        const JsonFields top(patch, "");
        top.allowOnly({"rate", "block", "seconds", "tempo", "instances", "sources", "wires", "outputs", "midi_log"});
        std::error_code pathError;
        const std::string base = fs::absolute(fs::path(c.file), pathError).parent_path().string();
        const double rate = top.number("rate", 44100.0);
        const int block = top.integer("block", 256);
        const double seconds = top.number("seconds", 2.0);
        if (!(rate >= kMinRate && rate <= kMaxRate) || rate != std::floor(rate))
            top.fault("rate", "a whole number of Hz from 1000 to 768000");
        if (block < 1 || block > kMaxBlock) top.fault("block", "1 to 65536 samples");
        if (!(seconds > 0.0 && seconds <= kMaxSeconds)) top.fault("seconds", "more than 0 and at most 3600");
        std::optional<double> tempo;
        if (top.has("tempo")) {
            tempo = top.number("tempo");
            if (!(*tempo > 0.0 && *tempo <= kMaxTempo)) top.fault("tempo", "BPM, more than 0 and at most 10000");
        }
        const long long total = std::llround(seconds * rate);
        std::string clockError;
        if (!lengthFitsClock(total, block, clockError)) throw PatchError{"patch " + c.file + ": " + clockError};

        auto resolve = [&](const std::string& path, const std::string& dir) {
            return path.empty() || path[0] == '/' ? path : dir + "/" + path;
        };

        // Instances, made and opened in the order given; wires must run from earlier to later ones.
        std::vector<Instance> instances;
        std::map<std::string, size_t> byName;
        const std::vector<JsonFields> instanceFields = top.array("instances", true);
        if (instanceFields.empty()) top.fault("instances", "a patch needs at least one instance");
        for (const JsonFields& j : instanceFields) {
            j.allowOnly({"name", "plugin", "set", "midi"});
            Instance inst;
            inst.name = j.text("name");
            if (inst.name.empty() || inst.name.find('.') != std::string::npos) j.fault("name", "empty or contains a dot");
            if (byName.count(inst.name)) j.fault("name", "\"" + inst.name + "\" names two instances");
            std::string error;
            inst.lib = tqhost::PluginLibrary::load(confinedPlugin(j.text("plugin"), c.pluginDir, j.where("plugin")), error);
            if (!inst.lib) throw PatchError{j.where("plugin") + ": " + error};
            tqhost::HostOptions o;
            o.sampleRate = static_cast<float>(rate);
            o.blockSize = block;
            // A module's own files named by default (a MIDI learn map) go where the outputs go.
            o.fileBaseDir = c.outDir.empty() ? base : c.outDir;
            inst.host = std::make_unique<tqhost::HostInstance>(*inst.lib, o);
            if (!inst.host->valid()) throw PatchError{j.where("plugin") + ": the plug-in made no instance"};
            inst.host->setTempo(tempo);
            for (const JsonFields& m : j.array("midi")) {
                m.allowOnly({"time", "message"});
                const double time = m.number("time", 0.0);
                if (!(time >= 0.0 && time < seconds)) m.fault("time", "outside the render (0 to " + std::to_string(seconds) + " s)");
                if (!m.value().contains("message") || !m.value().at("message").is_array()) m.fault("message", "expected an array of 1 to 3 bytes");
                const json& bytes = m.value().at("message");
                if (bytes.empty() || bytes.size() > 3) m.fault("message", "a MIDI message has 1 to 3 bytes");
                int32_t packed = 0;
                for (size_t b = 0; b < bytes.size(); ++b) {
                    if (!bytes[b].is_number_integer()) m.fault("message", "bytes are whole numbers");
                    const long long v = bytes[b].get<long long>();
                    if (v < 0 || v > 255) m.fault("message", "byte " + std::to_string(v) + " is outside 0..255");
                    if (b == 0 && v < 0x80) m.fault("message", "the first byte must be a status byte (128..255)");
                    if (b > 0 && v >= 0x80) m.fault("message", "data byte " + std::to_string(v) + " is above 127");
                    packed |= static_cast<int32_t>(v) << (8 * b);
                }
                inst.midiIn.emplace_back(std::llround(time * rate), packed);
            }
            byName[inst.name] = instances.size();
            instances.push_back(std::move(inst));
        }

        std::map<std::string, Source> sources;
        for (const JsonFields& j : top.array("sources")) {
            j.allowOnly({"name", "type", "frequency", "level", "from", "until", "path", "channel"});
            Source s;
            s.name = j.text("name");
            s.type = j.text("type", "sine");
            s.frequency = j.number("frequency", 440.0);
            s.level = j.number("level", 0.5);
            s.from = j.number("from", 0.0);
            s.until = j.number("until", 1e30);
            static const std::set<std::string> types{"sine", "saw", "noise", "impulse", "silence", "file"};
            if (s.name.empty() || s.name.find('.') != std::string::npos) j.fault("name", "empty or contains a dot");
            if (sources.count(s.name) || byName.count(s.name)) j.fault("name", "\"" + s.name + "\" is already taken");
            if (!types.count(s.type)) j.fault("type", "\"" + s.type + "\" is not sine, saw, noise, impulse, silence or file");
            if (!(s.frequency >= 0.0 && s.frequency <= rate / 2)) j.fault("frequency", "0 to half the sample rate");
            if (std::fabs(s.level) > 1000.0) j.fault("level", "at most 1000 either way");
            if (s.from < 0.0) j.fault("from", "a time of 0 s or more");
            if (s.until < s.from) j.fault("until", "a time after \"from\"");
            if (s.type == "file") {
                std::string error;
                s.file = std::make_unique<AudioReader>();
                if (!s.file->open(resolve(j.text("path"), base), error)) throw PatchError{j.where("path") + ": " + error};
                if (s.file->sampleRate() != static_cast<int>(rate))
                    j.fault("path", "the file is " + std::to_string(s.file->sampleRate()) + " Hz but the patch runs at " +
                                        std::to_string(static_cast<int>(rate)) + " Hz (no resampling)");
                s.channel = j.integer("channel", 0);
                if (s.channel < 0 || s.channel >= s.file->channels())
                    j.fault("channel", "the file has channels 0 to " + std::to_string(s.file->channels() - 1));
            } else if (j.has("path") || j.has("channel")) {
                j.fault(j.has("path") ? "path" : "channel", "only a file source has one");
            }
            sources[s.name] = std::move(s);
        }

        // "instance.Pin Name" or a source name.
        auto endpoint = [&](const std::string& text, bool output, const std::string& where) {
            Endpoint e;
            const auto dot = text.find('.');
            if (dot == std::string::npos) {
                if (!output || !sources.count(text)) throw PatchError{where + ": unknown source \"" + text + "\""};
                e.source = text;
                return e;
            }
            e.instance = text.substr(0, dot);
            if (!byName.count(e.instance)) throw PatchError{where + ": unknown instance in \"" + text + "\""};
            auto& host = *instances[byName[e.instance]].host;
            e.pin = host.findPin(text.substr(dot + 1));
            if (e.pin < 0) throw PatchError{where + ": unknown pin in \"" + text + "\""};
            const bool isOut = host.pins()[e.pin].raw.direction == dirOut;
            if (isOut != output) throw PatchError{where + ": \"" + text + "\" is " + (isOut ? "an output" : "an input")};
            return e;
        };

        std::vector<Wire> wires;
        std::set<std::pair<size_t, int32_t>> fedInputs;
        for (const JsonFields& j : top.array("wires")) {
            j.allowOnly({"from", "to"});
            const std::string fromText = j.text("from"), toText = j.text("to");
            Endpoint from = endpoint(fromText, true, j.where("from"));
            Endpoint to = endpoint(toText, false, j.where("to"));
            const auto typeOf = [&](const Endpoint& e) {
                return e.instance.empty() ? dtAudio : instances[byName[e.instance]].host->pins()[e.pin].raw.datatype;
            };
            if (typeOf(from) != typeOf(to) || (typeOf(to) != dtAudio && typeOf(to) != dtMidi))
                throw PatchError{j.path() + ": " + fromText + " -> " + toText + " joins pins of different kinds"};
            if (!from.instance.empty() && byName[from.instance] >= byName[to.instance])
                throw PatchError{j.path() + ": " + fromText + " -> " + toText + " runs backwards (list instances in wiring order)"};
            // MIDI streams merge; two signals into one audio input would have to be mixed, which
            // a patch says with a mixer, not with a second wire.
            if (typeOf(to) == dtAudio && !fedInputs.insert({byName[to.instance], to.pin}).second)
                throw PatchError{j.path() + ": " + toText + " already has a wire (one wire per audio input)"};
            Wire w{from, from.instance.empty() ? 0 : byName[from.instance], byName[to.instance], to.pin};
            wires.push_back(w);
        }

        // Constant settings. File names are in place before open, where a module reads them.
        for (const JsonFields& j : instanceFields) {
            Instance& inst = instances[byName[j.text("name")]];
            if (!j.has("set")) {
                inst.host->open();
                continue;
            }
            const JsonFields settings = j.object("set");
            for (const auto& [pinName, value] : settings.value().items()) {
                const std::string where = settings.where(pinName.c_str());
                const int32_t pin = inst.host->findPin(pinName);
                if (pin < 0) throw PatchError{where + ": unknown pin of " + inst.name};
                if (!value.is_string() && !value.is_number()) throw PatchError{where + ": expected a string or a number"};
                if (fedInputs.count({byName[inst.name], pin})) throw PatchError{where + ": the pin is wired, it cannot also be set"};
                if (inst.host->pins()[pin].raw.datatype == dtText) {
                    if (!value.is_string()) throw PatchError{where + ": expected a file name"};
                    inst.host->setPinText(inst.host->pins()[pin].listIndex, resolve(value.get<std::string>(), base));
                    if (inst.host->resolveFileName(pin).size() >= tqhost::HostInstance::kFileNameCapacity)
                        throw PatchError{where + ": the path is longer than the module takes (" +
                                         std::to_string(tqhost::HostInstance::kFileNameCapacity - 1) + " bytes)"};
                }
            }
            inst.host->open();
            for (const auto& [pinName, value] : settings.value().items()) {
                const std::string where = settings.where(pinName.c_str());
                const int32_t pin = inst.host->findPin(pinName);
                const tqhost::PinEntry& e = inst.host->pins()[pin];
                const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
                if (e.raw.datatype == dtText) continue;  // set before open; a file name is relative to the patch
                std::string why;
                if (e.raw.datatype == dtEnum) {
                    auto v = parseEnumSetting(e, text, why);
                    if (!v) throw PatchError{where + ": bad value \"" + text + "\": " + why};
                    inst.host->setEnum(pin, static_cast<int16_t>(*v));
                } else if (e.raw.datatype == dtAudio && e.raw.direction != dirOut) {
                    auto v = parseAudioSetting(text, audioSpan(*inst.host, e), why);
                    if (!v) throw PatchError{where + ": bad value \"" + text + "\": " + why};
                    inst.host->fill(pin, *v);
                } else {
                    throw PatchError{where + ": this pin cannot be set"};
                }
            }
        }

        // Outputs to files.
        struct FileOut {
            std::string path;
            std::vector<Endpoint> pins;
            std::unique_ptr<AudioWriter> writer;
        };
        std::vector<FileOut> files;
        const std::string outBase = c.outDir.empty() ? base : c.outDir;
        const std::vector<JsonFields> outputFields = top.array("outputs");
        if (outputFields.empty() && !top.has("midi_log"))
            throw PatchError{"patch " + c.file + ": no \"outputs\" and no \"midi_log\": the run would produce nothing"};
        std::set<std::string> outPaths;
        for (const JsonFields& j : outputFields) {
            j.allowOnly({"file", "pins", "bits"});
            FileOut f;
            f.path = resolve(j.text("file"), outBase);
            if (!outPaths.insert(fs::weakly_canonical(f.path, pathError).string()).second) j.fault("file", "two outputs write " + f.path);
            const std::vector<JsonFields> none;
            if (!j.has("pins") || !j.value().at("pins").is_array() || j.value().at("pins").empty())
                j.fault("pins", "expected a non-empty array of outputs");
            const json& pins = j.value().at("pins");
            for (size_t k = 0; k < pins.size(); ++k) {
                const std::string where = j.where("pins") + "[" + std::to_string(k) + "]";
                if (!pins[k].is_string()) throw PatchError{where + ": expected \"instance.Pin\" or a source name"};
                f.pins.push_back(endpoint(pins[k].get<std::string>(), true, where));
                const Endpoint& e = f.pins.back();
                if (!e.instance.empty() && instances[byName[e.instance]].host->pins()[e.pin].raw.datatype != dtAudio)
                    throw PatchError{where + ": " + pins[k].get<std::string>() + " is not an audio pin"};
            }
            files.push_back(std::move(f));
        }
        if (!c.outDir.empty()) {
            std::error_code ec;
            fs::create_directories(c.outDir, ec);
            if (!fs::is_directory(c.outDir, ec)) throw PatchError{"cannot make the output folder " + c.outDir};
        }
        for (size_t k = 0; k < files.size(); ++k) {
            FileOut& f = files[k];
            std::string error;
            f.writer = std::make_unique<AudioWriter>();
            if (!f.writer->open(f.path, static_cast<int>(f.pins.size()), static_cast<int>(rate), outputFields[k].integer("bits", 0),
                                total, error))
                throw PatchError{outputFields[k].where("file") + ": " + error};
            started.push_back(f.path);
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
        struct FileCloser {
            void operator()(FILE* f) const { std::fclose(f); }
        };
        std::unique_ptr<FILE, FileCloser> midiLog;
        std::string midiLogPath;
        if (top.has("midi_log")) {
            midiLogPath = resolve(top.text("midi_log"), outBase);
            midiLog.reset(std::fopen(midiLogPath.c_str(), "w"));  // the output folder exists by now
            if (!midiLog) throw PatchError{"midi_log: cannot write " + midiLogPath};
        }

        // Wires by the instance they leave and by the one they reach, so that a block costs time
        // in proportion to the wires, not to wires times instances.
        std::vector<std::vector<const Wire*>> wiresFrom(instances.size()), wiresTo(instances.size());
        for (const Wire& w : wires) {
            if (!w.from.instance.empty()) wiresFrom[w.fromInstance].push_back(&w);
            wiresTo[w.toInstance].push_back(&w);
        }
        std::vector<std::vector<float>> outBlocks(files.size());
        for (size_t k = 0; k < files.size(); ++k) outBlocks[k].resize(static_cast<size_t>(block) * files[k].pins.size());

        Progress progress(total, rate);
        long long clipped = 0;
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
                Instance& inst = instances[k];
                auto& host = *inst.host;
                for (const auto& [frame, message] : inst.midiIn)
                    if (frame >= done && frame < done + block) host.queueMidi(message, static_cast<int32_t>(frame));
                for (const Wire* w : wiresTo[k]) {
                    if (host.pins()[w->toPin].raw.datatype != dtAudio) continue;
                    const float* from = w->from.source.empty() ? instances[w->fromInstance].host->buffer(w->from.pin)
                                                               : sources[w->from.source].block.data();
                    std::copy(from, from + block, host.buffer(w->toPin));
                }
                if (!host.runBlock()) throw PatchError{"the host's sample clock cannot go further"};
                // MIDI it sent reaches the wired MIDI inputs at the same clock.
                for (const tqhost::MidiMessage& m : host.midiOut) {
                    for (const Wire* w : wiresFrom[k])
                        if (w->from.pin == m.pin) instances[w->toInstance].host->queueMidi(m.message, std::max(m.clock, clock));
                    if (midiLog) std::fprintf(midiLog.get(), "%s %d raw 0x%06X\n", inst.name.c_str(), m.clock, m.message & 0xFFFFFF);
                }
                // Carry this block's output status reports to the wired inputs downstream, each
                // one that says something new.
                for (const tqhost::StatusReport& r : host.statusReports) {
                    const float* b = host.buffer(r.pin);
                    const int32_t at = std::clamp<int32_t>(r.clock - clock, 0, block - 1);
                    const ForwardedStatus now{r.status, b ? b[at] : 0.0f};
                    ForwardedStatus& last = inst.forwarded[r.pin];
                    if (now.status == last.status && (now.status == statusStreaming || now.value == last.value)) continue;
                    last = now;
                    for (const Wire* w : wiresFrom[k])
                        if (w->from.pin == r.pin)
                            instances[w->toInstance].host->queuePinStatus(w->toPin, r.status, std::max(r.clock, clock));
                }
                host.clearLog();  // what the module said is passed on: keep memory flat
            }
            for (size_t k = 0; k < files.size(); ++k) {
                FileOut& f = files[k];
                for (size_t ch = 0; ch < f.pins.size(); ++ch) {
                    const Endpoint& e = f.pins[ch];
                    const float* b = e.source.empty() ? instances[byName[e.instance]].host->buffer(e.pin)
                                                      : sources[e.source].block.data();
                    for (int i = 0; i < n; ++i) outBlocks[k][static_cast<size_t>(i) * f.pins.size() + ch] = b[i];
                }
                std::string error;
                if (!f.writer->write(outBlocks[k].data(), n, error)) throw PatchError{error};
            }
            clipped = 0;
            for (const FileOut& f : files) clipped += f.writer->clipped();
            progress.update(done + n, clipped);
        }
        progress.finish();

        if (midiLog && std::fclose(midiLog.release()) != 0) throw PatchError{"midi_log: cannot write " + midiLogPath};
        for (FileOut& f : files) {
            std::string error;
            if (!f.writer->close(error)) throw PatchError{error};
            if (c.quiet) continue;
            std::printf("wrote %s (%s)%s\n", f.path.c_str(), f.writer->formatName().c_str(),
                        f.writer->clipped() ? (": " + std::to_string(f.writer->clipped()) + " sample(s) beyond full scale").c_str() : "");
        }
        for (const Instance& inst : instances) {
            if (c.quiet) break;
            std::printf("  %-12s %6d process calls, %6d skipped while asleep\n", inst.name.c_str(),
                        inst.host->processCalls(), inst.host->skippedCalls());
        }
        return kExitOk;
    } catch (const PatchError& e) {
        std::fprintf(stderr, "tqhost: %s\n", e.text.c_str());
    } catch (const JsonFieldError& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    } catch (const json::exception& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    }
    removeStarted();
    return kExitBadInput;
}

}  // namespace tqtool
