// Both objects of tq_format from dist/ in the reference host: the user sets pins, the audio
// side forwards values, the user-interface side converts, formats and writes "Text Out".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

constexpr int32_t kValue = 59498372, kTriggerOn = 59498373, kTriggerOff = 59498374, kInitialise = 59498472;
enum : int32_t { pinValue = 0, pinTextIn = 1, pinTextOut = 2, pinMode = 3, pinTrigger = 4 };

class TextOutGui : public tqtest::PluginFixture {
protected:
    TextOutGui() : PluginFixture("tq_format.tqm") {}

    void SetUp() override {
        PluginFixture::SetUp();
        if (HasFatalFailure()) return;
        HostOptions o;
        o.blockSize = 32;
        host = std::make_unique<HostInstance>(*library, o);
        ASSERT_TRUE(host->makeGui());
        host->openGui();
        host->open();
    }
    // The user's settings, then the value settles on the input and one block runs.
    std::string show(float x) {
        host->setPinFloat(pinValue, x);  // fills the buffer and reports a one-off change
        host->runBlock();
        return host->pinText(pinTextOut);
    }
    void start(int32_t trigger = 1) {
        host->setPinValue(pinTrigger, trigger);
        host->clearLog();
    }
    // A value message straight to the user-interface object.
    void valueMessage(float x, int32_t size = 4) { host->guiDispatch(guiMessage, size, kValue, &x); }

    std::unique_ptr<HostInstance> host;
};

TEST_F(TextOutGui, MadeForTypeTwoOnlyAtIndexZero) {
    auto* rec = static_cast<GuiRecord*>(library->makeModule(0, moduleTypeGui, nullptr, 5));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->magic, kGuiMagic);
    EXPECT_EQ(rec->hostHandle, 5);
    EXPECT_EQ(rec->dispatcherEntry(rec, guiClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(library->makeModule(1, moduleTypeGui, nullptr, 0), nullptr);
    EXPECT_EQ(library->makeModule(0, 3, nullptr, 0), nullptr);
}

TEST_F(TextOutGui, ConstructionCallsNothingAndStartsWithSixDecimals) {
    HostInstance fresh(*library);
    ASSERT_TRUE(fresh.makeGui());
    EXPECT_TRUE(fresh.guiLog.empty());
    float x = 0.25f;
    fresh.guiDispatch(guiMessage, 4, kValue, &x);
    EXPECT_EQ(fresh.pinText(pinTextOut), "2.500000");
}

TEST_F(TextOutGui, InitialiseReadsFormatModeAndAnswersTheTrigger) {
    host->setPinText(pinTextIn, "%.1f");
    host->setPinValue(pinMode, 1);
    host->clearLog();
    // The first trigger message starts the exchange on the audio side.
    host->setPinValue(pinTrigger, 2);  // not on
    ASSERT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->guiMessages[0].id, kInitialise);
    EXPECT_EQ(host->guiMessages[0].data, (std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_EQ(host->messagesToDsp.size(), 2u);
    EXPECT_EQ(host->messagesToDsp[0].id, kTriggerOff);
    EXPECT_EQ(host->messagesToDsp[1].id, kInitialise);
    EXPECT_EQ(host->messagesToDsp[1].data, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(show(0.5f), "");

    host->setPinValue(pinTrigger, 1);
    EXPECT_EQ(show(0.5f), "50.0");  // format and mode as read by the exchange
}

TEST_F(TextOutGui, KnownTexts) {
    struct Case {
        int32_t mode;
        float x;
        const char* format;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.25f, "%f", "2.500000"},
        {1, 0.75f, "%.2f", "75.00"},
        {2, 0.5f, "%g", "440"},
        {2, 0.625f, "%f", "1046.502261"},
        {3, 0.5f, "%f", "-13.862944"},
        {3, 1.0f, "%f", "0.000000"},
        {4, 0.25f, "%f", "0.250000"},
        {65536, 0.25f, "%f", "2.500000"},  // only the low 16 bits count
        {65537, 0.75f, "%.2f", "75.00"},
        {1, 0.5f, "%.0f%%", "50%"},
        {0, 0.1f, "Level %+.3e V", "Level +1.000e+00 V"},
    };
    start();
    for (const Case& c : cases) {
        host->setPinText(pinTextIn, c.format);
        host->setPinValue(pinMode, c.mode);
        EXPECT_EQ(show(c.x), c.text) << c.mode << " " << c.x << " " << c.format;
    }
    // Writes go through setText on "Text Out".
    EXPECT_GT(host->guiCount(guiHostSetPinText), 0);
    for (const auto& w : host->guiPinWrites) EXPECT_EQ(w.pin, pinTextOut);
}

TEST_F(TextOutGui, InfinityAndNotANumberAreTheRoutinesSpelling) {
    start();
    host->setPinText(pinTextIn, "%f");
    host->setPinValue(pinMode, 3);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%f", -HUGE_VAL);
    EXPECT_EQ(show(0.0f), expected);
    std::snprintf(expected, sizeof expected, "%f", std::log(-0.5));
    EXPECT_EQ(show(-0.5f), expected);
}

TEST_F(TextOutGui, EmptyTextInAtInitialiseReplacesTheDefault) {
    start();  // "Text In" was never set: the exchange reads an empty format
    EXPECT_EQ(show(0.25f), "");
    EXPECT_EQ(show(0.75f), "");
    host->setPinText(pinTextIn, "%.3f");
    EXPECT_EQ(show(0.75f), "7.500");
}

TEST_F(TextOutGui, ChangesTakeEffectWithTheNextValue) {
    start();
    host->setPinText(pinTextIn, "%.1f");
    EXPECT_EQ(show(0.25f), "2.5");
    host->setPinText(pinTextIn, "%.3f");
    host->setPinValue(pinMode, 1);
    EXPECT_EQ(host->pinText(pinTextOut), "2.5");
    EXPECT_EQ(show(0.25f), "25.000");
}

TEST_F(TextOutGui, TriggerSendsOnForOneAndOffForAnythingElse) {
    struct Case {
        int32_t value;
        int32_t message;
    };
    const Case cases[] = {{1, kTriggerOn}, {0, kTriggerOff}, {2, kTriggerOff}, {-1, kTriggerOff}, {1, kTriggerOn}};
    for (const Case& c : cases) {
        host->clearLog();
        host->setPinValue(pinTrigger, c.value);
        ASSERT_FALSE(host->messagesToDsp.empty()) << c.value;
        // The first trigger also starts the exchange; its answer follows the trigger message.
        EXPECT_EQ(host->messagesToDsp[0].id, c.message) << c.value;
        EXPECT_EQ(host->messagesToDsp[0].data, std::vector<uint8_t>{'0'}) << c.value;
    }
}

TEST_F(TextOutGui, TriggerOffStopsTheTexts) {
    start();
    EXPECT_EQ(show(0.25f), "");  // empty format
    host->setPinText(pinTextIn, "%.2f");
    EXPECT_EQ(show(0.25f), "2.50");
    host->setPinValue(pinTrigger, 0);
    EXPECT_EQ(show(0.5f), "2.50");
    host->setPinValue(pinTrigger, 1);
    EXPECT_EQ(show(0.5f), "5.00");
}

TEST_F(TextOutGui, StreamingInputShowsEveryFourthBlock) {
    start();
    host->setPinText(pinTextIn, "%.0f");
    host->sendPinStatus(pinValue, statusStreaming);
    int texts = 0;
    for (int block = 0; block < 16; ++block) {
        host->fill(pinValue, 0.1f * static_cast<float>(block));
        const size_t writes = host->guiPinWrites.size();
        host->runBlock();
        if (host->guiPinWrites.size() != writes) {
            ++texts;
            EXPECT_EQ(host->pinText(pinTextOut), std::to_string(block)) << block;
        }
    }
    EXPECT_EQ(texts, 4);
}

// Hostile formats through the pin: never more than 254 characters, never anything but the
// format text itself.
TEST_F(TextOutGui, HostileFormatsShowThemselves) {
    start();
    const std::string thousand(1000, 'w');
    const std::string formats[] = {"%n",   "%s",      "%d",   "%*f",    "%",
                                   "%f%f", "%99999f", "none", thousand, thousand + "%f%s%n"};
    for (const std::string& f : formats) {
        host->setPinText(pinTextIn, f);
        const std::string text = show(0.5f);
        EXPECT_LE(text.size(), 254u) << f;
        EXPECT_EQ(text, f.substr(0, 254)) << f;
    }
    // A long literal before a usable conversion is cut at 254 too.
    host->setPinText(pinTextIn, thousand + "%f");
    EXPECT_EQ(show(0.5f), std::string(254, 'w'));
}

TEST_F(TextOutGui, MalformedMessagesChangeNothing) {
    start();
    host->setPinText(pinTextIn, "%.1f");
    EXPECT_EQ(show(0.25f), "2.5");
    host->clearLog();
    valueMessage(0.5f, 2);  // too short for a float
    host->guiDispatch(guiMessage, 4, kValue, nullptr);
    float x = 0.5f;
    host->guiDispatch(guiMessage, 4, 12345, &x);
    host->guiDispatch(guiPinChanged, pinTextOut);
    host->guiDispatch(guiPinChanged, 99);
    EXPECT_EQ(host->pinText(pinTextOut), "2.5");
    EXPECT_TRUE(host->guiPinWrites.empty());
    EXPECT_TRUE(host->messagesToDsp.empty());
}

}  // namespace
