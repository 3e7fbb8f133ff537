/*
 * Holds the fixed table of LV2 facts, one entry per module, and looks entries up by unique
 * identifier with a linear scan; pluginUri joins the URI base with an entry's deliverable name.
 */
#include "plugin_catalog.h"

namespace tqlv2 {

const char* const kUriBase = "urn:tq-modules:";

// Control ranges come from the project's one table of them (control_ranges.h).
const std::vector<PluginFacts>& allFacts() {
    // A function-local static, built on the first call, so pointers returned by findFacts stay
    // valid until the process ends.
    static const std::vector<PluginFacts> facts = {
        {"RidoZudadoDude",
         "tq_ladderdual",
         "FilterPlugin",
         {"Input1 L", "Input1 R", "Input2 L", "Input2 R"},
         refhost::controlRanges("RidoZudadoDude")},
        {"ZV_Clipper_S",
         "zv_clipper",
         "WaveshaperPlugin",
         {"Input1", "Input2"},
         refhost::controlRanges("ZV_Clipper_S")},
        {"ZORVA_Phaser", "tq_phaser", "PhaserPlugin", {"Input L", "Input R"}, refhost::controlRanges("ZORVA_Phaser")},
        {"ZAzidoz", "tq_reverb", "ReverbPlugin", {"Input L", "Input R"}, refhost::controlRanges("ZAzidoz")},
    };
    return facts;
}

const PluginFacts* findFacts(const std::string& uniqueId) {
    for (const PluginFacts& f : allFacts())
        if (uniqueId == f.uniqueId) return &f;
    return nullptr;
}

// For example, the deliverable tq_phaser gives urn:tq-modules:tq_phaser.
std::string pluginUri(const PluginFacts& facts) { return std::string(kUriBase) + facts.deliverable; }

}  // namespace tqlv2
