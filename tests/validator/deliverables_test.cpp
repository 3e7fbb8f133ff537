// Every deliverable in dist/ passes the validator, randomised run included.
#include <gtest/gtest.h>

#include "support/plugin_path.h"
#include "validator.h"
#if TQ_COUNT_ALLOCATIONS
#include "allocation_counter.h"
#include "host_instance.h"
#endif

namespace {

// Parameterised by the file name that loadPlugin resolves, giving one test per deliverable.
class Deliverable : public ::testing::TestWithParam<const char*> {};

TEST_P(Deliverable, PassesTheValidator) {
    std::string error;
    auto lib = tqtest::loadPlugin(GetParam(), error);
    ASSERT_TRUE(lib) << error;
    refhost::ValidateOptions opts;
    opts.level = 2;
    // A fixed seed makes the randomised run feed the same input every time, so a failure repeats.
    opts.seed = 20261213;
    opts.randomSeconds = 1.0;
#if TQ_COUNT_ALLOCATIONS  // where this program can count them, allocations after open fail the run
    opts.allocationCount = &refhost::allocationCount;
    opts.allocationWatch = &refhost::watchAllocations;
    // hostCodeRuns is hooked only for the length of validate and is removed again straight after
    // it.
    refhost::setHostCodeHook(&refhost::hostCodeRuns);
#endif
    const refhost::ValidationReport r = refhost::validate(*lib, opts);
#if TQ_COUNT_ALLOCATIONS
    refhost::setHostCodeHook(nullptr);
    // A skipped allocation check reports no failure, so any skipped check whose name mentions
    // allocation fails the test here.
    for (const refhost::CheckResult& c : r.checks)
        EXPECT_FALSE(c.skipped && c.name.find("allocation") != std::string::npos) << c.name;
#endif
    EXPECT_EQ(r.failures(), 0) << refhost::formatReport(r);
}

INSTANTIATE_TEST_SUITE_P(Dist, Deliverable,
                         ::testing::Values("tq_format.tqm", "tq_ladderdual.tqm", "zv_clipper.tqm", "tq_phaser.tqp",
                                           "tq_midilearn.tqm", "tq_reverb.tqp", "Module.dll", "tq_dblclickspring.tqm"));

}  // namespace
