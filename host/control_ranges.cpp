#include "control_ranges.h"

#include <algorithm>

namespace refhost {

namespace {

struct ModuleRanges {
    const char* uniqueId;
    std::vector<ControlRange> ranges;
};

// Frequency controls run at 1 V per octave with 5 V at 440 Hz, so 0..10 V spans 13.75 Hz to
// 14 kHz.
const std::vector<ModuleRanges>& all() {
    static const std::vector<ModuleRanges> table = {
        {"RidoZudadoDude",
         {{"Cutoff1", 0.0f, 10.0f},
          {"Resonance1", 0.0f, 10.0f},
          {"Drive1", 10.0f, 100.0f},  // below 10 V the drive stays at unity
          {"Gain1", 0.0f, 20.0f},
          {"Cutoff2", 0.0f, 10.0f},
          {"Resonance2", 0.0f, 10.0f},
          {"Drive2", 10.0f, 100.0f},
          {"Gain2", 0.0f, 20.0f}}},
        {"ZV_Clipper_S", {{"Amount", 0.0f, 10.0f}, {"Dry/Wet", 0.0f, 10.0f}}},
        {"ZORVA_Phaser",
         {{"CenterFreq L", 0.0f, 10.0f},
          {"CenterFreq R", 0.0f, 10.0f},
          {"Spread", -1.0f, 1.0f},  // octaves between neighbouring stages, at 1 V per octave
          {"Feedback", -9.0f, 9.0f},
          {"Depth", 0.0f, 10.0f},
          {"StereoWidth", 0.0f, 10.0f}}},
        {"ZAzidoz",
         {{"RoomSize", 0.0f, 10.0f},
          {"Damp", 0.0f, 10.0f},
          {"Width", 0.0f, 10.0f},
          {"PreDelay", 0.0f, 100.0f},  // 1 ms per volt
          {"Dry/Wet", 0.0f, 10.0f}}},
    };
    return table;
}

}  // namespace

const std::vector<ControlRange>& controlRanges(const std::string& uniqueId) {
    static const std::vector<ControlRange> none;
    for (const ModuleRanges& m : all())
        if (uniqueId == m.uniqueId) return m.ranges;
    return none;
}

VoltSpan acceptedSpan(const std::string& uniqueId, const std::string& pin) {
    VoltSpan span;
    for (const ControlRange& r : controlRanges(uniqueId)) {
        if (pin != r.pin) continue;
        span.minimum = std::min<double>(span.minimum, r.minimum);
        span.maximum = std::max<double>(span.maximum, r.maximum);
    }
    return span;
}

}  // namespace refhost
