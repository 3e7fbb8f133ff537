// The Midi Learn plug-in from dist/, both of its objects driven through the reference host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host_instance.h"
#include "support/plugin_fixture.h"
#include "temp_dir.h"

using refhost::HostInstance;
using refhost::HostOptions;
using tqtest::identityMap;
using tqtest::TempDir;

namespace {

// Message identifiers between the user interface and the audio side. Start, stop, target and reset
// go to the audio side, and done comes back to the user interface.
constexpr int32_t kLearnStart = 49498475;
constexpr int32_t kLearnStop = 49498476;
constexpr int32_t kLearnDone = 49498476;
constexpr int32_t kLearnTarget = 49498477;
constexpr int32_t kReset = 49498478;
// Pin indices in the plug-in's pin order. `pinFileName` is the index the host log reports at open.
enum { pinMidiIn, pinMidiOut, pinFileName, pinLearn, pinResetAll, pinComm };
// Default map file name, resolved inside the folder given to `setFileBaseDir`.
const char kMapName[] = "MidiLearnCC.dat";

// Packs a control change: byte 0 is 0xB0 | channel, byte 1 the controller, byte 2 the value, byte
// 3 `top`. E.g. cc(3, 7, 100) = 0x006407B3. `top` is shifted as unsigned so 0x80 and above do not
// overflow the signed shift.
int32_t cc(int channel, int controller, int value, int top = 0) {
    return 0xB0 | channel | (controller << 8) | (value << 16) | static_cast<int32_t>(static_cast<uint32_t>(top) << 24);
}

class MidiLearn : public tqtest::PluginFixture {
protected:
    MidiLearn() : PluginFixture("tq_midilearn.tqm") {}

    void SetUp() override {
        PluginFixture::SetUp();
        // If the base fixture failed to load the library, stop here before anything uses it.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.valid());
    }
    // An open instance whose map file lives in the test's folder; with its user interface when asked.
    std::unique_ptr<HostInstance> start(bool withGui = false, HostOptions o = {}) {
        // The base folder is set before `open`, because open resolves the map file name and loads
        // or creates the file. The user interface, when wanted, is made and opened before the
        // audio side opens.
        auto host = std::make_unique<HostInstance>(*library, o);
        host->setFileBaseDir(dir.path());
        if (withGui) {
            EXPECT_TRUE(host->makeGui());
            host->openGui();
        }
        host->open();
        return host;
    }
    // A message from the user interface, as the host delivers it to the audio side.
    static void message(HostInstance& h, int32_t id, int32_t payload, int32_t size = 4) {
        // `size` is the payload length the plug-in is told. Tests pass 0, 1, 3 or -4 to check that
        // short messages are rejected.
        h.dispatch(dispatchGuiMessage, size, id, &payload);
    }
    // Sends one message through and returns what left on "Midi Out".
    static int32_t pass(HostInstance& h, int32_t msg) {
        const std::size_t before = h.midiOut.size();
        h.sendMidi(msg);
        EXPECT_EQ(h.midiOut.size(), before + 1);
        return h.midiOut.size() == before + 1 ? h.midiOut.back().message : -1;
    }
    // Sends controller `controller` on channel 0 and returns byte 1 of what leaves, i.e. the map
    // entry for that controller.
    static int controllerOut(HostInstance& h, int controller) { return (pass(h, cc(0, controller, 1)) >> 8) & 0xFF; }
    static int learnDones(const HostInstance& h) {
        int n = 0;
        for (const refhost::GuiMessage& m : h.guiMessages) n += m.id == kLearnDone ? 1 : 0;
        return n;
    }
    // The messages the user interface sent, as (identifier, int32 payload).
    static std::vector<std::pair<int32_t, int32_t>> sent(const HostInstance& h) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const refhost::GuiMessage& m : h.messagesToDsp) {
            int32_t payload = -12345;
            if (m.data.size() == 4) std::memcpy(&payload, m.data.data(), 4);
            out.emplace_back(m.id, payload);
        }
        return out;
    }
    std::string mapPath() const { return dir.file(kMapName); }

    TempDir dir;
};

// At open, the first host call resolves the file name for `pinFileName` with value 256, and the
// identity map is written. After the log is cleared, `runBlock` and `process` each ask for sleep
// once, and the log holds nothing else.
TEST_F(MidiLearn, OpenCreatesTheIdentityFileThenSleeps) {
    HostInstance host(*library);
    host.setFileBaseDir(dir.path());
    host.open();
    EXPECT_EQ(TempDir::read(mapPath()), identityMap());
    ASSERT_GE(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].opcode, hostResolveFileName);  // before the pins exist
    EXPECT_EQ(host.log[0].index, pinFileName);
    EXPECT_EQ(host.log[0].value, 256);
    EXPECT_EQ(host.count(hostProcessFunctionChanged), 1);
    host.clearLog();
    host.runBlock();
    host.process(0, 16);
    EXPECT_EQ(host.count(hostSleep), 2);
    EXPECT_EQ(host.log.size(), 2u);  // the process function asks for sleep and nothing else
}

// With the identity map, control changes keep channel, controller and value but lose byte 3. Every
// other message passes bit for bit, and controller 200 lies past the map's 0..128 and passes
// unmapped.
TEST_F(MidiLearn, IdentityMapPassesEverythingAndControlChangesLoseTheirTopByte) {
    auto host = start();
    struct Case {
        int32_t in, out;
        const char* what;
    };
    const Case cases[] = {
        {cc(3, 7, 100), cc(3, 7, 100), "control change"},
        {cc(15, 127, 127, 0xAB), cc(15, 127, 127), "control change, bits 24..31 dropped"},
        {cc(0, 0, 0, 0x01), cc(0, 0, 0), "controller 0"},
        {static_cast<int32_t>(0xAB644090), static_cast<int32_t>(0xAB644090), "note on keeps every bit"},
        {static_cast<int32_t>(0xCD0000F8), static_cast<int32_t>(0xCD0000F8), "system message keeps every bit"},
        {0x00203CE1, 0x00203CE1, "pitch bend"},
        // Not valid MIDI, and past the map: passed unmapped.
        {cc(2, 200, 5, 0x11), cc(2, 200, 5), "controller 200"},
    };
    for (const Case& c : cases) EXPECT_EQ(pass(*host, c.in), c.out) << c.what;
    // Sent at clock 4321; the output must carry the same clock on "Midi Out".
    host->sendMidi(cc(1, 2, 3), 77, 4321);
    EXPECT_EQ(host->midiOut.back().pin, pinMidiOut);
    EXPECT_EQ(host->midiOut.back().clock, 4321);  // sent at the event's clock
}

// Start, Stop and Target send a message. CC sends cc(3, arg, 100) and checks the controller that
// leaves. Dones checks the count so far.
struct Step {
    enum Kind { Start, Stop, Target, CC, Dones } kind;
    int32_t arg = 0;     // Dones: the learn done messages sent so far
    int expectOut = -1;  // CC: the controller it must leave with
};

struct LearnCase {
    const char* name;
    std::vector<Step> steps;
    int dones;                                 // learn done messages
    std::vector<std::pair<int, int>> entries;  // controller -> entry afterwards
    bool fileWritten;
};

// The file is removed before open so open writes the identity map. It is removed again after open,
// so a file at the end proves a learn wrote it. "payload 266" works because only the low byte
// names the target: 266 = 0x10A gives 10, and 256 = 0x100 gives 0, meaning none.
TEST_F(MidiLearn, LearnSequences) {
    using S = Step;
    const LearnCase cases[] = {
        {"source first", {{S::Start}, {S::CC, 7, 7}, {S::Target, 10}, {S::CC, 7, 10}}, 1, {{7, 10}}, true},
        {"target first: the completing control change already leaves renumbered",
         {{S::Start}, {S::Target, 10}, {S::CC, 7, 10}},
         1,
         {{7, 10}},
         true},
        {"source 0 is never learned",
         {{S::Start}, {S::CC, 0, 0}, {S::Target, 10}, {S::CC, 5, 10}},
         1,
         {{0, 0}, {5, 10}},
         true},
        {"the last control change before the target counts",
         {{S::Start}, {S::CC, 7, 7}, {S::CC, 9, 9}, {S::Target, 10}},
         1,
         {{7, 7}, {9, 10}},
         true},
        {"stop before the target",
         {{S::Start}, {S::CC, 7, 7}, {S::Stop}, {S::Target, 10}, {S::CC, 7, 7}},
         0,
         {{7, 7}},
         false},
        {"payload 266 names controller 10", {{S::Start}, {S::CC, 7, 7}, {S::Target, 266}}, 1, {{7, 10}}, true},
        {"nothing without learn start", {{S::CC, 7, 7}, {S::Target, 10}, {S::CC, 7, 7}}, 0, {{7, 7}}, false},
        {"target 0 means none", {{S::Start}, {S::CC, 7, 7}, {S::Target, 256}, {S::CC, 7, 7}}, 0, {{7, 7}}, false},
        {"a controller past the map is never learned",
         {{S::Start}, {S::CC, 7, 7}, {S::CC, 200, 200}, {S::Target, 10}},
         1,
         {{7, 10}, {200, 200}},
         true},
        {"controller 128 is the map's last entry",
         {{S::Start}, {S::CC, 128, 128}, {S::Target, 3}},
         1,
         {{128, 3}},
         true},
        {"learning again replaces the entry",
         {{S::Start}, {S::CC, 7, 7}, {S::Target, 10}, {S::Start}, {S::Target, 11}, {S::CC, 7, 11}},
         2,
         {{7, 11}},
         true},
        {"a second learn on another controller does not reuse the first one's source",
         {{S::Start}, {S::CC, 7, 7}, {S::Target, 10}, {S::Start}, {S::Target, 11}, {S::Dones, 1}, {S::CC, 8, 11}},
         2,
         {{7, 10}, {8, 11}},
         true},
    };
    for (const LearnCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mapPath());  // each case starts from the identity map
        auto host = start();
        ASSERT_TRUE(TempDir::exists(mapPath()));
        std::filesystem::remove(mapPath());  // from here on, the file exists only if written
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case S::Start:
                    message(*host, kLearnStart, 1);
                    break;
                case S::Stop:
                    message(*host, kLearnStop, 1);
                    break;
                case S::Target:
                    message(*host, kLearnTarget, s.arg);
                    break;
                case S::Dones:
                    EXPECT_EQ(learnDones(*host), s.arg);
                    break;
                case S::CC: {
                    // Channel 3 and value 100 must survive, so only byte 1 may change.
                    const int32_t out = pass(*host, cc(3, s.arg, 100));
                    EXPECT_EQ((out >> 8) & 0xFF, s.expectOut) << "controller " << s.arg;
                    EXPECT_EQ(out & 0xFF, 0xB3);
                    EXPECT_EQ((out >> 16) & 0xFF, 100);
                    break;
                }
            }
        }
        EXPECT_EQ(learnDones(*host), c.dones);
        // Stop first, so the control changes sent by `controllerOut` cannot complete a learn still
        // pending.
        message(*host, kLearnStop, 1);
        for (const auto& [controller, entry] : c.entries) EXPECT_EQ(controllerOut(*host, controller), entry);
        ASSERT_EQ(TempDir::exists(mapPath()), c.fileWritten);
        if (c.fileWritten) {
            auto expected = identityMap();
            for (const auto& [controller, entry] : c.entries)
                if (controller < 129) expected[controller] = static_cast<uint8_t>(entry);
            EXPECT_EQ(TempDir::read(mapPath()), expected);
        }
    }
}

TEST_F(MidiLearn, LearnDoneCarriesAnInt32One) {
    auto host = start();
    message(*host, kLearnStart, 1);
    pass(*host, cc(0, 7, 1));
    message(*host, kLearnTarget, 10);
    // Only one message has reached the user interface: the done reply. Its data is an int32 1,
    // laid out as bytes 1, 0, 0, 0.
    ASSERT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->guiMessages[0].id, kLearnDone);
    EXPECT_EQ(host->guiMessages[0].data, (std::vector<uint8_t>{1, 0, 0, 0}));
}

// Reset with size 0 writes nothing. Start with size 3 is dropped, so the later target completes
// nothing. Once learning, a target of size 1 or -4, or with null data, is ignored, and only the
// full 4-byte target completes. An unknown identifier leaves the learned entry 7→10 alone.
TEST_F(MidiLearn, MessagesTooShortForTheirPayloadAreIgnored) {
    auto host = start();
    std::filesystem::remove(mapPath());
    message(*host, kReset, 1, 0);
    EXPECT_FALSE(TempDir::exists(mapPath()));
    message(*host, kLearnStart, 1, 3);
    pass(*host, cc(0, 7, 1));
    message(*host, kLearnTarget, 10);
    EXPECT_EQ(learnDones(*host), 0);  // learning never started

    message(*host, kLearnStart, 1);
    pass(*host, cc(0, 7, 1));
    message(*host, kLearnTarget, 10, 1);
    message(*host, kLearnTarget, 10, -4);
    host->dispatch(dispatchGuiMessage, 4, kLearnTarget, nullptr);
    EXPECT_EQ(learnDones(*host), 0);
    message(*host, kLearnTarget, 10);
    EXPECT_EQ(learnDones(*host), 1);
    message(*host, 12345, 1);  // unknown identifiers do nothing
    EXPECT_EQ(controllerOut(*host, 7), 10);
}

TEST_F(MidiLearn, AnExistingMapFileLoadsAtOpen) {
    auto bytes = identityMap();
    bytes[7] = 42;
    bytes[128] = 0;
    TempDir::write(mapPath(), bytes);
    auto host = start();
    // Entry 128 holds 0, so controller 128 leaves as controller 0.
    EXPECT_EQ(controllerOut(*host, 7), 42);
    EXPECT_EQ(controllerOut(*host, 128), 0);
    EXPECT_EQ(controllerOut(*host, 8), 8);
    // The file keeps its bytes after loading.
    EXPECT_EQ(TempDir::read(mapPath()), bytes);  // loading does not rewrite
}

// The file's 3 bytes fill entries 0..2, and entries 3..128 keep identity. The file stays 3 bytes
// long, since loading never rewrites it.
TEST_F(MidiLearn, AShortMapFileLoadsItsBytesAndIdentityBehind) {
    TempDir::write(mapPath(), {9, 8, 7});
    auto host = start();
    const int expected[][2] = {{0, 9}, {1, 8}, {2, 7}, {3, 3}, {127, 127}, {128, 128}};
    for (const auto& e : expected) EXPECT_EQ(controllerOut(*host, e[0]), e[1]) << e[0];
    EXPECT_EQ(TempDir::read(mapPath()).size(), 3u);
}

// After learning 7→10 in the default file, a new file name replaces the whole map. The existing
// other.dat brings 20→30, and entry 7 returns to 7. A name with no file behind it starts from
// identity and creates that file.
TEST_F(MidiLearn, ANewFileNameLoadsThatFileOrCreatesIt) {
    auto other = identityMap();
    other[20] = 30;
    TempDir::write(dir.file("other.dat"), other);
    auto host = start();
    message(*host, kLearnStart, 1);
    pass(*host, cc(0, 7, 1));
    message(*host, kLearnTarget, 10);

    host->setPinText(pinFileName, "other.dat");
    EXPECT_EQ(controllerOut(*host, 20), 30);
    EXPECT_EQ(controllerOut(*host, 7), 7);

    host->setPinText(pinFileName, "fresh.dat");
    EXPECT_EQ(controllerOut(*host, 20), 20);
    EXPECT_EQ(TempDir::read(dir.file("fresh.dat")), identityMap());

    // A learn now writes the file in use; the first one keeps its entry.
    message(*host, kLearnStart, 1);
    pass(*host, cc(0, 1, 1));
    message(*host, kLearnTarget, 2);
    // The new learn goes to fresh.dat only; MidiLearnCC.dat keeps 7→10.
    EXPECT_EQ(TempDir::read(dir.file("fresh.dat"))[1], 2);
    EXPECT_EQ(TempDir::read(mapPath())[7], 10);
}

// Reset restores identity both in memory and in the file.
TEST_F(MidiLearn, ResetRewritesTheIdentityMap) {
    auto host = start();
    message(*host, kLearnStart, 1);
    pass(*host, cc(0, 7, 1));
    message(*host, kLearnTarget, 10);
    EXPECT_EQ(TempDir::read(mapPath())[7], 10);
    message(*host, kReset, 1);
    EXPECT_EQ(controllerOut(*host, 7), 7);
    EXPECT_EQ(TempDir::read(mapPath()), identityMap());
}

TEST_F(MidiLearn, AnUnwritableFileKeepsTheMapInMemoryAndWarns) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build warns in a modal message box";
#else
    HostInstance host(*library);
    // A full path into folders that do not exist, so neither the open nor a learn can create the
    // file.
    host.setFileName(pinFileName, dir.file("no/such/folder/map.dat"));
    testing::internal::CaptureStderr();
    host.open();  // nothing to read, nothing can be created
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to create file"), std::string::npos) << err;

    message(host, kLearnStart, 1);
    pass(host, cc(0, 7, 1));
    testing::internal::CaptureStderr();
    message(host, kLearnTarget, 10);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to create file"), std::string::npos) << err;
    // The learn completes and answers done despite the failed write.
    EXPECT_EQ(learnDones(host), 1);
    EXPECT_EQ(controllerOut(host, 7), 10);
#endif
}

// The map's folder disappears after open (or turns read-only): every later write warns, and
// the learned map still works from memory.
TEST_F(MidiLearn, AWriteThatFailsAfterOpenWarnsAndKeepsTheMap) {
#if defined(_WIN32)
    GTEST_SKIP() << "the Windows build warns in a modal message box";
#else
    struct Case {
        const char* what;
        bool readOnly;  // else removed
    };
    // Read-only is checked with a probe file. If the probe can be written, permissions do not stop
    // this user, so the case is skipped after restoring access. Access is also restored at the end
    // so the temp folder can be removed.
    for (const Case c : {Case{"folder removed", false}, Case{"folder read-only", true}}) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file(c.readOnly ? "ro" : "rm");
        std::filesystem::create_directory(folder);
        HostInstance host(*library);
        host.setFileName(pinFileName, folder + "/map.dat");
        host.open();
        ASSERT_EQ(TempDir::read(folder + "/map.dat"), identityMap());
        if (c.readOnly) {
            std::filesystem::permissions(folder,
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            std::ofstream probe(folder + "/probe");
            if (probe) {  // privileged users write anyway: nothing to test here
                std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
                continue;
            }
        } else {
            std::filesystem::remove_all(folder);
        }
        message(host, kLearnStart, 1);
        pass(host, cc(0, 7, 1));
        testing::internal::CaptureStderr();
        message(host, kLearnTarget, 10);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Unable to create file"), std::string::npos) << err;
        EXPECT_EQ(learnDones(host), 1);
        EXPECT_EQ(controllerOut(host, 7), 10);
        if (c.readOnly) {
            EXPECT_EQ(TempDir::read(folder + "/map.dat"), identityMap());  // the old map, whole
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
    }
#endif
}

// The user-interface side.

TEST_F(MidiLearn, LearnPinStartsAboveZeroAndStopsOtherwise) {
    // Any value above zero sends start, including 1e-30. Zero, -0.0, negatives and NaN send stop.
    // Each change sends exactly one message with payload 1.
    auto host = start(true);
    const struct {
        float value;
        int32_t id;
    } cases[] = {{0.5f, kLearnStart}, {-1.0f, kLearnStop}, {1e-30f, kLearnStart}, {0.0f, kLearnStop},
                 {1.0f, kLearnStart}, {NAN, kLearnStop},   {-0.0f, kLearnStop}};
    for (const auto& c : cases) {
        host->messagesToDsp.clear();
        host->setPinFloat(pinLearn, c.value);
        EXPECT_EQ(sent(*host), (std::vector<std::pair<int32_t, int32_t>>{{c.id, 1}})) << c.value;
    }
}

// While learning, "Comm" sends a target equal to bits 8..15 of its value: 0x07FF gives 7, -256
// (0xFFFFFF00) gives 255, and 0x10A00 gives 10. Before learning starts and after it stops, nothing
// is sent.
TEST_F(MidiLearn, CommIsForwardedOnlyWhileLearning) {
    auto host = start(true);
    host->setPinValue(pinComm, 0x0A00);
    EXPECT_TRUE(host->messagesToDsp.empty());

    host->setPinFloat(pinLearn, 1.0f);
    const int32_t cases[][2] = {{0x0A00, 10}, {0x07FF, 7},    {0x0000, 0},  {-256, 255},
                                {-1, 0},      {0x1234, 0x12}, {0x10A00, 10}};
    for (const auto& c : cases) {
        host->messagesToDsp.clear();
        host->setPinValue(pinComm, c[0]);
        EXPECT_EQ(sent(*host), (std::vector<std::pair<int32_t, int32_t>>{{kLearnTarget, c[1]}})) << c[0];
    }
    host->setPinFloat(pinLearn, 0.0f);
    host->messagesToDsp.clear();
    host->setPinValue(pinComm, 0x0500);
    EXPECT_TRUE(host->messagesToDsp.empty());
}

TEST_F(MidiLearn, ResetAllSendsAResetOnEveryChange) {
    auto host = start(true);
    // Every write sends a reset, even a repeated 0.0 or a negative value.
    for (float v : {1.0f, 0.0f, 0.0f, -3.0f}) host->setPinFloat(pinResetAll, v);
    EXPECT_EQ(sent(*host), (std::vector<std::pair<int32_t, int32_t>>(4, {kReset, 1})));
}

// The whole round trip runs twice, with and without the host echoing the interface's own pin
// writes. Controller 7 passes unchanged while learning, and "Comm" = 10 × 256 names target 10. The
// done reply makes the interface set "Learn" to 0, and after that controller 7 leaves as 10 and
// the file holds it.
TEST_F(MidiLearn, TheWholeRoadTurnsLearnBackOff) {
    for (bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "host reports the object's own write" : "host keeps it quiet");
        HostOptions o;
        o.reportGuiOwnWrites = echo;
        std::filesystem::remove(mapPath());
        auto host = start(true, o);
        host->setPinFloat(pinLearn, 1.0f);
        EXPECT_EQ(pass(*host, cc(4, 7, 99)), cc(4, 7, 99));
        host->setPinValue(pinComm, 10 * 256);

        EXPECT_EQ(learnDones(*host), 1);
        EXPECT_EQ(host->pinFloat(pinLearn), 0.0f);
        ASSERT_FALSE(host->guiPinWrites.empty());
        EXPECT_EQ(host->guiPinWrites.back().pin, pinLearn);
        EXPECT_EQ(host->guiPinWrites.back().opcode, guiHostSetPinValue);
        // Reported back, the switch-off sends a learn stop, which changes nothing.
        std::vector<std::pair<int32_t, int32_t>> expected{{kLearnStart, 1}, {kLearnTarget, 10}};
        if (echo) expected.push_back({kLearnStop, 1});
        EXPECT_EQ(sent(*host), expected);

        EXPECT_EQ(pass(*host, cc(4, 7, 99)), cc(4, 10, 99));
        EXPECT_EQ(TempDir::read(mapPath())[7], 10);
        // Learning is over on both sides: "Comm" goes nowhere, a control change teaches nothing.
        host->messagesToDsp.clear();
        host->setPinValue(pinComm, 11 * 256);
        EXPECT_TRUE(host->messagesToDsp.empty());
        EXPECT_EQ(controllerOut(*host, 7), 10);
    }
}

TEST_F(MidiLearn, UserInterfaceIgnoresOtherAndShortMessages) {
    auto host = start(true);
    host->setPinFloat(pinLearn, 1.0f);
    int32_t one = 1;
    // A done of size 2 or an unknown identifier must leave "Learn" on and write no pin. Only the
    // 4-byte done below turns it off.
    host->guiDispatch(guiMessage, 2, kLearnDone, &one);  // too short
    host->guiDispatch(guiMessage, 4, kLearnDone + 100, &one);
    EXPECT_EQ(host->pinFloat(pinLearn), 1.0f);
    EXPECT_TRUE(host->guiPinWrites.empty());
    host->messagesToDsp.clear();
    host->setPinValue(pinComm, 0x0300);  // still learning on this side
    EXPECT_EQ(sent(*host), (std::vector<std::pair<int32_t, int32_t>>{{kLearnTarget, 3}}));

    host->guiDispatch(guiMessage, 4, kLearnDone, &one);
    EXPECT_EQ(host->pinFloat(pinLearn), 0.0f);
}

}  // namespace
