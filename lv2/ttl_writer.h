// The Turtle files of the bundle: manifest.ttl naming every plug-in and its binary, and one
// description per plug-in with its ports.
#pragma once

#include <string>
#include <vector>

#include "port_map.h"

namespace tqlv2 {

std::string pluginTtl(const PluginFacts& facts, const std::string& displayName, const PortMap& map);
std::string manifestTtl(const std::vector<const PluginFacts*>& plugins);

// A number as a Turtle literal that reads back as the same float ("5.0", "0.25", "-9.0").
std::string ttlNumber(float value);

}  // namespace tqlv2
