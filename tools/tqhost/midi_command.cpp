// tqhost midi: passes a list of MIDI events through a plug-in with both of its objects hosted,
// and writes what leaves its MIDI output as the same kind of list. Messages between the two
// objects and the user-interface object's pin writes appear as comments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "commands.h"
#include "crash_report.h"
#include "host_instance.h"
#include "midi_events.h"
#include "midi_file.h"
#include "pin_values.h"

namespace tqtool {

namespace {

// Formats bytes as uppercase two-digit hex in brackets: {0x90, 0x3C} gives "[90 3C]", and an empty
// vector gives "[]".
std::string bytesText(const std::vector<uint8_t>& data) {
    std::string s = "[";
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        // buf fits two hex digits and the terminator, which is all a uint8_t ever needs.
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        s += (i ? " " : "") + std::string(buf);
    }
    return s + "]";
}

// Checks a setting's value against the pin's kind; the host stores it from its text.
bool valueFits(const refhost::HostInstance& host, const refhost::PinEntry& pin, const std::string& value,
               std::string& stored) {
    // stored starts as the raw text, which text pins keep. Numeric kinds replace it with a
    // normalised form only when the value parses.
    stored = value;
    switch (pin.raw.datatype) {
        case dtText:
            return true;
        case dtFloat:
        case dtAudio: {
            std::string why;
            auto v = pin.raw.datatype == dtAudio ? parseAudioSetting(value, audioSpan(host, pin), why)
                                                 : parsePinScale(value);
            if (!v) return false;
            char buf[32];
            // %.9g gives enough significant digits for the float to read back to the same value.
            std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(*v));
            stored = buf;
            return true;
        }
        case dtEnum: {
            std::string why;
            auto v = parseEnumSetting(pin, value, why);
            if (!v) return false;
            stored = std::to_string(*v);
            return true;
        }
        // Any other kind takes a decimal 32-bit integer: "12" stores "12" and "+5" stores "5",
        // while "", "0x10" and "3000000000" are refused.
        default: {
            char* end = nullptr;
            const long long v = std::strtoll(value.c_str(), &end, 10);  // decimal, like the rest of the list
            // The comma expression writes stored only after every test has passed, and it yields
            // true.
            return !value.empty() && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX &&
                   (stored = std::to_string(v), true);
        }
    }
}

// Writes out what the host saw since the last call, in the order it happened on each side.
class Reporter {
public:
    Reporter(const refhost::HostInstance& host, std::ostream& out) : host_(host), out_(out) {}
    // Each cursor remembers how far its host list has been printed, so a call prints only the
    // entries added since the last call and stamps them with the given clock. Output is grouped by
    // kind in a fixed order: messages to the audio side, messages to the interface, interface pin
    // writes, then MIDI output.
    void flush(int32_t clock) {
        for (; gui_ < host_.messagesToDsp.size(); ++gui_) {
            const auto& m = host_.messagesToDsp[gui_];
            out_ << "# " << clock << " user interface -> audio side: " << m.id << " " << bytesText(m.data) << "\n";
        }
        for (; dsp_ < host_.guiMessages.size(); ++dsp_) {
            const auto& m = host_.guiMessages[dsp_];
            out_ << "# " << clock << " audio side -> user interface: " << m.id << " " << bytesText(m.data) << "\n";
        }
        for (; writes_ < host_.guiPinWrites.size(); ++writes_) {
            const auto& w = host_.guiPinWrites[writes_];
            out_ << "# " << clock << " user interface sets \"" << host_.pinList()[w.pin].name
                 << "\" = " << host_.pinText(w.pin) << "\n";
        }
        for (; midi_ < host_.midiOut.size(); ++midi_) {
            const auto& m = host_.midiOut[midi_];
            out_ << m.clock << " " << describeMidi(m.message) << "\n";
            // Only MIDI output lines are counted; this count is the "out" figure in the summary.
            ++sent_;
        }
    }
    std::size_t sent() const { return sent_; }

private:
    const refhost::HostInstance& host_;
    std::ostream& out_;
    std::size_t gui_ = 0, dsp_ = 0, writes_ = 0, midi_ = 0, sent_ = 0;
};

}  // namespace

// Checks the options and reads every event, builds one host, and checks every setting before
// running anything. It then plays the events in clock order, running blocks until each event falls
// in the current one. Returns 0, or fail's result at the first error.
int runMidi(const MidiCommand& c) {
    std::string error;
    auto lib = refhost::PluginLibrary::load(c.plugin, error);
    if (!lib) return fail(error);
    ModuleProperties props{};
    // Only the module at index 0 is hosted.
    if (lib->getModuleProperties(0, &props) != 1) return fail("not a plug-in (no module at index 0): " + c.plugin);
    if (c.block < 1 || c.block > kMaxBlock) return fail("bad --block " + std::to_string(c.block) + " (1 to 65536)");
    // The negated form also refuses NaN, which fails every comparison. The floor test refuses
    // fractional rates such as 44100.5.
    if (!(c.rate >= kMinRate && c.rate <= kMaxRate) || c.rate != std::floor(c.rate))
        return fail("bad --rate " + std::to_string(c.rate) + " (a whole number of Hz from 1000 to 768000)");
    // The last block an event needs must still fit the host's 32-bit clock.
    const int32_t maxClock = refhost::HostInstance::kMaxClock - c.block;

    std::vector<MidiEvent> events;
    int skippedNote = 0;  // meta and system exclusive events of a MIDI file, left out
    // "-" always means a text list on standard input. A named file is checked as a Standard MIDI
    // File first and read as text otherwise.
    if (c.events != "-" && looksLikeStandardMidiFile(c.events)) {
        MidiFileContents song;
        if (!readStandardMidiFile(c.events, c.rate, maxClock, song, error)) return fail(error);
        events = std::move(song.events);
        skippedNote = song.skipped;
    } else {
        std::ifstream file;
        std::istream* in = &std::cin;
        if (c.events != "-") {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(c.events, ec))
                return fail("cannot read events file " + c.events + ": not a file");
            file.open(c.events);
            if (!file) return fail("cannot read events file: " + c.events);
            in = &file;
        }
        if (!readMidiEvents(*in, maxClock, events, error)) return fail(c.events + ":" + error);
    }
    // stable_sort keeps events with the same clock in their listed order, so a setting followed by
    // a note on one clock happens in that order.
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.clock < b.clock; });

    refhost::HostOptions o;
    o.blockSize = c.block;
    o.sampleRate = static_cast<float>(c.rate);
    o.reportGuiOwnWrites = c.echo;
    refhost::HostInstance host(*lib, o);
    if (!host.valid()) return fail("the plug-in made no instance: " + c.plugin);
    bool hasMidiIn = false;
    // Only the presence of some MIDI input pin is checked; a plug-in without one is refused before
    // anything runs.
    for (const refhost::PinEntry& p : host.pins()) hasMidiIn |= p.raw.datatype == dtMidi && p.raw.direction == dirIn;
    if (!hasMidiIn) return fail("the plug-in has no MIDI input: " + c.plugin);

    // File names: the given path, else the pin's text taken next to the events file (the patch).
    std::string base = c.dir;
    // Worked through: an events file "song.txt" has an empty parent path, so base becomes ".";
    // standard input also uses ".".
    if (base.empty()) {
        base = c.events == "-" ? std::string(".") : std::filesystem::path(c.events).parent_path().string();
        if (base.empty()) base = ".";
    }
    host.setFileBaseDir(base);
    std::vector<int32_t> filePins;
    for (const refhost::PinEntry& p : host.pins())
        if (p.raw.datatype == dtText && p.raw.direction == dirSetting) filePins.push_back(p.dspIndex);
    // --map replaces every text setting pin's file name before the length check below.
    if (!c.map.empty())
        for (int32_t pin : filePins) host.setFileName(pin, c.map);
    for (int32_t pin : filePins) {
        const std::string path = host.resolveFileName(pin);
        // kFileNameCapacity counts a terminator, so the longest accepted path is one byte shorter
        // than it.
        if (path.size() >= refhost::HostInstance::kFileNameCapacity)
            return fail("map path " + path + " is " + std::to_string(path.size()) +
                        " bytes long; the module takes at most " +
                        std::to_string(refhost::HostInstance::kFileNameCapacity - 1));
    }

    // Settings are checked before anything runs.
    std::vector<std::pair<int32_t, std::string>> settings(events.size(), {-1, ""});
    // settings runs parallel to events: index i holds the pin and normalised text for a setting
    // event, and stays {-1, ""} for a MIDI event.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& e = events[i];
        if (!e.isSetting) continue;
        const int32_t pin = host.findListPin(e.pin);
        if (pin < 0) return fail(c.events + ":" + std::to_string(e.line) + ": unknown pin \"" + e.pin + "\"");
        if (!valueFits(host, host.pinList()[pin], e.value, settings[i].second))
            return fail(c.events + ":" + std::to_string(e.line) + ": bad value \"" + e.value + "\" for pin \"" + e.pin +
                        "\"");
        settings[i].first = pin;
    }

    std::ofstream outFile;
    std::ostream* out = &std::cout;
    if (!c.out.empty()) {
        outFile.open(c.out);
        if (!outFile) return fail("cannot write " + c.out);
        // The output file is registered for removal on a crash only once it has opened.
        removeOnCrash(c.out);
        out = &outFile;
    }

    // When the plug-in makes a user interface object, it is opened before the audio side.
    if (host.makeGui()) host.openGui();
    host.open();
    if (skippedNote > 0)
        *out << "# " << skippedNote << " meta or system exclusive event(s) of the MIDI file left out\n";
    Reporter report(host, *out);
    // Whatever opening produced is printed first, stamped with the starting clock.
    report.flush(host.clock());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& e = events[i];
        // Blocks run until blockStart() + block passes the event's clock. For example, with block
        // 64 an event at clock 130 waits for the block starting at 128.
        while (e.clock >= host.blockStart() + c.block)
            if (!host.runBlock()) return fail("the host's sample clock cannot reach " + std::to_string(e.clock));
        if (e.isSetting) {
            host.setPinText(settings[i].first, settings[i].second);
            // A file-name pin the user sets may name a path the module cannot take whole.
            if (!host.refusedFileName().empty())
                return fail(c.events + ":" + std::to_string(e.line) + ": path " + host.refusedFileName() +
                            " is too long for the module");
        } else
            host.sendMidi(e.message, 0, e.clock);
        // Flushing after each event stamps everything it caused with that event's clock.
        report.flush(e.clock);
    }
    // Only the first file pin's resolved path is reported.
    if (!filePins.empty()) *out << "# map file: " << host.resolveFileName(filePins[0]) << "\n";
    out->flush();
    if (!c.out.empty())
        std::printf("wrote %s: %zu event(s) in, %zu out\n", c.out.c_str(), events.size(), report.sent());
    return 0;
}

}  // namespace tqtool
