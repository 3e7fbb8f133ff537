// The validator passes a sound plug-in and names each fault of a faulty one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "host_instance.h"
#include "support/plugin_path.h"
#include "validator.h"
#if TQ_COUNT_ALLOCATIONS
#include "allocation_counter.h"
#endif

using refhost::CheckResult;
using refhost::PluginLibrary;
using refhost::ValidationReport;

namespace {

const CheckResult* find(const ValidationReport& r, const std::string& prefix) {
    for (const CheckResult& c : r.checks)
        if (c.name.rfind(prefix, 0) == 0) return &c;
    return nullptr;
}

TEST(Validator, FaultyPluginFailsTheRightChecks) {
    std::string error;
    auto lib = PluginLibrary::load(std::string(TQ_TEST_FIXTURE_DIR) + "/faulty.tqm", error);
    ASSERT_TRUE(lib) << error;
    refhost::ValidateOptions opts;
    long long fakeCount = 0;  // a counter that moves on every reading: each process call "allocates"
    opts.allocationWatch = [](bool) {};
    opts.allocationCount = [&] { return fakeCount++; };
    const ValidationReport r = refhost::validate(*lib, opts);
    const std::string report = refhost::formatReport(r);

    struct Expect {
        const char* check;
        bool passes;
    };
    const Expect expected[] = {
        {"exports and module properties", true},
        {"instance record", true},
        {"pin table", true},
        {"sample rates", false},  // writes one sample past its range
        {"silence protocol", false},
        {"recovery after NaN", false},
        {"events, messages and dispatcher calls after open", false},  // the same stray write
        {"instances on 4 threads at once", false},
        {"no subnormal output samples", false},
        {"no allocation inside process calls", false},
    };
    for (const Expect& e : expected) {
        const CheckResult* c = find(r, e.check);
        ASSERT_NE(c, nullptr) << e.check << "\n" << report;
        EXPECT_EQ(c->passed, e.passes) << e.check << "\n" << report;
    }
    EXPECT_NE(find(r, "sample rates")->detail.find("outside the call"), std::string::npos) << report;
    EXPECT_NE(find(r, "silence protocol")->detail.find("still awake"), std::string::npos) << report;
}

#if TQ_COUNT_ALLOCATIONS
// Sound in every other way, the fixture allocates in its control's status event: with real
// allocation counting, that check alone fails and names the event.
TEST(Validator, AllocationInAStatusEventFailsThatCheckOnly) {
    std::string error;
    auto lib = PluginLibrary::load(std::string(TQ_TEST_FIXTURE_DIR) + "/allocating_event.tqm", error);
    ASSERT_TRUE(lib) << error;
    refhost::ValidateOptions opts;
    opts.allocationCount = &refhost::allocationCount;
    opts.allocationWatch = &refhost::watchAllocations;
    refhost::setHostCodeHook(&refhost::hostCodeRuns);
    const ValidationReport r = refhost::validate(*lib, opts);
    refhost::setHostCodeHook(nullptr);
    const std::string report = refhost::formatReport(r);
    const CheckResult* c = find(r, "no allocation in events, messages and dispatcher calls");
    ASSERT_NE(c, nullptr) << report;
    EXPECT_FALSE(c->passed) << report;
    EXPECT_NE(c->detail.find("eventPinStatus of \"Level\""), std::string::npos) << report;
    EXPECT_EQ(r.failures(), 1) << report;
}
#endif

// Each fixture is sound but for one fault, and exactly the checks that look for it fail: each of
// these checks is proven able to fail.
TEST(Validator, StateFaultFixturesFailTheirChecksOnly) {
    struct Case {
        const char* file;
        std::vector<std::string> failing;  // check ids
    };
    const Case cases[] = {
        {"denormal_tail.tqm", {"flush-to-zero"}},
        {"shared_rate.tqm", {"side-by-side", "threads"}},  // the threads run at different rates too
    };
    for (const Case& c : cases) {
        std::string error;
        auto lib = PluginLibrary::load(std::string(TQ_TEST_FIXTURE_DIR) + "/" + c.file, error);
        ASSERT_TRUE(lib) << error;
        const ValidationReport r = refhost::validate(*lib, refhost::ValidateOptions{});
        std::vector<std::string> failing;
        for (const CheckResult& check : r.checks)
            if (!check.passed) failing.push_back(check.id);
        EXPECT_EQ(failing, c.failing) << c.file << "\n" << refhost::formatReport(r);
    }
}

// The table of checks: ids unique, --only runs exactly what it names (whatever the level),
// --skip leaves out what it names, and results come in table order with their ids.
TEST(Validator, ChecksAreChosenByName) {
    std::set<std::string> ids;
    for (const refhost::CheckInfo& c : refhost::checkTable()) EXPECT_TRUE(ids.insert(c.id).second) << c.id;
    EXPECT_NE(refhost::findCheck("flush-to-zero"), nullptr);
    EXPECT_EQ(refhost::findCheck("nope"), nullptr);
    std::string error;
    auto lib = tqtest::loadPlugin("Module.dll", error);
    ASSERT_TRUE(lib) << error;
    struct Case {
        std::vector<std::string> only, skip;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {{"pins", "random"}, {}, {"pins", "random"}},
        {{"pins", "random", "record"}, {"random"}, {"record", "pins"}},
    };
    for (const Case& c : cases) {
        refhost::ValidateOptions opts;
        opts.only = c.only;
        opts.skip = c.skip;
        opts.randomSeconds = 0.05;
        std::vector<std::string> started;
        opts.onStart = [&](const refhost::CheckInfo& info) { started.push_back(info.id); };
        const ValidationReport r = refhost::validate(*lib, opts);
        std::vector<std::string> ran;
        for (const CheckResult& check : r.checks) ran.push_back(check.id);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(started, c.ran);
    }
    refhost::ValidateOptions all;
    all.skip = {"threads"};  // the rest of level 1, in table order
    const ValidationReport r = refhost::validate(*lib, all);
    std::vector<std::string> expected;
    for (const refhost::CheckInfo& c : refhost::checkTable())
        if (c.level == 1 && std::string(c.id) != "threads") expected.push_back(c.id);
    std::vector<std::string> ran;
    for (const CheckResult& check : r.checks) ran.push_back(check.id);
    EXPECT_EQ(ran, expected);
}

TEST(Validator, HostTempoPassesEveryCheckAtLevelTwo) {
    std::string error;
    auto lib = tqtest::loadPlugin("Module.dll", error);
    ASSERT_TRUE(lib) << error;
    refhost::ValidateOptions opts;
    opts.level = 2;
    opts.seed = 1234;
    opts.randomSeconds = 0.5;
    const ValidationReport r = refhost::validate(*lib, opts);
    EXPECT_EQ(r.failures(), 0) << refhost::formatReport(r);
    EXPECT_NE(find(r, "randomised"), nullptr);
}

TEST(Validator, ListTexts) {
    std::vector<int> v;
    EXPECT_TRUE(refhost::parseListText("LP=0,BP=1,HP=2,BYPASS=3", v));
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(refhost::parseListText("A=0,A+B=1,Off=2", v));
    EXPECT_TRUE(refhost::parseListText("12dB=0,24dB=1", v));
    EXPECT_EQ(v, (std::vector<int>{0, 1}));
    EXPECT_TRUE(refhost::parseListText("range 1,6", v));
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    for (const char* bad : {"", "LP", "LP=", "=3", "LP=x", "range 6,1", "range 1"}) {
        EXPECT_FALSE(refhost::parseListText(bad, v)) << bad;
    }
}

}  // namespace
