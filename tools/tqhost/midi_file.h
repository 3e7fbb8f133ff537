// Standard MIDI Files (type 0 and 1) as event lists for the midi command. A small reader of its
// own: the packaged library it replaced read past its buffer on a truncated file, and every
// byte here may come from a hostile file, so each length is checked against what is there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi_events.h"

namespace tqtool {

// True when the file starts like a Standard MIDI File ("MThd").
bool looksLikeStandardMidiFile(const std::string& path);

struct MidiFileContents {
    std::vector<MidiEvent> events;  // channel messages, clock order; `line` is the track number
    int skipped = 0;                // meta and system exclusive events left out
};

// Every channel message of every track in time order (equal times: track order, then file
// order), its time through the file's tempo map (or SMPTE division) turned into a sample clock
// at `sampleRate`. Fails with a one-line reason, naming the track and byte offset, for a
// damaged file, a type 2 file, or an event beyond `maxClock`.
bool parseStandardMidiFile(const std::vector<uint8_t>& bytes, double sampleRate, int32_t maxClock,
                           MidiFileContents& out, std::string& error);
bool readStandardMidiFile(const std::string& path, double sampleRate, int32_t maxClock, MidiFileContents& out,
                          std::string& error);

}  // namespace tqtool
