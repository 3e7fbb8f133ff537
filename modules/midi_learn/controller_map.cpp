#include "controller_map.h"

#include <cstdio>

void ControllerMap::setIdentity() {
    for (int i = 0; i < kEntries; ++i) entries_[i] = static_cast<uint8_t>(i);
}

bool ControllerMap::load(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    uint8_t bytes[kEntries];
    const std::size_t got = std::fread(bytes, 1, kEntries, f);
    std::fclose(f);
    setIdentity();
    for (std::size_t i = 0; i < got; ++i) entries_[i] = bytes[i];
    return true;
}

bool ControllerMap::save(const char* path) const {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    std::fwrite(entries_, 1, kEntries, f);
    std::fclose(f);
    return true;
}

namespace midi {

int32_t renumber(const ControllerMap& map, int32_t message) {
    if (!isControlChange(message)) return message;
    const int32_t channelStatus = message & 0xFF;
    const int32_t value = (message >> 16) & 0xFF;
    return channelStatus | (map.entry(controllerOf(message)) << 8) | (value << 16);
}

}  // namespace midi
