// Memory that runs out while a module opens: each allocation open makes is failed in turn. The
// module must not crash, must stay silent through the silence protocol (zeros, one change per
// audio output, sleep) while ignoring what the host sends it, and must free everything on close.
// Linux only: allocations are counted and failed by replacing malloc for this program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "host_instance.h"
#include "support/plugin_path.h"

using refhost::HostInstance;
using refhost::ModuleCall;

namespace {

const char* const kDeliverables[] = {"tq_ladderdual.tqm", "zv_clipper.tqm", "tq_phaser.tqp", "tq_reverb.tqp",
                                     "tq_midilearn.tqm",  "Module.dll",     "tq_format.tqm", "tq_dblclickspring.tqm"};

struct Scope {
    Scope() { refhost::setHostCodeHook(&refhost::hostCodeRuns); }
    ~Scope() { refhost::setHostCodeHook(nullptr); }
};

refhost::HostOptions options(float rate) {
    refhost::HostOptions o;
    o.sampleRate = rate;
    o.blockSize = 64;
    o.fileBaseDir = (std::filesystem::temp_directory_path() / "tq-allocation-test").string();
    std::filesystem::create_directories(o.fileBaseDir);
    return o;
}

// Watches dispatchOpen only; fails its nth allocation (0: none). Returns how many it made.
struct OpenWatch {
    long long failAt = 0;
    long long made = 0;
    long long before = 0;
    void attach(HostInstance& h) {
        h.callWatch = [this](const ModuleCall& c, bool entering) {
            if (c.kind != ModuleCall::dispatcher || c.code != dispatchOpen) return;
            if (entering) {
                refhost::watchAllocations(true);
                before = refhost::allocationCount();
                refhost::failCountedAllocation(failAt);
            } else {
                made = refhost::allocationCount() - before;
                refhost::failCountedAllocation(0);
                refhost::watchAllocations(false);
            }
        };
    }
};

// Audio inputs streaming noise, list inputs changing, for a few blocks; what the outputs did.
struct Outcome {
    bool nonZero = false;
    int oneChanges = 0, streamings = 0;
    bool asleep = false;
};

Outcome drive(HostInstance& h) {
    Outcome o;
    std::vector<int32_t> audioOutputs;
    for (const refhost::PinEntry& p : h.pins())
        if (p.raw.datatype == dtAudio && p.raw.direction == dirOut) audioOutputs.push_back(p.dspIndex);
    for (int block = 0; block < 6; ++block) {
        for (const refhost::PinEntry& p : h.pins()) {
            if (p.raw.direction == dirOut) continue;
            if (p.raw.datatype == dtAudio) {
                float* b = h.buffer(p.dspIndex);
                for (int i = 0; i < 64; ++i) b[i] = 0.4f * std::sin(0.1f * static_cast<float>(block * 64 + i));
                h.sendPinStatus(p.dspIndex, statusStreaming);
            } else if (p.raw.datatype == dtEnum) {
                h.sendPinStatus(p.dspIndex, statusOneChange);
            }
        }
        h.sendMidi(0x6407B0);
        h.runBlock({20, 44});
        for (int32_t pin : audioOutputs)
            for (int i = 0; i < 64; ++i) o.nonZero = o.nonZero || h.buffer(pin)[i] != 0.0f;
    }
    for (const refhost::StatusReport& r : h.statusReports) {
        o.oneChanges += r.status == statusOneChange ? 1 : 0;
        o.streamings += r.status == statusStreaming ? 1 : 0;
    }
    o.asleep = h.asleep();
    return o;
}

int audioOutputCount(const HostInstance& h) {
    int n = 0;
    for (const refhost::PinEntry& p : h.pins()) n += p.raw.datatype == dtAudio && p.raw.direction == dirOut ? 1 : 0;
    return n;
}

// Each allocation of open fails in turn, at a rate no instance used before, so that the tables
// shared per rate are made (and failed) too.
TEST(AllocationFailure, EachAllocationOfOpenFailsInTurnAndTheModuleStaysSilent) {
    Scope scope;
    float rate = 30011.0f;
    for (const char* file : kDeliverables) {
        std::string error;
        auto lib = tqtest::loadPlugin(file, error);
        ASSERT_TRUE(lib) << error;
        long long failures = 0;
        for (long long k = 1;; ++k) {
            HostInstance h(*lib, options(rate += 7.0f));
            ASSERT_TRUE(h.valid());
            OpenWatch w;
            w.failAt = k;
            w.attach(h);
            h.open();
            h.callWatch = nullptr;
            if (w.made < k) break;  // open made fewer than k: every one has been failed
            ++failures;
            const Outcome o = drive(h);
            EXPECT_FALSE(o.nonZero) << file << ": allocation " << k << " failed, yet the output is not silent";
            EXPECT_EQ(o.oneChanges, audioOutputCount(h)) << file << ", allocation " << k;
            EXPECT_EQ(o.streamings, 0) << file << ", allocation " << k;
            EXPECT_TRUE(o.asleep) << file << ": allocation " << k << " failed, yet the module does not sleep";
            EXPECT_TRUE(h.guardsIntact()) << file << ", allocation " << k;
        }
        EXPECT_GT(failures, 0) << file << ": open made no allocation to fail";
    }
}

// The same at a rate whose tables exist: whatever open got to make, closing frees it all.
TEST(AllocationFailure, ClosingAfterAFailedOpenFreesEverything) {
    Scope scope;
    for (const char* file : kDeliverables) {
        std::string error;
        auto lib = tqtest::loadPlugin(file, error);
        ASSERT_TRUE(lib) << error;
        {
            HostInstance warm(*lib, options(44100.0f));  // tables and lazily made runtime state
            warm.open();
            drive(warm);
        }
        for (long long k = 1;; ++k) {
            const long long before = refhost::liveBytes();
            long long made = 0;
            {
                HostInstance h(*lib, options(44100.0f));
                OpenWatch w;
                w.failAt = k;
                w.attach(h);
                h.open();
                h.callWatch = nullptr;
                made = w.made;
                drive(h);
            }
            const long long after = refhost::liveBytes();
            EXPECT_EQ(after, before) << file << ": allocation " << k << " failed; bytes still held after close";
            if (made < k) break;
        }
    }
}

// A failed open is not for good: the next open makes everything and the module runs.
TEST(AllocationFailure, TheNextOpenRecovers) {
    Scope scope;
    std::string error;
    auto lib = tqtest::loadPlugin("tq_reverb.tqp", error);
    ASSERT_TRUE(lib) << error;
    HostInstance h(*lib, options(44100.0f));
    OpenWatch w;
    w.failAt = 2;
    w.attach(h);
    h.open();
    h.callWatch = nullptr;
    ASSERT_GE(w.made, 2);
    EXPECT_FALSE(drive(h).nonZero);
    h.dispatch(dispatchOpen);
    const int32_t dryWet = h.findPin("Dry/Wet");
    ASSERT_GE(dryWet, 0);
    h.fill(dryWet, 0.5f);
    h.sendPinStatus(dryWet, statusOneChange);
    EXPECT_TRUE(drive(h).nonZero);
}

}  // namespace
