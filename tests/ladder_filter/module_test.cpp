// The tq_ladderdual plug-in from dist/, driven through the reference host.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dual_ladder_filter.h"
#include "host_instance.h"
#include "ladder_block.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

// Pin indices in the plug-in's order, used directly to index the host's buffers and status
// reports; the two outputs come last.
enum Pin : int32_t {
    kIn1L,
    kIn1R,
    kCutoff1,
    kRes1,
    kDrive1,
    kGain1,
    kInputMode1,
    kFiltMode1,
    kSteep1,
    kIn2L,
    kIn2R,
    kCutoff2,
    kRes2,
    kDrive2,
    kGain2,
    kInputMode2,
    kFiltMode2,
    kSteep2,
    kDistortion,
    kOutL,
    kOutR
};

constexpr int32_t kBlock = 64;

class LadderDualModule : public tqtest::PluginFixture {
protected:
    LadderDualModule() : PluginFixture("tq_ladderdual.tqm") {}

    // Each call builds and opens a fresh host instance at the given rate and block size, with its
    // clock starting at 1000, so no state carries between instances.
    std::unique_ptr<HostInstance> make(float rate = 44100.0f, int32_t block = kBlock) {
        HostOptions o;
        o.sampleRate = rate;
        o.blockSize = block;
        o.startClock = 1000;
        auto host = std::make_unique<HostInstance>(*library, o);
        EXPECT_TRUE(host->valid());
        host->open();
        return host;
    }

    // A control that changed once: the new value fills the buffer, then the host reports it.
    static void set(HostInstance& h, Pin p, float value) {
        h.fill(p, value);
        h.sendPinStatus(p, statusOneChange);
    }
    // Like set, but stores an enum value through the host's enum setter before reporting the
    // single change.
    static void setEnum(HostInstance& h, Pin p, int16_t value) {
        h.setEnum(p, value);
        h.sendPinStatus(p, statusOneChange);
    }
    // Marks a pin as streaming without touching its buffer, so whatever the buffer holds at run
    // time is what gets read.
    static void stream(HostInstance& h, Pin p) { h.sendPinStatus(p, statusStreaming); }

    void expectMatchesTheEngine(HostInstance& h, float rate);

    // Deterministic test signals for one block, different per pin and block.
    static void fillSignal(HostInstance& h, Pin p, int block) {
        // The time index continues across blocks: block 2 with 64 samples starts at t = 128. The
        // frequency scales with 1 + pin and the offset with pin mod 3, so pin 4 gets 0.5 sin(0.05
        // t) + 0.05.
        float* b = h.buffer(p);
        for (int i = 0; i < h.blockSize(); ++i) {
            const float t = static_cast<float>(block * h.blockSize() + i);
            b[i] = 0.5f * std::sin(0.01f * t * (1.0f + static_cast<float>(p))) + 0.05f * static_cast<float>(p % 3);
        }
    }
};

// Only a control changed while all inputs sit at 0, so no status is reported yet. A 64-sample
// block split into calls of 40 and 24 must write zeros, report both outputs as one change stamped
// at clock + 40, and ask to sleep once.
TEST_F(LadderDualModule, NothingConnectedWritesOneBlockOfZerosThenSleeps) {
    auto h = make();
    EXPECT_EQ(h->count(hostProcessFunctionChanged), 1);  // processStatic at open
    set(*h, kCutoff1, 0.3f);                             // inputs all at their default 0
    EXPECT_TRUE(h->statusReports.empty());
    h->fill(kOutL, 7.0f);
    h->fill(kOutR, 7.0f);
    h->clearLog();

    const int32_t clock = h->blockStart();
    h->runBlock({40, 24});  // the countdown runs out in the second call
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(h->buffer(kOutL)[i], 0.0f) << i;
        ASSERT_EQ(h->buffer(kOutR)[i], 0.0f) << i;
    }
    ASSERT_EQ(h->statusReports.size(), 2u);
    EXPECT_EQ(h->statusReports[0].pin, kOutL);
    EXPECT_EQ(h->statusReports[1].pin, kOutR);
    for (const auto& r : h->statusReports) {
        EXPECT_EQ(r.status, statusOneChange);
        EXPECT_EQ(r.clock, clock + 40);
    }
    EXPECT_EQ(h->count(hostSleep), 1);
    EXPECT_TRUE(h->asleep());

    // Asleep: the host skips it.
    h->runBlock();
    EXPECT_EQ(h->skippedCalls(), 1);

    // Called anyway, it keeps writing zeros and asking to sleep.
    h->fill(kOutL, 7.0f);
    h->process(0, kBlock);
    EXPECT_EQ(h->buffer(kOutL)[5], 0.0f);
    EXPECT_EQ(h->count(hostSleep), 2);
}

// A non-zero DC level on one input reports both outputs as streaming at once and keeps the process
// entry. After 20 blocks there is no sleep request, the left output has risen above 0.2, and the
// right output, which has no input, is constant across the block.
TEST_F(LadderDualModule, ADcInputKeepsItAwakeAndStreaming) {
    auto h = make();
    const ProcessFn staticEntry = h->cachedProcessEntry();
    h->clearLog();
    set(*h, kIn1L, 0.3f);
    ASSERT_EQ(h->statusReports.size(), 2u);
    EXPECT_EQ(h->statusReports[0].pin, kOutL);
    EXPECT_EQ(h->statusReports[0].status, statusStreaming);
    EXPECT_EQ(h->statusReports[1].pin, kOutR);
    EXPECT_EQ(h->statusReports[1].status, statusStreaming);
    EXPECT_EQ(h->cachedProcessEntry(), staticEntry);
    for (int b = 0; b < 20; ++b) h->runBlock();
    EXPECT_EQ(h->count(hostSleep), 0);
    EXPECT_GT(h->buffer(kOutL)[kBlock - 1], 0.2f);  // settled low-pass of a DC level
    EXPECT_EQ(h->buffer(kOutR)[kBlock - 1], h->buffer(kOutR)[0]);
}

// With all four inputs streaming, setting both input-mode enums to 2 must give one sleep request
// and zero output. Setting input mode 2 back to 0 wakes the module, and the next block brings no
// further sleep request.
TEST_F(LadderDualModule, BothInputModesOffSleepWithSignalsPresent) {
    auto h = make();
    for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R}) {
        fillSignal(*h, p, 0);
        stream(*h, p);
    }
    EXPECT_EQ(h->count(hostSleep), 0);
    setEnum(*h, kInputMode1, 2);
    setEnum(*h, kInputMode2, 2);
    h->runBlock();
    EXPECT_EQ(h->count(hostSleep), 1);
    EXPECT_EQ(h->buffer(kOutL)[10], 0.0f);
    // One filter back on wakes it.
    setEnum(*h, kInputMode2, 0);
    EXPECT_FALSE(h->asleep());
    h->runBlock();
    EXPECT_EQ(h->count(hostSleep), 1);
    EXPECT_NE(h->buffer(kOutL)[10], 0.0f);
}

// Streaming the two gain pins alone keeps the static process entry, unlike the cutoff, resonance
// and drive pins below.
TEST_F(LadderDualModule, StreamingGainStaysStatic) {
    auto h = make();
    const ProcessFn staticEntry = h->cachedProcessEntry();
    set(*h, kIn1L, 0.3f);
    stream(*h, kGain1);
    stream(*h, kGain2);
    EXPECT_EQ(h->cachedProcessEntry(), staticEntry);
}

class StreamingControl : public LadderDualModule, public ::testing::WithParamInterface<Pin> {};

// For each cutoff, resonance and drive pin, streaming switches to a different process entry with
// exactly one change report. Reporting a single change that holds the buffer's first value
// restores the static entry.
TEST_P(StreamingControl, SwitchesToTheModulatedFunctionAndBack) {
    auto h = make();
    const ProcessFn staticEntry = h->cachedProcessEntry();
    set(*h, kIn1L, 0.3f);
    h->clearLog();
    stream(*h, GetParam());
    EXPECT_NE(h->cachedProcessEntry(), staticEntry);
    EXPECT_EQ(h->count(hostProcessFunctionChanged), 1);
    h->runBlock();
    EXPECT_EQ(h->count(hostSleep), 0);
    set(*h, GetParam(), h->buffer(GetParam())[0]);
    EXPECT_EQ(h->cachedProcessEntry(), staticEntry);
}

INSTANTIATE_TEST_SUITE_P(Controls, StreamingControl,
                         ::testing::Values(kCutoff1, kRes1, kDrive1, kCutoff2, kRes2, kDrive2));

// Streaming controls are read at the first sample of each block only.
TEST_F(LadderDualModule, ModulatedControlsAreHeldForTheBlock) {
    // One instance streams four controls, the other gets the same values as single changes. The
    // streaming buffers hold 0.9 past sample 0, so any read beyond the first sample would make the
    // outputs differ.
    auto streaming = make();
    auto fixed = make();
    for (auto* h : {streaming.get(), fixed.get()}) {
        setEnum(*h, kSteep1, 1);
        for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R}) stream(*h, p);
    }
    for (Pin p : {kCutoff1, kRes1, kDrive1, kCutoff2}) stream(*streaming, p);
    for (int b = 0; b < 8; ++b) {
        const float cutoff = 0.3f + 0.05f * static_cast<float>(b);
        const float drive = 1.0f + 0.5f * static_cast<float>(b);
        for (auto* h : {streaming.get(), fixed.get()}) {
            for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R}) fillSignal(*h, p, b);
        }
        set(*fixed, kCutoff1, cutoff);
        set(*fixed, kDrive1, drive);
        set(*fixed, kRes1, 0.3f);
        // Past the first sample the streaming controls hold values that must not count.
        for (Pin p : {kCutoff1, kDrive1, kRes1, kCutoff2}) streaming->fill(p, 0.9f);
        streaming->buffer(kCutoff1)[0] = cutoff;
        streaming->buffer(kDrive1)[0] = drive;
        streaming->buffer(kRes1)[0] = 0.3f;
        streaming->buffer(kCutoff2)[0] = 0.5f;
        // Both instances run the same input block, and their outputs must agree bit for bit at
        // every sample.
        streaming->runBlock();
        fixed->runBlock();
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(streaming->buffer(kOutL)[i], fixed->buffer(kOutL)[i]) << "block " << b << " sample " << i;
            ASSERT_EQ(streaming->buffer(kOutR)[i], fixed->buffer(kOutR)[i]) << "block " << b << " sample " << i;
        }
    }
}

// The module's outputs are exactly the engine's block loop on the same buffers, at the host's rate.
// Sets both filters to a mix of modes and controls, streams the signals, and compares ten blocks
// with an engine of its own at `rate`, bit for bit.
void LadderDualModule::expectMatchesTheEngine(HostInstance& h, float rate) {
    // These enum values line up with the engine setup below: filter mode 2 with kTapHP, 1 with
    // kTapBP, input mode 1 with kInputAB, steep 1 with steep, and distortion 1 with the five flag.
    setEnum(h, kFiltMode1, 2);
    setEnum(h, kSteep1, 1);
    setEnum(h, kFiltMode2, 1);
    setEnum(h, kInputMode2, 1);
    setEnum(h, kDistortion, 1);
    set(h, kCutoff1, 0.62f);
    set(h, kCutoff2, 0.41f);
    set(h, kRes2, 0.25f);
    set(h, kDrive1, 2.0f);
    for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R, kGain1, kGain2}) stream(h, p);

    // A separate engine at the same rate, with the same modes and controls; resonance 1 is set to
    // 0 on the engine because its pin is left at its default.
    tq::DualLadderFilter f(rate);
    f.setModes(tq::kTapHP, tq::kInputA, true, tq::kTapBP, tq::kInputAB, false, true);
    f.setCutoff(1, 0.62f, true);
    f.setCutoff(2, 0.41f, true);
    f.setResonance(1, 0.0f);
    f.setResonance(2, 0.25f);
    f.storeVectors();
    f.setDrive(2.0f, 1.0f);

    std::vector<float> outL(kBlock), outR(kBlock);
    for (int b = 0; b < 10; ++b) {
        for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R, kGain1, kGain2}) fillSignal(h, p, b);
        h.runBlock();
        // The engine reads the very buffers the module used in runBlock, so both see identical
        // inputs and gains; only the outputs go to separate vectors.
        const tq::LadderBlockIO io{h.buffer(kIn1L),  h.buffer(kIn1R),  h.buffer(kIn2L), h.buffer(kIn2R),
                                   h.buffer(kGain1), h.buffer(kGain2), outL.data(),     outR.data()};
        f.processBlock(io, kBlock);
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(h.buffer(kOutL)[i], outL[i]) << rate << " block " << b << " sample " << i;
            ASSERT_EQ(h.buffer(kOutR)[i], outR[i]) << rate << " block " << b << " sample " << i;
        }
    }
}

TEST_F(LadderDualModule, MatchesTheEngineAtTheHostRate) {
    // Each rate gets a fresh instance, so the engine comparison holds at both 44100 and 96000.
    for (float rate : {44100.0f, 96000.0f}) {
        auto h = make(rate);
        expectMatchesTheEngine(*h, rate);
    }
}

// A host that changes its rate opens the instance again: the filter follows.
TEST_F(LadderDualModule, ASecondOpenTakesTheHostsNewRate) {
    // Opened at 44100, then the rate changes and open is dispatched again; the outputs must then
    // match an engine built at 96000.
    auto h = make(44100.0f);
    h->setSampleRate(96000.0f);
    h->dispatch(dispatchOpen);
    expectMatchesTheEngine(*h, 96000.0f);
}

// Both instances run the same signals for five blocks. Then one bypasses both filters for five
// blocks, with outputs that must be exact gain-weighted sums, while the other does not run at all.
TEST_F(LadderDualModule, BothBypassedGivesExactSumsWithTheFiltersFrozen) {
    auto bypassed = make();
    auto plain = make();
    for (auto* h : {bypassed.get(), plain.get()}) {
        setEnum(*h, kInputMode1, 1);  // A+B
        for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R, kGain1, kGain2}) stream(*h, p);
    }
    int block = 0;
    // Fills every instance taking part with the signals for the shared block counter, runs it,
    // then advances the counter; every call here passes true.
    auto runBoth = [&](bool alsoBypassed) {
        for (auto* h : {bypassed.get(), plain.get()}) {
            if (h == bypassed.get() && !alsoBypassed) continue;
            for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R, kGain1, kGain2}) fillSignal(*h, p, block);
            h->runBlock();
        }
        ++block;
    };
    for (int b = 0; b < 5; ++b) runBoth(true);

    setEnum(*bypassed, kFiltMode1, 3);
    setEnum(*bypassed, kFiltMode2, 3);
    for (int b = 0; b < 5; ++b) {
        HostInstance& h = *bypassed;
        // Block indexes from 100 keep these signals apart from the shared counter, which stays at
        // 5 throughout the bypass.
        for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R, kGain1, kGain2}) fillSignal(h, p, 100 + b);
        h.runBlock();
        for (int i = 0; i < kBlock; ++i) {
            const float in1L = h.buffer(kIn1L)[i], in2L = h.buffer(kIn2L)[i];
            const float in1R = h.buffer(kIn1R)[i], in2R = h.buffer(kIn2R)[i];
            const float g1 = h.buffer(kGain1)[i], g2 = h.buffer(kGain2)[i];
            ASSERT_EQ(h.buffer(kOutL)[i], g1 * (in1L + in2L) + g2 * in2L) << i;
            ASSERT_EQ(h.buffer(kOutR)[i], g1 * (in1R + in2R) + g2 * in2R) << i;
        }
    }

    // Back from bypass the filters carry on exactly where they stopped.
    setEnum(*bypassed, kFiltMode1, 0);
    setEnum(*bypassed, kFiltMode2, 0);
    // Both resume at block 5, so the bypassed instance can match the one that never stopped only
    // if the bypassed blocks left its filter state untouched.
    for (int b = 0; b < 5; ++b) {
        runBoth(true);
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(bypassed->buffer(kOutL)[i], plain->buffer(kOutL)[i]) << i;
            ASSERT_EQ(bypassed->buffer(kOutR)[i], plain->buffer(kOutR)[i]) << i;
        }
    }
}

// Filter 1's input is off and filter 2 is bypassed in A+B at gain 0.5, so each output must equal
// (in1 + in2 + 1e-16) times 0.5, the same bias the engine test checks.
TEST_F(LadderDualModule, FilterOneOffStillFeedsFilterTwoInAPlusB) {
    auto h = make();
    setEnum(*h, kInputMode1, 2);
    setEnum(*h, kInputMode2, 1);
    setEnum(*h, kFiltMode2, 3);  // filter 2 passes its routed input through
    set(*h, kGain2, 0.5f);
    for (Pin p : {kIn1L, kIn1R, kIn2L, kIn2R}) {
        fillSignal(*h, p, 0);
        stream(*h, p);
    }
    h->runBlock();
    for (int i = 0; i < kBlock; ++i) {
        const float l = (h->buffer(kIn1L)[i] + h->buffer(kIn2L)[i]) + 1e-16f;
        const float r = (h->buffer(kIn1R)[i] + h->buffer(kIn2R)[i]) + 1e-16f;
        ASSERT_EQ(h->buffer(kOutL)[i], l * 0.5f) << i;
        ASSERT_EQ(h->buffer(kOutR)[i], r * 0.5f) << i;
    }
}

}  // namespace
