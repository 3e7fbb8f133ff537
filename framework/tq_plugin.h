// The two exports of a plug-in. Each deliverable describes its module with a PluginInfo and
// expands TQ_DEFINE_PLUGIN once; a deliverable with a user interface also names its GUI factory.
#pragma once

#include <cstdint>
#include <new>

#include "tq_records.h"

struct PluginInfo {
    const char* name;
    const char* uniqueId;
    const char* about;
    void* (*makeDsp)(HostCallback callback, int32_t hostHandle);  // returns the instance record
    void* (*makeGui)(HostCallback callback, int32_t hostHandle);  // null: no user interface
};

// Creates a module object and returns the address of its record, or null when it cannot be
// allocated. Module is constructed with (callback, hostHandle).
template <typename Module>
void* makeModuleObject(HostCallback callback, int32_t hostHandle) {
    Module* module = new (std::nothrow) Module(callback, hostHandle);
    return module ? static_cast<void*>(module->record()) : nullptr;
}

int32_t tqGetModuleProperties(const PluginInfo& info, int32_t index, ModuleProperties* props);
void* tqMakeModule(const PluginInfo& info, int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);

#define TQ_DEFINE_PLUGIN(info)                                                                                     \
    TQ_EXPORT TQ_HOST_ENTRY int32_t getModuleProperties(int32_t index, ModuleProperties* props) {                  \
        return tqGetModuleProperties((info), index, props);                                                        \
    }                                                                                                              \
    TQ_EXPORT TQ_HOST_ENTRY void* makeModule(int32_t index, int32_t type, HostCallback callback, int32_t handle) { \
        return tqMakeModule((info), index, type, callback, handle);                                                \
    }
