// The host-tempo plug-in from dist/, driven through the reference host.
#include <gtest/gtest.h>

#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

// Loads the plug-in library named "Module.dll" through PluginFixture and drives it through a
// reference host.
class HostTempo : public tqtest::PluginFixture {
protected:
    HostTempo() : PluginFixture("Module.dll") {}
    // The start clock is the clock value the host reports at open; tests that check a report's
    // clock pass 0 or keep 500.
    std::unique_ptr<HostInstance> make(int32_t blockSize = 64, int32_t startClock = 500) {
        HostOptions o;
        o.blockSize = blockSize;
        o.startClock = startClock;
        return std::make_unique<HostInstance>(*library, o);
    }
};

// With no time info, open reports a single change at the start clock (500), and the first block
// writes 10.0 to every sample without polling again or sleeping.
TEST_F(HostTempo, OpenHoldsTenAndReportsOnce) {
    auto host = make();
    host->open();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    ASSERT_EQ(host->statusReports.size(), 1u);
    EXPECT_EQ(host->statusReports[0].status, statusOneChange);
    EXPECT_EQ(host->statusReports[0].clock, 500);
    EXPECT_NE(host->cachedProcessEntry(), nullptr);

    // No time info: the first call polls, finds nothing, keeps 10.0 without a new report.
    host->runBlock();
    EXPECT_EQ(host->count(hostGetTimeInfo), 1);
    EXPECT_EQ(host->statusReports.size(), 1u);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(host->buffer(0)[i], 10.0f) << i;
    EXPECT_EQ(host->count(hostSleep), 0);
}

// Tempo 120 gives 12.0, one tenth of the tempo; the change is reported at the clock of the polling
// call (0) and is written across both 32-sample calls, one block size in all.
TEST_F(HostTempo, TempoChangeIsReportedAtThePollingClockAndWrittenForOneBlock) {
    auto host = make(64, 0);
    host->setTempo(120.0);
    host->open();
    host->clearLog();
    host->runBlock({32, 32});  // two calls of 32 samples: the first polls
    ASSERT_EQ(host->statusReports.size(), 1u);
    EXPECT_EQ(host->statusReports[0].status, statusOneChange);
    EXPECT_EQ(host->statusReports[0].clock, 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(host->buffer(0)[i], 12.0f) << i;

    // One block size written: the following calls leave the buffer alone.
    host->fill(0, -1.0f);
    host->runBlock({32, 32});
    for (int i = 0; i < 64; ++i) ASSERT_EQ(host->buffer(0)[i], -1.0f) << i;
    EXPECT_EQ(host->statusReports.size(), 1u);
}

// With 16-sample blocks, polling happens on calls 1, 129 and 257, that is once every 128 calls;
// each poll passes the same value to hostGetTimeInfo.
TEST_F(HostTempo, PollsOnCallsOneAnd129) {
    auto host = make(16, 0);
    host->setTempo(100.0);
    host->open();
    host->clearLog();
    std::vector<int> pollingCalls;
    for (int call = 1; call <= 300; ++call) {
        const int before = host->count(hostGetTimeInfo);
        host->runBlock();
        if (host->count(hostGetTimeInfo) != before) pollingCalls.push_back(call);
    }
    EXPECT_EQ(pollingCalls, (std::vector<int>{1, 129, 257}));
    for (const auto& call : host->log) {
        if (call.opcode == hostGetTimeInfo) {
            EXPECT_EQ(call.value, 1536);
        }
    }
}

TEST_F(HostTempo, FallbackAndUnchangedValues) {
    struct Case {
        const char* what;
        std::optional<double> tempo;
        float expected;
        size_t reports;  // after the one at open
    };
    // A missing time info or a tempo of 0 falls back to 10.0. Tempo 100 also scales to 10.0, the
    // value held since open, so it adds no report, while tempo 90 gives 9.0 and one report.
    const Case cases[] = {
        {"no time info", std::nullopt, 10.0f, 0},
        {"tempo 0", 0.0, 10.0f, 0},
        {"tempo 100 scales to 10", 100.0, 10.0f, 0},
        {"tempo 90", 90.0, 9.0f, 1},
    };
    for (const Case& c : cases) {
        auto host = make(32, 0);
        host->setTempo(c.tempo);
        host->open();
        host->runBlock();
        EXPECT_EQ(host->statusReports.size(), 1 + c.reports) << c.what;
        EXPECT_EQ(host->buffer(0)[31], c.expected) << c.what;
    }
}

TEST_F(HostTempo, ChangesBelowFloatResolutionAreNotReported) {
    auto host = make(32, 0);
    host->setTempo(120.0);
    host->open();
    host->runBlock();
    const size_t reports = host->statusReports.size();
    host->setTempo(120.0 + 1e-9);  // the scaled single-precision value stays 12.0
    // The first runBlock was call 1 and polled; the 128 calls here are calls 2 to 129, so only
    // call 129 polls again, making 2 polls in all.
    for (int i = 0; i < 128; ++i) host->runBlock();
    EXPECT_EQ(host->count(hostGetTimeInfo), 2);
    EXPECT_EQ(host->statusReports.size(), reports);

    host->setTempo(121.0);
    for (int i = 0; i < 128; ++i) host->runBlock();
    EXPECT_EQ(host->statusReports.size(), reports + 1);
    EXPECT_FLOAT_EQ(host->buffer(0)[0], 12.1f);
}

}  // namespace
