#include "clipper_state.h"

#include <initializer_list>
#include <new>

#include "clip_curves.h"

namespace tq {
namespace clipper {

namespace {

// Only lanes 0 and 1 of a section carry the two channels, so the two sections of a stage
// share one vector: its low half is one branch, its high half the other, and both step in
// one operation. Every lane still sees exactly its own subtract, multiply and add, so the
// channels come out bit for bit as with one vector per section, in half the operations
// and with every state in a register. Lanes 2 and 3 of the section records carry no
// channel; they are not computed and keep their values.
AllPassSection pack(const AllPassSection& lo, const AllPassSection& hi) {
    AllPassSection p;
    p.a = lowHalves(lo.a, hi.a);
    p.x1 = lowHalves(lo.x1, hi.x1);
    p.y1 = lowHalves(lo.y1, hi.y1);
    return p;
}

void unpack(const AllPassSection& p, AllPassSection& lo, AllPassSection& hi) {
    lo.x1 = keepUpper(p.x1, lo.x1);
    lo.y1 = keepUpper(p.y1, lo.y1);
    hi.x1 = keepUpper(highHalves(p.x1, p.x1), hi.x1);
    hi.y1 = keepUpper(highHalves(p.y1, p.y1), hi.y1);
}

// The eight sections as four packed pairs. Up stages: branch A low, B high, since both
// branches take the same input. Down stages: B low, A high, since B takes the earlier
// sample of each pair.
struct PackedChain {
    AllPassSection up0, up1, down1, down0;

    explicit PackedChain(const Oversampler& os)
        : up0(pack(*os.up[0]->a, *os.up[0]->b)), up1(pack(*os.up[1]->a, *os.up[1]->b)),
          down1(pack(*os.down[1]->b, *os.down[1]->a)), down0(pack(*os.down[0]->b, *os.down[0]->a)) {}

    void storeTo(Oversampler& os) const {
        unpack(up0, *os.up[0]->a, *os.up[0]->b);
        unpack(up1, *os.up[1]->a, *os.up[1]->b);
        unpack(down1, *os.down[1]->b, *os.down[1]->a);
        unpack(down0, *os.down[0]->b, *os.down[0]->a);
    }

    bool finite() const {
        FiniteCheck check;
        for (const AllPassSection* s : {&up0, &up1, &down1, &down0}) check.add(s->x1, s->y1);
        return check.allFinite();
    }

    void clear() {
        up0.clear();
        up1.clear();
        down1.clear();
        down0.clear();
    }
};

struct Controls {
    float4 drive, bias, outputScale, wet, compensation, dry;

    explicit Controls(const ClipperState& s)
        : drive(s.drive), bias(s.bias), outputScale(s.outputScale), wet(s.wet), compensation(s.compensation),
          dry(s.dry) {}
};

// The section step on loose registers.
inline float4 allPass(float4 a, float4 x, float4 x1, float4 y1) { return AllPassSection::output(a, x, x1, y1); }

inline float4 stereoIn(const float* in1, const float* in2, int i) {
    return interleaveLow(_mm_load_ss(in1 + i), _mm_load_ss(in2 + i));
}

inline void stereoOut(float4 out, float* out1, float* out2, int i) {
    _mm_store_ss(out1 + i, out);
    _mm_store_ss(out2 + i, shuffle<1, 1, 1, 1>(out));
}

void storeOversampled(ClipperState& s, float4 r12, float4 r34) {
    const float4 zero = float4::zero();
    s.oversampled[0] = lowHalves(r12, zero);
    s.oversampled[1] = highHalves(r12, zero);
    s.oversampled[2] = lowHalves(r34, zero);
    s.oversampled[3] = highHalves(r34, zero);
}

// The sample loop. Two things keep it close to the pace of the all-pass recurrences:
// - The way down of sample i - 2 runs beside the way up of sample i. The halves do not
//   depend on each other, so the processor overlaps them; one after the other, the path
//   of a sample (the curve's division included) is too long a chain for its window to
//   hold the next samples, and the recurrences would no longer set the pace.
// - Few vectors live across samples: the previous input of up stage 1 is always (u2 | u2),
//   the high half of up stage 0's previous output; the dry input is read again from the
//   buffers; the curved pairs wait for the way down in a small ring in memory; and the
//   curves read their constants from memory (MemoryConstant). On x86-64 none of the
//   recurrences goes through the stack; on i686 (eight vector registers) one still does.
template <int Mode>
void runBlock(ClipperState& s, const float* in1, const float* in2, float* out1, float* out2, int count) {
    PackedChain c(*s.oversampler);
    const Controls k(s);
    const float4 aUp0 = c.up0.a, aUp1 = c.up1.a, aDown1 = c.down1.a, aDown0 = c.down0.a;
    float4 up0x1 = c.up0.x1, up0y1 = c.up0.y1, up1y1 = c.up1.y1;
    float4 down1x1 = c.down1.x1, down1y1 = c.down1.y1, down0x1 = c.down0.x1, down0y1 = c.down0.y1;
    // Curved high-rate pairs (r1 | r2), (r3 | r4) of the last kRing samples.
    constexpr int kRing = 4;
    float4 curved[2 * kRing];

    auto slot = [&](int i) { return curved + 2 * (i & (kRing - 1)); };

    auto up = [&](int i, float4* r) {
        const float4 x = stereoIn(in1, in2, i);
        const float4 g = k.drive * x + k.bias;
        const float4 gg = lowHalves(g, g);
        const float4 u = allPass(aUp0, gg, up0x1, up0y1);  // (u1 | u2)
        const float4 u1 = lowHalves(u, u), u2 = highHalves(u, u);
        // Each high-rate section sees u1 before u2.
        const float4 v12 = allPass(aUp1, u1, highHalves(up0y1, up0y1), up1y1);
        const float4 v34 = allPass(aUp1, u2, u1, v12);
        up0x1 = gg;
        up0y1 = u;
        up1y1 = v34;
        r[0] = clipCurve<Mode>(v12);
        r[1] = clipCurve<Mode>(v34);
    };

    // Reads sample i's dry input just before writing sample i; the way up has read ahead
    // already, so the outputs may be the input buffers.
    auto downAndMix = [&](int i, const float4* r) {
        const float4 p12 = r[0], p34 = r[1];
        const float4 p = allPass(aDown1, p12, down1x1, down1y1);  // (B(r1) | A(r2))
        const float4 q = allPass(aDown1, p34, p12, p);            // (B(r3) | A(r4))
        down1x1 = p34;
        down1y1 = q;
        const float4 d = lowHalves(p, q) + highHalves(p, q);    // (d1 | d2)
        const float4 e = allPass(aDown0, d, down0x1, down0y1);  // (B(d1) | A(d2))
        down0x1 = d;
        down0y1 = e;
        const float4 y = e + highHalves(e, e);
        const float4 out = ((y * k.outputScale) * k.wet) * k.compensation + k.dry * stereoIn(in1, in2, i);
        stereoOut(out, out1, out2, i);
    };

    up(0, slot(0));
    if (count > 1) up(1, slot(1));
    for (int i = 2; i < count; ++i) {
        up(i, slot(i));
        downAndMix(i - 2, slot(i - 2));
    }
    if (count > 1) downAndMix(count - 2, slot(count - 2));
    downAndMix(count - 1, slot(count - 1));

    c.up0.x1 = up0x1;
    c.up0.y1 = up0y1;
    c.up1.x1 = highHalves(up0y1, up0y1);
    c.up1.y1 = up1y1;
    c.down1.x1 = down1x1;
    c.down1.y1 = down1y1;
    c.down0.x1 = down0x1;
    c.down0.y1 = down0y1;
    if (!c.finite()) c.clear();
    c.storeTo(*s.oversampler);
    const float4* last = slot(count - 1);
    storeOversampled(s, last[0], last[1]);
}

void runBlockOfMode(ClipperState& s, int mode, const float* in1, const float* in2, float* out1, float* out2,
                    int count) {
    switch (mode) {
        case kModeSimple:
            runBlock<kModeSimple>(s, in1, in2, out1, out2, count);
            break;
        case kModeFold:
            runBlock<kModeFold>(s, in1, in2, out1, out2, count);
            break;
        case kModeSine:
            runBlock<kModeSine>(s, in1, in2, out1, out2, count);
            break;
        case kModeInvSqrt:
            runBlock<kModeInvSqrt>(s, in1, in2, out1, out2, count);
            break;
        case kModeSqrAbs:
            runBlock<kModeSqrAbs>(s, in1, in2, out1, out2, count);
            break;
        case kModeClip:
            runBlock<kModeClip>(s, in1, in2, out1, out2, count);
            break;
        default:
            for (int i = 0; i < count; ++i) {
                out1[i] = in1[i];
                out2[i] = in2[i];
            }
            break;
    }
}

}  // namespace

ClipperState* ClipperState::create() { return new (std::nothrow) ClipperState; }

void ClipperState::destroy(ClipperState* state) {
    if (!state) return;
    Oversampler::destroy(state->oversampler);
    delete state;
}

bool ClipperState::build() {
    Oversampler::destroy(oversampler);
    oversampler = Oversampler::create(kOversampling);
    outputScale = float4(kOutputScale);
    bias = float4(kBias);
    compensation = float4::zero();
    drive = float4(1.0f);
    wet = float4::zero();
    dry = float4(1.0f);
    for (float4& v : oversampled) v = float4::zero();
    return oversampler != nullptr;
}

void ClipperState::updateClipControls(float amount, float dryWet) {
    const float a2 = amount * amount;
    const float a3 = a2 * amount;
    drive = float4(a3 * 216.0f + 1.0f);

    // Written so that NaN falls through to 0.
    const float w = dryWet > 0.0f ? (dryWet > 1.0f ? 1.0f : dryWet) : 0.0f;
    wet = float4(w);
    dry = float4(1.0f - w);

    compensation = float4(((a2 * 3.7343f - a3 * 1.4802f) - amount * 3.1307f + 1.2f) * 0.5f);
}

void ClipperState::clipStep(int mode, float in1, float in2, float& out1, float& out2) {
    clipBlock(mode, &in1, &in2, &out1, &out2, 1);
}

void ClipperState::clipBlock(int mode, const float* in1, const float* in2, float* out1, float* out2, int count) {
    if (count <= 0) return;
    runBlockOfMode(*this, built() ? mode : -1, in1, in2, out1, out2, count);
}

}  // namespace clipper
}  // namespace tq
