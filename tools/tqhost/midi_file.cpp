/*
 * Turns the bytes of a type 0 or type 1 Standard MIDI File into channel messages timed in sample
 * clocks. ByteReader does every bounded read. The parser walks the header, then reads each MTrk
 * chunk with a reader limited to that chunk, collecting tempo changes and channel messages with
 * their absolute tick. Once every track has been read, both lists are sorted and the tempo changes
 * build a TempoMap that turns ticks into seconds. Each message's seconds then become a rounded
 * sample clock, checked against maxClock. readStandardMidiFile loads a file from disk under a size
 * limit and hands its bytes to the parser, putting the path in front of any error.
 */
#include "midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tqtool {

namespace {

// File size limit for readStandardMidiFile: 64 << 20 is 67,108,864 bytes, the 64 MB its error
// names.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
constexpr double kDefaultMicrosPerQuarter = 500000.0;  // 120 BPM until a tempo event says otherwise

// Reads big-endian numbers and variable-length quantities inside [pos, end); every read says
// whether the bytes were there.
class ByteReader {
public:
    ByteReader(const std::vector<uint8_t>& bytes, std::size_t pos, std::size_t end) : b_(bytes), pos_(pos), end_(end) {}
    std::size_t pos() const { return pos_; }
    bool atEnd() const { return pos_ >= end_; }
    // Every other read goes through here, so no read passes end_ even when a length field in the
    // file is wrong.
    bool byte(uint32_t& v) {
        if (pos_ >= end_) return false;
        v = b_[pos_++];
        return true;
    }
    // Big-endian: the bytes 0x01 0xE0 read with bytes = 2 give 0x01E0, that is 480. A short read
    // returns false with v holding only the bytes read so far.
    bool number(int bytes, uint32_t& v) {
        v = 0;
        for (int i = 0; i < bytes; ++i) {
            uint32_t x;
            if (!byte(x)) return false;
            v = (v << 8) | x;
        }
        return true;
    }
    // At most four bytes, as the format allows (values below 2^28).
    bool vlq(uint32_t& v) {
        // Seven bits per byte, the high bit meaning more bytes follow: 0x81 0x00 gives 128, and
        // 0x7F alone gives 127.
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint32_t x;
            if (!byte(x)) return false;
            v = (v << 7) | (x & 0x7F);
            if ((x & 0x80) == 0) return true;
        }
        // A fourth byte that still has its high bit set makes the quantity invalid.
        return false;
    }
    bool skip(uint32_t n) {
        // Compared against the room left rather than as pos_ + n > end_, so a huge n cannot wrap
        // the sum.
        if (n > end_ - pos_) return false;
        pos_ += n;
        return true;
    }

private:
    const std::vector<uint8_t>& b_;
    std::size_t pos_, end_;
};

// A Set Tempo meta event: from this tick on, a quarter note lasts microsPerQuarter microseconds.
struct TempoChange {
    uint64_t tick;
    double microsPerQuarter;
};

// A channel message waiting for its time; order is its index when read and is the last tie-breaker
// of the sort.
struct Timed {
    uint64_t tick;
    int track;
    std::size_t order;
    int32_t message;
};

// Seconds at a tick, through the tempo changes (sorted by tick) or a fixed SMPTE tick length.
class TempoMap {
public:
    TempoMap(std::vector<TempoChange> changes, int ppqn, double smpteSecondsPerTick)
        : changes_(std::move(changes)), ppqn_(ppqn), smpte_(smpteSecondsPerTick) {}
    // Walks the changes before tick and sums each stretch at the tempo in force. With ppqn 480 and
    // one change at tick 960 to 250000, tick 1440 gives 960 ticks at 500000 (1.0 s) plus 480 ticks
    // at 250000 (0.25 s), which is 1.25 s.
    double seconds(uint64_t tick) const {
        if (smpte_ > 0.0) return static_cast<double>(tick) * smpte_;
        double t = 0.0, tempo = kDefaultMicrosPerQuarter;
        uint64_t at = 0;
        for (const TempoChange& c : changes_) {
            // A change at the tick itself cannot affect it, since none of the span lies after it.
            if (c.tick >= tick) break;
            t += static_cast<double>(c.tick - at) * tempo / 1e6 / ppqn_;
            at = c.tick;
            tempo = c.microsPerQuarter;
        }
        return t + static_cast<double>(tick - at) * tempo / 1e6 / ppqn_;
    }

private:
    std::vector<TempoChange> changes_;
    int ppqn_;
    double smpte_;
};

}  // namespace

// Only the first four bytes are looked at; a file shorter than that, or one that cannot be opened,
// gives false.
bool looksLikeStandardMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string(magic, 4) == "MThd";
}

bool parseStandardMidiFile(const std::vector<uint8_t>& bytes, double sampleRate, int32_t maxClock,
                           MidiFileContents& out, std::string& error) {
    // Sets the error with the byte offset and returns false, so each failure below is a single
    // return bad(...).
    auto bad = [&](const std::string& what, std::size_t at) {
        error = what + " (at byte " + std::to_string(at) + ")";
        return false;
    };
    ByteReader file(bytes, 0, bytes.size());
    uint32_t id = 0, length = 0, format = 0, tracks = 0, division = 0;
    // The same four magic bytes that looksLikeStandardMidiFile compares.
    if (!file.number(4, id) || id != 0x4D546864 || !file.number(4, length)) return bad("no MThd header", 0);
    // A header longer than six bytes is allowed and its extra bytes are skipped, so the first
    // chunk starts at 8 + length.
    if (length < 6 || !file.number(2, format) || !file.number(2, tracks) || !file.number(2, division) ||
        !file.skip(length - 6))
        return bad("the MThd header is cut short", file.pos());
    if (format > 1) return bad("a type " + std::to_string(format) + " file (types 0 and 1 are read)", 8);
    // Type 0 holds exactly one track; type 1 needs at least one.
    if (tracks == 0 || (format == 0 && tracks != 1))
        return bad("a type " + std::to_string(format) + " file with " + std::to_string(tracks) + " track(s)", 10);
    int ppqn = 0;
    double smpteSecondsPerTick = 0.0;
    // With the top bit set, the high byte is minus the frame rate and the low byte is ticks per
    // frame: 0xE728 gives 25 fps at 40 ticks, 1/1000 s a tick.
    if (division & 0x8000) {
        const int fps = -static_cast<int8_t>(division >> 8), ticksPerFrame = static_cast<int>(division & 0xFF);
        if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
            return bad("a bad SMPTE time division", 12);
        // 29 stands for 29.97 frames per second.
        smpteSecondsPerTick = 1.0 / ((fps == 29 ? 29.97 : fps) * ticksPerFrame);
    } else {
        // Ticks per quarter note, 1 to 32767 since the top bit is clear.
        ppqn = static_cast<int>(division);
        if (ppqn == 0) return bad("zero pulses per quarter note", 12);
    }

    std::vector<TempoChange> tempos;
    std::vector<Timed> timed;
    // Cleared before any track is read so a reused object carries nothing over; events are added
    // only after every track has parsed.
    out = MidiFileContents{};
    // track counts only MTrk chunks, so chunks of other kinds do not use up the header's track
    // count. A file with too few MTrk chunks fails when the next chunk header or body is missing.
    for (uint32_t track = 0; track < tracks;) {
        const std::size_t chunkAt = file.pos();
        if (!file.number(4, id) || !file.number(4, length))
            return bad("the file ends before track " + std::to_string(track + 1), chunkAt);
        const std::size_t start = file.pos();
        if (!file.skip(length))
            return bad("track " + std::to_string(track + 1) + " is cut short: its chunk says " +
                           std::to_string(length) + " bytes",
                       chunkAt);
        if (id != 0x4D54726B) continue;  // a chunk of another kind is skipped, as the format asks
        ++track;
        // Events are read inside this chunk only, so a damaged track cannot run on into the next
        // chunk.
        ByteReader r(bytes, start, start + length);
        uint64_t tick = 0;
        // The last channel status, kept for running status; 0 means none is in force.
        uint32_t running = 0;
        const std::string where = "track " + std::to_string(track);
        while (!r.atEnd()) {
            const std::size_t eventAt = r.pos();
            uint32_t delta = 0, b = 0;
            if (!r.vlq(delta) || !r.byte(b)) return bad(where + ": an event is cut short", eventAt);
            // Ticks are absolute from the start of the track, and each track starts again at 0.
            tick += delta;
            if (b == 0xFF) {
                uint32_t type = 0, len = 0;
                if (!r.byte(type) || !r.vlq(len) || len > length)
                    return bad(where + ": a meta event is cut short", eventAt);
                const std::size_t dataAt = r.pos();
                if (!r.skip(len)) return bad(where + ": a meta event is cut short", eventAt);
                // After a meta or system exclusive event running status no longer applies, so a
                // data byte without a status after it is an error.
                running = 0;
                // Every meta event is counted, end-of-track and tempo events included.
                ++out.skipped;
                // Bytes after the end-of-track event are ignored; the file reader is already past
                // the whole chunk.
                if (type == 0x2F) break;  // end of track
                if (type == 0x51) {
                    if (len != 3) return bad(where + ": a tempo event of " + std::to_string(len) + " bytes", eventAt);
                    // Three bytes, big-endian: 0x07 0xA1 0x20 is 500000 microseconds, 120 BPM.
                    const double us = (bytes[dataAt] << 16) | (bytes[dataAt + 1] << 8) | bytes[dataAt + 2];
                    if (us == 0) return bad(where + ": a tempo of zero microseconds per quarter note", eventAt);
                    tempos.push_back({tick, us});
                }
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {
                uint32_t len = 0;
                if (!r.vlq(len) || !r.skip(len))
                    return bad(where + ": a system exclusive message is cut short", eventAt);
                running = 0;
                ++out.skipped;
                continue;
            }
            uint32_t status = b, first = 0;
            bool haveFirst = false;
            // A data byte where a status belongs reuses the previous status and becomes the
            // message's first data byte.
            if (b < 0x80) {
                if (running == 0) return bad(where + ": a data byte without a status byte", eventAt);
                status = running;
                first = b;
                haveFirst = true;
            } else if (b >= 0xF0) {
                char text[8];
                std::snprintf(text, sizeof text, "0x%02X", b);
                return bad(where + ": system message " + text + " has no place in a MIDI file", eventAt);
            }
            running = status;
            // Program change and channel pressure carry one data byte; the other channel messages
            // carry two.
            const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            uint32_t data[2] = {0, 0};
            for (int k = 0; k < dataBytes; ++k) {
                if (k == 0 && haveFirst) {
                    data[0] = first;
                    continue;
                }
                if (!r.byte(data[k])) return bad(where + ": a channel message is cut short", eventAt);
                if (data[k] >= 0x80) return bad(where + ": a data byte above 127", r.pos() - 1);
            }
            // Packed low byte first: note on 0x90 0x3C 0x64 becomes 0x643C90, and a message with
            // one data byte has 0 in its top byte.
            timed.push_back({tick, static_cast<int>(track), timed.size(),
                             static_cast<int32_t>(status | (data[0] << 8) | (data[1] << 16))});
        }
    }

    // Tempo changes from every track form one map; tracks are read one after another, so sorting
    // by tick merges them.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // Ties on tick go to the lower track, then to the earlier read; order is unique, so the result
    // is fully determined.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.track != b.track ? a.track < b.track : a.order < b.order;
    });
    const TempoMap map(std::move(tempos), ppqn, smpteSecondsPerTick);
    for (const Timed& t : timed) {
        const double seconds = map.seconds(t.tick);
        // Rounded to the nearest sample, halves up: 1.25 s at 48000 Hz gives clock 60000.
        const double clock = std::floor(seconds * sampleRate + 0.5);
        // Written as a negated comparison so that a NaN clock also fails.
        if (!(clock <= maxClock)) {
            error = "an event at " + std::to_string(seconds) + " s is beyond the host's sample clock at " +
                    std::to_string(static_cast<long long>(sampleRate)) + " Hz";
            return false;
        }
        MidiEvent e;
        e.clock = static_cast<int32_t>(clock);
        e.message = t.message;
        // Track numbers here start at 1.
        e.line = t.track;
        out.events.push_back(e);
    }
    return true;
}

bool readStandardMidiFile(const std::string& path, double sampleRate, int32_t maxClock, MidiFileContents& out,
                          std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read MIDI file " + path + ": not a file";
        return false;
    }
    // Checked before reading, so a file over the limit is never loaded.
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes) {
        error = "MIDI file " + path + " is larger than 64 MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // Reads every byte in binary mode; the extra parentheses keep the declaration from being
    // parsed as a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stopping at end of file is the normal case; a failed stream that did not reach it is
    // reported as unreadable.
    if (!in.eof() && in.fail()) {
        error = "cannot read MIDI file " + path;
        return false;
    }
    if (!parseStandardMidiFile(bytes, sampleRate, maxClock, out, error)) {
        error = "MIDI file " + path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace tqtool
