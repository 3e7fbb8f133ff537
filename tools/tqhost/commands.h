// The tool's subcommands. Each returns the process exit status and prints its own errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tqtool {

// Exit statuses shared by every command.
constexpr int kExitOk = 0;
constexpr int kExitCheckFailed = 1;  // validate found a fault, diff found a difference
constexpr int kExitBadInput = 2;     // bad usage, bad input or an I/O error

// Bounds a render or patch must keep.
constexpr double kMaxTempo = 10000.0;  // BPM
constexpr double kMinRate = 1000.0, kMaxRate = 768000.0;
constexpr int kMaxBlock = 65536;
constexpr double kMaxSeconds = 3600.0;
constexpr double kDefaultTail = 5.0;  // seconds a render goes on after its input ends, at most

// False, with the reason, when `frames` (plus the last block's overrun) would carry the host's
// 32-bit sample clock past its end.
bool lengthFitsClock(long long frames, int block, std::string& error);

// Prints "tqhost: MESSAGE" on standard error; returns kExitBadInput.
int fail(const std::string& message);

// The pin table as text, or with `asJson` as one JSON object (see the README for its fields).
int runInfo(const std::string& pluginPath, bool asJson);

struct RenderOptions {
    std::string plugin;
    std::string out;
    std::string in;              // empty: no input file
    std::optional<double> rate;  // default: the input's rate, else 44100
    int block = 256;
    std::optional<double> seconds;      // default: the input's length (and its tail), else 2 s
    std::optional<double> tail;         // at most this long after the input ends (default kDefaultTail)
    int bits = 0;                       // output sample size; 0: the format's default
    std::vector<std::string> maps;      // "CHANNEL=Pin Name": input channels routed by hand
    std::optional<double> tempo;        // BPM given to the module as time info
    std::vector<std::string> settings;  // "Pin Name=VALUE"
};

int runRender(const RenderOptions& options);

struct ValidateCommand {
    std::vector<std::string> plugins;
    int level = 1;
    std::optional<unsigned> seed;  // default: a fresh one, printed
    double seconds = 2.0;          // randomised run per plug-in (level 2)
    double timeout = 30.0;         // per plug-in, in seconds; its child process is then killed
    std::vector<double> rates;     // of the rates-and-blocks check; empty: the built-in set
    std::vector<int> blocks;
    int repeat = 1;
    std::vector<std::string> only, skip;  // check ids
    bool quiet = false;                   // only failures and the summary
    bool listChecks = false;              // print the table of checks and stop
    std::string junit, json;              // report files; empty: none
    bool child = false;                   // internal: validate one plug-in in this process, for a parent tqhost
};

int runValidate(const ValidateCommand& command);

struct BenchCommand {
    std::vector<std::string> plugins;
    double rate = 48000.0;
    int block = 256;
    double seconds = 5.0;               // of audio per plug-in and setting
    std::vector<std::string> settings;  // "Control=VALUE": a control's level instead of its default
};

// Nanoseconds per sample and share of one core, controls fixed and then streaming.
int runBench(const BenchCommand& command);

struct PatchCommand {
    std::string file;       // JSON patch
    std::string pluginDir;  // where relative plug-in paths are found
    std::string outDir;     // where relative output files go (default: next to the patch)
    bool quiet = false;     // print nothing on success
};

int runPatch(const PatchCommand& command);

struct DiffCommand {
    std::string a, b;
    double toleranceDb = -60.0;
};

// 0 when the two files match within the tolerance, 1 when they differ, 2 when one cannot be read.
int runDiff(const DiffCommand& command);

struct FormatCommand {
    std::string plugin;               // a text formatter (tq_format)
    std::string mode = "Normal";      // label or number of the "Mode" list
    std::string format = "%f";        // "Text In"
    std::vector<std::string> values;  // pin scale, or volts like 2.5V
};

// Prints the "Text Out" of each value, one per line.
int runFormat(const FormatCommand& command);

struct MidiCommand {
    std::string plugin;
    std::string events;  // text list of events, "-" for standard input
    std::string out;     // the output list; empty: printed
    std::string map;     // path of the file-name pins' file; empty: their text, next to the events
    std::string dir;     // folder relative file names are taken in (default: the events file's)
    int block = 256;
    double rate = 44100.0;  // the host's sample rate; a MIDI file's times become clocks at it
    bool echo = false;      // report the user-interface object's own pin writes back to it
};

// Passes MIDI events through a plug-in (both objects hosted) and lists what leaves it.
int runMidi(const MidiCommand& command);

}  // namespace tqtool
