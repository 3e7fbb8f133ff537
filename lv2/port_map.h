// The LV2 ports of a module, derived from its pin table and its catalog entry: one port per
// audio-side pin, in pin order. Signal pins become audio ports, the other audio inputs control
// ports in volts, list pins integer control ports with one scale point per list entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list_text.h"
#include "plugin_catalog.h"

namespace tqlv2 {

// One audio-side pin as the module describes it.
struct PinInfo {
    int32_t pin = 0;  // audio-side index
    int32_t direction = 0;
    int32_t datatype = 0;
    std::string name, defaultText, listText;
};

enum class PortKind { AudioIn, AudioOut, Control, List };

struct Lv2Port {
    uint32_t index = 0;  // LV2 port index
    int32_t pin = 0;
    PortKind kind = PortKind::AudioIn;
    std::string name, symbol;
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;  // volts, or list numbers
    std::vector<ScalePoint> scalePoints;                        // List ports only
};

class PortMap {
public:
    // False, with the reason in `error`, when a pin cannot be given a port: an unknown type, a
    // control without a range, a default outside its range, a symbol used twice.
    bool build(const std::vector<PinInfo>& pins, const PluginFacts& facts, std::string& error);

    const std::vector<Lv2Port>& ports() const { return ports_; }

private:
    std::vector<Lv2Port> ports_;
};

// Volts as the module reads them: 1.0 stands for 10 V.
inline float voltsToPin(float volts) { return volts / 10.0f; }

// The list number a list port's value selects: the nearest entry of the list.
int16_t listValue(const Lv2Port& port, float value);

}  // namespace tqlv2
