// The span a player wants from each control of the sound modules, in volts. The pin tables carry
// defaults only; this is the one place that says how far a control is worth turning, read by the
// tool (what `--set` accepts and `info` shows) and by the LV2 bundle (its ports' ranges). The
// modules themselves take any value.
#pragma once

#include <string>
#include <vector>

namespace refhost {

struct ControlRange {
    const char* pin;
    float minimum;  // volts
    float maximum;  // volts
};

// Every control with a range, of the module with this unique identifier; empty for others.
const std::vector<ControlRange>& controlRanges(const std::string& uniqueId);

// What a host-style tool accepts on a dtAudio input, in volts: the host's control-voltage span of
// -10 V to 10 V, widened to the control's range where it goes further.
struct VoltSpan {
    double minimum = -10.0;
    double maximum = 10.0;
};
VoltSpan acceptedSpan(const std::string& uniqueId, const std::string& pin);

}  // namespace refhost
