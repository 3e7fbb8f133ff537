// A patch file read and checked (tqhost patch): its instances loaded, set and opened, every wire
// and output resolved to a pin or a source. Running it and writing its outputs start from here.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "host_instance.h"
#include "patch_error.h"
#include "patch_source.h"

namespace tqtool {

// A value read with the rest of the patch whose fault, if it has one, is reported only by the
// step that uses the value: that is where the tool has always reported it (a bad "bits" after
// the output folder is made, a bad "midi_log" after the audio files are opened).
template <typename T>
class Deferred {
public:
    Deferred() = default;
    template <typename Read>
    explicit Deferred(Read read) {
        try {
            value_ = read();
        } catch (...) {
            fault_ = std::current_exception();
        }
    }
    const T& get() const {
        if (fault_) std::rethrow_exception(fault_);
        return value_;
    }

private:
    T value_{};
    std::exception_ptr fault_;
};

struct PatchInstance {
    std::string name;
    std::unique_ptr<refhost::PluginLibrary> lib;
    std::unique_ptr<refhost::HostInstance> host;        // made from lib: declared after it, gone before it
    std::vector<std::pair<long long, int32_t>> midiIn;  // (frame, packed message) to its MIDI input
};

// One end of a wire or an output channel: a source, or a pin of an instance.
struct Endpoint {
    std::string source;   // empty for an instance's pin
    size_t instance = 0;  // when source is empty
    int32_t pin = -1;

    bool isSource() const { return !source.empty(); }
};

struct Wire {
    Endpoint from;
    size_t toInstance = 0;
    int32_t toPin = -1;
};

struct OutputFile {
    std::string path;
    std::string where;  // "outputs[k].file", for faults found when the file is opened
    std::vector<Endpoint> channels;
    Deferred<int> bits;  // 0: the format's default
};

struct PatchDescription {
    double rate = 44100.0;
    int block = 256;
    long long frames = 0;
    std::vector<PatchInstance> instances;         // in running order; wires run from earlier to later
    std::map<std::string, SignalSource> sources;  // by name
    std::vector<Wire> wires;
    std::vector<OutputFile> outputs;
    Deferred<std::optional<std::string>> midiLog;  // its resolved path, when the patch names one
};

// Throws PatchError or JsonFieldError (or a JSON library error) for the first fault found.
PatchDescription readPatch(const PatchCommand& command);

}  // namespace tqtool
