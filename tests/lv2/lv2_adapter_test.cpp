// The LV2 binaries of the bundle, loaded in-process: what an LV2 host hears equals what the
// modular host hears, bit for bit, whatever the run sizes and side by side with other instances;
// knob moves and inputs falling silent act as in the modular host; run() allocates nothing;
// instantiate refuses rates the modules are not proven at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lv2_render.h"
#include "support/signals.h"

#ifdef TQ_LV2_COUNT_ALLOCATIONS
#include "allocation_counter.h"
#endif

using tqtest::Channels;
using tqtest::KnobMove;
using tqtest::RenderJob;

namespace {

constexpr int kFrames = 48 * 256;

RenderJob ladder() {
    return {
        "tq_ladderdual.tqm", "tq_ladderdual", {"Input1 L", "Input1 R", "Input2 L", "Input2 R"}, {}, {}, {}, 48000.0};
}
RenderJob clipper() { return {"zv_clipper.tqm", "zv_clipper", {"Input1", "Input2"}, {}, {}, {}, 48000.0}; }
RenderJob phaser() { return {"tq_phaser.tqp", "tq_phaser", {"Input L", "Input R"}, {}, {}, {}, 48000.0}; }
RenderJob reverb() { return {"tq_reverb.tqp", "tq_reverb", {"Input L", "Input R"}, {}, {}, {}, 48000.0}; }

Channels noiseInputs(std::size_t channels, int frames) {
    Channels c;
    for (std::size_t i = 0; i < channels; ++i) c.push_back(tqtest::noise(frames, 11u + static_cast<unsigned>(i)));
    return c;
}

// Index of the first sample whose bits differ, or -1.
long firstDifference(const Channels& a, const Channels& b) {
    if (a.size() != b.size()) return 0;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size()) return 0;
        for (std::size_t i = 0; i < a[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0) return static_cast<long>(i);
    }
    return -1;
}

struct Scenario {
    const char* name;
    RenderJob job;
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

std::vector<Scenario> scenarios() {
    std::vector<Scenario> s;
    RenderJob j = ladder();
    j.settings = {{"Cutoff1", 3.0f}, {"Resonance1", 4.0f}, {"Steepness1", 1}, {"FiltMode2", 2}, {"Drive2", 20.0f}};
    j.moves = {{256 * 10, "Cutoff1", 6.5f},
               {256 * 20, "Gain2", 5.0f},
               {256 * 30, "Distortion", 1},
               {256 * 31, "InputMode1", 1}};
    s.push_back({"ladder_lp24_hp12_moves", j});
    j = ladder();
    j.settings = {{"FiltMode1", 3}, {"FiltMode2", 3}, {"InputMode2", 2}};
    s.push_back({"ladder_bypass", j});
    j = clipper();
    j.settings = {{"Amount", 3.0f}, {"Dry/Wet", 7.0f}, {"Mode", 2}};
    j.moves = {{256 * 12, "Mode", 1}, {256 * 24, "Amount", 8.5f}, {256 * 36, "Dry/Wet", 0.0f}};
    s.push_back({"clipper_sine_fold_bypass", j});
    j = phaser();
    j.settings = {{"CenterFreq L", 4.5f}, {"Feedback", 4.0f}, {"Stages", 6}, {"Spread", 0.25f}};
    j.moves = {{256 * 16, "Stages", 2}, {256 * 32, "Depth", 0.0f}};
    s.push_back({"phaser_six_stages_then_two", j});
    j = reverb();
    j.settings = {{"RoomSize", 8.0f}, {"Damp", 3.0f}, {"Width", 10.0f}, {"Dry/Wet", 4.0f}, {"PreDelay", 2.0f}};
    j.moves = {{256 * 24, "RoomSize", 2.5f}};
    s.push_back({"reverb_room_change", j});
    for (Scenario& sc : s) sc.job.inputs = noiseInputs(sc.job.signals.size(), kFrames);

    // A source that stops at a block end and comes back later: the module settles, sleeps and
    // wakes as it does behind a silent upstream module.
    for (RenderJob r : {clipper(), reverb()}) {
        r.settings = {{"Amount", 5.0f}, {"Dry/Wet", 5.0f}, {"RoomSize", 3.0f}};
        r.inputs = noiseInputs(r.signals.size(), kFrames);
        for (auto& c : r.inputs) std::fill(c.begin() + 256 * 8, c.begin() + 256 * 40, 0.0f);
        s.push_back({r.binary == "zv_clipper" ? "clipper_silent_gap" : "reverb_silent_gap", r});
    }
    // Gaps anywhere in a block, of different lengths per input, some too short to settle.
    RenderJob g = ladder();
    g.settings = {{"Cutoff1", 6.0f}, {"InputMode2", 1}};
    g.inputs = noiseInputs(4, kFrames);
    const std::pair<int, int> gaps[] = {{2100, 9000}, {2100, 2300}, {700, 5000}, {3333, 3333 + 256}};
    for (std::size_t c = 0; c < 4; ++c)
        std::fill(g.inputs[c].begin() + gaps[c].first, g.inputs[c].begin() + gaps[c].second, 0.0f);
    s.push_back({"ladder_gaps_mid_block", g});
    RenderJob p = phaser();
    p.settings = {{"Feedback", -6.0f}};
    p.inputs = noiseInputs(2, kFrames);
    std::fill(p.inputs[0].begin() + 1000, p.inputs[0].begin() + 7001, 0.0f);
    std::fill(p.inputs[1].begin() + 1255, p.inputs[1].begin() + 7001, 0.0f);
    s.push_back({"phaser_gaps_mid_block", p});
    return s;
}

// Run-size patterns an LV2 host may use: one frame at a time (as lv2apply does), odd sizes that
// straddle the module's blocks, exactly its block, and long runs.
const std::vector<std::vector<int>> kRunPatterns = {{1}, {7}, {256}, {1000}, {37, 300, 5, 511}};

class Lv2MatchesModularHost : public ::testing::TestWithParam<Scenario> {};

TEST_P(Lv2MatchesModularHost, BitForBitWhateverTheRunSizes) {
    const RenderJob& job = GetParam().job;
    Channels expected;
    std::string error;
    ASSERT_TRUE(tqtest::renderModular(job, expected, error)) << error;
    for (const auto& c : expected)  // a silent render would match anything silent
        ASSERT_TRUE(std::any_of(c.begin(), c.end(), [](float x) { return x != 0.0f; }));
    for (const auto& pattern : kRunPatterns) {
        Channels got;
        ASSERT_TRUE(tqtest::renderLv2(job, pattern, got, error)) << error;
        EXPECT_EQ(firstDifference(got, expected), -1) << "runs of " << pattern[0] << (pattern.size() > 1 ? "..." : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, Lv2MatchesModularHost, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Lv2Adapter, ReverbTailEndsInExactSilenceOnceTheInputFallsSilent) {
    RenderJob r = reverb();
    r.settings = {{"RoomSize", 2.0f}, {"Dry/Wet", 5.0f}, {"Damp", 5.0f}};
    r.inputs = noiseInputs(2, 256 * 2000);
    for (auto& c : r.inputs) std::fill(c.begin() + 256 * 4, c.end(), 0.0f);
    Channels got;
    std::string error;
    ASSERT_TRUE(tqtest::renderLv2(r, {128}, got, error)) << error;
    // Streaming zeros would keep the tail at tiny non-zero values; a settled input lets the
    // module's tail watch end it and sleep.
    for (const auto& c : got) {
        EXPECT_NE(c[256 * 4 + 10], 0.0f);
        EXPECT_TRUE(std::all_of(c.end() - 256 * 50, c.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST(Lv2Adapter, ActivatingAgainStartsAfresh) {
    RenderJob j = reverb();
    j.settings = {{"RoomSize", 9.0f}, {"Dry/Wet", 6.0f}};
    j.inputs = noiseInputs(2, 4096);
    std::string error;
    const LV2_Descriptor* d = tqtest::lv2Descriptor(j.binary, error);
    ASSERT_NE(d, nullptr) << error;
    LV2_Handle h = d->instantiate(d, 48000.0, "", nullptr);
    ASSERT_NE(h, nullptr);
    float controls[7] = {0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 6.0f};  // RoomSize .. Dry/Wet, pins 2..6
    Channels out(2, std::vector<float>(4096)), again = out;
    for (uint32_t p = 2; p < 7; ++p) d->connect_port(h, p, &controls[p]);
    d->connect_port(h, 0, j.inputs[0].data());
    d->connect_port(h, 1, j.inputs[1].data());
    for (Channels* o : {&out, &again}) {
        d->connect_port(h, 7, (*o)[0].data());
        d->connect_port(h, 8, (*o)[1].data());
        d->activate(h);
        d->run(h, 4096);
        d->deactivate(h);
    }
    d->cleanup(h);
    EXPECT_EQ(firstDifference(out, again), -1);
}

// Instances of one binary share its code and its host-callback routing: run interleaved, with
// their own rates, settings (one of them a plain copy) and run sizes, so that their clocks and
// process functions differ, each must sound as it does alone.
TEST(Lv2Adapter, InstancesSideBySideSoundAsEachAlone) {
    const double rates[] = {48000.0, 96000.0, 44100.0};
    const float dryWet[] = {10.0f, 0.0f, 4.0f};
    const int runs[] = {256, 100, 37};
    constexpr int kLength = 4096;
    std::string error;
    const LV2_Descriptor* d = tqtest::lv2Descriptor("zv_clipper", error);
    ASSERT_NE(d, nullptr) << error;
    Channels in = noiseInputs(2, kLength);
    std::vector<Channels> alone(3), together(3, Channels(2, std::vector<float>(kLength)));
    std::vector<LV2_Handle> handles;
    std::vector<std::vector<float>> controls(3);
    for (int k = 0; k < 3; ++k) {
        RenderJob j = clipper();
        j.rate = rates[k];
        j.settings = {{"Amount", 2.0f + 3.0f * k}, {"Dry/Wet", dryWet[k]}, {"Mode", static_cast<float>(k)}};
        j.inputs = in;
        ASSERT_TRUE(tqtest::renderLv2(j, {runs[k]}, alone[k], error)) << error;
        LV2_Handle h = d->instantiate(d, rates[k], "", nullptr);
        ASSERT_NE(h, nullptr);
        controls[k] = {2.0f + 3.0f * k, dryWet[k], static_cast<float>(k)};
        for (uint32_t p = 0; p < 3; ++p) d->connect_port(h, 2 + p, &controls[k][p]);
        d->activate(h);
        handles.push_back(h);
    }
    int done[3] = {0, 0, 0};
    while (done[0] < kLength || done[1] < kLength || done[2] < kLength) {
        for (int k : {2, 0, 1}) {
            const int n = std::min(runs[k], kLength - done[k]);
            if (n == 0) continue;
            d->connect_port(handles[k], 0, in[0].data() + done[k]);
            d->connect_port(handles[k], 1, in[1].data() + done[k]);
            d->connect_port(handles[k], 5, together[k][0].data() + done[k]);
            d->connect_port(handles[k], 6, together[k][1].data() + done[k]);
            d->run(handles[k], static_cast<uint32_t>(n));
            done[k] += n;
        }
    }
    for (int k = 0; k < 3; ++k) {
        d->cleanup(handles[k]);
        EXPECT_EQ(firstDifference(together[k], alone[k]), -1) << rates[k] << " Hz";
    }
    EXPECT_EQ(firstDifference(alone[1], in), -1);  // the copy
    EXPECT_NE(firstDifference(alone[0], alone[2]), -1);
}

TEST(Lv2Adapter, InstantiateTakesTheProvenRatesAndRefusesOthers) {
    struct Rate {
        double hz;
        bool accepted;
    };
    const Rate rates[] = {{22050, true}, {44100, true},   {48000, true},  {96000, true},    {192000, true},
                          {8000, false}, {16000, false},  {22049, false}, {192001, false},  {384000, false},
                          {0, false},    {-48000, false}, {NAN, false},   {INFINITY, false}};
    for (const char* binary : {"tq_ladderdual", "zv_clipper", "tq_phaser", "tq_reverb"}) {
        std::string error;
        const LV2_Descriptor* d = tqtest::lv2Descriptor(binary, error);
        ASSERT_NE(d, nullptr) << error;
        for (const Rate& r : rates) {
            LV2_Handle h = d->instantiate(d, r.hz, "", nullptr);
            EXPECT_EQ(h != nullptr, r.accepted) << binary << " at " << r.hz << " Hz";
            if (h) d->cleanup(h);
        }
    }
}

TEST(Lv2Adapter, EveryBinaryOffersOnePluginUnderTheProjectNamespace) {
    for (const char* binary : {"tq_ladderdual", "zv_clipper", "tq_phaser", "tq_reverb"}) {
        std::string error;
        const LV2_Descriptor* d = tqtest::lv2Descriptor(binary, error);
        ASSERT_NE(d, nullptr) << error;
        EXPECT_EQ(std::string(d->URI), std::string("urn:tq-modules:") + binary);
    }
}

#ifdef TQ_LV2_COUNT_ALLOCATIONS
// Every path of run(): start, knob moves of both kinds, inputs settling and waking, sleep.
TEST(Lv2Adapter, RunAllocatesNothing) {
    struct Layout {
        const char* binary;
        std::vector<uint32_t> signals, outputs;
        uint32_t control, list;
    };
    const Layout layouts[] = {{"tq_ladderdual", {0, 1, 9, 10}, {19, 20}, 2, 7},
                              {"zv_clipper", {0, 1}, {5, 6}, 3, 4},
                              {"tq_phaser", {0, 1}, {9, 10}, 2, 8},
                              {"tq_reverb", {0, 1}, {7, 8}, 6, 3}};
    for (const Layout& l : layouts) {
        std::string error;
        const LV2_Descriptor* d = tqtest::lv2Descriptor(l.binary, error);
        ASSERT_NE(d, nullptr) << error;
        LV2_Handle h = d->instantiate(d, 48000.0, "", nullptr);
        ASSERT_NE(h, nullptr);
        std::vector<float> controls(32, 1.0f);
        for (uint32_t p = 0; p < 32; ++p) d->connect_port(h, p, &controls[p]);
        // Noise with a silent stretch: the inputs settle, the module sleeps, then wakes.
        Channels in = noiseInputs(l.signals.size(), kFrames), out(l.outputs.size(), std::vector<float>(kFrames));
        for (auto& c : in) std::fill(c.begin() + 2000, c.begin() + 6000, 0.0f);
        d->activate(h);
        refhost::watchAllocations(true);
        const long long before = refhost::allocationCount();
        for (int done = 0, k = 0; done + 97 <= kFrames; done += 97, ++k) {
            for (std::size_t i = 0; i < l.signals.size(); ++i) d->connect_port(h, l.signals[i], in[i].data() + done);
            for (std::size_t i = 0; i < l.outputs.size(); ++i) d->connect_port(h, l.outputs[i], out[i].data() + done);
            controls[l.control] = static_cast<float>(k % 7);
            controls[l.list] = static_cast<float>(k % 3);
            d->run(h, 97);
        }
        const long long made = refhost::allocationCount() - before;
        refhost::watchAllocations(false);
        d->cleanup(h);
        EXPECT_EQ(made, 0) << l.binary;
        EXPECT_TRUE(std::any_of(out[0].begin(), out[0].end(), [](float x) { return x != 0.0f; })) << l.binary;
    }
}
#endif

}  // namespace
