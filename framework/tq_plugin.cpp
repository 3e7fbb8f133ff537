#include "tq_plugin.h"

int32_t tqGetModuleProperties(const PluginInfo& info, int32_t index, ModuleProperties* props) {
    if (props == nullptr) return 0;
    props->sdkVersion = kSdkVersion;
    if (index != 0) return 0;
    props->name = info.name;
    props->uniqueId = info.uniqueId;
    props->about = info.about;
    return 1;
}

void* tqMakeModule(const PluginInfo& info, int32_t index, int32_t type, HostCallback callback, int32_t hostHandle) {
    if (index != 0) return nullptr;
    try {
        if (type == moduleTypeDsp && info.makeDsp) return info.makeDsp(callback, hostHandle);
        if (type == moduleTypeGui && info.makeGui) return info.makeGui(callback, hostHandle);
    } catch (...) {
        // a constructor that cannot allocate what it needs: no object, nothing escapes to the host
    }
    return nullptr;
}
