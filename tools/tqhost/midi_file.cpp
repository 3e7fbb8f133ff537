#include "midi_file.h"

#include <glib.h>
#include <smf.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace tqtool {

namespace {

// libsmf tells what is wrong with a file through glib's log, several lines at a time; keep the
// first complaint for the one-line error instead of letting them all reach the terminal.
struct GlibLogCapture {
    std::string first;
    GLogFunc previous;
    gpointer previousData;
    GlibLogCapture() { previous = g_log_set_default_handler(&GlibLogCapture::handle, this); previousData = nullptr; }
    ~GlibLogCapture() { g_log_set_default_handler(previous, previousData); }
    static void handle(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        auto* capture = static_cast<GlibLogCapture*>(self);
        if (capture->first.empty() && message) capture->first = message;
    }
};

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

}  // namespace

bool looksLikeStandardMidiFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string(magic, 4) == "MThd";
}

bool readStandardMidiFile(const std::string& path, double sampleRate, int32_t maxClock, std::vector<MidiEvent>& out,
                          int& skipped, std::string& error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read MIDI file " + path + ": not a file";
        return false;
    }
    if (std::filesystem::file_size(path, ec) > kMaxFileBytes) {
        error = "MIDI file " + path + " is larger than 64 MB";
        return false;
    }
    GlibLogCapture log;
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load(path.c_str()));
    // libsmf reads on past a damaged track ("truncating track"); a file it had to complain
    // about is not the file its author wrote, so it is refused.
    if (!smf || !log.first.empty()) {
        error = "cannot read MIDI file " + path + (log.first.empty() ? "" : ": " + log.first);
        return false;
    }
    if (smf->format != 0 && smf->format != 1) {
        error = "MIDI file " + path + " is of type " + std::to_string(smf->format) + " (types 0 and 1 are read)";
        return false;
    }
    skipped = 0;
    for (smf_event_t* e = smf_get_next_event(smf.get()); e != nullptr; e = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(e) || smf_event_is_sysex(e) || e->midi_buffer_length < 1 || e->midi_buffer_length > 3 ||
            e->midi_buffer[0] < 0x80 || e->midi_buffer[0] >= 0xF0) {
            ++skipped;
            continue;
        }
        const double clock = std::floor(e->time_seconds * sampleRate + 0.5);
        if (!(clock >= 0.0 && clock <= maxClock)) {
            error = "MIDI file " + path + ": an event at " + std::to_string(e->time_seconds) +
                    " s is beyond the host's sample clock at this rate";
            return false;
        }
        MidiEvent m;
        m.clock = static_cast<int32_t>(clock);
        for (int b = 0; b < e->midi_buffer_length; ++b) m.message |= static_cast<int32_t>(e->midi_buffer[b]) << (8 * b);
        m.line = static_cast<int>(out.size()) + 1;
        out.push_back(m);
    }
    if (!log.first.empty()) {
        error = "cannot read MIDI file " + path + ": " + log.first;
        return false;
    }
    return true;
}

}  // namespace tqtool
