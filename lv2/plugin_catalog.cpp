#include "plugin_catalog.h"

namespace tqlv2 {

const char* const kUriBase = "urn:tq-modules:";

// Ranges cover what a player wants from a knob; the modules take any value. Frequency controls
// run at 1 V per octave with 5 V at 440 Hz, so 0..10 V spans 13.75 Hz to 14 kHz.
const std::vector<PluginFacts>& allFacts() {
    static const std::vector<PluginFacts> facts = {
        {"RidoZudadoDude",
         "tq_ladderdual",
         "FilterPlugin",
         {"Input1 L", "Input1 R", "Input2 L", "Input2 R"},
         {{"Cutoff1", 0.0f, 10.0f},
          {"Resonance1", 0.0f, 10.0f},
          {"Drive1", 10.0f, 100.0f},  // below 10 V the drive stays at unity
          {"Gain1", 0.0f, 20.0f},
          {"Cutoff2", 0.0f, 10.0f},
          {"Resonance2", 0.0f, 10.0f},
          {"Drive2", 10.0f, 100.0f},
          {"Gain2", 0.0f, 20.0f}}},
        {"ZV_Clipper_S",
         "zv_clipper",
         "WaveshaperPlugin",
         {"Input1", "Input2"},
         {{"Amount", 0.0f, 10.0f}, {"Dry/Wet", 0.0f, 10.0f}}},
        {"ZORVA_Phaser",
         "tq_phaser",
         "PhaserPlugin",
         {"Input L", "Input R"},
         {{"CenterFreq L", 0.0f, 10.0f},
          {"CenterFreq R", 0.0f, 10.0f},
          {"Spread", -1.0f, 1.0f},  // octaves between neighbouring stages, at 1 V per octave
          {"Feedback", -9.0f, 9.0f},
          {"Depth", 0.0f, 10.0f},
          {"StereoWidth", 0.0f, 10.0f}}},
        {"ZAzidoz",
         "tq_reverb",
         "ReverbPlugin",
         {"Input L", "Input R"},
         {{"RoomSize", 0.0f, 10.0f},
          {"Damp", 0.0f, 10.0f},
          {"Width", 0.0f, 10.0f},
          {"PreDelay", 0.0f, 100.0f},  // 1 ms per volt
          {"Dry/Wet", 0.0f, 10.0f}}},
    };
    return facts;
}

const PluginFacts* findFacts(const std::string& uniqueId) {
    for (const PluginFacts& f : allFacts())
        if (uniqueId == f.uniqueId) return &f;
    return nullptr;
}

std::string pluginUri(const PluginFacts& facts) { return std::string(kUriBase) + facts.deliverable; }

}  // namespace tqlv2
