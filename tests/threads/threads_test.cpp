// Instances of one library on several threads at once, as a host with several audio threads
// runs them: each gives exactly its output alone, and every process-function descriptor names
// the instance that asked. Run under the thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host_instance.h"
#include "support/plugin_path.h"
#include "validator.h"

namespace {

const char* const kDeliverables[] = {"tq_ladderdual.tqm", "zv_clipper.tqm", "tq_phaser.tqp", "tq_reverb.tqp",
                                     "tq_midilearn.tqm",  "Module.dll",     "tq_format.tqm", "tq_dblclickspring.tqm"};

TEST(Threads, EveryDeliverableOnFourThreadsMatchesItsRunAlone) {
    for (const char* file : kDeliverables) {
        std::string error;
        auto lib = tqtest::loadPlugin(file, error);
        ASSERT_TRUE(lib) << error;
        const refhost::CheckResult r = refhost::checkThreads(*lib, refhost::ValidateOptions{}, 4);
        EXPECT_TRUE(r.passed && !r.skipped) << file << ": " << r.name << ": " << r.detail;
    }
}

// The answer is per thread: instances asked on one thread share it (each request overwrites it),
// while each thread has its own.
TEST(Threads, OneDescriptorPerThreadSharedByTheInstancesItAsks) {
    std::string error;
    auto lib = tqtest::loadPlugin("tq_phaser.tqp", error);
    ASSERT_TRUE(lib) << error;
    refhost::HostInstance a(*lib), b(*lib);
    ASSERT_TRUE(a.valid() && b.valid());
    const auto* first = reinterpret_cast<const ProcessFunctionDescriptor*>(a.dispatch(dispatchGetProcessFunction));
    const char* aObject = static_cast<const char*>(a.object());
    ASSERT_NE(first, nullptr);
    const std::ptrdiff_t offset = static_cast<const char*>(first->memberPointer) - aObject;
    const auto* second = reinterpret_cast<const ProcessFunctionDescriptor*>(b.dispatch(dispatchGetProcessFunction));
    EXPECT_EQ(second, first);
    EXPECT_EQ(static_cast<const char*>(second->memberPointer) - static_cast<const char*>(b.object()), offset);

    const ProcessFunctionDescriptor* elsewhere = nullptr;
    std::thread other([&] {
        elsewhere = reinterpret_cast<const ProcessFunctionDescriptor*>(a.dispatch(dispatchGetProcessFunction));
    });
    other.join();
    EXPECT_NE(elsewhere, first);
    // The other thread's request left this thread's answer alone.
    EXPECT_EQ(static_cast<const char*>(first->memberPointer) - static_cast<const char*>(b.object()), offset);
}

}  // namespace
