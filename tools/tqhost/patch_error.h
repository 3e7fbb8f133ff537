// A fault of a patch or of its run (tqhost patch), printed as it stands.
#pragma once

#include <string>

namespace tqtool {

struct PatchError {
    std::string text;
};

}  // namespace tqtool
