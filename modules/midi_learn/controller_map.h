// The controller map of the MIDI learn module: 129 entries, entry i being the controller number
// a control change on controller i leaves with, and the map file that mirrors it (129 bytes, no
// header). Knows nothing of pins or hosts.
#pragma once

#include <cstdint>

class ControllerMap {
public:
    static constexpr int kEntries = 129;

    ControllerMap() { setIdentity(); }

    void setIdentity();
    // Controller numbers the map has an entry for. Valid MIDI never goes beyond 127, but a
    // packed message can carry up to 255 in its data byte.
    static bool covers(int controller) { return controller >= 0 && controller < kEntries; }
    // A controller outside the map keeps its number.
    int entry(int controller) const { return covers(controller) ? entries_[controller] : controller; }
    void set(int controller, uint8_t target) {
        if (covers(controller)) entries_[controller] = target;
    }
    const uint8_t* entries() const { return entries_; }

    // Reads up to 129 bytes from the start of the file; entries a short file does not reach
    // take the identity. False when the file cannot be opened: the map is left as it was.
    bool load(const char* path);
    // Writes all 129 entries as a new file that replaces the old one whole. False when it cannot
    // be written or put in place: the old file, if any, is then left as it was.
    bool save(const char* path) const;

private:
    uint8_t entries_[kEntries];
};

// Packed MIDI messages: status byte in bits 0..7, data bytes in bits 8..15 and 16..23.
namespace midi {
inline bool isControlChange(int32_t message) { return (message & 0xF0) == 0xB0; }
inline int controllerOf(int32_t message) { return (message >> 8) & 0xFF; }

// A control change leaves renumbered by the map, with its value and channel and with bits 24..31
// cleared; every other message leaves unchanged.
int32_t renumber(const ControllerMap& map, int32_t message);
}  // namespace midi
