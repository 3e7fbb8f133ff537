// Parsing of "Pin Name=VALUE" settings: pin-scale numbers, volts with a V suffix, and labels of
// an enumeration's list text, each checked against what the pin allows.
#pragma once

#include <optional>
#include <string>

#include <utility>
#include <vector>
#include "control_ranges.h"
#include "host_instance.h"

#include "host_instance.h"

namespace tqtool {

struct PinSetting {
    std::string pin;
    std::string value;
};

// Splits at the last '='; false when there is none or the name is empty.
bool splitSetting(const std::string& text, PinSetting& out);

// A number in pin scale: "0.35", or volts: "3.5V" (reads 0.35). Nothing for anything else,
// nor for a value that is not a finite float.
std::optional<float> parsePinScale(const std::string& text);

// The span a dtAudio input accepts: the host's -10 V to 10 V, widened where the control's range
// goes further (control_ranges.h).
refhost::VoltSpan audioSpan(const refhost::HostInstance& host, const refhost::PinEntry& pin);

// A dtAudio input's value, checked against its span. A bare number is pin scale; one outside the
// span is refused with a hint, since "Cutoff1=5" is almost always meant as 5 V.
std::optional<float> parseAudioSetting(const std::string& text, const refhost::VoltSpan& span, std::string& error);

// The values a dtEnum pin's list text allows: labelled items ("LP=0,BP=1") or "range 1,6".
class EnumList {
public:
    explicit EnumList(const std::string& listText);
    bool isRange() const { return isRange_; }
    bool contains(int value) const;
    std::optional<int> valueOf(const std::string& label) const;
    const std::vector<std::pair<std::string, int>>& items() const { return items_; }
    int low() const { return low_; }
    int high() const { return high_; }
    std::string describe() const;  // "LP=0, BP=1" or "1 to 6"

private:
    bool isRange_ = false;
    int low_ = 0, high_ = -1;
    std::vector<std::pair<std::string, int>> items_;
};

// The number a dtEnum pin takes for "3" or for a label of its list; a number outside the list
// or range is refused, and `error` names the allowed values.
std::optional<int> parseEnumSetting(const refhost::PinEntry& pin, const std::string& text, std::string& error);

}  // namespace tqtool
