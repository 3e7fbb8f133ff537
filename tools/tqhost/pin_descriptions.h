// What each pin of this project's modules does, in a few words, for `tqhost info`.
#pragma once

#include <string>

namespace tqtool {

// Empty for a module or pin the tool does not know.
std::string pinDescription(const std::string& moduleName, const std::string& pinName);

}  // namespace tqtool
