// The reference host's 32-bit sample clock: a block that would carry it past its end is not run.
#include <gtest/gtest.h>

#include <cstdint>

#include "host_instance.h"
#include "support/test_module.h"

using namespace tqtest;
using refhost::HostInstance;
using refhost::HostOptions;
using refhost::PluginLibrary;

namespace {

struct ClockCase {
    int32_t start;
    int32_t block;
    int blocksThatRun;  // before runBlock answers false
};

class HostClock : public ::testing::TestWithParam<ClockCase> {
protected:
    PluginLibrary library{&testGetModuleProperties, &testMakeModule};
};

TEST_P(HostClock, StopsBeforeTheClockWouldPassItsEnd) {
    const ClockCase c = GetParam();
    TestModule::table = {pinEntry(dtAudio, dirOut, "Out")};
    HostOptions o;
    o.blockSize = c.block;
    o.startClock = c.start;
    HostInstance host(library, o);
    host.open();
    moduleOf(host.record())->setProcessFunction<&TestModule::processA>();
    int ran = 0;
    while (ran <= c.blocksThatRun && host.runBlock()) ++ran;
    EXPECT_EQ(ran, c.blocksThatRun);
    // The refused block changed nothing: no call, the clock where it stood.
    const int32_t stoppedAt = host.blockStart();
    const int32_t calls = host.processCalls();
    EXPECT_FALSE(host.runBlock());
    EXPECT_EQ(host.blockStart(), stoppedAt);
    EXPECT_EQ(host.processCalls(), calls);
    EXPECT_EQ(stoppedAt, c.start + ran * c.block);
    EXPECT_GT(static_cast<int64_t>(stoppedAt) + c.block, static_cast<int64_t>(HostInstance::kMaxClock));
}

INSTANTIATE_TEST_SUITE_P(Ends, HostClock,
                         ::testing::Values(ClockCase{INT32_MAX - 64, 64, 1},  // the last block ends on the clock's end
                                           ClockCase{INT32_MAX - 63, 64, 0},  // one sample short
                                           ClockCase{INT32_MAX - 1000, 256, 3},    // 768 samples fit, not 1024
                                           ClockCase{INT32_MAX - 65536, 65536, 1}  // the largest block
                                           ));

}  // namespace
