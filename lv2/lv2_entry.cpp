// The LV2 entry of one plug-in binary: the generic adapter around the module linked beside it,
// found through the module's own two entry points.
#include <lv2/core/lv2.h>

#include <memory>
#include <string>

#include "plugin_instance.h"

// Defined by the module's plug-in source, linked into the same binary.
extern "C" int32_t getModuleProperties(int32_t index, ModuleProperties* props);
extern "C" void* makeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);

namespace {

const tqlv2::ModuleEntry kEntry = {&getModuleProperties, &makeModule};

const tqlv2::PluginFacts* linkedFacts() {
    static const tqlv2::PluginFacts* facts = [] {
        ModuleProperties props{};
        if (getModuleProperties(0, &props) != 1 || props.uniqueId == nullptr)
            return static_cast<const tqlv2::PluginFacts*>(nullptr);
        return tqlv2::findFacts(props.uniqueId);
    }();
    return facts;
}

tqlv2::PluginInstance* self(LV2_Handle h) { return static_cast<tqlv2::PluginInstance*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    const tqlv2::PluginFacts* facts = linkedFacts();
    if (facts == nullptr) return nullptr;
    try {
        return tqlv2::PluginInstance::create(kEntry, *facts, rate).release();
    } catch (...) {  // out of memory: no instance, nothing thrown into the host
        return nullptr;
    }
}

void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) { delete self(h); }
const void* extensionData(const char*) { return nullptr; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    static const std::string uri = linkedFacts() ? tqlv2::pluginUri(*linkedFacts()) : std::string();
    static const LV2_Descriptor descriptor = {uri.c_str(), instantiate, connectPort, activate,
                                              run,         deactivate,  cleanup,     extensionData};
    return index == 0 && !uri.empty() ? &descriptor : nullptr;
}
