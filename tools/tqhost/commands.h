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

}  // namespace tqtool
