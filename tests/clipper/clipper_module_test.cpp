// The clipper plug-in from dist/, driven through the reference host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "clipper_state.h"
#include "host_instance.h"
#include "support/plugin_fixture.h"

using refhost::HostInstance;
using refhost::HostOptions;

namespace {

enum : int32_t { kIn1 = 0, kIn2, kAmount, kDryWet, kMode, kOut1, kOut2 };

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The engine on its own, fed exactly what the module should feed it.
struct EngineModel {
    tq::clipper::ClipperState* s = tq::clipper::ClipperState::create();
    EngineModel() { s->build(); }
    ~EngineModel() { tq::clipper::ClipperState::destroy(s); }
    EngineModel(const EngineModel&) = delete;
    EngineModel& operator=(const EngineModel&) = delete;
    void run(int mode, const float* in1, const float* in2, int n, std::vector<float>& o1, std::vector<float>& o2) {
        const std::size_t at = o1.size();
        o1.resize(at + n);
        o2.resize(at + n);
        s->clipBlock(mode, in1, in2, o1.data() + at, o2.data() + at, n);
    }
};

class ClipperModule : public tqtest::PluginFixture {
protected:
    static constexpr int32_t kBlock = 64;

    ClipperModule() : PluginFixture("zv_clipper.tqm") {}

    std::unique_ptr<HostInstance> make(int32_t blockSize = kBlock) {
        HostOptions o;
        o.blockSize = blockSize;
        o.startClock = 1000;
        return std::make_unique<HostInstance>(*library, o);
    }

    std::unique_ptr<HostInstance> opened(int32_t blockSize = kBlock) {
        auto host = make(blockSize);
        host->open();
        return host;
    }

    // A held control: buffer filled, then a one-off change reported.
    static void setConstant(HostInstance& host, int32_t pin, float value) {
        host.fill(pin, value);
        host.sendPinStatus(pin, statusOneChange);
    }

    // A streaming input: the block's samples, then the status.
    static void stream(HostInstance& host, int32_t pin, const std::vector<float>& samples) {
        std::copy(samples.begin(), samples.end(), host.buffer(pin));
        host.sendPinStatus(pin, statusStreaming);
    }

    static std::vector<float> wave(int n, float cyclesPerSample, float amplitude, int start = 0) {
        std::vector<float> v(n);
        for (int i = 0; i < n; ++i) v[i] = amplitude * std::sin(6.2831853f * cyclesPerSample * (start + i));
        return v;
    }

    static void writeBlock(HostInstance& host, int32_t pin, const std::vector<float>& samples) {
        std::copy(samples.begin(), samples.end(), host.buffer(pin));
    }
};

TEST_F(ClipperModule, ClosedWithoutOpeningFreesOnlyItsOwn) {
    for (int i = 0; i < 3; ++i) {
        auto host = make();
        ASSERT_TRUE(host->valid());
        host->close();
        EXPECT_FALSE(host->valid());
    }
}

TEST_F(ClipperModule, OpenSelectsClipWithDryOnlyControls) {
    auto host = make();
    host->open();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    EXPECT_TRUE(host->statusReports.empty());
    // Before any status event: drive 1, wet 0, dry 1, so the input comes through unchanged.
    const auto in1 = wave(kBlock, 0.01f, 0.5f), in2 = wave(kBlock, 0.03f, -0.25f);
    writeBlock(*host, kIn1, in1);
    writeBlock(*host, kIn2, in2);
    host->runBlock();
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(host->buffer(kOut1)[i], in1[i]) << i;
        ASSERT_EQ(host->buffer(kOut2)[i], in2[i]) << i;
    }
}

TEST_F(ClipperModule, DryWetZeroBypassesBitForBitWhateverModeAndAmount) {
    auto host = opened();
    host->setEnum(kMode, 1);
    host->sendPinStatus(kMode, statusOneChange);
    setConstant(*host, kAmount, 0.9f);
    std::vector<float> in1 = wave(kBlock, 0.02f, 0.8f), in2 = wave(kBlock, 0.05f, 0.3f);
    uint32_t payload = 0x7FA00001u;  // a NaN with a payload that arithmetic would not keep
    std::memcpy(&in1[5], &payload, sizeof payload);
    in2[6] = -0.0f;
    in2[7] = std::numeric_limits<float>::denorm_min();
    stream(*host, kIn1, in1);
    stream(*host, kIn2, in2);
    host->clearLog();
    setConstant(*host, kDryWet, 0.0f);
    // Streaming was reported once per selection, Output1 then Output2, at the event's clock.
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].pin, kOut1);
    EXPECT_EQ(host->statusReports[1].pin, kOut2);
    EXPECT_EQ(host->statusReports[0].status, statusStreaming);
    EXPECT_EQ(host->statusReports[0].clock, host->clock());

    host->runBlock({13, 51});  // any call split: four per pass and the remainder
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_TRUE(sameBits(host->buffer(kOut1)[i], in1[i])) << i;
        ASSERT_TRUE(sameBits(host->buffer(kOut2)[i], in2[i])) << i;
    }
}

TEST_F(ClipperModule, StreamingDryWetAtZeroKeepsBypassUntilNextSelection) {
    auto host = opened();
    setConstant(*host, kAmount, 0.5f);
    const auto in1 = wave(kBlock, 0.02f, 0.8f), in2 = wave(kBlock, 0.01f, 0.6f);
    stream(*host, kIn1, in1);
    stream(*host, kIn2, in2);
    std::vector<float> dw(kBlock, 0.7f);
    dw[0] = 0.0f;  // zero just at the clock of the selection
    stream(*host, kDryWet, dw);
    host->runBlock();
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(host->buffer(kOut1)[i], in1[i]) << i;
    host->fill(kDryWet, 0.7f);
    host->runBlock();
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(host->buffer(kOut2)[i], in2[i]) << i;

    // An input status change selects again: now the clipped path, tracking Dry/Wet.
    host->sendPinStatus(kIn1, statusStreaming);
    host->runBlock();
    int differing = 0;
    for (int i = 0; i < kBlock; ++i) differing += host->buffer(kOut1)[i] != in1[i];
    EXPECT_GT(differing, kBlock / 2);
}

TEST_F(ClipperModule, SilentInputsGiveZerosThenSettleAndSleep) {
    auto host = opened();
    setConstant(*host, kDryWet, 1.0f);
    setConstant(*host, kAmount, 0.6f);
    stream(*host, kIn1, wave(kBlock, 0.02f, 0.9f));
    stream(*host, kIn2, wave(kBlock, 0.03f, 0.9f));
    host->runBlock();
    ASSERT_NE(host->buffer(kOut1)[kBlock - 1], 0.0f);

    // Both inputs stop at 0: the outputs are 0 at once, without the filters' tail.
    host->clearLog();
    host->fill(kIn1, 0.0f);
    host->fill(kIn2, 0.0f);
    host->fill(kOut1, 5.0f);
    host->fill(kOut2, 5.0f);
    host->sendPinStatus(kIn1, statusOneChange);
    EXPECT_EQ(host->statusReports.size(), 2u);  // Input2 still streams: clipping, reported again
    host->clearLog();
    host->sendPinStatus(kIn2, statusOneChange);
    EXPECT_TRUE(host->statusReports.empty());  // silence: no status at selection

    host->runBlock({40, 24});
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_EQ(host->buffer(kOut1)[i], 0.0f) << i;
        ASSERT_EQ(host->buffer(kOut2)[i], 0.0f) << i;
    }
    // One block size written: both outputs settle at the clock of the second call, then sleep.
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].pin, kOut1);
    EXPECT_EQ(host->statusReports[1].pin, kOut2);
    EXPECT_EQ(host->statusReports[0].status, statusOneChange);
    EXPECT_EQ(host->statusReports[1].status, statusOneChange);
    EXPECT_EQ(host->statusReports[0].clock, host->blockStart() - kBlock + 40);
    EXPECT_EQ(host->count(hostSleep), 1);
    EXPECT_TRUE(host->asleep());

    // Asleep: calls are skipped. A call made anyway repeats report and request.
    host->runBlock();
    EXPECT_EQ(host->skippedCalls(), 1);
    host->process(0, kBlock);
    EXPECT_EQ(host->statusReports.size(), 4u);
    EXPECT_EQ(host->count(hostSleep), 2);

    // An input wakes it: streaming again and clipping.
    host->clearLog();
    stream(*host, kIn1, wave(kBlock, 0.02f, 0.9f));
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].status, statusStreaming);
    host->runBlock();
    EXPECT_FALSE(host->asleep());
    EXPECT_NE(host->buffer(kOut1)[kBlock - 1], 0.0f);
}

TEST_F(ClipperModule, HeldNonZeroOrNaNInputIsNotSilence) {
    for (float held : {0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        auto host = opened();
        setConstant(*host, kDryWet, 1.0f);
        host->fill(kIn2, 0.0f);
        host->sendPinStatus(kIn2, statusOneChange);
        host->clearLog();
        setConstant(*host, kIn1, held);
        EXPECT_EQ(host->statusReports.size(), 2u) << held;  // streaming, not silence
        host->runBlock();
        EXPECT_EQ(host->count(hostSleep), 0) << held;
    }
}

TEST_F(ClipperModule, ModeChangeKeepsFilterStateAndActsAtNextCall) {
    auto host = opened();
    setConstant(*host, kAmount, 0.4f);
    setConstant(*host, kDryWet, 0.8f);
    EngineModel model;
    model.s->updateClipControls(0.4f, 0.8f);
    std::vector<float> o1, o2;

    for (int block = 0; block < 4; ++block) {
        const auto in1 = wave(kBlock, 0.013f, 0.7f, block * kBlock), in2 = wave(kBlock, 0.007f, 0.5f, block * kBlock);
        if (block == 0) {
            stream(*host, kIn1, in1);
            stream(*host, kIn2, in2);
        } else {
            writeBlock(*host, kIn1, in1);
            writeBlock(*host, kIn2, in2);
        }
        if (block == 2) {  // the status event changes the Mode between blocks
            host->setEnum(kMode, 5);
            host->sendPinStatus(kMode, statusOneChange);
        }
        if (block < 3) {
            host->runBlock();
            model.run(block < 2 ? 0 : 5, in1.data(), in2.data(), kBlock, o1, o2);
        } else {  // and a new Mode variable is read at the next call, even inside a block
            host->process(0, 32);
            host->setEnum(kMode, 2);
            host->process(32, 32);
            model.run(5, in1.data(), in2.data(), 32, o1, o2);
            model.run(2, in1.data() + 32, in2.data() + 32, 32, o1, o2);
        }
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_TRUE(sameBits(host->buffer(kOut1)[i], o1[block * kBlock + i])) << block << " " << i;
            ASSERT_TRUE(sameBits(host->buffer(kOut2)[i], o2[block * kBlock + i])) << block << " " << i;
        }
    }
}

TEST_F(ClipperModule, TrackingTakesAmountAtTheStartOfEachCall) {
    auto host = opened();
    setConstant(*host, kDryWet, 1.0f);
    std::vector<float> amount(kBlock, 0.1f);
    for (int i = 16; i < kBlock; ++i) amount[i] = 0.8f;  // steps inside the first call
    stream(*host, kAmount, amount);
    const auto in1 = wave(kBlock, 0.02f, 0.6f), in2 = wave(kBlock, 0.04f, 0.6f);
    stream(*host, kIn1, in1);
    stream(*host, kIn2, in2);
    host->runBlock({32, 32});

    EngineModel model;
    std::vector<float> o1, o2;
    model.s->updateClipControls(0.1f, 1.0f);
    model.run(0, in1.data(), in2.data(), 32, o1, o2);
    model.s->updateClipControls(0.8f, 1.0f);
    model.run(0, in1.data() + 32, in2.data() + 32, 32, o1, o2);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_TRUE(sameBits(host->buffer(kOut1)[i], o1[i])) << i;
        ASSERT_TRUE(sameBits(host->buffer(kOut2)[i], o2[i])) << i;
    }
}

TEST_F(ClipperModule, FixedControlsAreReadOnlyAtSelection) {
    auto host = opened();
    setConstant(*host, kDryWet, 1.0f);
    setConstant(*host, kAmount, 0.3f);
    const auto in1 = wave(kBlock, 0.02f, 0.6f), in2 = wave(kBlock, 0.04f, 0.6f);
    stream(*host, kIn1, in1);
    stream(*host, kIn2, in2);
    host->fill(kAmount, 0.9f);  // no event: not seen
    host->runBlock({20, 44});

    EngineModel model;
    std::vector<float> o1, o2;
    model.s->updateClipControls(0.3f, 1.0f);
    model.run(0, in1.data(), in2.data(), kBlock, o1, o2);
    for (int i = 0; i < kBlock; ++i) ASSERT_TRUE(sameBits(host->buffer(kOut1)[i], o1[i])) << i;
}

TEST_F(ClipperModule, ModeOutsideListPassesInputsDry) {
    for (int16_t mode : {int16_t{6}, int16_t{-1}, int16_t{300}}) {
        auto host = opened();
        setConstant(*host, kDryWet, 1.0f);
        setConstant(*host, kAmount, 0.7f);
        host->setEnum(kMode, mode);
        host->sendPinStatus(kMode, statusOneChange);
        const auto in1 = wave(kBlock, 0.02f, 0.6f), in2 = wave(kBlock, 0.04f, 0.6f);
        stream(*host, kIn1, in1);
        stream(*host, kIn2, in2);
        host->fill(kOut1, 9.0f);
        host->fill(kOut2, 9.0f);
        host->runBlock();
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(host->buffer(kOut1)[i], in1[i]) << mode << " " << i;
            ASSERT_EQ(host->buffer(kOut2)[i], in2[i]) << mode << " " << i;
        }
    }
}

// Which process function each control selects, one control at a time. Amount and Dry/Wet are
// re-read at every call only while one of them streams; the Mode and the audio inputs play
// no part in the choice.

struct OneControl {
    const char* name;
    int32_t pin;
    bool tracking;  // streaming it alone selects the tracking function
};

std::ostream& operator<<(std::ostream& os, const OneControl& c) { return os << c.name; }

class ClipperOneControl : public ClipperModule, public ::testing::WithParamInterface<OneControl> {
protected:
    static constexpr float kAmountHeld = 0.3f, kDryWetHeld = 0.6f;
    static constexpr float kAmountLater = 0.8f, kDryWetLater = 0.9f;

    // Inputs streaming, both controls held at the given values.
    std::unique_ptr<HostInstance> playing(float amount, float dryWet) {
        auto host = opened();
        setConstant(*host, kAmount, amount);
        setConstant(*host, kDryWet, dryWet);
        stream(*host, kIn1, wave(kBlock, 0.02f, 0.6f));
        stream(*host, kIn2, wave(kBlock, 0.045f, -0.5f));
        return host;
    }

    // The pin's buffer already holds its value: only its status changes.
    static void startStreaming(HostInstance& host, int32_t pin) { host.sendPinStatus(pin, statusStreaming); }
    static void stopStreaming(HostInstance& host, int32_t pin) { host.sendPinStatus(pin, statusOneChange); }
};

TEST_P(ClipperOneControl, StreamingItAloneSelectsTrackingAndStoppingSelectsFixed) {
    const OneControl c = GetParam();
    // The entries to tell apart: both controls streaming, none streaming, Dry/Wet held at 0.
    auto both = playing(kAmountHeld, kDryWetHeld);
    both->sendPinStatus(kAmount, statusStreaming);
    both->sendPinStatus(kDryWet, statusStreaming);
    const ProcessFn tracking = both->cachedProcessEntry();
    const ProcessFn fixed = playing(kAmountHeld, kDryWetHeld)->cachedProcessEntry();
    const ProcessFn bypass = playing(kAmountHeld, 0.0f)->cachedProcessEntry();
    ASSERT_NE(tracking, fixed);
    ASSERT_NE(tracking, bypass);
    ASSERT_NE(fixed, bypass);

    auto host = playing(kAmountHeld, kDryWetHeld);
    const std::vector<float> in1(host->buffer(kIn1), host->buffer(kIn1) + kBlock);
    const std::vector<float> in2(host->buffer(kIn2), host->buffer(kIn2) + kBlock);
    ASSERT_EQ(host->cachedProcessEntry(), fixed);
    host->clearLog();
    startStreaming(*host, c.pin);
    EXPECT_EQ(host->cachedProcessEntry(), c.tracking ? tracking : fixed);

    // Both control buffers move on without an event: only the tracking function hears it.
    host->fill(kAmount, kAmountLater);
    host->fill(kDryWet, kDryWetLater);
    host->runBlock({40, 24});
    EngineModel model;
    std::vector<float> o1, o2;
    if (c.tracking) {
        model.s->updateClipControls(kAmountLater, kDryWetLater);
    } else {
        model.s->updateClipControls(kAmountHeld, kDryWetHeld);
    }
    model.run(0, in1.data(), in2.data(), kBlock, o1, o2);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_TRUE(sameBits(host->buffer(kOut1)[i], o1[i])) << i;
        ASSERT_TRUE(sameBits(host->buffer(kOut2)[i], o2[i])) << i;
    }

    stopStreaming(*host, c.pin);
    EXPECT_EQ(host->cachedProcessEntry(), fixed);
}

INSTANTIATE_TEST_SUITE_P(Controls, ClipperOneControl,
                         ::testing::Values(OneControl{"Amount", kAmount, true}, OneControl{"DryWet", kDryWet, true},
                                           OneControl{"Mode", kMode, false}, OneControl{"Input1", kIn1, false},
                                           OneControl{"Input2", kIn2, false}),
                         [](const ::testing::TestParamInfo<OneControl>& info) { return std::string(info.param.name); });

}  // namespace
