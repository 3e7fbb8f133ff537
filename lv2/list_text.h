// The value list of a list pin as LV2 scale points: "LP=0,BP=1" gives LP -> 0 and BP -> 1;
// "range 1,6" gives the numbers 1 to 6, each its own label.
#pragma once

#include <string>
#include <vector>

namespace tqlv2 {

struct ScalePoint {
    std::string label;
    int value;
};

// False for a list it cannot read (no entries, a label without a number, a reversed range).
bool parseListText(const std::string& text, std::vector<ScalePoint>& points);

}  // namespace tqlv2
