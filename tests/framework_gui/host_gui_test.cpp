// The reference host's user-interface side: pin values of every pin-list entry, pin changes
// reported both ways, messages between the two objects, and file names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host_instance.h"
#include "support/test_module.h"
#include "test_gui.h"

using namespace tqtest;
using refhost::HostInstance;
using refhost::HostOptions;
using refhost::PluginLibrary;

namespace {

// Enumerator values are the indexes of the seven entries SetUp puts in TestModule::table, in the
// same order, so each test names a pin-list entry by its place in that list.
enum { pinIn, pinFile, pinLevel, pinCount, pinMode, pinOn, pinLabel };

class HostGui : public ::testing::Test {
protected:
    // The destroyed counters are static, so they are reset here; otherwise tests that count
    // destructor runs would see counts left over from earlier tests.
    void SetUp() override {
        TestGui::destroyed = 0;
        TestModule::destroyed = 0;
        PinProperties in = pinEntry(dtAudio, dirIn, "In");
        in.defaultText = "5";
        // The File entry is the only entry bound to a module variable (fileVar), which the host
        // fills with the pin's text at open, as the test at 157 checks.
        PinProperties file = pinEntry(dtText, dirSetting, "File", 16, &fileVar);
        file.defaultText = "a.dat";
        // The four entries flagged pinFlagGuiOnly stay off the audio side, which is why pinCount()
        // reports two pins while pinList() holds seven.
        PinProperties level = pinEntry(dtFloat, dirIn, "Level", pinFlagGuiOnly);
        level.defaultText = "0.5";
        PinProperties count = pinEntry(dtInt, dirOut, "Count", pinFlagGuiOnly);
        count.defaultText = "-3";
        PinProperties mode = pinEntry(dtEnum, dirIn, "Mode", pinFlagGuiOnly);
        mode.defaultText = "2";
        PinProperties label = pinEntry(dtText, dirIn, "Label", pinFlagGuiOnly);
        label.defaultText = "hello";
        TestModule::table = {in, file, level, count, mode, pinEntry(dtBool, dirIn, "On", pinFlagGuiOnly), label};
    }
    // EXPECT rather than ASSERT is used because a helper returning a value cannot use ASSERT; if
    // makeGui fails, the test goes on and fails at its own checks.
    std::unique_ptr<HostInstance> make(HostOptions o = {}) {
        auto host = std::make_unique<HostInstance>(library, o);
        EXPECT_TRUE(host->makeGui());
        return host;
    }
    // guiOf casts the record's object pointer through TQGUI_base to TestGui, so this holds only
    // while the host's interface object is a TestGui made by the library below.
    static TestGui& gui(HostInstance& h) { return *guiOf(h.guiRecord()); }
    static TestModule& module(HostInstance& h) { return *moduleOf(h.record()); }
    // Keeps, in call order, the pin index that TestGui::onPinChanged stored in field a of each
    // "pinChanged" call; all other recorded calls are skipped.
    static std::vector<int32_t> pinChanges(const TestGui& g) {
        std::vector<int32_t> out;
        for (const TestGui::Call& c : g.calls)
            if (c.what == "pinChanged") out.push_back(c.a);
        return out;
    }
    // The buffer is pre-filled with 'x' so that an untouched buffer cannot pass for an empty name;
    // the returned string runs up to the first terminator.
    static std::string resolvedBy(TestModule& m, int32_t pin) {
        char buf[256];
        std::memset(buf, 'x', sizeof buf);
        m.callHost(hostResolveFileName, pin, 256, buf);
        return buf;
    }

    // Starts null so a test can tell whether the host has written the File pin's text into it yet.
    const char* fileVar = nullptr;
    // Entry points from test_gui.cpp for the plug-in variant that has a user interface.
    PluginLibrary library{&guiTestGetModuleProperties, &guiTestMakeModule};
};

// Checks the life cycle of the interface object: it is given the instance handle, open(true) is
// passed on as 1, closeGui destroys it, and a second makeGui builds a fresh one.
TEST_F(HostGui, MakesTheObjectWithTheInstanceHandleAndClosesIt) {
    {
        auto host = make();
        ASSERT_TRUE(host->hasGui());
        EXPECT_EQ(host->guiRecord()->hostHandle, host->handle());
        EXPECT_EQ(host->guiObject(), host->guiRecord()->object);
        host->openGui();
        EXPECT_EQ(gui(*host).calls.at(0).what, "open");
        EXPECT_EQ(gui(*host).calls.at(0).a, 1);
        host->closeGui();
        EXPECT_FALSE(host->hasGui());
        EXPECT_EQ(TestGui::destroyed, 1);
        EXPECT_TRUE(host->makeGui());  // a new object
    }
    // Leaving the scope destroys the second interface object (two in all) and the single
    // audio-side module.
    EXPECT_EQ(TestGui::destroyed, 2);  // the host's destructor closes what is left
    EXPECT_EQ(TestModule::destroyed, 1);

    // Same properties, but the factory has no interface class, so makeGui fails and any dispatch
    // to the interface returns 0.
    PluginLibrary without{&guiTestGetModuleProperties, &noGuiTestMakeModule};
    HostInstance host(without);
    EXPECT_FALSE(host.makeGui());
    EXPECT_FALSE(host.hasGui());
    EXPECT_EQ(host.guiDispatch(guiOpen, 1), 0);
}

TEST_F(HostGui, EveryPinListEntryStartsAtItsDefault) {
    auto host = make();
    TestGui& g = gui(*host);
    ASSERT_EQ(host->pinList().size(), 7u);
    EXPECT_EQ(host->pinCount(), 2);  // audio side: "In" and "File"
    EXPECT_EQ(host->findListPin("Label"), pinLabel);
    EXPECT_EQ(host->findListPin("Nope"), -1);

    // The default text "5" reads back as 0.5 on the interface side.
    EXPECT_EQ(g.pin(pinIn).getFloat(), 0.5f);  // audio pins are written in volts
    EXPECT_EQ(g.pin(pinFile).getText(), "a.dat");
    EXPECT_EQ(g.pin(pinLevel).getFloat(), 0.5f);
    EXPECT_EQ(g.pin(pinCount).getValue(), -3);
    EXPECT_EQ(g.pin(pinMode).getValue(), 2);
    EXPECT_EQ(g.pin(pinOn).getValue(), 0);
    EXPECT_EQ(g.pin(pinLabel).getText(), "hello");
    EXPECT_EQ(g.pin(pinCount).getText(), "-3");  // a number pin reads as text too

    // Beyond the list: 0 and an empty text.
    EXPECT_EQ(g.pin(7).getValue(), 0);
    EXPECT_EQ(g.pin(-1).getText(), "");
    g.pin(7).setFloat(1.0f);
    EXPECT_TRUE(host->guiPinWrites.empty());
    EXPECT_EQ(host->guiCount(guiHostGetPinValue), 6);
}

// After open, a user change to a pin flagged GUI-only reaches only the interface object, as
// pinChanged calls in the order the pins were set, and never reaches the module.
TEST_F(HostGui, UserSettingAGuiOnlyPinTellsOnlyTheUserInterface) {
    auto host = make();
    host->open();
    TestGui& g = gui(*host);
    host->setPinFloat(pinLevel, 0.125f);
    host->setPinValue(pinCount, 2560);
    host->setPinText(pinLabel, "new");
    EXPECT_EQ(pinChanges(g), (std::vector<int32_t>{pinLevel, pinCount, pinLabel}));
    EXPECT_TRUE(module(*host).notified.empty());
    EXPECT_EQ(g.pin(pinLevel).getFloat(), 0.125f);
    EXPECT_EQ(g.pin(pinCount).getValue(), 2560);
    EXPECT_EQ(g.pin(pinLabel).getText(), "new");

    // The same value again is still the user's action.
    host->setPinValue(pinCount, 2560);
    // Three reports from above plus this one: a repeated value is reported again, because a user
    // action is reported whether or not the value changed.
    EXPECT_EQ(pinChanges(g).size(), 4u);
}

TEST_F(HostGui, ValuesConvertToThePinsKind) {
    struct Case {
        int32_t pin;
        float set;
        int32_t expectBits;
    };
    // Float to integer-like pins truncates toward zero (3.9 gives 3, -3.9 gives -3), NaN gives 0,
    // values past the int32 range saturate (1e20 gives INT32_MAX), and 1.0 gives 1 for enum and
    // bool pins.
    const Case cases[] = {
        {pinCount, 3.9f, 3},          {pinCount, -3.9f, -3}, {pinCount, NAN, 0},
        {pinCount, 1e20f, INT32_MAX}, {pinMode, 1.0f, 1},    {pinOn, 1.0f, 1},
    };
    auto host = make();
    for (const Case& c : cases) {
        host->setPinFloat(c.pin, c.set);
        EXPECT_EQ(host->pinValue(c.pin), c.expectBits) << c.pin << " " << c.set;
    }
    // The other conversions: an integer written to a float pin becomes 3.0, numeric text is
    // parsed, text that does not parse gives 0, and a float written to a text pin becomes its
    // shortest text, "2.5".
    host->setPinValue(pinLevel, 3);
    EXPECT_EQ(host->pinFloat(pinLevel), 3.0f);
    host->setPinText(pinLevel, "0.75");
    EXPECT_EQ(host->pinFloat(pinLevel), 0.75f);
    host->setPinText(pinCount, "junk");
    EXPECT_EQ(host->pinValue(pinCount), 0);
    host->setPinFloat(pinLabel, 2.5f);
    EXPECT_EQ(host->pinText(pinLabel), "2.5");
}

TEST_F(HostGui, UserSettingAnAudioSidePinReachesBothObjects) {
    auto host = make();
    // Before open there is no audio side, so the value is only stored, and open then hands the
    // stored text, not the default, to the module.
    host->setPinText(pinFile, "early.dat");  // before open: stored, nothing to report to the audio side
    EXPECT_TRUE(module(*host).notified.empty());
    host->open();
    ASSERT_NE(fileVar, nullptr);
    EXPECT_STREQ(fileVar, "early.dat");  // the host wrote its text into the module's variable

    gui(*host).calls.clear();
    host->setPinText(pinFile, "b.dat");
    // After open, a user change to File reaches the module as a notification for pin 1, with
    // status statusOneChange while the notification runs, and reaches the interface as a
    // pinChanged call.
    EXPECT_EQ(module(*host).notified, (std::vector<int32_t>{1}));
    EXPECT_EQ(module(*host).statusDuringNotify, (std::vector<int32_t>{statusOneChange}));
    EXPECT_STREQ(fileVar, "b.dat");
    EXPECT_EQ(pinChanges(gui(*host)), (std::vector<int32_t>{pinFile}));
    EXPECT_EQ(resolvedBy(module(*host), 1), "b.dat");
}

// Runs once with echoing off and once with it on. Every write from the interface is stored and
// logged with its changed flag, but only changed writes are reported back, and only when
// reportGuiOwnWrites is set.
TEST_F(HostGui, UserInterfaceWritesAreStoredAndEchoedOnlyWhenAsked) {
    for (bool echo : {false, true}) {
        HostOptions o;
        o.reportGuiOwnWrites = echo;
        auto host = make(o);
        TestGui& g = gui(*host);
        g.pin(pinLevel).setFloat(0.25f);
        g.pin(pinLevel).setFloat(0.25f);  // unchanged: stored, never echoed
        g.pin(pinLabel).setText("from gui");
        EXPECT_EQ(host->pinFloat(pinLevel), 0.25f);
        EXPECT_EQ(host->pinText(pinLabel), "from gui");
        ASSERT_EQ(host->guiPinWrites.size(), 3u);
        EXPECT_TRUE(host->guiPinWrites[0].changed);
        EXPECT_FALSE(host->guiPinWrites[1].changed);
        EXPECT_EQ(host->guiPinWrites[2].opcode, guiHostSetPinText);
        EXPECT_EQ(pinChanges(g), echo ? (std::vector<int32_t>{pinLevel, pinLabel}) : std::vector<int32_t>{}) << echo;
    }
}

// Level starts at 0.5, so the hook's write of 0.0 is a change and is echoed once; the hook acts
// only on Mode, so the Level echo makes no further write.
TEST_F(HostGui, EchoedWriteFromInsidePinChangedSettles) {
    HostOptions o;
    o.reportGuiOwnWrites = true;
    auto host = make(o);
    TestGui& g = gui(*host);
    // The object writes a value of its own whenever a pin changes; the echo stops once the value holds.
    g.pinHook = [](TestGui& self, GuiPin pin) {
        if (pin.index() == pinMode) self.pin(pinLevel).setFloat(0.0f);
    };
    host->setPinValue(pinMode, 1);
    EXPECT_EQ(pinChanges(g), (std::vector<int32_t>{pinMode, pinLevel}));
}

// The module's message reaches the interface with the id in field a and the size in field b;
// TestGui copies its bytes during onMessage, so the float can be read back.
TEST_F(HostGui, MessagesTravelBothWays) {
    auto host = make();
    host->open();
    TestGui& g = gui(*host);
    TestModule& m = module(*host);

    float value = 0.25f;
    m.callHost(hostSendGuiMessage, 4, 59498372, &value);
    ASSERT_EQ(g.countOf("message"), 1);
    EXPECT_EQ(g.calls.back().a, 59498372);
    EXPECT_EQ(g.calls.back().b, 4);
    ASSERT_EQ(g.messageBytes.back().size(), 4u);
    float got;
    std::memcpy(&got, g.messageBytes.back().data(), 4);
    EXPECT_EQ(got, 0.25f);
    ASSERT_EQ(host->guiMessages.size(), 1u);  // still recorded for tests
    EXPECT_EQ(host->guiMessages[0].id, 59498372);

    // Messages from the interface reach the module in order with their own sizes, and the host
    // keeps a copy of each in messagesToDsp.
    const char one = '0';
    g.sendMessage(59498373, 1, &one);
    int32_t answer = 1;
    g.sendMessage(59498472, 4, &answer);
    ASSERT_EQ(m.guiMessages.size(), 2u);
    EXPECT_EQ(m.guiMessages[0].id, 59498373);
    EXPECT_EQ(m.guiMessages[0].size, 1);
    EXPECT_EQ(m.guiMessages[1].id, 59498472);
    EXPECT_EQ(m.guiMessages[1].size, 4);
    ASSERT_EQ(host->messagesToDsp.size(), 2u);
    EXPECT_EQ(host->messagesToDsp[0].data, (std::vector<uint8_t>{'0'}));
    EXPECT_EQ(host->guiCount(guiHostSendMessage), 2);

    // After close, a message from the interface is still logged in messagesToDsp, which grows to
    // three, but no module receives it.
    host->close();  // no audio side any more: the message goes nowhere
    g.sendMessage(1, 4, &answer);
    EXPECT_EQ(host->messagesToDsp.size(), 3u);
}

// A relative name is joined to the base directory with one '/': "/patches/" + "a.dat" gives
// "/patches/a.dat", and "C:\\patches" gains a '/'. An absolute text is used as it stands, and a
// name chosen with setFileName wins until the pin's text is set again.
TEST_F(HostGui, FileNamesFollowTheUsersChoice) {
    auto host = make();
    TestModule& m = module(*host);
    EXPECT_EQ(resolvedBy(m, 1), "a.dat");  // the default text
    host->setFileBaseDir("/patches/");
    EXPECT_EQ(resolvedBy(m, 1), "/patches/a.dat");
    host->setFileBaseDir("C:\\patches");
    EXPECT_EQ(resolvedBy(m, 1), "C:\\patches/a.dat");
    host->setPinText(pinFile, "/abs/map.dat");
    EXPECT_EQ(resolvedBy(m, 1), "/abs/map.dat");
    host->setFileName(1, "/chosen.dat");
    EXPECT_EQ(resolvedBy(m, 1), "/chosen.dat");
    host->setPinText(pinFile, "typed.dat");  // the user named another file: the choice is over
    EXPECT_EQ(resolvedBy(m, 1), "C:\\patches/typed.dat");
    EXPECT_EQ(resolvedBy(m, 7), "");  // no such audio-side pin

    // A path that fits with its terminator is given whole; a longer one would name another file
    // when cut, so the module gets an empty name and the host remembers the path it refused.
    char buf[16];
    // Fifteen characters plus the terminator fill the 16-byte buffer exactly; sixteen characters
    // would need 17 bytes, so the module gets an empty name instead of a cut one.
    host->setFileName(1, std::string(15, 'p'));
    m.callHost(hostResolveFileName, 1, sizeof buf, buf);
    EXPECT_EQ(std::string(buf), std::string(15, 'p'));
    EXPECT_EQ(host->refusedFileName(), "");
    host->setFileName(1, std::string(16, 'q'));
    m.callHost(hostResolveFileName, 1, sizeof buf, buf);
    EXPECT_EQ(std::string(buf), "");
    EXPECT_EQ(host->refusedFileName(), std::string(16, 'q'));
}

}  // namespace
