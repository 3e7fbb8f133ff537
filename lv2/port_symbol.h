// LV2 port symbols from pin names. Saved sessions refer to ports by symbol, so the rule never
// changes: the name in lower case, each run of other characters one underscore.
#pragma once

#include <string>

namespace tqlv2 {

// "Dry/Wet" -> "dry_wet", "Input1 L" -> "input1_l". A name that would start with a digit gets a
// leading underscore, as LV2 symbols cannot.
std::string portSymbol(const std::string& pinName);

// True for a valid LV2 symbol: [_a-zA-Z][_a-zA-Z0-9]*.
bool isValidSymbol(const std::string& symbol);

}  // namespace tqlv2
