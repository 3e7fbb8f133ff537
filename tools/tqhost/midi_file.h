// Standard MIDI Files (type 0 and 1) as event lists for the midi command, read with libsmf.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_events.h"

namespace tqtool {

// True when the file starts like a Standard MIDI File ("MThd").
bool looksLikeStandardMidiFile(const std::string& path);

// Every channel message of every track, in time order, its time in seconds (the file's tempo
// map applied) turned into a sample clock at `sampleRate`. Meta events and system exclusive
// messages are left out (counted in `skipped`). Fails with a one-line reason for a file libsmf
// cannot read, a type 2 file, or an event beyond `maxClock`.
bool readStandardMidiFile(const std::string& path, double sampleRate, int32_t maxClock, std::vector<MidiEvent>& out,
                          int& skipped, std::string& error);

}  // namespace tqtool
