/*
 * Turns a module's pin table and its catalog entry into LV2 ports, and maps list-port values back
 * to list numbers. build first checks that every named signal input exists, then classifies each
 * pin in order and fills in its range and default. It stops at the first problem, with the reason
 * in error and ports_ holding only the ports made before it.
 */
#include "port_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "port_symbol.h"
#include "tq_records.h"

namespace tqlv2 {

bool PortMap::build(const std::vector<PinInfo>& pins, const PluginFacts& facts, std::string& error) {
    ports_.clear();
    // Symbols taken so far; "Dry/Wet" and "Dry Wet" would both give dry_wet.
    std::set<std::string> symbols;
    for (const std::string& signal : facts.signalInputs) {
        const bool found = std::any_of(pins.begin(), pins.end(), [&](const PinInfo& p) {
            return p.name == signal && p.datatype == dtAudio && p.direction == dirIn;
        });
        if (!found) {
            error = "no audio input \"" + signal + "\" in " + facts.deliverable;
            return false;
        }
    }
    for (const PinInfo& p : pins) {
        Lv2Port port;
        // The index is the position in ports_, so LV2 indices follow pin order with no gaps.
        port.index = static_cast<uint32_t>(ports_.size());
        port.pin = p.pin;
        port.name = p.name;
        port.symbol = portSymbol(p.name);
        const std::string where = "pin \"" + p.name + "\" of " + facts.deliverable;
        if (p.datatype == dtAudio && p.direction == dirOut) {
            port.kind = PortKind::AudioOut;
        } else if (p.datatype == dtAudio && p.direction == dirIn) {
            const bool signal =
                std::find(facts.signalInputs.begin(), facts.signalInputs.end(), p.name) != facts.signalInputs.end();
            if (signal) {
                port.kind = PortKind::AudioIn;
            } else {
                port.kind = PortKind::Control;
                auto range = std::find_if(facts.ranges.begin(), facts.ranges.end(),
                                          [&](const ControlRange& r) { return p.name == r.pin; });
                if (range == facts.ranges.end()) {
                    error = where + ": no range in volts";
                    return false;
                }
                port.minimum = range->minimum;
                port.maximum = range->maximum;
                // The default text is read as volts; text that cannot be read gives 0.
                port.defaultValue = static_cast<float>(std::strtod(p.defaultText.c_str(), nullptr));
            }
        } else if (p.datatype == dtEnum && p.direction == dirIn) {
            port.kind = PortKind::List;
            if (!parseListText(p.listText, port.scalePoints)) {
                error = where + ": unreadable list \"" + p.listText + "\"";
                return false;
            }
            // The range spans the list numbers: entries 2, 0 and 5 give 0 to 5.
            port.minimum = port.maximum = static_cast<float>(port.scalePoints.front().value);
            for (const ScalePoint& s : port.scalePoints) {
                port.minimum = std::min(port.minimum, static_cast<float>(s.value));
                port.maximum = std::max(port.maximum, static_cast<float>(s.value));
            }
            // The default is a list number; text that cannot be read gives 0.
            port.defaultValue = static_cast<float>(std::atoi(p.defaultText.c_str()));
        } else {
            error = where + ": no LV2 port for this pin type";
            return false;
        }
        // In negated form, a NaN default is also refused.
        if ((port.kind == PortKind::Control || port.kind == PortKind::List) &&
            !(port.defaultValue >= port.minimum && port.defaultValue <= port.maximum)) {
            error = where + ": default outside its range";
            return false;
        }
        // insert reports false when another pin already produced this symbol.
        if (!isValidSymbol(port.symbol) || !symbols.insert(port.symbol).second) {
            error = where + ": symbol \"" + port.symbol + "\" is not unique";
            return false;
        }
        ports_.push_back(std::move(port));
    }
    return true;
}

int16_t listValue(const Lv2Port& port, float value) {
    int best = port.scalePoints.empty() ? 0 : port.scalePoints.front().value;
    // A NaN value selects the port's default list number.
    if (std::isnan(value)) return static_cast<int16_t>(static_cast<int>(port.defaultValue));
    float bestDistance = INFINITY;
    for (const ScalePoint& s : port.scalePoints) {
        const float d = std::fabs(value - static_cast<float>(s.value));
        // A strict comparison means ties go to the earlier entry: 1.5 with entries 1 and 2 gives
        // 1.
        if (d < bestDistance) {
            bestDistance = d;
            best = s.value;
        }
    }
    return static_cast<int16_t>(best);
}

}  // namespace tqlv2
