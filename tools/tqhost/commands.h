// The tool's subcommands. Each returns the process exit status and prints its own errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tqtool {

int runInfo(const std::string& pluginPath);

struct RenderOptions {
    std::string plugin;
    std::string out;
    std::string in;                  // empty: no input file
    std::optional<float> rate;       // default: the input's rate, else 44100
    int block = 256;
    std::optional<double> seconds;   // default: the input's length, else 2 s
    std::optional<double> tempo;     // BPM given to the module as time info
    std::vector<std::string> settings;  // "Pin Name=VALUE"
};

int runRender(const RenderOptions& options);

struct ValidateCommand {
    std::vector<std::string> plugins;
    int level = 1;
    std::optional<unsigned> seed;  // default: a fresh one, printed
    double seconds = 2.0;          // randomised run per plug-in (level 2)
};

int runValidate(const ValidateCommand& command);

struct PatchCommand {
    std::string file;       // JSON patch
    std::string pluginDir;  // where relative plug-in paths are found
    std::string outDir;     // where relative output files go (default: next to the patch)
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
    bool echo = false;  // report the user-interface object's own pin writes back to it
};

// Passes MIDI events through a plug-in (both objects hosted) and lists what leaves it.
int runMidi(const MidiCommand& command);

}  // namespace tqtool
