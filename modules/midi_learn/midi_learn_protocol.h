// What the two objects of the MIDI learn module share: pin numbers and message identifiers.
// Every message carries an int32 payload.
#pragma once

#include <cstdint>

namespace midilearn {

enum : int32_t { pinMidiIn = 0, pinMidiOut = 1, pinFileName = 2, pinLearn = 3, pinResetAll = 4, pinComm = 5 };

constexpr int32_t kLearnStart = 49498475;   // user interface to audio side
constexpr int32_t kLearnStop = 49498476;    // user interface to audio side
constexpr int32_t kLearnDone = 49498476;    // audio side to user interface: same number, other way
constexpr int32_t kLearnTarget = 49498477;  // payload: the target controller in its lowest byte
constexpr int32_t kReset = 49498478;
constexpr int32_t kPayloadSize = 4;

constexpr int32_t kPathCapacity = 256;

}  // namespace midilearn
