// Where the host-level tests find the built plug-ins: $TQ_PLUGIN_DIR, or the build's dist folder.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "plugin_library.h"

namespace tqtest {

inline std::string pluginPath(const std::string& file) {
    const char* dir = std::getenv("TQ_PLUGIN_DIR");
    return std::string(dir && *dir ? dir : TQ_TEST_PLUGIN_DIR) + "/" + file;
}

// Loads a plug-in from dist/; the error text says what went wrong.
inline std::unique_ptr<refhost::PluginLibrary> loadPlugin(const std::string& file, std::string& error) {
    return refhost::PluginLibrary::load(pluginPath(file), error);
}

}  // namespace tqtest
