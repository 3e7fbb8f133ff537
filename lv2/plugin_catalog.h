// What LV2 needs to know about a module beyond its pin table: its URI, its class, which audio
// pins carry signal (the others are controls) and the range of every control in volts. Keyed by
// the module's unique identifier, so the bundle generator and the plug-in binaries read the same
// entry.
#pragma once

#include <string>
#include <vector>

#include "control_ranges.h"

namespace tqlv2 {

using ControlRange = refhost::ControlRange;

struct PluginFacts {
    const char* uniqueId;                   // the module's unique identifier
    const char* deliverable;                // file name of the plug-in and of its LV2 files, end of its URI
    const char* lv2Class;                   // an lv2core plug-in class
    std::vector<std::string> signalInputs;  // audio pins that become LV2 audio ports
    std::vector<ControlRange> ranges;       // one per control pin
};

// Every LV2 URI of the project starts with this.
extern const char* const kUriBase;

const PluginFacts* findFacts(const std::string& uniqueId);
const std::vector<PluginFacts>& allFacts();
std::string pluginUri(const PluginFacts& facts);

// The sample rates every module is proven at (the validator's range); others are refused.
constexpr double kMinSampleRate = 22050.0;
constexpr double kMaxSampleRate = 192000.0;

}  // namespace tqlv2
