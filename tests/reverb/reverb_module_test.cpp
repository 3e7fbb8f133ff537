// The reverb plug-in from dist/, driven through the reference host: the choice of process
// function, pass-through, the tail watch and sleep, and agreement with the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "host_instance.h"
#include "reverb_network.h"
#include "support/plugin_fixture.h"
#include "support/signals.h"

using refhost::HostInstance;
using refhost::HostOptions;
using tq::reverb::ReverbNetwork;

namespace {

enum : int32_t { kInL = 0, kInR, kRoom, kDamp, kWidth, kPreDelay, kDryWet, kOutL, kOutR };

const float kTwoToMinus63 = std::ldexp(1.0f, -63);

using tqtest::noise;

class Reverb : public tqtest::PluginFixture {
protected:
    Reverb() : PluginFixture("tq_reverb.tqp") {}

    std::unique_ptr<HostInstance> open(int32_t blockSize = 64, int32_t startClock = 1000) {
        HostOptions o;
        o.blockSize = blockSize;
        o.startClock = startClock;
        auto host = std::make_unique<HostInstance>(*library, o);
        EXPECT_TRUE(host->valid());
        host->open();
        return host;
    }

    static void feed(HostInstance& h, const std::vector<float>& l, const std::vector<float>& r, int block) {
        const int n = h.blockSize();
        std::memcpy(h.buffer(kInL), l.data() + block * n, sizeof(float) * n);
        std::memcpy(h.buffer(kInR), r.data() + block * n, sizeof(float) * n);
    }
    static float blockPeak(HostInstance& h) {
        float peak = 0.0f;
        for (int i = 0; i < h.blockSize(); ++i) {
            peak = std::max({peak, std::fabs(h.buffer(kOutL)[i]), std::fabs(h.buffer(kOutR)[i])});
        }
        return peak;
    }
    static double blockEnergy(HostInstance& h) {
        double e = 0.0;
        for (int i = 0; i < h.blockSize(); ++i) {
            e += double(h.buffer(kOutL)[i]) * h.buffer(kOutL)[i] + double(h.buffer(kOutR)[i]) * h.buffer(kOutR)[i];
        }
        return e;
    }
};

TEST_F(Reverb, OpenChoosesNoProcessFunction) {
    auto host = open();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 0);
    host->fill(kOutL, 7.0f);
    host->fill(kOutR, 7.0f);
    host->runBlock();
    EXPECT_EQ(host->buffer(kOutL)[0], 7.0f);
    EXPECT_EQ(host->buffer(kOutR)[63], 7.0f);
    EXPECT_EQ(host->count(hostSleep), 0);
}

// Defaults, nothing connected: one block size of zeros (here over two calls), then both outputs
// statusOneChange at the clock of the call that ends the countdown, and sleep.
TEST_F(Reverb, DefaultsFollowTheSilenceProtocol) {
    auto host = open(64, 1000);
    host->holdInput(kDryWet, 0.0f);
    host->clearLog();
    host->fill(kOutL, 7.0f);
    host->fill(kOutR, 7.0f);
    host->runBlock({40, 24});
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(host->buffer(kOutL)[i], 0.0f) << i;
        ASSERT_EQ(host->buffer(kOutR)[i], 0.0f) << i;
    }
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].pin, kOutL);
    EXPECT_EQ(host->statusReports[1].pin, kOutR);
    for (const auto& r : host->statusReports) {
        EXPECT_EQ(r.status, statusOneChange);
        EXPECT_EQ(r.clock, 1040);
    }
    EXPECT_EQ(host->count(hostSleep), 1);
    EXPECT_TRUE(host->asleep());
    host->runBlock();
    EXPECT_EQ(host->skippedCalls(), 1);
}

// Dry/Wet 0 with a live input: an exact copy from the first call on, the tail gone at once.
TEST_F(Reverb, DryWithLiveInputCopiesExactly) {
    auto host = open();
    const auto l = noise(64 * 40, 1), r = noise(64 * 40, 2);
    host->holdInput(kRoom, 0.9f);
    host->holdInput(kDryWet, 1.0f);
    host->streamInput(kInL, 0.0f);
    host->streamInput(kInR, 0.0f);
    for (int b = 0; b < 20; ++b) {
        feed(*host, l, r, b);
        host->runBlock();
    }
    EXPECT_GT(blockEnergy(*host), 1e-3);
    host->clearLog();
    host->holdInput(kDryWet, 0.0f);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    for (int b = 20; b < 40; ++b) {
        feed(*host, l, r, b);
        host->runBlock({17, 30, 17});
        ASSERT_EQ(std::memcmp(host->buffer(kOutL), host->buffer(kInL), 64 * sizeof(float)), 0) << b;
        ASSERT_EQ(std::memcmp(host->buffer(kOutR), host->buffer(kInR), 64 * sizeof(float)), 0) << b;
    }
    // A live stream of zeros: nothing of the old tail comes through.
    host->fill(kInL, 0.0f);
    host->fill(kInR, 0.0f);
    host->runBlock();
    EXPECT_EQ(blockPeak(*host), 0.0f);
    EXPECT_EQ(host->count(hostSleep), 0);
}

// Dry/Wet fixed at 0 with inputs that hold a value other than 0 (not streaming): still a copy.
// A streaming Dry/Wet that happens to sit at 0 is not the copy: it stays in the reverb path.
TEST_F(Reverb, DryCopyNeedsAFixedZeroDryWet) {
    auto held = open();
    held->holdInput(kDryWet, 0.0f);
    held->holdInput(kInL, 0.25f);
    held->holdInput(kInR, -0.5f);
    held->runBlock({10, 54});
    EXPECT_FALSE(held->asleep());
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(held->buffer(kOutL)[i], 0.25f) << i;
        ASSERT_EQ(held->buffer(kOutR)[i], -0.5f) << i;
    }

    auto streaming = open();
    streaming->streamInput(kDryWet, 0.0f);
    streaming->holdInput(kInL, 0.25f);
    streaming->holdInput(kInR, -0.5f);
    EXPECT_NE(streaming->cachedProcessEntry(), held->cachedProcessEntry());
    streaming->runBlock();
    EXPECT_NE(streaming->buffer(kOutL)[10], 0.25f);  // the reverb path's dry factor is not exactly 1
}

// Wet, then dry for a while, then wet again: the old tail does not come back.
TEST_F(Reverb, GoingWetAgainStartsFromClearedBuffers) {
    const auto l = noise(64 * 40, 3), r = noise(64 * 40, 4);
    auto run = [&](bool dryPhase) {
        auto host = open();
        host->holdInput(kRoom, 0.9f);
        host->holdInput(kDryWet, 1.0f);
        host->streamInput(kInL, 0.0f);
        host->streamInput(kInR, 0.0f);
        for (int b = 0; b < 40; ++b) {
            feed(*host, l, r, b);
            host->runBlock();
        }
        if (dryPhase) {
            host->holdInput(kDryWet, 0.0f);
            host->runBlock();
            host->holdInput(kDryWet, 1.0f);
        }
        host->holdInput(kInL, 0.0f);
        host->holdInput(kInR, 0.0f);
        double energy = 0.0;
        for (int b = 0; b < 100; ++b) {
            host->runBlock();
            energy += blockEnergy(*host);
        }
        return energy;
    };
    const double kept = run(false), cleared = run(true);
    EXPECT_GT(kept, 1e-2);
    // Damp is 0, so the damping filters keep no memory across the clear either: nothing but the
    // epsilon floor is left.
    EXPECT_LT(cleared, 1e-30);
}

// A streaming input, either one, keeps the reverb running even when it carries only zeros.
TEST_F(Reverb, LiveStreamOfZerosKeepsItAwake) {
    for (int32_t live : {kInL, kInR}) {
        SCOPED_TRACE(live);
        auto host = open();
        host->holdInput(kDryWet, 1.0f);
        host->streamInput(live, 0.0f);
        const auto entry = host->cachedProcessEntry();
        for (int b = 0; b < 200; ++b) host->runBlock();
        EXPECT_EQ(host->count(hostSleep), 0);
        EXPECT_EQ(host->cachedProcessEntry(), entry);
        EXPECT_EQ(host->processCalls(), 200);
        // The same input, no longer streaming: the tail watch finds the epsilon floor and sleeps.
        host->holdInput(live, 0.0f);
        for (int b = 0; b < 24; ++b) host->runBlock();
        EXPECT_TRUE(host->asleep());
    }
}

// With quiet inputs the tail watch looks at every twelfth block and moves to silence after the
// first looked-at block whose samples are all below 2^-63; silence then runs its protocol.
TEST_F(Reverb, TailWatchSleepsOnceTheTailIsBelowTwoToMinus63) {
    auto host = open(64, 0);
    host->holdInput(kRoom, 0.5f);
    host->holdInput(kWidth, 1.0f);
    host->holdInput(kDryWet, 1.0f);
    // One block of noise: a burst whose echoes leave no silent block for the watch to mistake.
    const auto l = noise(64, 7), r = noise(64, 8);
    host->streamInput(kInL, 0.0f);
    host->streamInput(kInR, 0.0f);
    feed(*host, l, r, 0);
    host->runBlock();
    host->holdInput(kInL, 0.0f);  // from here on the inputs are quiet
    host->holdInput(kInR, 0.0f);
    const auto reverbEntry = host->cachedProcessEntry();

    std::vector<float> peaks;
    int switchedAt = -1;
    for (int b = 0; b < 20000 && switchedAt < 0; ++b) {
        host->runBlock();
        peaks.push_back(blockPeak(*host));
        if (host->cachedProcessEntry() != reverbEntry) switchedAt = b;
    }
    ASSERT_GE(switchedAt, 0) << "never went to sleep";
    // Blocks since the counter started: the impulse block was number 0 (counter 0 -> 1).
    EXPECT_EQ((switchedAt + 2) % 12, 0) << switchedAt;
    EXPECT_LT(peaks[switchedAt], kTwoToMinus63);
    ASSERT_GE(switchedAt, 12);
    EXPECT_GE(peaks[switchedAt - 12], kTwoToMinus63);
    EXPECT_GT(switchedAt, 100);  // a room of 0.873 rings for a while

    host->clearLog();
    host->fill(kOutL, 5.0f);
    host->runBlock();
    EXPECT_EQ(blockPeak(*host), 0.0f);
    ASSERT_EQ(host->statusReports.size(), 2u);
    EXPECT_EQ(host->statusReports[0].status, statusOneChange);
    EXPECT_EQ(host->count(hostSleep), 1);
    EXPECT_TRUE(host->asleep());

    // An input change wakes it and the handler decides again.
    host->streamInput(kInR, 0.0f);
    EXPECT_EQ(host->cachedProcessEntry(), reverbEntry);
    host->runBlock();
    EXPECT_FALSE(host->asleep());
}

// Streaming RoomSize, Damp, Width or Dry/Wet picks the per-block function; PreDelay does not.
TEST_F(Reverb, StreamingPreDelayDoesNotSelectTheModulatedFunction) {
    auto plain = open();
    plain->holdInput(kDryWet, 1.0f);
    auto preDelay = open();
    preDelay->holdInput(kDryWet, 1.0f);
    preDelay->streamInput(kPreDelay, 1.0f);
    EXPECT_EQ(preDelay->cachedProcessEntry(), plain->cachedProcessEntry());
    for (int32_t control : {kRoom, kDamp, kWidth, kDryWet}) {
        SCOPED_TRACE(control);
        auto modulated = open();
        modulated->holdInput(kDryWet, 1.0f);
        modulated->streamInput(control, 1.0f);
        EXPECT_NE(modulated->cachedProcessEntry(), plain->cachedProcessEntry());
        EXPECT_NE(modulated->cachedProcessEntry(), nullptr);
    }

    // The pre-delay stays as it was at the status change, whatever the stream does later:
    // 10 V is 10 ms, so the impulse arrives after 441 + 701 samples.
    preDelay->holdInput(kWidth, 1.0f);
    preDelay->streamInput(kInL, 0.0f);
    for (int b = 0; b < 30; ++b) {
        preDelay->fill(kPreDelay, 0.1f * (b % 5));
        preDelay->fill(kInL, 0.0f);
        if (b == 0) preDelay->buffer(kInL)[0] = 1.0f;
        preDelay->runBlock();
        for (int i = 0; i < 64; ++i) {
            const int n = b * 64 + i;
            const float out = std::fabs(preDelay->buffer(kOutL)[i]);
            if (n < 441 + 701) {
                ASSERT_LT(out, 1e-9f) << n;
            } else if (n == 441 + 701) {
                ASSERT_GT(out, 1e-4f);
            }
        }
    }
}

// The module's output is the engine's, sample for sample, with the controls read as the
// module reads them: at status changes, or from the first sample of each call when streaming.
// A negative pre-delay reaches the engine unchanged and wraps there (-22 samples: 16362 late).
TEST_F(Reverb, OutputMatchesTheEngine) {
    const struct {
        bool modulated;
        float preDelay;
        int32_t samples;
        int blocks;
    } cases[] = {{false, 0.05f, 22, 40}, {true, 0.05f, 22, 40}, {false, -0.05f, -22, 280}};
    const int32_t controls[] = {kRoom, kDamp, kWidth, kDryWet};
    const float fixedValue[] = {0.7f, 0.3f, 0.5f, 0.6f};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "modulated " << c.modulated << ", pre-delay " << c.preDelay);
        const auto l = noise(64 * c.blocks, 5), r = noise(64 * c.blocks, 6);
        auto host = open();
        for (int k = 0; k < 4; ++k) host->holdInput(controls[k], fixedValue[k]);
        host->holdInput(kPreDelay, c.preDelay);
        host->streamInput(kInL, 0.0f);
        host->streamInput(kInR, 0.0f);
        if (c.modulated) {
            for (int k = 0; k < 4; ++k) host->streamInput(controls[k], fixedValue[k]);
        }
        ReverbNetwork net;
        ASSERT_TRUE(net.init(44100.0f));
        net.setDamp(0.3f);
        net.setRoomSize(0.7f);
        net.setWidth(0.5f);
        net.setMix(0.6f);
        net.setPreDelay(c.samples);
        std::vector<float> wantL(64), wantR(64);
        float wetPeak = 0.0f;
        for (int b = 0; b < c.blocks; ++b) {
            feed(*host, l, r, b);
            if (c.modulated) {
                // A different ramp on each control, so that a control read from the wrong pin or
                // the wrong sample shows.
                for (int k = 0; k < 4; ++k) {
                    for (int i = 0; i < 64; ++i) {
                        host->buffer(controls[k])[i] = 0.1f + 0.2f * k + 0.005f * (b % 20) * (k + 1) - 0.002f * i;
                    }
                }
            }
            host->runBlock({20, 44});
            for (int start : {0, 20}) {
                const int n = start == 0 ? 20 : 44;
                if (c.modulated) {
                    net.setDamp(host->buffer(kDamp)[start]);
                    net.setRoomSize(host->buffer(kRoom)[start]);
                    net.setWidth(host->buffer(kWidth)[start]);
                    net.setMix(host->buffer(kDryWet)[start]);
                }
                net.process(host->buffer(kInL) + start, host->buffer(kInR) + start, wantL.data() + start,
                            wantR.data() + start, n);
                for (int i = start; i < start + n; ++i) {
                    wetPeak = std::max(wetPeak, std::fabs(wantL[i] - net.dry() * host->buffer(kInL)[i]));
                }
            }
            ASSERT_EQ(std::memcmp(host->buffer(kOutL), wantL.data(), sizeof(float) * 64), 0) << b;
            ASSERT_EQ(std::memcmp(host->buffer(kOutR), wantR.data(), sizeof(float) * 64), 0) << b;
        }
        EXPECT_GT(wetPeak, 1e-2f);  // the reverb itself took part
    }
}

}  // namespace
