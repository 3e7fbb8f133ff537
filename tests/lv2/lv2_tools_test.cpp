// The bundle as LV2 hosts on Linux see it, through the lilv tools of the system (lv2ls, lv2info,
// lv2apply, lv2bench) with LV2_PATH pointing at the built bundle only; lv2apply's renders are
// null-tested against tqhost render of the native plug-ins.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host_instance.h"
#include "port_symbol.h"
#include "support/plugin_path.h"
#include "support/signals.h"

namespace {

// Result of one shell command. `status` stays -1 when `popen` fails or the child did not exit
// normally, so a test can tell that apart from any real exit code.
struct Output {
    int status = -1;
    std::string text;  // stdout and stderr
};

// Appends " 2>&1" so stderr lands in `text` next to stdout. Reads the pipe in 4096-byte chunks
// until `fread` returns 0, then turns `pclose`'s wait status into the exit code. A child killed by
// a signal yields -1.
Output runCommand(const std::string& command) {
    Output o;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return o;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.text.append(buf, n);
    const int status = pclose(p);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// Wraps the text in single quotes so the shell passes a path with spaces or slashes, such as a pin
// named "Dry/Wet", as one argument.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

// `file` is the native plug-in handed to `tqtest::loadPlugin`. `uri` is how lilv names it.
// `signals` lists the pins that are audio inputs rather than controls, and its size sets the
// channel count of the test input.
struct Module {
    const char* file;
    const char* uri;
    std::vector<std::string> signals;
};

// The order matters: `ApplyCase::module` indexes this vector (0 ladder, 1 clipper, 2 phaser, 3
// reverb).
const std::vector<Module> kModules = {
    {"tq_ladderdual.tqm", "urn:tq-modules:tq_ladderdual", {"Input1 L", "Input1 R", "Input2 L", "Input2 R"}},
    {"zv_clipper.tqm", "urn:tq-modules:zv_clipper", {"Input1", "Input2"}},
    {"tq_phaser.tqp", "urn:tq-modules:tq_phaser", {"Input L", "Input R"}},
    {"tq_reverb.tqp", "urn:tq-modules:tq_reverb", {"Input L", "Input R"}},
};

class Lv2Tools : public ::testing::Test {
protected:
    // `setenv` with overwrite 1 runs before any tool starts, and each `popen` child inherits it.
    // `mkdtemp` rewrites the XXXXXX in the local array and returns that array. Assigning the
    // result to the `std::string` copies it before the array goes out of scope.
    static void SetUpTestSuite() {
        // Only this bundle: nothing else installed on the machine takes part.
        setenv("LV2_PATH", TQ_LV2_TEST_DIR, 1);
        char pattern[] = "/tmp/tq_lv2_tools_XXXXXX";
        tmp_ = mkdtemp(pattern);
    }
    // Deletes the folder with every input and render the `Lv2Apply` cases wrote.
    static void TearDownTestSuite() { runCommand("rm -rf " + shellQuoted(tmp_)); }

    // Uses EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Each caller follows with `ASSERT_TRUE` on the returned pointer.
    static std::unique_ptr<refhost::PluginLibrary> load(const Module& m) {
        std::string error;
        auto lib = tqtest::loadPlugin(m.file, error);
        EXPECT_TRUE(lib) << error;
        return lib;
    }

    static std::string tmp_;
};
std::string Lv2Tools::tmp_;

// Exact text: lv2ls prints URIs sorted, so zv_clipper comes last, unlike in `kModules`. Any
// plug-in outside the bundle would break the match.
TEST_F(Lv2Tools, Lv2lsListsTheFourPlugins) {
    const Output o = runCommand("lv2ls");
    ASSERT_EQ(o.status, 0) << o.text;
    EXPECT_EQ(o.text,
              "urn:tq-modules:tq_ladderdual\nurn:tq-modules:tq_phaser\nurn:tq-modules:tq_reverb\n"
              "urn:tq-modules:zv_clipper\n");
}

// One port as lv2info prints it.
struct InfoPort {
    // `types` collects every Type value, each followed by a space, and the tests search it with
    // `find`.
    std::string types, symbol, name;
    // Only these three keys are ever stored.
    std::map<std::string, double> numbers;  // Minimum, Maximum, Default
    // Keyed by the integer value, so iteration runs from the lowest point to the highest.
    std::map<int, std::string> scalePoints;
    bool integer = false, enumeration = false;
};

// A line-by-line state machine. "\tPort N:" opens a new entry, and everything before the first
// port (plugin-level fields) is skipped. A two-tab "Name: value" line sets the current field, and
// a deeper-indented line without a name adds another value to that field. Three-tab lines after
// "Scale Points" are the points. Ports are stored in the order printed, and callers index them by
// port number.
std::vector<InfoPort> parseLv2info(const std::string& text) {
    std::vector<InfoPort> ports;
    std::istringstream in(text);
    std::string line;
    bool inPoints = false;
    const std::regex portLine(R"re(^\tPort (\d+):$)re"), field(R"re(^\t\t(\w[\w ]*):\s*(.*)$)re"),
        more(R"re(^\t\t\s+(\S.*)$)re"), point(R"re(^\t\t\t(-?\d+) = "(.*)"$)re");
    std::string lastField;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, portLine)) {
            ports.emplace_back();
            inPoints = false;
            continue;
        }
        if (ports.empty()) continue;
        InfoPort& p = ports.back();
        // Checked before `more`, because a three-tab point line also matches `more` (its `\s+`
        // takes the third tab).
        if (inPoints && std::regex_match(line, m, point)) {
            p.scalePoints[std::stoi(m[1])] = m[2];
            continue;
        }
        if (std::regex_match(line, m, field)) {
            lastField = m[1];
            // Stays true until the next field or port header, so only lines under "Scale Points"
            // count as points.
            inPoints = lastField == "Scale Points";
            const std::string value = m[2];
            if (lastField == "Type") p.types += value + " ";
            if (lastField == "Symbol") p.symbol = value;
            if (lastField == "Name") p.name = value;
            if (lastField == "Minimum" || lastField == "Maximum" || lastField == "Default")
                p.numbers[lastField] = std::stod(value);
            // Both fields can carry the integer and enumeration properties, so both are scanned. A
            // continuation line is scanned the same way below.
            if (lastField == "Properties" || lastField == "Type") {
                p.integer |= value.find("#integer") != std::string::npos;
                p.enumeration |= value.find("#enumeration") != std::string::npos;
            }
        } else if (std::regex_match(line, m, more)) {
            if (lastField == "Type") p.types += std::string(m[1]) + " ";
            if (lastField == "Properties") {
                p.integer |= std::string(m[1]).find("#integer") != std::string::npos;
                p.enumeration |= std::string(m[1]).find("#enumeration") != std::string::npos;
            }
        }
    }
    return ports;
}

// For each native pin, checks the LV2 port at its `dspIndex`. Outputs and signal inputs must be
// audio ports with no range. Every other pin must be a control port with exactly Minimum, Default
// and Maximum in order, a default equal to the pin's own, and enumeration pins exposed with scale
// points that match the pin's list text.
TEST_F(Lv2Tools, Lv2infoShowsEveryPinAsAPortWithRangeOrScalePoints) {
    for (const Module& m : kModules) {
        SCOPED_TRACE(m.uri);
        const Output o = runCommand(std::string("lv2info ") + m.uri);
        ASSERT_EQ(o.status, 0) << o.text;
        // Matches lv2info's exact spacing for the latency line.
        EXPECT_NE(o.text.find("Has latency:       no"), std::string::npos);
        const std::vector<InfoPort> ports = parseLv2info(o.text);
        auto lib = load(m);
        ASSERT_TRUE(lib);
        refhost::HostInstance host(*lib);
        // Exactly one LV2 port per pin, so the `dspIndex` lookup below stays in bounds.
        ASSERT_EQ(ports.size(), host.pins().size());
        for (const refhost::PinEntry& pin : host.pins()) {
            const InfoPort& p = ports[static_cast<std::size_t>(pin.dspIndex)];
            SCOPED_TRACE(pin.name);
            EXPECT_EQ(p.name, pin.name);
            EXPECT_EQ(p.symbol, tqlv2::portSymbol(pin.name));
            // Every output pin here is audio, so an output never reaches the control checks.
            const bool output = pin.raw.direction == dirOut;
            EXPECT_NE(p.types.find(output ? "#OutputPort" : "#InputPort"), std::string::npos) << p.types;
            const bool signal = std::find(m.signals.begin(), m.signals.end(), pin.name) != m.signals.end();
            if (output || signal) {
                EXPECT_NE(p.types.find("#AudioPort"), std::string::npos) << p.types;
                EXPECT_TRUE(p.numbers.empty());
                continue;
            }
            EXPECT_NE(p.types.find("#ControlPort"), std::string::npos) << p.types;
            ASSERT_EQ(p.numbers.size(), 3u);
            EXPECT_LE(p.numbers.at("Minimum"), p.numbers.at("Default"));
            EXPECT_LE(p.numbers.at("Default"), p.numbers.at("Maximum"));
            EXPECT_LT(p.numbers.at("Minimum"), p.numbers.at("Maximum"));
            // The default is the pin's own, in volts (list pins: its number).
            EXPECT_EQ(p.numbers.at("Default"), std::strtod(pin.defaultText.c_str(), nullptr));
            if (pin.raw.datatype == dtEnum) {
                EXPECT_TRUE(p.integer && p.enumeration);
                ASSERT_FALSE(p.scalePoints.empty());
                std::string list;
                for (const auto& [value, label] : p.scalePoints)
                    list += (list.empty() ? "" : ",") + label + "=" + std::to_string(value);
                // `rfind(..., 0) == 0` is a prefix test. For "range 1,6", `substr(6)` is "1,6",
                // the first and last points must be 1 and 6, and their count must be 6 - 1 + 1 =
                // 6.
                if (pin.listText.rfind("range ", 0) == 0) {
                    EXPECT_EQ(std::to_string(p.scalePoints.begin()->first) + "," +
                                  std::to_string(p.scalePoints.rbegin()->first),
                              pin.listText.substr(6));
                    EXPECT_EQ(p.scalePoints.size(), static_cast<std::size_t>(p.scalePoints.rbegin()->first -
                                                                             p.scalePoints.begin()->first + 1));
                } else {
                    EXPECT_EQ(list, pin.listText);  // every list here is in ascending order
                }
                // An enumeration port's range is exactly its lowest and highest scale point.
                EXPECT_EQ(p.numbers.at("Minimum"), p.scalePoints.begin()->first);
                EXPECT_EQ(p.numbers.at("Maximum"), p.scalePoints.rbegin()->first);
            } else {
                EXPECT_TRUE(p.scalePoints.empty());
                EXPECT_FALSE(p.integer);
            }
        }
    }
}

// Spot checks on chosen port indices against values written out by hand. The checks above compare
// LV2 only with the pin data, so they would pass if both agreed on wrong numbers.
TEST_F(Lv2Tools, Lv2infoRangesInVolts) {
    struct Range {
        const char* uri;
        std::size_t port;
        double minimum, maximum, defaultValue;
    };
    const Range ranges[] = {
        {"urn:tq-modules:tq_ladderdual", 2, 0, 10, 5},  {"urn:tq-modules:tq_ladderdual", 4, 10, 100, 10},
        {"urn:tq-modules:tq_ladderdual", 5, 0, 20, 10}, {"urn:tq-modules:zv_clipper", 3, 0, 10, 0},
        {"urn:tq-modules:tq_phaser", 4, -1, 1, 0},      {"urn:tq-modules:tq_phaser", 5, -9, 9, 0},
        {"urn:tq-modules:tq_phaser", 6, 0, 10, 10},     {"urn:tq-modules:tq_reverb", 5, 0, 100, 0},
    };
    for (const Range& r : ranges) {
        // The exit status is not checked here. A failed run parses to no ports, and the
        // `ASSERT_GT` below stops the case.
        const std::vector<InfoPort> ports = parseLv2info(runCommand(std::string("lv2info ") + r.uri).text);
        ASSERT_GT(ports.size(), r.port) << r.uri;
        const InfoPort& p = ports[r.port];
        EXPECT_EQ(p.numbers.at("Minimum"), r.minimum) << r.uri << " " << p.symbol;
        EXPECT_EQ(p.numbers.at("Maximum"), r.maximum) << r.uri << " " << p.symbol;
        EXPECT_EQ(p.numbers.at("Default"), r.defaultValue) << r.uri << " " << p.symbol;
    }
}

// Writes 32-bit float WAV so the samples reach lv2apply unrounded, which the bit-exact comparison
// needs. The frame count is size / channels. It returns false if the file cannot be opened or
// fewer frames are written, and the file is closed either way.
bool writeWav(const std::string& path, const std::vector<float>& interleaved, int channels, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size() / channels);
    const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
    sf_close(f);
    return ok;
}

// Sizes the buffer to frames × channels from the header and returns false if the file cannot be
// opened or the read comes up short.
bool readWav(const std::string& path, std::vector<float>& interleaved, int& channels) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return false;
    channels = info.channels;
    interleaved.assign(static_cast<std::size_t>(info.frames * info.channels), 0.0f);
    const bool ok = sf_readf_float(f, interleaved.data(), info.frames) == info.frames;
    sf_close(f);
    return ok;
}

// `module` indexes `kModules`. `rate` is both the sample rate and the number of frames, so each
// render lasts one second. Empty `settings` leaves every control at its default.
struct ApplyCase {
    const char* name;
    std::size_t module;
    int rate;
    std::vector<std::pair<std::string, std::string>> settings;  // pin name, volts or list number
};

// Each `name` becomes a test name and a file-name prefix, so it must be unique and made of
// letters, digits and underscores.
const ApplyCase kApplyCases[] = {
    {"ladder_defaults", 0, 48000, {}},
    {"ladder_lp24_and_hp",
     0,
     48000,
     {{"Cutoff1", "3"},
      {"Resonance1", "4"},
      {"Steepness1", "1"},
      {"FiltMode2", "2"},
      {"Drive2", "20"},
      {"Distortion", "1"}}},
    {"ladder_bandpass_mixed_inputs",
     0,
     44100,
     {{"FiltMode1", "1"}, {"InputMode1", "1"}, {"InputMode2", "2"}, {"Gain1", "15"}}},
    {"clipper_defaults_bypass", 1, 48000, {}},
    {"clipper_sine", 1, 48000, {{"Amount", "3"}, {"Dry/Wet", "7"}, {"Mode", "2"}}},
    {"clipper_fold_full", 1, 96000, {{"Amount", "8.5"}, {"Dry/Wet", "10"}, {"Mode", "1"}}},
    {"phaser_defaults", 2, 48000, {}},
    {"phaser_six_stages", 2, 48000, {{"CenterFreq L", "4.5"}, {"Feedback", "4"}, {"Stages", "6"}, {"Spread", "0.25"}}},
    {"reverb_defaults_bypass", 3, 48000, {}},
    {"reverb_room", 3, 44100, {{"RoomSize", "8"}, {"Damp", "3"}, {"Width", "10"}, {"Dry/Wet", "4"}, {"PreDelay", "2"}}},
};

// Combines the suite's environment and temp folder with one `ApplyCase` per test.
class Lv2Apply : public Lv2Tools, public ::testing::WithParamInterface<ApplyCase> {};

// Renders one input file twice, through lv2apply and through tqhost's render, with every control
// at the same value. It then demands zero differing bits and also a match from tqhost's own diff.
TEST_P(Lv2Apply, EqualsTqhostRender) {
    const ApplyCase& c = GetParam();
    const Module& m = kModules[c.module];
    auto lib = load(m);
    ASSERT_TRUE(lib);
    refhost::HostInstance host(*lib);

    // Four channels for the dual ladder, two for the others.
    const int channels = static_cast<int>(m.signals.size());
    const int frames = c.rate;  // one second
    std::vector<float> input(static_cast<std::size_t>(frames * channels));
    for (int ch = 0; ch < channels; ++ch) {
        // Each channel gets its own seed (100, 101, ...). The noise is scaled by 1.6 and
        // interleaved at index i * channels + ch, so frame 2 of channel 1 with four channels lands
        // at index 9.
        const std::vector<float> n = tqtest::noise(frames, 100u + static_cast<unsigned>(ch));
        for (int i = 0; i < frames; ++i) input[static_cast<std::size_t>(i * channels + ch)] = 1.6f * n[i];
    }
    const std::string in = tmp_ + "/" + c.name + "_in.wav", viaLv2 = tmp_ + "/" + c.name + "_lv2.wav",
                      viaTq = tmp_ + "/" + c.name + "_tq.wav";
    ASSERT_TRUE(writeWav(in, input, channels, c.rate));

    std::string lv2apply = "lv2apply -i " + shellQuoted(in) + " -o " + shellQuoted(viaLv2);
    // tqhost feeds the file's channels to the audio inputs that are not set, in pin order: every
    // control is set, at the case's value or its default.
    std::string render = std::string(TQ_TQHOST) + " render " + shellQuoted(tqtest::pluginPath(m.file)) + " --in " +
                         shellQuoted(in) + " --out " + shellQuoted(viaTq) +
                         " --tail 0";  // the input's length, as lv2apply
    // One walk over the pins builds both command lines. Outputs and signal inputs are skipped, and
    // tqhost feeds the file's channels to those inputs.
    for (const refhost::PinEntry& pin : host.pins()) {
        if (pin.raw.direction == dirOut || std::find(m.signals.begin(), m.signals.end(), pin.name) != m.signals.end())
            continue;
        // tqhost gets the default explicitly, so both renders start from the same value even for
        // controls the case leaves alone.
        std::string value = pin.defaultText;  // lv2apply starts every port at its default
        for (const auto& [name, v] : c.settings) {
            if (name != pin.name) continue;
            value = v;
            // lv2apply addresses a port by its symbol, e.g. "Dry/Wet" becomes "dry_wet". tqhost
            // takes the pin name.
            lv2apply += " -c " + tqlv2::portSymbol(pin.name) + " " + v;
        }
        // Audio-datatype controls get a "V" suffix for volts, e.g. "Cutoff1=3V". List pins pass
        // their bare number, e.g. "Mode=2".
        render += " --set " + shellQuoted(pin.name + "=" + value + (pin.raw.datatype == dtAudio ? "V" : ""));
    }
    lv2apply += std::string(" ") + m.uri;
    const Output a = runCommand(lv2apply);
    ASSERT_EQ(a.status, 0) << lv2apply << "\n" << a.text;
    const Output t = runCommand(render);
    ASSERT_EQ(t.status, 0) << render << "\n" << t.text;

    std::vector<float> got, expected;
    int gotChannels = 0, expectedChannels = 0;
    ASSERT_TRUE(readWav(viaLv2, got, gotChannels));
    ASSERT_TRUE(readWav(viaTq, expected, expectedChannels));
    ASSERT_EQ(gotChannels, expectedChannels);
    ASSERT_EQ(got.size(), expected.size());
    // An all-zero render would match trivially, so at least one nonzero sample is required.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](float x) { return x != 0.0f; }));
    std::size_t differing = 0;
    // `memcmp` compares the raw bits, so -0.0 against 0.0 or any differing NaN bits count as a
    // difference, where `==` would not.
    for (std::size_t i = 0; i < got.size(); ++i) differing += std::memcmp(&got[i], &expected[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u) << "samples that differ in bits";
    // The null test in the project's own terms as well.
    const Output d = runCommand(std::string(TQ_TQHOST) + " diff " + shellQuoted(viaLv2) + " " + shellQuoted(viaTq) +
                                " --tolerance -120dB");
    EXPECT_EQ(d.status, 0) << d.text;
    EXPECT_EQ(d.text.rfind("match: ", 0), 0u) << d.text;
}

// Names each instance after `ApplyCase::name`, e.g.
// Settings/Lv2Apply.EqualsTqhostRender/reverb_room.
INSTANTIATE_TEST_SUITE_P(Settings, Lv2Apply, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `nm -D --defined-only` lists the defined dynamic symbols, and awk keeps the third column (the
// name). The output must be exactly one line, "lv2_descriptor".
TEST_F(Lv2Tools, EachBinaryExportsOnlyItsDescriptor) {
    for (const char* binary : {"tq_ladderdual", "zv_clipper", "tq_phaser", "tq_reverb"}) {
        const Output o = runCommand(std::string("nm -D --defined-only ") + TQ_LV2_TEST_DIR + "/tq-modules.lv2/" +
                                    binary + ".so | awk '{print $3}'");
        ASSERT_EQ(o.status, 0) << o.text;
        EXPECT_EQ(o.text, "lv2_descriptor\n") << binary;
    }
}

TEST_F(Lv2Tools, Lv2benchRunsEveryPlugin) {
    // Runs every plug-in in the bundle at each block size, from single-frame blocks up to 4096,
    // over 48000 frames.
    for (const char* block : {"1", "64", "4096"}) {
        const Output o = runCommand(std::string("lv2bench -f -b ") + block + " -n 48000");
        ASSERT_EQ(o.status, 0) << o.text;
        for (const Module& m : kModules) {
            // Requires a line of the form "<block> 48000 <time> <uri>", anchored at the start of
            // the text or just after a newline.
            const std::regex line(std::string("(^|\n)") + block + R"( 48000 [0-9.]+ )" + m.uri + "\n");
            EXPECT_TRUE(std::regex_search(o.text, line)) << "block " << block << ": " << m.uri << "\n" << o.text;
        }
        // "rror" catches both "Error" and "error".
        EXPECT_EQ(o.text.find("rror"), std::string::npos) << o.text;
    }
}

}  // namespace
