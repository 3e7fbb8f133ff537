// The phaser plug-in from dist/, driven through the reference host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host_instance.h"
#include "phaser_state.h"
#include "support/plugin_fixture.h"
#include "support/signals.h"

using refhost::HostInstance;
using refhost::HostOptions;
using tq::PhaserState;

namespace {

enum : int32_t { kInL = 0, kInR, kCentreL, kCentreR, kSpread, kFeedback, kDepth, kWidth, kStages, kOutL, kOutR };

constexpr double kPi = 3.14159265358979323846;

using tqtest::noise;

class Phaser : public tqtest::PluginFixture {
protected:
    Phaser() : PluginFixture("tq_phaser.tqp") {}

    std::unique_ptr<HostInstance> make(int32_t blockSize = 64, int32_t startClock = 1000) {
        HostOptions o;
        o.blockSize = blockSize;
        o.startClock = startClock;
        auto host = std::make_unique<HostInstance>(*library, o);
        EXPECT_TRUE(host->valid());
        return host;
    }
    std::unique_ptr<HostInstance> open(int32_t blockSize = 64, int32_t startClock = 1000) {
        auto host = make(blockSize, startClock);
        host->open();
        return host;
    }

    // Fills both audio inputs with the next block of a signal: L from l, R from r.
    static void feed(HostInstance& h, const std::vector<float>& l, const std::vector<float>& r, int block) {
        const int n = h.blockSize();
        std::memcpy(h.buffer(kInL), l.data() + block * n, sizeof(float) * n);
        std::memcpy(h.buffer(kInR), r.data() + block * n, sizeof(float) * n);
    }
};

// Lifecycle ---------------------------------------------------------------------------

TEST_F(Phaser, OpenChoosesNothingAndProcessWritesNothing) {
    {
        auto unopened = make();  // closed and destroyed without ever opening
        EXPECT_FALSE(unopened->isOpen());
    }
    auto host = open();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 0);
    EXPECT_TRUE(host->statusReports.empty());
    host->fill(kInL, 0.5f);
    host->fill(kOutL, 7.0f);
    host->fill(kOutR, 7.0f);
    host->runBlock();
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(host->buffer(kOutL)[i], 7.0f);
        ASSERT_EQ(host->buffer(kOutR)[i], 7.0f);
    }
}

// Fixed Depth 0 copies, whatever the call sizes.
TEST_F(Phaser, FixedDepthZeroIsABitExactCopy) {
    // Fixed Depth 0 wins over streaming controls: nothing of the network is heard.
    auto host = open();
    host->streamInput(kFeedback, 0.8f);
    host->streamInput(kCentreL, 0.3f);
    host->holdInput(kDepth, 0.0f);
    const auto l = noise(64 * 3, 1), r = noise(64 * 3, 2);
    feed(*host, l, r, 0);
    host->sendPinStatus(kInL, statusStreaming);
    host->sendPinStatus(kInR, statusStreaming);
    const std::vector<std::vector<int32_t>> calls = {{64}, {5, 59}, {1, 2, 3, 58}};
    for (int b = 0; b < 3; ++b) {
        feed(*host, l, r, b);
        host->runBlock(calls[b]);
        ASSERT_EQ(std::memcmp(host->buffer(kOutL), l.data() + 64 * b, 64 * sizeof(float)), 0) << b;
        ASSERT_EQ(std::memcmp(host->buffer(kOutR), r.data() + 64 * b, 64 * sizeof(float)), 0) << b;
    }
}

TEST_F(Phaser, StreamingDepthZeroDelaysByOneSample) {
    auto host = open();
    host->holdInput(kFeedback, 0.8f);
    host->streamInput(kDepth, 0.0f);
    host->sendPinStatus(kInL, statusStreaming);
    host->sendPinStatus(kInR, statusStreaming);
    // Warm-up block: the first seven samples still run on the construction depth of 1.
    host->runBlock();
    const auto l = noise(64 * 4, 3), r = noise(64 * 4, 4);
    float prevL = host->buffer(kInL)[63], prevR = host->buffer(kInR)[63];
    for (int b = 0; b < 4; ++b) {
        feed(*host, l, r, b);
        host->runBlock({17, 47});
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(host->buffer(kOutL)[i], i ? l[64 * b + i - 1] : prevL) << b << " " << i;
            ASSERT_EQ(host->buffer(kOutR)[i], i ? r[64 * b + i - 1] : prevR) << b << " " << i;
        }
        prevL = l[64 * b + 63];
        prevR = r[64 * b + 63];
    }
}

// Parameters reach the network by pin ----------------------------------------------------

// Fixed controls give exactly what the network gives with the same values, a Stages change
// (to the same count, too) included.
TEST_F(Phaser, FixedControlsMatchTheNetwork) {
    auto host = open(128);
    host->holdInput(kCentreL, 0.35f);
    host->holdInput(kCentreR, 0.62f);
    host->holdInput(kSpread, 0.07f);
    host->holdInput(kFeedback, 0.45f);
    host->holdInput(kDepth, 1.3f);
    host->holdInput(kWidth, 0.2f);
    host->setEnum(kStages, 4);
    host->sendPinStatus(kStages, statusOneChange);
    host->sendPinStatus(kInL, statusStreaming);
    host->sendPinStatus(kInR, statusStreaming);

    tq::PhaserState ref(44100.0f);
    ref.centreL = 0.35f;
    ref.centreR = 0.62f;
    ref.spread = 0.07f;
    ref.updateStageCoefficients();
    ref.setFeedback(0.45f);
    ref.updatePhaserMix(1.3f, 0.2f);
    ref.rebuildStages(4);

    const auto l = noise(128 * 6, 5), r = noise(128 * 6, 6);
    for (int b = 0; b < 6; ++b) {
        if (b == 3) {  // same count again: fresh sections all the same
            host->sendPinStatus(kStages, statusOneChange);
            ref.rebuildStages(4);
        }
        if (b == 4) {
            host->setEnum(kStages, 2);
            host->sendPinStatus(kStages, statusOneChange);
            ref.rebuildStages(2);
        }
        feed(*host, l, r, b);
        host->runBlock({100, 28});
        for (int i = 0; i < 128; ++i) {
            float outL, outR;
            ref.phaserStep(l[128 * b + i], r[128 * b + i], outL, outR);
            ASSERT_EQ(host->buffer(kOutL)[i], outL) << b << " " << i;
            ASSERT_EQ(host->buffer(kOutR)[i], outR) << b << " " << i;
        }
    }
}

// Steady control streams, read every 8 samples, give what the same fixed values give.
TEST_F(Phaser, SteadyStreamsMatchFixedControls) {
    const float values[] = {0.35f, 0.62f, 0.07f, 0.45f, 1.3f, 0.2f};  // pins 2..7
    const auto l = noise(64 * 5, 7), r = noise(64 * 5, 8);
    std::vector<float> outputs[2];
    for (int streaming = 0; streaming < 2; ++streaming) {
        auto host = open();
        for (int32_t pin = kCentreL; pin <= kWidth; ++pin) host->holdInput(pin, values[pin - kCentreL]);
        host->sendPinStatus(kInL, statusStreaming);
        host->sendPinStatus(kInR, statusStreaming);
        if (streaming)
            for (int32_t pin = kCentreL; pin <= kWidth; ++pin) host->sendPinStatus(pin, statusStreaming);
        for (int b = 0; b < 5; ++b) {
            feed(*host, l, r, b);
            host->runBlock({13, 51});
            outputs[streaming].insert(outputs[streaming].end(), host->buffer(kOutL), host->buffer(kOutL) + 64);
            outputs[streaming].insert(outputs[streaming].end(), host->buffer(kOutR), host->buffer(kOutR) + 64);
        }
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

// Tracking schedule -------------------------------------------------------------------
//
// Depth 2 silences the output, Depth 0 passes the input one sample late; the first
// non-zero output comes one sample after the update that reads Depth 0.

struct ScheduleCase {
    const char* what;
    int32_t blockSize;
    std::vector<int32_t> calls;
    int32_t depthZeroFrom;  // first control sample of the block with Depth 0 (>= block: never)
    int32_t firstSound;     // first output sample that is not 0 (block size: none)
};

TEST_F(Phaser, TrackingReadsControlsEveryEightSamples) {
    const ScheduleCase cases[] = {
        {"step at sample 0 reaches sample 7", 64, {64}, 0, 8},
        {"step at sample 1 reaches sample 15", 64, {64}, 1, 16},
        {"step at sample 8 reaches sample 15", 64, {64}, 8, 16},
        {"second call counts from its own start", 64, {20, 44}, 20, 28},
        {"step inside the first call waits for the second call's sample 7", 64, {20, 44}, 9, 28},
        {"calls of 5 samples update nothing", 64, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4}, 0, 64},
        {"a call longer than 32767 samples keeps its schedule", 40000, {40000}, 39001, 39016},
    };
    for (const ScheduleCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = open(c.blockSize);
        host->streamInput(kDepth, 2.0f);
        const auto l = noise(c.blockSize, 9);
        std::memcpy(host->buffer(kInL), l.data(), sizeof(float) * c.blockSize);
        std::memcpy(host->buffer(kInR), l.data(), sizeof(float) * c.blockSize);
        host->sendPinStatus(kInL, statusStreaming);
        host->sendPinStatus(kInR, statusStreaming);
        host->runBlock();  // the network now holds Depth 2
        for (int i = c.blockSize - 8; i < c.blockSize; ++i) ASSERT_EQ(host->buffer(kOutL)[i], 0.0f);

        for (int i = c.depthZeroFrom; i < c.blockSize; ++i) host->buffer(kDepth)[i] = 0.0f;
        host->runBlock(c.calls);
        for (int i = 0; i < c.blockSize; ++i) {
            const float expected = i < c.firstSound ? 0.0f : l[i - 1];
            ASSERT_EQ(host->buffer(kOutL)[i], expected) << i;
            ASSERT_EQ(host->buffer(kOutR)[i], expected) << i;
        }
    }
}

// Silence protocol --------------------------------------------------------------------

TEST_F(Phaser, SilentInputsWriteOneBlockOfZerosThenSleep) {
    auto host = open(64, 1000);
    host->fill(kInL, 0.3f);
    host->fill(kInR, 0.3f);
    host->sendPinStatus(kInL, statusStreaming);
    host->sendPinStatus(kInR, statusStreaming);
    host->runBlock();
    ASSERT_NE(host->buffer(kOutL)[63], 0.0f);

    host->fill(kInL, 0.0f);
    host->fill(kInR, 0.0f);
    host->clearLog();
    host->sendPinStatus(kInL, statusOneChange);  // Input R still streams
    for (const auto& s : host->statusReports) EXPECT_EQ(s.status, statusStreaming);
    host->clearLog();
    host->sendPinStatus(kInR, statusOneChange);
    EXPECT_TRUE(host->statusReports.empty());
    host->fill(kOutL, 9.0f);
    host->fill(kOutR, 9.0f);
    // 40 + 23 samples leave one of the block size to go; the 64th reports and sleeps.
    host->runBlock({40, 23, 1});
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(host->buffer(kOutL)[i] == 0.0f && host->buffer(kOutR)[i] == 0.0f) << i;
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].pin, kOutL);
    EXPECT_EQ(host->statusReports[1].pin, kOutR);
    for (const auto& s : host->statusReports) {
        EXPECT_EQ(s.status, statusOneChange);
        EXPECT_EQ(s.clock, 1064 + 63);
    }
    EXPECT_EQ(host->count(hostSleep), 1);
    EXPECT_TRUE(host->asleep());

    host->fill(kOutL, 9.0f);
    host->runBlock();
    EXPECT_EQ(host->skippedCalls(), 1);
    EXPECT_EQ(host->buffer(kOutL)[0], 9.0f);

    // Called all the same, it writes zeros, reports and asks to sleep again.
    host->clearLog();
    host->process(0, 16);
    EXPECT_EQ(host->buffer(kOutL)[0], 0.0f);
    EXPECT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->count(hostSleep), 1);

    // An input that starts again wakes the phaser with streaming outputs.
    host->clearLog();
    host->fill(kInL, 0.3f);
    host->sendPinStatus(kInL, statusStreaming);
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].pin, kOutL);
    EXPECT_EQ(host->statusReports[1].pin, kOutR);
    for (const auto& s : host->statusReports) EXPECT_EQ(s.status, statusStreaming);
    host->runBlock();
    EXPECT_FALSE(host->asleep());
    EXPECT_NE(host->buffer(kOutL)[63], 0.0f);
}

TEST_F(Phaser, InputsCountAsSilentOnlyWhenHeldAtZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float valueL;
        int32_t statusL;
        bool silent;
    } cases[] = {
        {"both held at 0", 0.0f, statusOneChange, true},
        {"L held at 0.1", 0.1f, statusOneChange, false},
        {"L streaming zeros", 0.0f, statusStreaming, false},
        {"L held at NaN", nan, statusOneChange, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = open();
        host->fill(kInR, 0.0f);
        host->sendPinStatus(kInR, statusOneChange);
        host->fill(kInL, c.valueL);
        host->clearLog();
        host->sendPinStatus(kInL, c.statusL);
        for (int i = 0; i < 3; ++i) host->runBlock();
        EXPECT_EQ(host->asleep(), c.silent);
        EXPECT_EQ(host->outputStatus(kOutL), c.silent ? statusOneChange : statusStreaming);
    }
}

// The sound: notches follow the centre frequency ------------------------------------------

// Output level of a sine at hz on both channels after settling.
void probe(HostInstance& h, double hz, double& gainL, double& gainR) {
    const int n = h.blockSize();
    const double w = 2.0 * kPi * hz / 44100.0;
    double inPower = 0.0, outL = 0.0, outR = 0.0;
    for (int b = 0, t = 0; b < 12; ++b) {
        for (int i = 0; i < n; ++i, ++t)
            h.buffer(kInL)[i] = h.buffer(kInR)[i] = static_cast<float>(0.5 * std::sin(w * t));
        h.runBlock();
        if (b < 4) continue;
        for (int i = 0; i < n; ++i) {
            const double x = h.buffer(kInL)[i];
            inPower += x * x;
            outL += double(h.buffer(kOutL)[i]) * h.buffer(kOutL)[i];
            outR += double(h.buffer(kOutR)[i]) * h.buffer(kOutR)[i];
        }
    }
    gainL = std::sqrt(outL / inPower);
    gainR = std::sqrt(outR / inPower);
}

// One stage of two sections, each an all-pass with its corner at the stage's frequency f:
// the wet phase passes -180 degrees at f, where the even mix cancels. (Running the chain
// twice on each held input sample moves the notch up a little: about 1/20 octave at 880 Hz.)
TEST_F(Phaser, DeepestNotchSitsAtTheStageFrequency) {
    struct Case {
        float centreL, centreR;
        bool streaming;
    } cases[] = {{0.4f, 0.6f, false}, {0.3f, 0.5f, false}, {0.6f, 0.4f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "centres " << c.centreL << ", " << c.centreR
                                        << (c.streaming ? " streaming" : " fixed"));
        auto host = open(512);
        host->setEnum(kStages, 1);
        host->sendPinStatus(kStages, statusOneChange);
        if (c.streaming) {
            host->streamInput(kCentreL, c.centreL);
            host->streamInput(kCentreR, c.centreR);
        } else {
            host->holdInput(kCentreL, c.centreL);
            host->holdInput(kCentreR, c.centreR);
        }
        host->fill(kInL, 0.5f);
        host->fill(kInR, 0.5f);
        host->sendPinStatus(kInL, statusStreaming);
        host->sendPinStatus(kInR, statusStreaming);

        // A 1/24-octave grid from 50 Hz to 12.8 kHz.
        double deepestL = 1e9, deepestR = 1e9, atL = 0.0, atR = 0.0;
        for (int k = 0; k <= 8 * 24; ++k) {
            const double hz = 50.0 * std::pow(2.0, k / 24.0);
            double gL, gR;
            probe(*host, hz, gL, gR);
            if (gL < deepestL) deepestL = gL, atL = hz;
            if (gR < deepestR) deepestR = gR, atR = hz;
        }
        const double expectedL = 13.75 * std::pow(2.0, 10.0 * c.centreL);
        const double expectedR = 13.75 * std::pow(2.0, 10.0 * c.centreR);
        EXPECT_NEAR(std::log2(atL / expectedL), 0.0, 1.0 / 12) << atL << " Hz";
        EXPECT_NEAR(std::log2(atR / expectedR), 0.0, 1.0 / 12) << atR << " Hz";
        EXPECT_LT(deepestL, 0.05);
        EXPECT_LT(deepestR, 0.05);
    }
}

// Which process function each control selects, one control at a time --------------------
//
// Streaming any one of the six controls selects the function that re-reads them every 8
// samples; Stages and the audio inputs play no part in the choice.

struct OneControl {
    const char* name;
    int32_t pin;
    bool tracking;  // streaming it alone selects the tracking function
};

std::ostream& operator<<(std::ostream& os, const OneControl& c) { return os << c.name; }

class PhaserOneControl : public Phaser, public ::testing::WithParamInterface<OneControl> {
protected:
    // Held values of pins 2..7 (centres, spread, feedback, depth, width), and the values their
    // buffers move on to without an event.
    static constexpr float kHeld[6] = {0.42f, 0.55f, 0.04f, 0.5f, 1.2f, 0.6f};
    static constexpr float kLater[6] = {0.61f, 0.33f, -0.06f, -0.7f, 0.8f, 0.1f};

    // Inputs streaming, every control held.
    std::unique_ptr<HostInstance> playing(const std::vector<float>& l, const std::vector<float>& r) {
        auto host = open();
        for (int32_t pin = kCentreL; pin <= kWidth; ++pin) host->holdInput(pin, kHeld[pin - kCentreL]);
        feed(*host, l, r, 0);
        host->sendPinStatus(kInL, statusStreaming);
        host->sendPinStatus(kInR, statusStreaming);
        return host;
    }

    static void setControls(PhaserState& s, const float (&v)[6]) {
        s.centreL = v[0];
        s.centreR = v[1];
        s.spread = v[2];
        s.updateStageCoefficients();
        s.setFeedback(v[3]);
        s.updatePhaserMix(v[4], v[5]);
    }
};

TEST_P(PhaserOneControl, StreamingItAloneSelectsTrackingAndStoppingSelectsFixed) {
    const OneControl c = GetParam();
    const auto l = noise(64, 21), r = noise(64, 22);
    // The entries to tell apart: all six controls streaming, none streaming, Depth held at 0.
    auto all = playing(l, r);
    for (int32_t pin = kCentreL; pin <= kWidth; ++pin) all->sendPinStatus(pin, statusStreaming);
    const ProcessFn tracking = all->cachedProcessEntry();
    const ProcessFn fixed = playing(l, r)->cachedProcessEntry();
    auto copying = playing(l, r);
    copying->holdInput(kDepth, 0.0f);
    const ProcessFn bypass = copying->cachedProcessEntry();
    ASSERT_NE(tracking, fixed);
    ASSERT_NE(tracking, bypass);
    ASSERT_NE(fixed, bypass);
    ASSERT_NE(fixed, nullptr);

    auto host = playing(l, r);
    ASSERT_EQ(host->cachedProcessEntry(), fixed);
    host->sendPinStatus(c.pin, statusStreaming);  // its buffer already holds its value
    EXPECT_EQ(host->cachedProcessEntry(), c.tracking ? tracking : fixed);

    // Every control buffer moves on without an event: only the tracking function hears it,
    // from the update before sample 7 on.
    for (int32_t pin = kCentreL; pin <= kWidth; ++pin) host->fill(pin, kLater[pin - kCentreL]);
    host->runBlock();
    PhaserState ref(44100.0f);
    setControls(ref, kHeld);
    for (int i = 0; i < 64; ++i) {
        if (c.tracking && i % 8 == 7) setControls(ref, kLater);
        float outL, outR;
        ref.phaserStep(l[i], r[i], outL, outR);
        ASSERT_EQ(host->buffer(kOutL)[i], outL) << i;
        ASSERT_EQ(host->buffer(kOutR)[i], outR) << i;
    }

    host->sendPinStatus(c.pin, statusOneChange);
    EXPECT_EQ(host->cachedProcessEntry(), fixed);
}

INSTANTIATE_TEST_SUITE_P(Controls, PhaserOneControl,
                         ::testing::Values(OneControl{"CenterFreqL", kCentreL, true},
                                           OneControl{"CenterFreqR", kCentreR, true},
                                           OneControl{"Spread", kSpread, true}, OneControl{"Feedback", kFeedback, true},
                                           OneControl{"Depth", kDepth, true}, OneControl{"StereoWidth", kWidth, true},
                                           OneControl{"Stages", kStages, false}, OneControl{"InputL", kInL, false},
                                           OneControl{"InputR", kInR, false}),
                         [](const ::testing::TestParamInfo<OneControl>& info) { return std::string(info.param.name); });

}  // namespace
