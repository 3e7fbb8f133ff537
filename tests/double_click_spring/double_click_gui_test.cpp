// Both objects of tq_dblclickspring from dist/ in the reference host: presses of "MouseDown"
// reach the audio side, a double click sets "Normalized Value" to the spring value.
#include <gtest/gtest.h>

#include <memory>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

// Message ids matched against the host's logs: kPress marks messages in messagesToDsp and
// kDoubleClick marks those in guiMessages.
constexpr int32_t kPress = 148498372, kDoubleClick = 148498373;
// Pin indices used with setPinValue, setPinFloat and guiDispatch; a double click copies the
// pinSpring value into pinNormalized, and pinTime sets the window.
enum : int32_t { pinTime = 0, pinMouseDown = 1, pinSpring = 2, pinNormalized = 3 };

class DoubleClickGui : public tqtest::PluginFixture {
protected:
    DoubleClickGui() : PluginFixture("tq_dblclickspring.tqm") {}

    // The early return after a fatal failure in the base SetUp keeps the fixture from building a
    // host on *library; blocks of 1000 samples make each blocks() call advance 1000 samples, so
    // the default window of 15434 samples at 44100 Hz runs out on the 16th call.
    void SetUp() override {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        HostOptions o;
        o.blockSize = 1000;
        host = std::make_unique<HostInstance>(*library, o);
        ASSERT_TRUE(host->makeGui());
        host->openGui();
        host->open();
    }
    // A press followed by a release; only the value 1 is reported (see OnlyAPressOfOneIsReported),
    // so each click adds exactly one kPress message.
    void click() {
        host->setPinValue(pinMouseDown, 1);
        host->setPinValue(pinMouseDown, 0);
    }
    // Counts every kPress message sent so far, not only new ones, and checks that each carries the
    // same four-byte payload 1, 0, 0, 0.
    int presses() const {
        int n = 0;
        for (const auto& m : host->messagesToDsp) {
            if (m.id != kPress) continue;
            EXPECT_EQ(m.data, (std::vector<uint8_t>{1, 0, 0, 0}));
            ++n;
        }
        return n;
    }
    // Counting calls, made directly: this host does not wake a sleeping instance for a
    // user-interface pin.
    void blocks(int n) {
        for (int i = 0; i < n; ++i) host->process(0, host->blockSize());
    }

    std::unique_ptr<HostInstance> host;
};

// Making the object alone issues exactly one host callback, a read of pinSpring.
TEST_F(DoubleClickGui, ReadsTheSpringValueAtConstructionBeforeOpen) {
    HostInstance fresh(*library);
    ASSERT_TRUE(fresh.makeGui());
    ASSERT_EQ(fresh.guiLog.size(), 1u);
    EXPECT_EQ(fresh.guiLog[0].opcode, guiHostGetPinValue);
    EXPECT_EQ(fresh.guiLog[0].index, pinSpring);
    // Without a callback the object is made all the same and reads nothing.
    auto* rec = static_cast<GuiRecord*>(library->makeModule(0, moduleTypeGui, nullptr, 0));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->magic, kGuiMagic);
    float x = 0;
    int32_t one = 1;
    // A double-click message, a pin change and close reach an object that has no host callback;
    // close still returns 1.
    rec->dispatcherEntry(rec, guiMessage, 4, kDoubleClick, &one, 0.0f);
    rec->dispatcherEntry(rec, guiPinChanged, pinMouseDown, 0, &x, 0.0f);
    EXPECT_EQ(rec->dispatcherEntry(rec, guiClose, 0, 0, nullptr, 0.0f), 1);
}

// Two clicks forward two presses, and the audio side answers with one double click, which replaces
// 0.1 with the default spring value 0.5 through a single guiHostSetPinValue call.
TEST_F(DoubleClickGui, DoubleClickSetsTheDefaultSpringValue) {
    host->setPinFloat(pinNormalized, 0.1f);
    click();
    click();
    EXPECT_EQ(presses(), 2);
    ASSERT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->guiMessages[0].id, kDoubleClick);
    EXPECT_EQ(host->pinFloat(pinNormalized), 0.5f);
    EXPECT_EQ(host->guiCount(guiHostSetPinValue), 1);
}

// 10 blocks are 10000 samples, inside 15434, so the second click is still a double click and
// copies the current spring value 0.8; -0.25 shows negative spring values pass through unchanged.
TEST_F(DoubleClickGui, FollowsSpringValueChanges) {
    host->setPinFloat(pinSpring, 0.8f);
    click();
    blocks(10);
    click();
    EXPECT_EQ(host->pinFloat(pinNormalized), 0.8f);
    host->setPinFloat(pinSpring, -0.25f);
    click();
    click();
    EXPECT_EQ(host->pinFloat(pinNormalized), -0.25f);
}

TEST_F(DoubleClickGui, OnlyAPressOfOneIsReported) {
    // presses() is cumulative, so the expected count rises only when 1 is set: 0, 2 and -1 add
    // nothing, 0 after 1 adds nothing, and the second 1 makes it 2.
    const struct {
        int32_t value;
        int presses;
    } cases[] = {{0, 0}, {2, 0}, {-1, 0}, {1, 1}, {0, 1}, {1, 2}};
    for (const auto& c : cases) {
        host->setPinValue(pinMouseDown, c.value);
        EXPECT_EQ(presses(), c.presses) << c.value;
    }
}

// The wait ran out, so the second click only arms a new wait, and the third click falls inside
// that wait.
TEST_F(DoubleClickGui, SlowSecondClickOnlyArmsAgain) {
    click();
    blocks(16);  // 16000 samples: past 15434
    click();
    EXPECT_TRUE(host->guiMessages.empty());
    EXPECT_EQ(host->pinFloat(pinNormalized), 0.0f);
    click();
    EXPECT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->pinFloat(pinNormalized), 0.5f);
}

// The 44 blocks are 44000 samples, under 44100, so the first pair is a double click; the third
// click arms again, and 45 blocks reach 45000, past the window, so no second message arrives.
TEST_F(DoubleClickGui, TimePinSetsTheWindow) {
    host->setPinFloat(pinTime, 0.1f);  // 4410 samples, times 10
    click();
    blocks(44);
    click();
    EXPECT_EQ(host->guiMessages.size(), 1u);
    click();
    blocks(45);
    click();
    EXPECT_EQ(host->guiMessages.size(), 1u);
}

// A kPress or id-0 message arriving on the GUI side, and pin changes of pinNormalized or pinTime,
// neither set a pin nor send anything to the audio side.
TEST_F(DoubleClickGui, OtherMessagesAreIgnored) {
    int32_t one = 1;
    host->guiDispatch(guiMessage, 4, kPress, &one);
    host->guiDispatch(guiMessage, 4, 0, &one);
    host->guiDispatch(guiPinChanged, pinNormalized);
    host->guiDispatch(guiPinChanged, pinTime);
    EXPECT_EQ(host->guiCount(guiHostSetPinValue), 0);
    EXPECT_TRUE(host->messagesToDsp.empty());
}

}  // namespace
