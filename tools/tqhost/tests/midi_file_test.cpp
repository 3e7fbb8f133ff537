// The Standard MIDI File reader: times through tempo maps and SMPTE divisions, running status,
// track merging, and a refusal naming the fault for every kind of damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes be(uint32_t v, int n) {
    Bytes b;
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return b;
}

// A file of the given type and division around track bodies (each gets its MTrk header).
Bytes song(uint16_t format, uint16_t division, const std::vector<Bytes>& tracks) {
    Bytes f = {'M', 'T', 'h', 'd'};
    for (const Bytes& part : {be(6, 4), be(format, 2), be(static_cast<uint32_t>(tracks.size()), 2), be(division, 2)})
        f.insert(f.end(), part.begin(), part.end());
    for (const Bytes& t : tracks) {
        f.insert(f.end(), {'M', 'T', 'r', 'k'});
        const Bytes len = be(static_cast<uint32_t>(t.size()), 4);
        f.insert(f.end(), len.begin(), len.end());
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};
Bytes track(Bytes body) {
    body.insert(body.end(), kEnd.begin(), kEnd.end());
    return body;
}
Bytes tempo(uint8_t delta, uint32_t microsPerQuarter) {
    Bytes t = {delta, 0xFF, 0x51, 0x03};
    const Bytes us = be(microsPerQuarter, 3);
    t.insert(t.end(), us.begin(), us.end());
    return t;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Event {
    int32_t clock;
    int32_t message;
    bool operator==(const Event& o) const { return clock == o.clock && message == o.message; }
};
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.clock << ", 0x" << std::hex << e.message << std::dec << "}";
}

int32_t msg(uint32_t status, uint32_t d1, uint32_t d2 = 0) {
    return static_cast<int32_t>(status | (d1 << 8) | (d2 << 16));
}

struct ReadCase {
    const char* name;
    Bytes file;
    std::vector<Event> events;  // at 1000 Hz, so that a clock reads as milliseconds
    int skipped;
};

class ReadsSong : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsSong, EventsAtTheirClocks) {
    const ReadCase& c = GetParam();
    tqtool::MidiFileContents out;
    std::string error;
    ASSERT_TRUE(tqtool::parseStandardMidiFile(c.file, 1000.0, INT32_MAX - 256, out, error)) << error;
    std::vector<Event> got;
    for (const tqtool::MidiEvent& e : out.events) got.push_back({e.clock, e.message});
    EXPECT_EQ(got, c.events);
    EXPECT_EQ(out.skipped, c.skipped);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadsSong,
    ::testing::Values(
        // 96 pulses a quarter, 120 BPM by default: a quarter is 500 ms.
        ReadCase{"Type0DefaultTempo", song(0, 96, {track({96, 0x90, 60, 90, 96, 0x80, 60, 0})}),
                 {{500, msg(0x90, 60, 90)}, {1000, msg(0x80, 60, 0)}}, 1},
        // The tempo track of a type 1 file times the others: 60 BPM makes a quarter 1000 ms.
        ReadCase{"Type1TempoTrack", song(1, 96, {track(tempo(0, 1000000)), track({96, 0xB0, 7, 100})}),
                 {{1000, msg(0xB0, 7, 100)}}, 3},
        // 120 BPM for the first quarter, then 60 BPM: tick 192 is 500 + 1000 ms.
        ReadCase{"TempoChangeMidSong", song(1, 96, {track(cat({tempo(0, 500000), tempo(96, 1000000)})), track({0x81, 0x40, 0x90, 1, 2})}),
                 {{1500, msg(0x90, 1, 2)}}, 4},
        // Running status, for two-byte and one-byte messages alike.
        ReadCase{"RunningStatus", song(0, 96, {track({0, 0x90, 60, 90, 48, 62, 91, 0, 0xC3, 5, 48, 6})}),
                 {{0, msg(0x90, 60, 90)}, {250, msg(0x90, 62, 91)}, {250, msg(0xC3, 5)}, {500, msg(0xC3, 6)}}, 1},
        // 25 frames of 40 ticks a second: a tick is a millisecond, whatever the tempo says.
        ReadCase{"SmpteDivision", song(0, 0xE728, {track(cat({tempo(0, 1000000), {0x83, 0x74, 0xB0, 1, 2}}))}),
                 {{500, msg(0xB0, 1, 2)}}, 2},
        // System exclusive messages are skipped, and cancel running status.
        ReadCase{"SysexSkipped", song(0, 96, {track({0, 0xF0, 3, 0x7E, 0x7F, 0xF7, 0, 0xB0, 1, 2})}), {{0, msg(0xB0, 1, 2)}}, 2},
        // Equal times: track order, then file order.
        ReadCase{"MergedByTimeThenTrack", song(1, 96, {track({96, 0xB0, 1, 1}), track({0, 0xB1, 2, 2, 96, 0xB1, 3, 3})}),
                 {{0, msg(0xB1, 2, 2)}, {500, msg(0xB0, 1, 1)}, {500, msg(0xB1, 3, 3)}}, 2},
        // A chunk of an unknown kind is skipped; a track without its end event still counts.
        ReadCase{"AlienChunkAndNoEndOfTrack",
                 [] {
                     Bytes f = song(0, 96, {{0, 0x90, 1, 1}});
                     const Bytes alien = {'X', 'x', 'x', 'x', 0, 0, 0, 2, 9, 9};
                     f.insert(f.begin() + 14, alien.begin(), alien.end());
                     return f;
                 }(),
                 {{0, msg(0x90, 1, 1)}}, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct BadCase {
    const char* name;
    Bytes file;
    const char* error;  // a part of the message
};

class RefusesSong : public ::testing::TestWithParam<BadCase> {};

TEST_P(RefusesSong, NamingTheFault) {
    const BadCase& c = GetParam();
    tqtool::MidiFileContents out;
    std::string error;
    EXPECT_FALSE(tqtool::parseStandardMidiFile(c.file, 1000.0, 5000, out, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
}

Bytes cut(Bytes b, std::size_t n) {
    b.resize(b.size() - n);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, RefusesSong,
    ::testing::Values(
        BadCase{"Empty", {}, "no MThd header"},
        BadCase{"HeaderCut", cut(song(0, 96, {}), 3), "the MThd header is cut short"},
        BadCase{"Type2", song(2, 96, {track({})}), "a type 2 file"},
        BadCase{"Type0WithTwoTracks", song(0, 96, {track({}), track({})}), "a type 0 file with 2 track(s)"},
        BadCase{"NoTracks", song(1, 96, {}), "with 0 track(s)"},
        BadCase{"ZeroPpqn", song(0, 0, {track({})}), "zero pulses per quarter note"},
        BadCase{"BadSmpteRate", song(0, 0xE428, {track({})}), "a bad SMPTE time division"},
        BadCase{"TrackMissing", cut(song(1, 96, {track({}), track({})}), 12), "the file ends before track 2"},
        BadCase{"TrackCutShort", cut(song(0, 96, {track({0, 0x90, 1, 1})}), 2), "track 1 is cut short"},
        BadCase{"DataWithoutStatus", song(0, 96, {track({0, 60, 90})}), "track 1: a data byte without a status byte"},
        BadCase{"MessageCut", song(0, 96, {{0, 0x90, 60}}), "track 1: a channel message is cut short"},
        BadCase{"DataAbove127", song(0, 96, {track({0, 0x90, 60, 0x90})}), "a data byte above 127"},
        BadCase{"LongVlq", song(0, 96, {track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1})}), "an event is cut short"},
        BadCase{"MetaCut", song(0, 96, {{0, 0xFF, 0x01, 0x05, 'a'}}), "a meta event is cut short"},
        BadCase{"TempoOfTwoBytes", song(0, 96, {track({0, 0xFF, 0x51, 0x02, 1, 2})}), "a tempo event of 2 bytes"},
        BadCase{"TempoZero", song(0, 96, {track(tempo(0, 0))}), "a tempo of zero"},
        BadCase{"SysexCut", song(0, 96, {{0, 0xF0, 0x10, 1}}), "a system exclusive message is cut short"},
        BadCase{"SystemCommon", song(0, 96, {track({0, 0xF2, 1, 2})}), "system message 0xF2"},
        // 96 quarters at 120 BPM is 48 s: past a clock limit of 5000 at 1000 Hz.
        BadCase{"BeyondTheClock", song(0, 96, {track({0xC8, 0x00, 0x90, 1, 1})}), "beyond the host's sample clock"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return std::string(info.param.name); });

}  // namespace
