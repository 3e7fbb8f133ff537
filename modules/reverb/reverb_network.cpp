#include "reverb_network.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "float4.h"

namespace tq {
namespace reverb {

namespace {

// Trial division; the starting points are a few hundred, and this runs only in init.
bool isPrime(int n) {
    if (n < 2) return false;
    for (int d = 2; d * d <= n; ++d) {
        if (n % d == 0) return false;
    }
    return true;
}

int smallestPrimeFrom(int start) {
    int n = start;
    while (!isPrime(n)) ++n;
    return n;
}

int scaledLength(float samples44k, float scale) { return static_cast<int>(samples44k * scale); }

// The lines of one kind for both channels, the left ones first: line k is the smallest prime
// from first + step * k at 44.1 kHz, plain on one channel and stretched by spreadFactor on the
// other, the sides alternating with k. Every line is tried even after one failed.
template <class Line>
bool allocateLines(Line* lines, int perChannel, int first, int step, float spreadFactor, float scale) {
    bool ok = true;
    for (int k = 0; k < perChannel; ++k) {
        const int p = smallestPrimeFrom(first + step * k);
        const float spread = static_cast<float>(p) + static_cast<float>(p) * spreadFactor;
        const float plain = static_cast<float>(p);
        const bool even = (k % 2) == 0;
        ok = lines[k].allocate(scaledLength(even ? plain : spread, scale)) && ok;
        ok = lines[perChannel + k].allocate(scaledLength(even ? spread : plain, scale)) && ok;
    }
    return ok;
}

// Four combs of one bank run side by side, one lane each. Reads of a stretch never see its own
// writes (no line is shorter than the stretch), so samples come four at a time along each line;
// a transpose turns them into one vector per sample, where the damping recursion runs across
// the four combs, and a second transpose turns the new line values back.
struct CombQuad {
    float* line[4];
    float4 state, damp1, damp2, feedback;

    explicit CombQuad(CombFilter* c)
        : line{c[0].head(), c[1].head(), c[2].head(), c[3].head()},
          state(c[0].state(), c[1].state(), c[2].state(), c[3].state()),
          damp1(c[0].damp1(), c[1].damp1(), c[2].damp1(), c[3].damp1()),
          damp2(c[0].damp2(), c[1].damp2(), c[2].damp2(), c[3].damp2()),
          feedback(c[0].feedback(), c[1].feedback(), c[2].feedback(), c[3].feedback()) {}

    // Samples i..i+3 of the stretch: adds the four comb outputs to its sums (in comb order; the
    // first bank of a channel starts them from zero) and writes back feed + state * feedback.
    template <bool kFirst>
    TQ_ALWAYS_INLINE void step(int i, const float* feed, float* wet) {
        const float4 eps(kEpsilon);
        float4 y0 = float4::loadu(line[0] + i) + eps;
        float4 y1 = float4::loadu(line[1] + i) + eps;
        float4 y2 = float4::loadu(line[2] + i) + eps;
        float4 y3 = float4::loadu(line[3] + i) + eps;
        float4 sum = kFirst ? float4::zero() : float4::loadu(wet + i);
        sum = sum + y0;
        sum = sum + y1;
        sum = sum + y2;
        sum = sum + y3;
        // Stored at once: eight vector registers on i686 hold the rest only without it.
        sum.storeu(wet + i);
        transpose(y0, y1, y2, y3);
        float4 x = state;
        x = y0 * damp2 + x * damp1;
        float4 w0 = x * feedback;
        x = y1 * damp2 + x * damp1;
        float4 w1 = x * feedback;
        x = y2 * damp2 + x * damp1;
        float4 w2 = x * feedback;
        x = y3 * damp2 + x * damp1;
        float4 w3 = x * feedback;
        state = x;
        transpose(w0, w1, w2, w3);
        const float4 input = float4::loadu(feed + i);
        (input + w0).storeu(line[0] + i);
        (input + w1).storeu(line[1] + i);
        (input + w2).storeu(line[2] + i);
        (input + w3).storeu(line[3] + i);
    }

    void finish(CombFilter* c, int count) const {
        for (int k = 0; k < 4; ++k) {
            c[k].setState(state.lane(k));
            c[k].advance(count);
        }
    }
};

// A bank of each channel over samples offset .. offset + count - 1 of the stretch (count a
// multiple of 4). The two channels' damping recursions do not depend on each other, so the
// processor runs them side by side; one bank after the other, each would wait on its own.
template <bool kFirst>
void runCombBanks(CombFilter* left, ReverbNetwork::Stretch& l, CombFilter* right, ReverbNetwork::Stretch& r, int offset,
                  int count) {
    const float* feedLeft = l.feed + offset;
    float* wetLeft = l.wet + offset;
    const float* feedRight = r.feed + offset;
    float* wetRight = r.wet + offset;
    CombQuad ql(left), qr(right);
    for (int i = 0; i < count; i += 4) {
        ql.step<kFirst>(i, feedLeft, wetLeft);
        qr.step<kFirst>(i, feedRight, wetRight);
    }
    ql.finish(left, count);
    qr.finish(right, count);
}

void copyIntoRing(float* ring, int mask, int at, const float* src, int count) {
    const int first = std::min(count, mask + 1 - at);
    std::memcpy(ring + at, src, sizeof(float) * first);
    std::memcpy(ring, src + first, sizeof(float) * (count - first));
}

void readFromRing(const float* ring, int mask, int at, float gain, float* dst, int count) {
    const int first = std::min(count, mask + 1 - at);
    for (int i = 0; i < first; ++i) dst[i] = ring[at + i] * gain;
    for (int i = first; i < count; ++i) dst[i] = ring[i - first] * gain;
}

}  // namespace

int preDelaySamples(float sampleRate, float value) {
    const float samples = sampleRate * value * 0.01f;
    if (!(samples == samples)) return 0;
    if (samples >= 2147483648.0f) return INT32_MAX;
    if (samples < -2147483648.0f) return INT32_MIN;
    return static_cast<int>(samples);
}

bool ReverbNetwork::init(float sampleRate) {
    release();
    if (!(sampleRate > 0.0f && sampleRate <= kMaxSampleRate)) return false;

    const float scale = sampleRate * 2.2675737e-5f;
    bool ok = allocateLines(combs_, kCombsPerChannel, 700, 150, 0.0714285746f, scale);
    ok = allocateLines(allpasses_, kAllpassesPerChannel, 250, 175, 0.2f, scale) && ok;

    setMix(0.0f);
    setRoomSize(0.5f);
    setPreDelay(0);
    setDamp(0.5f);
    setWidth(1.0f);

    int size = 8192;
    while (static_cast<float>(size) < 0.2f * sampleRate) size *= 2;
    preDelayLeft_.reset(new (std::nothrow) float[size]);
    preDelayRight_.reset(new (std::nothrow) float[size]);
    ok = ok && preDelayLeft_ && preDelayRight_;
    if (!ok) {
        release();
        return false;
    }
    preDelaySize_ = size;
    preDelayMask_ = size - 1;
    writeIndex_ = 0;
    ready_ = true;
    clear();
    return true;
}

void ReverbNetwork::release() {
    for (CombFilter& c : combs_) c.release();
    for (AllpassFilter& a : allpasses_) a.release();
    preDelayLeft_.reset();
    preDelayRight_.reset();
    preDelaySize_ = 0;
    preDelayMask_ = 0;
    writeIndex_ = 0;
    ready_ = false;
}

void ReverbNetwork::setRoomSize(float x) {
    // Feedback of magnitude 1 or more never decays: negative values just above the mapping's
    // pole at -1/6 reach far below -1, values above about 1.014 pass +1. A NaN maps to 0's value.
    float mapped = mapRoomSize(x);
    if (mapped != mapped) mapped = mapRoomSize(0.0f);
    roomSize_ = mapped > kRoomSizeLimit ? kRoomSizeLimit : (mapped < -kRoomSizeLimit ? -kRoomSizeLimit : mapped);
    update();
}

void ReverbNetwork::setDamp(float x) {
    // A negative damping boosts the highs inside the comb loop (its gain passes 1 from a few
    // negative millivolts on in a large room), and from 2.5 on the damping filter itself is
    // unstable: values below 0 behave as 0 and above 1.0 as 1.0. A NaN damps nothing.
    const float mapped = x * 0.4f;
    damp_ = mapped > 0.4f ? 0.4f : (mapped > 0.0f ? mapped : 0.0f);
    update();
}

void ReverbNetwork::setWidth(float x) {
    width_ = x;
    update();
}

void ReverbNetwork::setMix(float x) {
    mix_ = x;
    update();
}

void ReverbNetwork::setPreDelay(int32_t samples) { preDelay_ = std::min(samples, static_cast<int32_t>(preDelayMask_)); }

void ReverbNetwork::update() {
    const float b = 1.0f - mix_;
    dry_ = ((-0.4413f * b - 0.17255f) * b + 1.613419f) * b;
    const float wet = 1.0f - dry_;
    wet1_ = wet * ((width_ + 1.0f) * 0.5f);
    wet2_ = wet * ((1.0f - width_) * 0.5f);
    gain_ = 0.015f;
    for (CombFilter& c : combs_) {
        c.setFeedback(roomSize_);
        c.setDamp(damp_);
    }
}

void ReverbNetwork::clear() {
    if (!ready_) return;
    for (CombFilter& c : combs_) c.clear();
    for (AllpassFilter& a : allpasses_) a.clear();
    std::fill(preDelayLeft_.get(), preDelayLeft_.get() + preDelaySize_, 0.0f);
    std::fill(preDelayRight_.get(), preDelayRight_.get() + preDelaySize_, 0.0f);
}

void ReverbNetwork::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) {
    if (count <= 0) return;
    if (!ready_) {
        std::fill(outLeft, outLeft + count, 0.0f);
        std::fill(outRight, outRight + count, 0.0f);
        return;
    }
    while (count > 0) {
        const int n = std::min(count, kChunk);
        feedPreDelay(inLeft, inRight, n);
        runCombs(n);
        // The last stage of each channel checks the wet signal on its way out.
        FiniteCheck finite;
        AllpassFilter::processChain<kAllpassesPerChannel>(&allpasses_[0], left_.wet, n, finite);
        AllpassFilter::processChain<kAllpassesPerChannel>(&allpasses_[kAllpassesPerChannel], right_.wet, n, finite);
        mixOutput(inLeft, inRight, outLeft, outRight, n);
        if (!finite.allFinite()) recover();
        inLeft += n;
        inRight += n;
        outLeft += n;
        outRight += n;
        count -= n;
    }
}

void ReverbNetwork::feedPreDelay(const float* inLeft, const float* inRight, int count) {
    float* left = preDelayLeft_.get();
    float* right = preDelayRight_.get();
    const int mask = preDelayMask_;
    // Unsigned, so any 32-bit pre-delay wraps through the mask without overflow.
    const int delay = static_cast<int>(static_cast<uint32_t>(preDelay_) & static_cast<uint32_t>(mask));
    const int w = writeIndex_;
    if (delay <= preDelaySize_ - count) {
        // No write of this stretch lands where a read of it still wants an older sample, so the
        // whole stretch is written first and then read.
        copyIntoRing(left, mask, w, inLeft, count);
        copyIntoRing(right, mask, w, inRight, count);
        const int r = (w - delay) & mask;
        readFromRing(left, mask, r, gain_, left_.feed, count);
        readFromRing(right, mask, r, gain_, right_.feed, count);
    } else {
        // The oldest samples are read just before this stretch overwrites them: one at a time.
        for (int i = 0; i < count; ++i) {
            const int at = (w + i) & mask;
            left[at] = inLeft[i];
            right[at] = inRight[i];
            const int r = (at - delay) & mask;
            left_.feed[i] = left[r] * gain_;
            right_.feed[i] = right[r] * gain_;
        }
    }
    writeIndex_ = (w + count) & mask;
}

void ReverbNetwork::runCombs(int count) {
    int done = 0;
    while (done < count) {
        // A stretch ends where the first comb line wraps.
        int n = count - done;
        for (const CombFilter& c : combs_) n = std::min(n, c.remaining());
        const int vectorCount = n & ~3;
        if (vectorCount > 0) runCombQuads(done, vectorCount);
        for (int i = done + vectorCount; i < done + n; ++i) {
            float sumLeft = 0.0f;
            float sumRight = 0.0f;
            for (int k = 0; k < kCombsPerChannel; ++k) {
                sumLeft += combs_[k].process(left_.feed[i]);
                sumRight += combs_[kCombsPerChannel + k].process(right_.feed[i]);
            }
            left_.wet[i] = sumLeft;
            right_.wet[i] = sumRight;
        }
        done += n;
    }
}

void ReverbNetwork::runCombQuads(int offset, int count) {
    // One bank of four combs of each channel per pass over the stretch: two independent
    // recursions side by side, and few enough vectors for i686's eight registers (all four
    // banks at once spilled). The partial sums wait in the wet arrays; each channel still adds
    // its combs in the same order, so the output is the same to the bit.
    runCombBanks<true>(&combs_[0], left_, &combs_[8], right_, offset, count);
    runCombBanks<false>(&combs_[4], left_, &combs_[12], right_, offset, count);
}

void ReverbNetwork::mixOutput(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              int count) const {
    const float4 w1(wet1_), w2(wet2_), d(dry_);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const float4 l = float4::loadu(inLeft + i);
        const float4 r = float4::loadu(inRight + i);
        const float4 wl = float4::loadu(left_.wet + i);
        const float4 wr = float4::loadu(right_.wet + i);
        (w1 * wl + d * l + w2 * wr).storeu(outLeft + i);
        (w1 * wr + d * r + w2 * wl).storeu(outRight + i);
    }
    for (; i < count; ++i) {
        const float l = inLeft[i];
        const float r = inRight[i];
        const float wl = left_.wet[i];
        const float wr = right_.wet[i];
        outLeft[i] = wet1_ * wl + dry_ * l + wet2_ * wr;
        outRight[i] = wet1_ * wr + dry_ * r + wet2_ * wl;
    }
}

void ReverbNetwork::recover() {
    clear();
    for (CombFilter& c : combs_) c.setState(0.0f);
}

}  // namespace reverb
}  // namespace tq
