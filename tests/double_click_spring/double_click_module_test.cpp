// The audio side of tq_dblclickspring from dist/, driven through the reference host.
#include <gtest/gtest.h>

#include <memory>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

constexpr int32_t kPress = 148498372, kDoubleClick = 148498373;

class DoubleClickModule : public tqtest::PluginFixture {
protected:
    DoubleClickModule() : PluginFixture("tq_dblclickspring.tqm") {}
    std::unique_ptr<HostInstance> make(float rate = 44100.0f, int32_t blockSize = 1000) {
        HostOptions o;
        o.sampleRate = rate;
        o.blockSize = blockSize;
        auto host = std::make_unique<HostInstance>(*library, o);
        host->open();
        return host;
    }
    static void press(HostInstance& host) {
        int32_t one = 1;
        host.dispatch(dispatchGuiMessage, sizeof one, kPress, &one);
    }
    static int doubleClicks(const HostInstance& host) {
        int n = 0;
        for (const auto& m : host.guiMessages) {
            if (m.id != kDoubleClick) continue;
            EXPECT_EQ(m.data, (std::vector<uint8_t>{1, 0, 0, 0}));
            ++n;
        }
        return n;
    }
    // Process calls of one block size until the module returns to its sleeping process (made
    // directly, whether or not the host would call the module).
    static int callsUntilIdle(HostInstance& host, int limit = 100) {
        const int32_t before = host.count(hostProcessFunctionChanged);
        for (int calls = 1; calls <= limit; ++calls) {
            host.process(0, host.blockSize());
            if (host.count(hostProcessFunctionChanged) != before) return calls;
        }
        return -1;
    }
    // The current process function is the sleeping one: a call asks for sleep and nothing else.
    static bool sleeping(HostInstance& host) {
        const size_t before = host.log.size();
        const int32_t sleeps = host.count(hostSleep);
        host.process(0, host.blockSize());
        return host.count(hostSleep) == sleeps + 1 && host.log.size() == before + 1;
    }
};

TEST_F(DoubleClickModule, OpenWindowComesFromTheRateNotThePin) {
    struct Case {
        float rate;
        int calls;  // blocks of 1000 samples until a single press times out
    };
    // 15434 samples: the 16th block reaches 16000; 16799 at 48 kHz: the 17th.
    const Case cases[] = {{44100.0f, 16}, {48000.0f, 17}};
    for (const Case& c : cases) {
        auto host = make(c.rate);
        EXPECT_TRUE(sleeping(*host));
        press(*host);
        EXPECT_EQ(callsUntilIdle(*host), c.calls) << c.rate;
        EXPECT_EQ(doubleClicks(*host), 0);
    }
}

TEST_F(DoubleClickModule, WindowEdgesInSamples) {
    // Block sizes that straddle the window: 15434 at 44100 Hz, 15430 for a pin value of 0.035.
    struct Case {
        const char* what;
        bool setPin;
        int32_t blockSize;
        int calls;
    };
    const Case cases[] = {
        {"open window 15434 = 2 x 7717", false, 7717, 2}, {"open window 15434 < 2 x 7718", false, 7718, 2},
        {"open window 15434 > 2 x 7716", false, 7716, 3}, {"pin window 15430 = 2 x 7715", true, 7715, 2},
        {"pin window 15430 > 2 x 7714", true, 7714, 3},
    };
    for (const Case& c : cases) {
        auto host = make(44100.0f, c.blockSize);
        if (c.setPin) {
            host->fill(0, 0.035f);
            host->sendPinStatus(0, statusOneChange);
        }
        press(*host);
        EXPECT_EQ(callsUntilIdle(*host), c.calls) << c.what;
    }
}

TEST_F(DoubleClickModule, PinValueIsReadAtTheEventClock) {
    auto host = make(44100.0f, 1000);
    host->fill(0, 0.0f);
    host->buffer(0)[400] = 0.0625f;  // 2756.25 samples: window 27560
    host->sendPinStatus(0, statusOneChange, host->clock() + 400);
    press(*host);
    EXPECT_EQ(callsUntilIdle(*host), 28);
}

TEST_F(DoubleClickModule, DoubleClickInsideTheWindow) {
    auto host = make();
    host->clearLog();
    press(*host);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);  // counting
    for (int i = 0; i < 15; ++i) host->process(0, 1000);    // 15000 < 15434
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    EXPECT_EQ(doubleClicks(*host), 0);
    press(*host);
    EXPECT_EQ(doubleClicks(*host), 1);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 2);
    EXPECT_TRUE(sleeping(*host));

    // A new wait starts from 0, not from the 15000 samples of the last one.
    press(*host);
    EXPECT_EQ(callsUntilIdle(*host), 16);
    EXPECT_EQ(doubleClicks(*host), 1);
}

TEST_F(DoubleClickModule, APressWakesTheSleepingModuleUntilTheWindowRunsOut) {
    auto host = make();
    host->runBlock();
    ASSERT_TRUE(host->asleep());
    press(*host);  // selects the counting process, which the host takes as a wake-up
    EXPECT_FALSE(host->asleep());
    const int32_t callsBefore = host->processCalls();
    for (int i = 0; i < 40; ++i) host->runBlock();
    // 16 blocks of 1000 samples reach the window of 15434; then the module sleeps again.
    EXPECT_EQ(host->processCalls() - callsBefore, 17);
    EXPECT_TRUE(host->asleep());
}

TEST_F(DoubleClickModule, WindowRunsOutThenTheNextPressArmsAgain) {
    auto host = make();
    press(*host);
    EXPECT_EQ(callsUntilIdle(*host), 16);
    EXPECT_TRUE(sleeping(*host));
    press(*host);
    EXPECT_EQ(doubleClicks(*host), 0);
    EXPECT_FALSE(sleeping(*host));  // counting again
    press(*host);
    EXPECT_EQ(doubleClicks(*host), 1);
}

TEST_F(DoubleClickModule, WindowOfZeroOrLess) {
    for (float value : {0.0f, -0.5f}) {
        auto host = make();
        host->fill(0, value);
        host->sendPinStatus(0, statusOneChange);
        press(*host);
        EXPECT_EQ(callsUntilIdle(*host), 1) << value;
        EXPECT_EQ(doubleClicks(*host), 0);
        // The second press arriving before the first counting call still counts.
        press(*host);
        press(*host);
        EXPECT_EQ(doubleClicks(*host), 1) << value;
    }
}

TEST_F(DoubleClickModule, StatusChangesAndOtherMessagesLeaveTheStateAlone) {
    auto host = make();
    press(*host);
    host->process(0, 1000);
    host->fill(0, 0.1f);  // window 44100
    host->sendPinStatus(0, statusOneChange);
    int32_t one = 1;
    host->dispatch(dispatchGuiMessage, 4, kDoubleClick, &one);  // not a press
    host->dispatch(dispatchGuiMessage, 4, 0, &one);
    EXPECT_EQ(callsUntilIdle(*host), 44);  // 1000 counted before, 44100 reached at 45 blocks
    EXPECT_EQ(doubleClicks(*host), 0);
}

TEST_F(DoubleClickModule, ReopenStartsIdle) {
    auto host = make();
    press(*host);
    host->process(0, 1000);
    host->dispatch(dispatchOpen);
    EXPECT_TRUE(sleeping(*host));
    press(*host);  // arms, no double click
    EXPECT_EQ(doubleClicks(*host), 0);
    EXPECT_EQ(callsUntilIdle(*host), 16);  // elapsed cleared by open
}

}  // namespace
