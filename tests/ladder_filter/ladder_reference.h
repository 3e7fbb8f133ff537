// A plain per-channel model of the ladder loop and of the module's sample loop, written
// straight from the formulas (true 0.25 z^2, plain averaging, per-filter branches), to check
// the four-lane engine and its block loop against. The reciprocal is the same approximate one.
#pragma once

#include <array>

#include "dual_ladder_filter.h"
#include "float4.h"

namespace ladder_test {

using tq::float4;

inline float lane(float4 v, int i) { return v.lane(i); }

// Added to the driven input to keep the states out of the denormal range; written out here
// rather than taken from the engine, so that a wrong value in the engine shows.
constexpr float kInputBias = 1e-16f;

inline float refSat(float z) { return z * tq::rcpApprox(float4(1.0f + 0.25f * (z * z))).first(); }

struct RefChannel {
    float s1 = 0, s2 = 0, s3 = 0, s4 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;

    // One pass; returns u.
    float pass(float x, float g, float k, bool five) {
        const float u = x - k * s4;
        if (five) {
            s1 = s1 + g * (refSat(u) - t1);
            const float t1old = t1;
            t1 = refSat(s1);
            s2 = s2 + g * ((t1 + t1old) * 0.5f - t2);
            t2 = refSat(s2);
            s3 = s3 + g * (t2 - t3);
            t3 = refSat(s3);
            s4 = s4 + g * (t3 - t4);
            t4 = refSat(s4);
        } else {
            const float s1new = s1 + g * (refSat(u) - s1);
            s2 = s2 + g * ((s1 + s1new) * 0.5f - s2);
            s1 = s1new;
            s3 = s3 + g * (s2 - s3);
            s4 = s4 + g * (s3 - t4);
            t4 = refSat(s4);
        }
        return u;
    }

    float tap(int mode, bool steep, bool five, float u, float x, float dc) const {
        switch (mode) {
            case tq::kTapLP:
                return steep ? s4 : s2;
            case tq::kTapBP:
                return steep ? s2 - 2.0f * s3 + (five ? s4 : t4) : s1 - s2;
            case tq::kTapHP:
                return steep ? ((s2 - s1) * 3.0f + u - s3) * dc : (u - s1) * dc;
            case tq::kTapBypass:
                return x;
            default:
                return 0.0f;
        }
    }
};

// Lanes as the engine lays them out: 0 f2 right, 1 f2 left, 2 f1 right, 3 f1 left.
struct RefFilter {
    std::array<RefChannel, 4> ch;

    static int filterOf(int laneIndex) { return laneIndex >= 2 ? 1 : 2; }

    // One tick with the engine's current coefficient vectors; fills x and u per lane.
    void tick(const tq::DualLadderFilter& f, const float in[4], float x[4], float u[4]) {
        for (int i = 0; i < 4; ++i) {
            x[i] = in[i] * lane(f.driveVector(), i) + kInputBias;
            ch[i].pass(x[i], lane(f.gVector(), i), lane(f.kVector(), i), f.fiveStage());
            u[i] = ch[i].pass(x[i], lane(f.gVector(), i), lane(f.kVector(), i), f.fiveStage());
        }
    }

    // The module's sample loop for one sample; returns (left, right).
    std::array<float, 2> sample(const tq::DualLadderFilter& f, float in1L, float in1R, float in2L, float in2R,
                                float gain1, float gain2) {
        const int m1 = f.inputMode(1), m2 = f.inputMode(2);
        if (f.tapMode(1) == tq::kTapBypass && f.tapMode(2) == tq::kTapBypass) {
            const float a1L = m1 == tq::kInputAB ? in1L + in2L : in1L;
            const float a1R = m1 == tq::kInputAB ? in1R + in2R : in1R;
            const float a2L = m2 == tq::kInputAB ? in1L + in2L : in2L;
            const float a2R = m2 == tq::kInputAB ? in1R + in2R : in2R;
            const float l = (m1 == tq::kInputOff ? 0.0f : gain1 * a1L) + (m2 == tq::kInputOff ? 0.0f : gain2 * a2L);
            const float r = (m1 == tq::kInputOff ? 0.0f : gain1 * a1R) + (m2 == tq::kInputOff ? 0.0f : gain2 * a2R);
            return {l, r};
        }
        float in[4];
        in[3] = m1 == tq::kInputAB ? in1L + in2L : in1L;
        in[2] = m1 == tq::kInputAB ? in1R + in2R : in1R;
        in[1] = m2 == tq::kInputAB ? in1L + in2L : in2L;
        in[0] = m2 == tq::kInputAB ? in1R + in2R : in2R;
        float x[4], u[4], z[4];
        tick(f, in, x, u);
        for (int i = 0; i < 4; ++i) {
            const int filter = filterOf(i);
            const float dc = lane(f.driveCompVector(), i);
            const float y = f.inputMode(filter) == tq::kInputOff
                                ? 0.0f
                                : ch[i].tap(f.tapMode(filter), f.steep(filter), f.fiveStage(), u[i], x[i], dc);
            z[i] = y * lane(f.compVector(), i) * (filter == 1 ? gain1 : gain2) * dc;
        }
        return {z[3] + z[1], z[2] + z[0]};
    }
};

}  // namespace ladder_test
