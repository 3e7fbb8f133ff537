// Reading a patch file into a PatchDescription. The checks run in the order of the file's parts
// (timing, instances, sources, wires, settings, outputs), so that of several faults the first
// one in that order is the one reported.
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "json_fields.h"
#include "patch_description.h"
#include "pin_values.h"

namespace tqtool {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A plug-in named by a patch must lie inside the plug-in folder: a patch passed around must not
// be able to load an arbitrary library.
std::string confinedPlugin(const std::string& name, const std::string& dir, const std::string& where) {
    const fs::path p(name);
    if (name.empty()) throw PatchError{where + ": empty plug-in name"};
    if (p.is_absolute())
        throw PatchError{where + ": \"" + name + "\" is an absolute path (plug-ins are named inside --plugins)"};
    // Each path component is checked, so "a/../../x" is refused even though it starts inside the
    // folder.
    for (const fs::path& part : p)
        if (part == "..") throw PatchError{where + ": \"" + name + "\" leaves the plug-in folder"};
    // The name is joined to the folder as given: "synth/osc.so" in folder "/p" becomes
    // "/p/synth/osc.so".
    return (fs::path(dir) / p).string();
}

// A relative path is joined to dir with a slash; an empty path, or one starting with '/', is
// returned as it is. "a.wav" with dir "/x" gives "/x/a.wav".
std::string resolve(const std::string& path, const std::string& dir) {
    return path.empty() || path[0] == '/' ? path : dir + "/" + path;
}

json parsePatchFile(const std::string& file) {
    std::error_code kindError;
    // One error code serves both calls; it only decides which message is shown.
    if (!fs::is_regular_file(file, kindError))
        throw PatchError{"cannot read patch " + file +
                         (fs::exists(file, kindError) ? ": not a file" : ": no such file")};
    std::ifstream in(file);
    if (!in) throw PatchError{"cannot read patch " + file};
    try {
        // Parse errors become a PatchError naming the file, so runPatch prints them in its own
        // form.
        return json::parse(in);
    } catch (const json::exception& e) {
        throw PatchError{"patch " + file + " is not valid JSON: " + e.what()};
    }
}

// Turns the parsed document into a PatchDescription in steps that each build on the ones before;
// read moves the description out, so it is called once per reader.
class PatchReader {
public:
    PatchReader(const PatchCommand& command, const json& document) : c_(command), top_(document, "") {}

    // Order matters: sources are checked against instance names, wires need both, and settings
    // come after the wires because a wired input may not also be set.
    PatchDescription read() {
        readTiming();
        readInstances();
        readSources();
        readWires();
        // Uses the instance fields saved by readInstances; each instance is opened in this pass.
        for (const JsonFields& j : instanceFields_) applySettings(j);
        readOutputs();
        return std::move(patch_);
    }

private:
    void readTiming() {
        // Any other top-level key is refused before anything else is read.
        top_.allowOnly({"rate", "block", "seconds", "tempo", "instances", "sources", "wires", "outputs", "midi_log"});
        std::error_code pathError;
        // Relative names in the patch are taken from the patch file's folder; a relative
        // command-line path is first made absolute against the working directory.
        base_ = fs::absolute(fs::path(c_.file), pathError).parent_path().string();
        outBase_ = c_.outDir.empty() ? base_ : c_.outDir;
        const double rate = top_.number("rate", 44100.0);
        const int block = top_.integer("block", 256);
        seconds_ = top_.number("seconds", 2.0);
        // Negated comparisons make NaN fail too; the rate must also be a whole number.
        if (!(rate >= kMinRate && rate <= kMaxRate) || rate != std::floor(rate))
            top_.fault("rate", "a whole number of Hz from 1000 to 768000");
        if (block < 1 || block > kMaxBlock) top_.fault("block", "1 to 65536 samples");
        if (!(seconds_ > 0.0 && seconds_ <= kMaxSeconds)) top_.fault("seconds", "more than 0 and at most 3600");
        if (top_.has("tempo")) {
            tempo_ = top_.number("tempo");
            if (!(*tempo_ > 0.0 && *tempo_ <= kMaxTempo)) top_.fault("tempo", "BPM, more than 0 and at most 10000");
        }
        patch_.rate = rate;
        patch_.block = block;
        // 2 s at 44100 Hz gives 88200 frames, which the run covers block by block.
        patch_.frames = std::llround(seconds_ * rate);
        std::string clockError;
        if (!lengthFitsClock(patch_.frames, block, clockError))
            throw PatchError{"patch " + c_.file + ": " + clockError};
    }

    // Instances, made in the order given; wires must run from earlier to later ones.
    void readInstances() {
        instanceFields_ = top_.array("instances", true);
        if (instanceFields_.empty()) top_.fault("instances", "a patch needs at least one instance");
        for (const JsonFields& j : instanceFields_) {
            PatchInstance inst = readInstance(j);
            // Entered only after readInstance returns, so its duplicate check sees only earlier
            // instances.
            byName_[inst.name] = patch_.instances.size();
            patch_.instances.push_back(std::move(inst));
        }
    }

    PatchInstance readInstance(const JsonFields& j) const {
        j.allowOnly({"name", "plugin", "set", "midi"});
        PatchInstance inst;
        inst.name = j.text("name");
        // A dot would be ambiguous in "instance.Pin" text, which is split at its first dot.
        if (inst.name.empty() || inst.name.find('.') != std::string::npos) j.fault("name", "empty or contains a dot");
        if (byName_.count(inst.name)) j.fault("name", "\"" + inst.name + "\" names two instances");
        std::string error;
        // The plug-in path is confined to the plug-in folder before anything is loaded.
        inst.lib =
            refhost::PluginLibrary::load(confinedPlugin(j.text("plugin"), c_.pluginDir, j.where("plugin")), error);
        if (!inst.lib) throw PatchError{j.where("plugin") + ": " + error};
        refhost::HostOptions o;
        o.sampleRate = static_cast<float>(patch_.rate);
        // The instance is made with the patch's rate and block, both already checked by
        // readTiming.
        o.blockSize = patch_.block;
        // A module's own files named by default (a MIDI learn map) go where the outputs go.
        o.fileBaseDir = outBase_;
        inst.host = std::make_unique<refhost::HostInstance>(*inst.lib, o);
        if (!inst.host->valid()) throw PatchError{j.where("plugin") + ": the plug-in made no instance"};
        // tempo_ stays empty when the patch names no tempo and is passed on as it is.
        inst.host->setTempo(tempo_);
        // Each instance keeps its own MIDI events as (frame, packed message) pairs.
        for (const JsonFields& m : j.array("midi")) inst.midiIn.emplace_back(readMidiEvent(m));
        return inst;
    }

    std::pair<long long, int32_t> readMidiEvent(const JsonFields& m) const {
        m.allowOnly({"time", "message"});
        const double time = m.number("time", 0.0);
        // The time must lie inside the render, before seconds_; a time equal to it would be past
        // the last frame.
        if (!(time >= 0.0 && time < seconds_))
            m.fault("time", "outside the render (0 to " + std::to_string(seconds_) + " s)");
        if (!m.value().contains("message") || !m.value().at("message").is_array())
            m.fault("message", "expected an array of 1 to 3 bytes");
        const json& bytes = m.value().at("message");
        // One to three bytes; each is then checked for range, the first as a status byte and the
        // rest as data bytes.
        if (bytes.empty() || bytes.size() > 3) m.fault("message", "a MIDI message has 1 to 3 bytes");
        int32_t packed = 0;
        for (size_t b = 0; b < bytes.size(); ++b) {
            if (!bytes[b].is_number_integer()) m.fault("message", "bytes are whole numbers");
            const long long v = bytes[b].get<long long>();
            if (v < 0 || v > 255) m.fault("message", "byte " + std::to_string(v) + " is outside 0..255");
            if (b == 0 && v < 0x80) m.fault("message", "the first byte must be a status byte (128..255)");
            if (b > 0 && v >= 0x80) m.fault("message", "data byte " + std::to_string(v) + " is above 127");
            // Byte b goes to bits 8b and up: [144, 60, 100] becomes 0x643C90, the same layout the
            // MIDI file reader produces.
            packed |= static_cast<int32_t>(v) << (8 * b);
        }
        // Seconds to the nearest frame: 0.5 s at 48000 Hz is frame 24000.
        return {std::llround(time * patch_.rate), packed};
    }

    void readSources() {
        for (const JsonFields& j : top_.array("sources")) {
            SignalSource s = readSource(j);
            const std::string name = s.name;
            // Kept by name; names are unique across sources and instances.
            patch_.sources[name] = std::move(s);
        }
    }

    SignalSource readSource(const JsonFields& j) const {
        j.allowOnly({"name", "type", "frequency", "level", "from", "until", "path", "channel"});
        SignalSource s;
        s.name = j.text("name");
        s.type = j.text("type", "sine");
        s.frequency = j.number("frequency", 440.0);
        s.level = j.number("level", 0.5);
        s.from = j.number("from", 0.0);
        // The default for until lies far beyond any render length.
        s.until = j.number("until", 1e30);
        static const std::set<std::string> types{"sine", "saw", "noise", "impulse", "silence", "file"};
        if (s.name.empty() || s.name.find('.') != std::string::npos) j.fault("name", "empty or contains a dot");
        // A source may not share a name with another source or with an instance, so a name without
        // a dot refers to exactly one thing.
        if (patch_.sources.count(s.name) || byName_.count(s.name))
            j.fault("name", "\"" + s.name + "\" is already taken");
        if (!types.count(s.type))
            j.fault("type", "\"" + s.type + "\" is not sine, saw, noise, impulse, silence or file");
        // From 0 up to half the sample rate.
        if (!(s.frequency >= 0.0 && s.frequency <= patch_.rate / 2)) j.fault("frequency", "0 to half the sample rate");
        if (std::fabs(s.level) > 1000.0) j.fault("level", "at most 1000 either way");
        if (s.from < 0.0) j.fault("from", "a time of 0 s or more");
        if (s.until < s.from) j.fault("until", "a time after \"from\"");
        if (s.type == "file") {
            const int rate = static_cast<int>(patch_.rate);
            std::string error;
            s.file = std::make_unique<AudioReader>();
            if (!s.file->open(resolve(j.text("path"), base_), error)) throw PatchError{j.where("path") + ": " + error};
            // File samples are used at their own rate, so that rate must equal the patch's.
            if (s.file->sampleRate() != rate)
                j.fault("path", "the file is " + std::to_string(s.file->sampleRate()) + " Hz but the patch runs at " +
                                    std::to_string(rate) + " Hz (no resampling)");
            // channel picks one channel of the file, from 0 to channels - 1.
            s.channel = j.integer("channel", 0);
            if (s.channel < 0 || s.channel >= s.file->channels())
                j.fault("channel", "the file has channels 0 to " + std::to_string(s.file->channels() - 1));
        } else if (j.has("path") || j.has("channel")) {
            j.fault(j.has("path") ? "path" : "channel", "only a file source has one");
        }
        return s;
    }

    // "instance.Pin Name", or a source's name where an output is expected.
    Endpoint endpoint(const std::string& text, bool output, const std::string& where) const {
        Endpoint e;
        const auto dot = text.find('.');
        // Text without a dot can only be a source, and only at a sending end: the start of a wire
        // or an output channel.
        if (dot == std::string::npos) {
            if (!output || !patch_.sources.count(text)) throw PatchError{where + ": unknown source \"" + text + "\""};
            e.source = text;
            return e;
        }
        // Split at the first dot: "mix.Out L" is instance "mix", pin "Out L"; any later dots stay
        // in the pin name.
        const auto found = byName_.find(text.substr(0, dot));
        if (found == byName_.end()) throw PatchError{where + ": unknown instance in \"" + text + "\""};
        e.instance = found->second;
        const refhost::HostInstance& host = *patch_.instances[e.instance].host;
        e.pin = host.findPin(text.substr(dot + 1));
        if (e.pin < 0) throw PatchError{where + ": unknown pin in \"" + text + "\""};
        const bool isOut = host.pins()[e.pin].raw.direction == dirOut;
        // The pin's direction must match the end: an output for a sending end, an input for a
        // receiving one.
        if (isOut != output) throw PatchError{where + ": \"" + text + "\" is " + (isOut ? "an output" : "an input")};
        return e;
    }

    // A source counts as an audio output.
    int32_t datatypeOf(const Endpoint& e) const {
        return e.isSource() ? dtAudio : patch_.instances[e.instance].host->pins()[e.pin].raw.datatype;
    }

    void readWires() {
        for (const JsonFields& j : top_.array("wires")) {
            j.allowOnly({"from", "to"});
            const std::string fromText = j.text("from"), toText = j.text("to");
            const Endpoint from = endpoint(fromText, true, j.where("from"));
            const Endpoint to = endpoint(toText, false, j.where("to"));
            // Both ends must be of one kind, and only audio and MIDI pins can be wired.
            if (datatypeOf(from) != datatypeOf(to) || (datatypeOf(to) != dtAudio && datatypeOf(to) != dtMidi))
                throw PatchError{j.path() + ": " + fromText + " -> " + toText + " joins pins of different kinds"};
            // A wire must reach a later instance, which also refuses a wire from an instance to
            // itself; BlockRunner depends on this order to find upstream buffers already filled.
            if (!from.isSource() && from.instance >= to.instance)
                throw PatchError{j.path() + ": " + fromText + " -> " + toText +
                                 " runs backwards (list instances in wiring order)"};
            // MIDI streams merge; two signals into one audio input would have to be mixed, which
            // a patch says with a mixer, not with a second wire.
            if (datatypeOf(to) == dtAudio && !fedInputs_.insert({to.instance, to.pin}).second)
                throw PatchError{j.path() + ": " + toText + " already has a wire (one wire per audio input)"};
            // Stored with instance and pin indexes, resolved once here.
            patch_.wires.push_back(Wire{from, to.instance, to.pin});
        }
    }

    // Constant settings, then open. File names are in place before open, where a module reads
    // them; values are set after it.
    void applySettings(const JsonFields& j) {
        // Names were checked for uniqueness in readInstances, so at() finds this one.
        const size_t k = byName_.at(j.text("name"));
        refhost::HostInstance& host = *patch_.instances[k].host;
        // Without settings, the instance is opened as it stands.
        if (!j.has("set")) {
            host.open();
            return;
        }
        // First pass: every pin is checked and file names are set, all before open.
        const JsonFields settings = j.object("set");
        for (const auto& [pinName, value] : settings.value().items()) {
            const std::string where = settings.where(pinName.c_str());
            const int32_t pin = host.findPin(pinName);
            if (pin < 0) throw PatchError{where + ": unknown pin of " + patch_.instances[k].name};
            if (!value.is_string() && !value.is_number()) throw PatchError{where + ": expected a string or a number"};
            // fedInputs_ holds only audio inputs, so only a wired audio input is refused here.
            if (fedInputs_.count({k, pin})) throw PatchError{where + ": the pin is wired, it cannot also be set"};
            if (host.pins()[pin].raw.datatype == dtText) {
                if (!value.is_string()) throw PatchError{where + ": expected a file name"};
                host.setPinText(host.pins()[pin].listIndex, resolve(value.get<std::string>(), base_));
                // The resolved name must be shorter than kFileNameCapacity, so at most
                // kFileNameCapacity - 1 bytes, the figure the message gives.
                if (host.resolveFileName(pin).size() >= refhost::HostInstance::kFileNameCapacity)
                    throw PatchError{where + ": the path is longer than the module takes (" +
                                     std::to_string(refhost::HostInstance::kFileNameCapacity - 1) + " bytes)"};
            }
        }
        // Opened between the two passes: after its file names are set, before its values.
        host.open();
        for (const auto& [pinName, value] : settings.value().items()) {
            const std::string where = settings.where(pinName.c_str());
            // Every pin was found in the first pass, so pin is valid here.
            const int32_t pin = host.findPin(pinName);
            const refhost::PinEntry& e = host.pins()[pin];
            // Numbers reach the parsers as their JSON text: 0.5 becomes "0.5".
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            if (e.raw.datatype == dtText) continue;  // set before open; a file name is relative to the patch
            std::string why;
            if (e.raw.datatype == dtEnum) {
                // A value that parseEnumSetting rejects is reported with the reason it gives in
                // why.
                auto v = parseEnumSetting(e, text, why);
                if (!v) throw PatchError{where + ": bad value \"" + text + "\": " + why};
                host.setEnum(pin, static_cast<int16_t>(*v));
            } else if (e.raw.datatype == dtAudio && e.raw.direction != dirOut) {
                // Audio input values are parsed against the pin's span from audioSpan; a rejected
                // value is reported with the reason in why.
                auto v = parseAudioSetting(text, audioSpan(host, e), why);
                if (!v) throw PatchError{where + ": bad value \"" + text + "\": " + why};
                host.fill(pin, *v);
            } else {
                // Audio outputs, and every kind of pin other than enum and audio, cannot take a
                // setting.
                throw PatchError{where + ": this pin cannot be set"};
            }
        }
    }

    void readOutputs() {
        const std::vector<JsonFields> outputFields = top_.array("outputs");
        // A patch must write audio files, a MIDI log, or both.
        if (outputFields.empty() && !top_.has("midi_log"))
            throw PatchError{"patch " + c_.file +
                             ": no \"outputs\" and no \"midi_log\": the run would produce nothing"};
        std::set<std::string> outPaths;
        for (const JsonFields& j : outputFields) {
            j.allowOnly({"file", "pins", "bits"});
            OutputFile f;
            // Output files are relative to --out-dir when it is given, otherwise to the patch's
            // folder.
            f.path = resolve(j.text("file"), outBase_);
            f.where = j.where("file");
            std::error_code pathError;
            // Paths are compared after weakly_canonical, so "a.wav" and "./a.wav" count as the
            // same file.
            if (!outPaths.insert(fs::weakly_canonical(f.path, pathError).string()).second)
                j.fault("file", "two outputs write " + f.path);
            if (!j.has("pins") || !j.value().at("pins").is_array() || j.value().at("pins").empty())
                j.fault("pins", "expected a non-empty array of outputs");
            const json& pins = j.value().at("pins");
            for (size_t k = 0; k < pins.size(); ++k) {
                const std::string where = j.where("pins") + "[" + std::to_string(k) + "]";
                if (!pins[k].is_string()) throw PatchError{where + ": expected \"instance.Pin\" or a source name"};
                // Each channel is a sending end: an instance output or a source.
                const Endpoint e = endpoint(pins[k].get<std::string>(), true, where);
                // Sources are already audio; an instance pin must be an audio output.
                if (!e.isSource() && datatypeOf(e) != dtAudio)
                    throw PatchError{where + ": " + pins[k].get<std::string>() + " is not an audio pin"};
                f.channels.push_back(e);
            }
            // The lambda runs inside Deferred's constructor, so its reference to j is still valid.
            f.bits = Deferred<int>([&] { return j.integer("bits", 0); });
            patch_.outputs.push_back(std::move(f));
        }
        // Empty when the patch names no midi_log; otherwise the name is resolved the way output
        // files are.
        patch_.midiLog = Deferred<std::optional<std::string>>([&]() -> std::optional<std::string> {
            if (!top_.has("midi_log")) return std::nullopt;
            return resolve(top_.text("midi_log"), outBase_);
        });
    }

    const PatchCommand& c_;
    const JsonFields top_;
    std::string base_;     // the patch's folder: file sources and file-name settings are relative to it
    std::string outBase_;  // where relative output files go
    // Render length in seconds, kept for checking MIDI event times.
    double seconds_ = 0.0;
    std::optional<double> tempo_;
    // Kept from readInstances for applySettings, which runs once the wires are known.
    std::vector<JsonFields> instanceFields_;
    // Instance index by instance name.
    std::map<std::string, size_t> byName_;
    std::set<std::pair<size_t, int32_t>> fedInputs_;  // (instance, pin) of the wired audio inputs
    PatchDescription patch_;
};

}  // namespace

// Parses the file, then reads it; PatchError, JsonFieldError and JSON library errors leave from
// here for runPatch to print.
PatchDescription readPatch(const PatchCommand& command) {
    const json document = parsePatchFile(command.file);
    return PatchReader(command, document).read();
}

}  // namespace tqtool
