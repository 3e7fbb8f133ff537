// A plug-in as the host sees it: its two exports, loaded from a file or given in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tq_records.h"

namespace refhost {

using GetModulePropertiesFn = int32_t (*)(int32_t index, ModuleProperties* props);
using MakeModuleFn = void* (*)(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);

// "file+0xOFFSET" for an address inside a loaded library: names a process function even when the
// plug-in exports no symbol for it.
std::string describeCodeAddress(const void* address);

class PluginLibrary {
public:
    // Loads a plug-in file; on failure returns null and says why in `error`.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string& error);
    // A plug-in linked into the calling program (tests of the framework itself).
    PluginLibrary(GetModulePropertiesFn getProperties, MakeModuleFn makeModule);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    int32_t getModuleProperties(int32_t index, ModuleProperties* props) const { return getProperties_(index, props); }
    void* makeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle) const {
        return makeModule_(index, type, callback, hostHandle);
    }
    const std::string& path() const { return path_; }

private:
    PluginLibrary() = default;
    void* handle_ = nullptr;
    GetModulePropertiesFn getProperties_ = nullptr;
    MakeModuleFn makeModule_ = nullptr;
    std::string path_;
};

}  // namespace refhost
