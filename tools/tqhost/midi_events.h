// A plain text list of MIDI events and pin settings, one per line, as the midi command reads and
// writes it. '#' starts a comment; blank lines are skipped. Numbers are decimal (a raw message
// may be hexadecimal after "0x"). CLOCK is a sample clock (0 or more); channels count from 1 to 16.
//
//   CLOCK cc CHANNEL CONTROLLER VALUE
//   CLOCK on CHANNEL NOTE VELOCITY
//   CLOCK off CHANNEL NOTE VELOCITY
//   CLOCK raw MESSAGE            a packed message: status in bits 0..7, data bytes above (0x... or decimal)
//   CLOCK set Pin Name=VALUE     the user sets a pin (user-interface pins included)
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tqtool {

struct MidiEvent {
    int32_t clock = 0;
    bool isSetting = false;
    int32_t message = 0;  // packed MIDI, when not a setting
    std::string pin;      // a setting's pin name and value
    std::string value;
    int line = 0;
};

// Reads every line; on a bad line returns false with "LINE: what is wrong" in error. A clock
// beyond `maxClock` (what the run can reach) is a bad line.
bool readMidiEvents(std::istream& in, int32_t maxClock, std::vector<MidiEvent>& out, std::string& error);

// One line for a packed message, without its clock: "cc 1 7 100", or "raw 0x..." for anything
// the short forms would not give back bit for bit.
std::string describeMidi(int32_t message);

}  // namespace tqtool
