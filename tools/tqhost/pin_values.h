// Parsing of "Pin Name=VALUE" settings: pin-scale numbers, volts with a V suffix, and
// labels of an enumeration's list text.
#pragma once

#include <optional>
#include <string>

#include "host_instance.h"

namespace tqtool {

struct PinSetting {
    std::string pin;
    std::string value;
};

// Splits at the last '='; false when there is none or the name is empty.
bool splitSetting(const std::string& text, PinSetting& out);

// A number in pin scale: "0.35", or volts: "3.5V" (reads 0.35). Nothing for anything else.
std::optional<float> parsePinScale(const std::string& text);

// The number a dtEnum pin takes for "3" or for a label of its list ("LP=0,BP=1" or "range 1,6").
std::optional<int> parseEnumValue(const tqhost::PinEntry& pin, const std::string& text);

}  // namespace tqtool
