/*
 * Implements resetting the controller map to identity, loading it from and saving it to the map
 * file, and renumbering packed control-change messages through it.
 */
#include "controller_map.h"

#include "map_file.h"

void ControllerMap::setIdentity() {
    for (int i = 0; i < kEntries; ++i) entries_[i] = static_cast<uint8_t>(i);
}

bool ControllerMap::load(const char* path) {
    uint8_t bytes[kEntries];
    const long got = mapfile::readStart(path, bytes, kEntries);
    if (got < 0) return false;
    // The identity is set first so that entries a short file does not reach keep their own number.
    // If 10 bytes are read, entries 10 to 128 map to themselves.
    setIdentity();
    for (long i = 0; i < got; ++i) entries_[i] = bytes[i];
    return true;
}

bool ControllerMap::save(const char* path) const { return mapfile::replaceWhole(path, entries_, kEntries); }

namespace midi {

int32_t renumber(const ControllerMap& map, int32_t message) {
    if (!isControlChange(message)) return message;
    const int32_t channelStatus = message & 0xFF;
    const int32_t value = (message >> 16) & 0xFF;
    // Bits 24 to 31 are dropped, and the mapped controller replaces bits 8 to 15.
    return channelStatus | (map.entry(controllerOf(message)) << 8) | (value << 16);
}

}  // namespace midi
