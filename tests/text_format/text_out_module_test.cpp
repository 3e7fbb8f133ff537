// The audio side of tq_format from dist/, driven through the reference host: the initialise
// exchange, the trigger rules and the two send schedules.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;
using refhost::PluginLibrary;

namespace {

// From the payloads these tests use, kValue messages carry a 4-byte float, kInitialise a 4-byte
// int answer, and the trigger identifiers a single byte.
constexpr int32_t kValue = 59498372, kTriggerOn = 59498373, kTriggerOff = 59498374, kInitialise = 59498472;

// A private copy of the plug-in: loading it is a fresh library, with its block counter at 0.
class FreshLibrary {
public:
    // The file name includes this object's address, so FreshLibrary objects alive at the same time
    // get separate files. If the copy fails, library stays empty and error holds the reason, which
    // the tests print through ASSERT.
    explicit FreshLibrary(const std::string& tag) {
        namespace fs = std::filesystem;
        path_ = fs::temp_directory_path() /
                ("tq_format_" + tag + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".tqm");
        std::error_code ec;
        fs::copy_file(tqtest::pluginPath("tq_format.tqm"), path_, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            library = PluginLibrary::load(path_.string(), error);
        else
            error = ec.message();
    }
    // The library is released before the file is removed, so the file is no longer loaded at
    // removal. A removal error is ignored.
    ~FreshLibrary() {
        library.reset();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    std::unique_ptr<PluginLibrary> library;
    std::string error;

private:
    std::filesystem::path path_;
};

class TextOutModuleTest : public tqtest::PluginFixture {
protected:
    TextOutModuleTest() : PluginFixture("tq_format.tqm") {}
    // The host is opened before it is returned, so each test starts from an opened instance. The
    // block size defaults to 32.
    static std::unique_ptr<HostInstance> make(const PluginLibrary& lib, int32_t blockSize = 32) {
        HostOptions o;
        o.blockSize = blockSize;
        auto host = std::make_unique<HostInstance>(lib, o);
        host->open();
        return host;
    }
    // The int is sent through dispatch as a 4-byte GUI message, the same form as an answer from
    // the user-interface side.
    static void message(HostInstance& host, int32_t id, int32_t payload) {
        host.dispatch(dispatchGuiMessage, sizeof payload, id, &payload);
    }
    // Only the identifier matters here; the payload is a single '0' byte.
    static void trigger(HostInstance& host, int32_t id) {
        char zero = '0';
        host.dispatch(dispatchGuiMessage, 1, id, &zero);
    }
    // Collects the floats of kValue messages in order and skips other identifiers, expecting each
    // payload to be exactly 4 bytes.
    static std::vector<float> values(const HostInstance& host) {
        std::vector<float> v;
        for (const auto& m : host.guiMessages) {
            if (m.id != kValue) continue;
            EXPECT_EQ(m.data.size(), 4u);
            float x = 0;
            std::memcpy(&x, m.data.data(), sizeof x);
            v.push_back(x);
        }
        return v;
    }
};

TEST_F(TextOutModuleTest, FirstStatusChangeOnlyStartsTheInitialiseExchange) {
    auto host = make(*library);
    host->clearLog();
    host->runBlock();
    // The opened module is asleep: one runBlock gives exactly one sleep request and no messages.
    EXPECT_EQ(host->count(hostSleep), 1);  // opens asleep
    EXPECT_TRUE(host->guiMessages.empty());

    host->sendPinStatus(0, statusOneChange);
    ASSERT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->guiMessages[0].id, kInitialise);
    EXPECT_EQ(host->guiMessages[0].data, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 0);

    // Even with the answer "on", the sleeping process stays until something re-selects.
    message(*host, kInitialise, 1);
    host->process(0, 32);
    EXPECT_TRUE(values(*host).empty());

    // The second status change re-selects the process function; kInitialise is not sent again.
    host->sendPinStatus(0, statusOneChange);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    EXPECT_EQ(host->guiMessages.size(), 1u);  // the exchange happens once
    host->fill(0, 0.3f);
    host->runBlock();
    EXPECT_EQ(values(*host), std::vector<float>{0.3f});
}

TEST_F(TextOutModuleTest, OnlyOneCountsAsOn) {
    struct Case {
        const char* what;
        int32_t answer;
        bool sends;
    };
    const Case cases[] = {
        {"answer 1", 1, true}, {"answer 0", 0, false}, {"answer 2", 2, false}, {"answer -1", -1, false}};
    // Every case uses a new host, so each answer meets a fresh exchange. Whatever the answer, the
    // single-send process requests sleep once per call.
    for (const Case& c : cases) {
        auto host = make(*library);
        host->sendPinStatus(0, statusOneChange);
        message(*host, kInitialise, c.answer);
        host->sendPinStatus(0, statusOneChange);
        host->fill(0, 0.5f);
        host->process(0, 32);
        EXPECT_EQ(values(*host).size(), c.sends ? 1u : 0u) << c.what;
        EXPECT_EQ(host->count(hostSleep), 1) << c.what;
    }
    // A short answer is not a 1.
    auto host = make(*library);
    host->sendPinStatus(0, statusOneChange);
    uint8_t one = 1;
    // A one-byte answer is shorter than an int, so even a value of 1 leaves sending off.
    host->dispatch(dispatchGuiMessage, 1, kInitialise, &one);
    host->sendPinStatus(0, statusOneChange);
    host->process(0, 32);
    EXPECT_TRUE(values(*host).empty());
}

TEST_F(TextOutModuleTest, SingleSendSendsTheFirstSampleOfEachCallThenSleeps) {
    auto host = make(*library);
    host->sendPinStatus(0, statusOneChange);
    trigger(*host, kTriggerOn);  // re-selects: single-send, sending on
    float* b = host->buffer(0);
    for (int i = 0; i < 32; ++i) b[i] = 0.01f * static_cast<float>(i);
    host->clearLog();
    // The calls start at offsets 0, 8 and 24, so the values sent are b[0]=0, b[8]=0.08 and
    // b[24]=0.24, the first sample of each call rather than of the block.
    const int32_t calls[][2] = {{0, 8}, {8, 16}, {24, 8}};
    for (const auto& call : calls) host->process(call[0], call[1]);
    EXPECT_EQ(values(*host), (std::vector<float>{b[0], b[8], b[24]}));
    EXPECT_EQ(host->count(hostSleep), 3);
    // One message per call, each before the sleep request.
    ASSERT_EQ(host->log.size(), 6u);
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_EQ(host->log[i].opcode, hostSendGuiMessage);
        EXPECT_EQ(host->log[i].index, 4);
        EXPECT_EQ(host->log[i + 1].opcode, hostSleep);
    }
}

TEST_F(TextOutModuleTest, TriggerOffStopsSendingButKeepsSleeping) {
    auto host = make(*library);
    host->sendPinStatus(0, statusOneChange);
    trigger(*host, kTriggerOn);
    host->process(0, 32);
    EXPECT_EQ(values(*host).size(), 1u);
    // After trigger off, each of the five calls still requests sleep but sends nothing.
    trigger(*host, kTriggerOff);
    host->clearLog();
    for (int i = 0; i < 5; ++i) host->process(0, 32);
    EXPECT_TRUE(values(*host).empty());
    EXPECT_EQ(host->count(hostSleep), 5);
}

TEST_F(TextOutModuleTest, TriggerBeforeTheFirstStatusChangeStartsTheExchangeToo) {
    auto host = make(*library);
    host->clearLog();
    // A trigger also starts the exchange, but it does not re-select the process. Only the second
    // trigger on, after the exchange, switches to the sending process.
    trigger(*host, kTriggerOn);
    ASSERT_EQ(host->guiMessages.size(), 1u);
    EXPECT_EQ(host->guiMessages[0].id, kInitialise);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 0);
    // Sending is on, but the process is still the sleeping one.
    host->process(0, 32);
    EXPECT_TRUE(values(*host).empty());
    trigger(*host, kTriggerOn);
    host->process(0, 32);
    EXPECT_EQ(values(*host).size(), 1u);
}

TEST_F(TextOutModuleTest, TriggerBeforeOpenIsHarmless) {
    HostOptions o;
    o.blockSize = 32;
    HostInstance host(*library, o);
    // Two triggers and a message with an unknown identifier arrive before open. guiMessages ends
    // with two entries: one exchange started before open, and one again after open, because open
    // resets the exchange.
    trigger(host, kTriggerOn);
    trigger(host, kTriggerOn);
    message(host, 12345, 1);
    host.open();  // open starts over
    host.sendPinStatus(0, statusOneChange);
    ASSERT_EQ(host.guiMessages.size(), 2u);
    EXPECT_EQ(host.guiMessages[1].id, kInitialise);
}

TEST_F(TextOutModuleTest, StreamingSendsOnTheFirstFifthAndNinthCall) {
    // The block counter belongs to the loaded library, so a private copy starts it at 0. Counting
    // from 0, calls 1, 5 and 9 send: every fourth call, beginning with the first. The streaming
    // process never requests sleep.
    FreshLibrary fresh("stream");
    ASSERT_TRUE(fresh.library) << fresh.error;
    auto host = make(*fresh.library, 16);
    host->sendPinStatus(0, statusOneChange);
    message(*host, kInitialise, 1);
    host->sendPinStatus(0, statusStreaming);
    host->clearLog();
    std::vector<int> sendingCalls;
    for (int call = 1; call <= 12; ++call) {
        host->fill(0, static_cast<float>(call));
        const size_t before = values(*host).size();
        host->runBlock();
        if (values(*host).size() > before) sendingCalls.push_back(call);
    }
    EXPECT_EQ(sendingCalls, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(values(*host), (std::vector<float>{1.0f, 5.0f, 9.0f}));
    EXPECT_EQ(host->count(hostSleep), 0);
    EXPECT_EQ(host->processCalls(), 12);
}

TEST_F(TextOutModuleTest, StreamingWithoutTriggerNeitherCountsNorSends) {
    FreshLibrary fresh("notrigger");
    ASSERT_TRUE(fresh.library) << fresh.error;
    auto host = make(*fresh.library, 16);
    host->sendPinStatus(0, statusOneChange);
    // The answer 0 leaves sending off. In that state the shared counter does not advance, so the
    // first call after trigger on sends.
    message(*host, kInitialise, 0);
    host->sendPinStatus(0, statusStreaming);
    for (int call = 0; call < 6; ++call) host->runBlock();
    EXPECT_TRUE(values(*host).empty());
    EXPECT_EQ(host->count(hostSleep), 0);
    // The counter did not move while off: the first call after trigger on sends.
    trigger(*host, kTriggerOn);
    host->runBlock();
    EXPECT_EQ(values(*host).size(), 1u);
}

TEST_F(TextOutModuleTest, StreamingInstancesShareOneCounter) {
    FreshLibrary fresh("shared");
    ASSERT_TRUE(fresh.library) << fresh.error;
    // Both instances use one library and so one counter. Alternating calls give a the counts 0, 2,
    // 4 and so on, and b the counts 1, 3, 5 and so on. Over 16 calls, the multiples of 4 (0, 4, 8,
    // 12) all fall on a, giving a four sends and b none.
    auto a = make(*fresh.library, 16);
    auto b = make(*fresh.library, 16);
    for (auto* host : {a.get(), b.get()}) {
        host->sendPinStatus(0, statusOneChange);
        message(*host, kInitialise, 1);
        host->sendPinStatus(0, statusStreaming);
    }
    // Alternating calls: the shared count reaches a multiple of 4 only on a's turns.
    for (int i = 0; i < 8; ++i) {
        a->runBlock();
        b->runBlock();
    }
    EXPECT_EQ(values(*a).size(), 4u);
    EXPECT_EQ(values(*b).size(), 0u);
}

TEST_F(TextOutModuleTest, SwitchingBetweenStreamingAndSettled) {
    // This test uses the fixture's library, whose counter may already have moved, so the streaming
    // block's sends are not checked, only the return to single-send.
    auto host = make(*library, 16);
    host->sendPinStatus(0, statusOneChange);
    message(*host, kInitialise, 1);
    host->sendPinStatus(0, statusStreaming);
    host->runBlock();
    EXPECT_EQ(host->count(hostSleep), 0);
    // Going back to a one-off change re-selects the single-send process: one value, one sleep
    // request, and the host left asleep.
    host->sendPinStatus(0, statusOneChange);
    host->clearLog();
    host->fill(0, 0.7f);
    host->runBlock();
    EXPECT_EQ(values(*host), std::vector<float>{0.7f});
    EXPECT_EQ(host->count(hostSleep), 1);
    EXPECT_TRUE(host->asleep());
}

}  // namespace
