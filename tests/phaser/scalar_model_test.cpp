// The phaser network against a plain scalar model of its stage chain with feedback: one float
// per value, one loop per lane, the two sub-steps and the mix written out in their order.
// Compared sample by sample, bit for bit, over stage counts, feedback of both signs, depth
// and width.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "phaser_state.h"
#include "support/signals.h"

namespace {

using tq::PhaserState;
using tqtest::noise;

struct ModelSection {
    float a = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float step(float x) {
        const float y = a * (y1 - x) + x1;
        x1 = x;
        y1 = y;
        return y;
    }
};

// Lanes: 0 and 1 are the second pass of R and L, 2 and 3 the first pass of R and L. The
// second pass takes the first pass's mixed output of the previous sample as its input.
class ScalarPhaser {
public:
    static constexpr int kLanes = 4;
    static constexpr int kMaxStages = 6;
    // Added on the feedback side of both sub-steps: keeps a decaying tail out of the denormals.
    static constexpr float kGuard = 1e-18f;

    // coefL and coefR: one coefficient per stage, first stage first.
    ScalarPhaser(int stages, const std::vector<float>& coefL, const std::vector<float>& coefR, float feedback,
                 float depth, float width)
        : stages_(stages), feedback_(feedback) {
        for (int i = 0; i < stages; ++i) {
            for (int lane = 0; lane < kLanes; ++lane) {
                const float a = lane % 2 == 0 ? coefR[i] : coefL[i];
                sectionA_[i][lane].a = a;
                sectionB_[i][lane].a = a;
            }
        }
        const float h = depth * 0.5f;
        const float w = width < 0.0f ? 0.0f : width > 1.0f ? 1.0f : width;
        level_ = 1.0f - h;
        own_ = (w + 1.0f) * h;
        cross_ = (1.0f - w) * h;
    }

    void step(float inL, float inR, float& outL, float& outR) {
        const float b[kLanes] = {mixed_[2], mixed_[3], inR, inL};
        float e[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            // First sub-step: fed back from the last sample's chain output.
            float c = (chainOut_[lane] * feedback_ + kGuard) + b[lane];
            c = chain(lane, c);
            // Second sub-step: fed back from the first sub-step's output, the same input.
            c = c * feedback_ + (b[lane] + kGuard);
            e[lane] = chain(lane, c);
        }
        for (int lane = 0; lane < kLanes; ++lane) {
            chainOut_[lane] = e[lane];
            const float partner = e[lane ^ 1];
            mixed_[lane] = ((partner * cross_) + (own_ * e[lane]) + b[lane]) * level_;
        }
        outR = mixed_[0];
        outL = mixed_[1];
    }

private:
    float chain(int lane, float c) {
        for (int i = 0; i < stages_; ++i) c = sectionB_[i][lane].step(sectionA_[i][lane].step(c));
        return c;
    }

    int stages_;
    float feedback_, level_ = 0.0f, own_ = 0.0f, cross_ = 0.0f;
    ModelSection sectionA_[kMaxStages][kLanes];
    ModelSection sectionB_[kMaxStages][kLanes];
    float chainOut_[kLanes] = {};
    float mixed_[kLanes] = {};
};

struct ModelCase {
    int stages;
    float feedback;
    float depth, width;
    float centreL, centreR, spread;
};

std::ostream& operator<<(std::ostream& os, const ModelCase& c) {
    return os << c.stages << " stages, feedback " << c.feedback << ", depth " << c.depth << ", width " << c.width
              << ", centres " << c.centreL << "/" << c.centreR << ", spread " << c.spread;
}

class PhaserAgainstScalarModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(PhaserAgainstScalarModel, GivesTheSameBitsSampleBySample) {
    const ModelCase c = GetParam();
    PhaserState state(44100.0f);
    state.centreL = c.centreL;
    state.centreR = c.centreR;
    state.spread = c.spread;
    state.rebuildStages(c.stages);
    state.setFeedback(c.feedback);
    state.updatePhaserMix(c.depth, c.width);
    ASSERT_EQ(state.stageCount, c.stages);

    // The tuning has its own tests; the model takes the stages' coefficients as they are.
    std::vector<float> coefL, coefR;
    for (int i = 0; i < c.stages; ++i) {
        coefL.push_back(state.stages[i].coefficientL);
        coefR.push_back(state.stages[i].coefficientR);
    }
    ScalarPhaser model(c.stages, coefL, coefR, c.feedback, c.depth, c.width);

    const int n = 3000;
    const auto l = noise(n, 31), r = noise(n, 32);
    double energyL = 0.0;
    for (int i = 0; i < n; ++i) {
        // An impulse on the left only now and then: the feedback tail shows between them.
        const float inL = i % 700 == 0 ? 1.0f : l[i], inR = i < 1500 ? r[i] : 0.0f;
        float outL, outR, wantL, wantR;
        state.phaserStep(inL, inR, outL, outR);
        model.step(inL, inR, wantL, wantR);
        ASSERT_EQ(outL, wantL) << "sample " << i;
        ASSERT_EQ(outR, wantR) << "sample " << i;
        energyL += double(outL) * outL;
    }
    EXPECT_GT(energyL, 0.1);  // the comparison saw sound
}

INSTANTIATE_TEST_SUITE_P(
    Chains, PhaserAgainstScalarModel,
    ::testing::Values(
        ModelCase{1, 0.7f, 1.0f, 1.0f, 0.5f, 0.5f, 0.0f}, ModelCase{1, -0.7f, 1.0f, 1.0f, 0.45f, 0.6f, 0.0f},
        ModelCase{2, 0.9f, 1.0f, 0.0f, 0.4f, 0.55f, 0.08f}, ModelCase{2, -0.9f, 0.6f, 1.0f, 0.4f, 0.55f, 0.08f},
        ModelCase{3, 0.5f, 1.0f, 1.0f, 0.5f, 0.5f, 0.1f}, ModelCase{3, -0.5f, 1.4f, 0.3f, 0.62f, 0.35f, 0.05f},
        ModelCase{4, 0.95f, 0.8f, 0.7f, 0.3f, 0.7f, -0.06f}, ModelCase{4, -0.95f, 1.0f, 1.0f, 0.3f, 0.7f, 0.06f},
        ModelCase{5, 0.3f, 1.8f, 1.0f, 0.55f, 0.5f, 0.04f}, ModelCase{5, -0.3f, 0.3f, 0.5f, 0.55f, 0.5f, 0.04f},
        ModelCase{6, 0.8f, 1.0f, -0.5f, 0.45f, 0.52f, 0.07f}, ModelCase{6, -0.8f, 1.2f, 1.5f, 0.45f, 0.52f, 0.07f},
        ModelCase{6, 0.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.1f}));

}  // namespace
