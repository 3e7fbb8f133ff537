// Renders one module two ways, for the same signals and knob moves:
// - through its LV2 binary from the bundle, as an LV2 host does (instantiate, connect, activate,
//   run in chunks of given sizes);
// - through the reference host on its native plug-in, as the modular host does (block 256,
//   held controls reported as one-off changes, an upstream source that falls silent reported
//   settled after one block of zeros).
#pragma once

#include <lv2/core/lv2.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tqtest {

using Channels = std::vector<std::vector<float>>;

struct KnobMove {
    int frame;  // a multiple of the modular host's block when compared with it
    std::string pin;
    float value;  // volts, or the list number
};

struct RenderJob {
    std::string plugin;                     // native file name, e.g. "zv_clipper.tqm"
    std::string binary;                     // LV2 binary name, e.g. "zv_clipper"
    std::vector<std::string> signals;       // pins that are LV2 audio inputs, in pin order
    std::map<std::string, float> settings;  // volts, or list numbers; others at their defaults
    std::vector<KnobMove> moves;
    Channels inputs;  // one per signal pin
    double rate = 48000.0;
};

constexpr int kModularBlock = 256;

// The modular host's render; false (with the reason) when the plug-in cannot be loaded.
bool renderModular(const RenderJob& job, Channels& out, std::string& error);

// The LV2 binary's descriptor from the bundle the build made.
const LV2_Descriptor* lv2Descriptor(const std::string& binary, std::string& error);

// The LV2 render, in runs of the given sizes (repeated). Null error text on success.
bool renderLv2(const RenderJob& job, const std::vector<int>& runSizes, Channels& out, std::string& error);

}  // namespace tqtest
