/*
 * Derives both ladder filters' coefficients from their cutoff, resonance, drive and mode controls,
 * and runs their shared four-lane loop one sample at a time. setCutoff and setResonance write
 * scalar per-filter values that reach the lanes only through storeVectors. setResonance reads the
 * rs that setCutoff left, so the order must be cutoff, then resonance, then storeVectors. setDrive
 * writes its vectors directly, and recoverNonFinite zeroes the loop state after a blow-up.
 */
#include "dual_ladder_filter.h"

#include <cmath>

#include "ladder_kernel.h"

namespace tq {

namespace {

// An out-of-range mode becomes -1, which matches no tap case: tap returns zero for that filter,
// and processBlock gives it no lane mask.
int16_t validOr(int v, int count) { return v >= 0 && v < count ? static_cast<int16_t>(v) : int16_t{-1}; }

// (filter 2, filter 2, filter 1, filter 1) in lanes 0 to 3.
float4 perFilter(float f1, float f2) { return float4(f2, f2, f1, f1); }

}  // namespace

void DualLadderFilter::init(float sampleRate) {
    // A host that never set a rate (or set nonsense) gets the default rather than NaN coefficients.
    if (!(sampleRate > 0.0f) || !std::isfinite(2.0f * sampleRate)) sampleRate = 44100.0f;
    fs2_ = 2.0f * sampleRate;
    range_.init(fs2_);

    ceilCut_ = kCeiling;
    // The ceiling's coefficients are worked out once here, so any setCutoff above kCeiling reuses
    // them without a lookup.
    const float dCeil = lookupPole(kCeiling);
    ceilG_ = 1.0f - dCeil;
    ceilRs_ = resonanceScaleOf(dCeil);

    s1_ = s2_ = s3_ = s4_ = float4::zero();
    t1_ = t2_ = t3_ = t4_ = float4::zero();
    g_ = float4::zero();

    drive_ = float4(1.0f);
    driveComp_ = float4(1.0f);
    bias_ = float4(kBias);

    tapMode1_ = tapMode2_ = kTapLP;
    inputMode1_ = inputMode2_ = kInputA;
    steep1_ = steep2_ = true;
    fiveStage_ = false;

    // Both filters start at cutoff 0.5 with the low-pass compensation of 1.2 and a feedback of 0.5
    // times rs, and are then packed into the lanes.
    const float d = lookupPole(0.5f);
    c1_ = c2_ = 0.5f;
    g1_ = g2_ = 1.0f - d;
    rs1_ = rs2_ = resonanceScaleOf(d);
    comp1_ = comp2_ = 1.2f;
    k1_ = k2_ = 0.5f * rs1_;
    storeVectors();
}

void DualLadderFilter::setModes(int tapMode1, int inputMode1, bool steep1, int tapMode2, int inputMode2, bool steep2,
                                bool fiveStage) {
    tapMode1_ = validOr(tapMode1, 4);
    tapMode2_ = validOr(tapMode2, 4);
    inputMode1_ = validOr(inputMode1, 3);
    inputMode2_ = validOr(inputMode2, 3);
    steep1_ = steep1;
    steep2_ = steep2;
    fiveStage_ = fiveStage;
}

float DualLadderFilter::resonanceScaleOf(float d) {
    // A cubic in d, evaluated in Horner form: d = 0 gives 3 * 0.2948 = 0.8844, and d = 1 gives
    // about 2.944.
    return 3.0f * (((2.741973f * d - 6.303611f) * d + 4.248185f) * d + 0.2948f);
}

float DualLadderFilter::compensationFor(int tapMode, bool steep, float cut, float& rs) {
    switch (tapMode) {
        case kTapLP:
            return 1.2f;
        case kTapBP:
            if (!steep) return 1.5f;
            // Above 0.75 a quadratic in cut replaces the constant 3.0: cut 0.75 gives about 3.06,
            // and cut 1.0 gives 3 * 3.7 = 11.1.
            return cut > 0.75f ? 3.0f * (41.1f * (cut * cut) - 61.2f * cut + 23.8f) : 3.0f;
        case kTapHP:
            if (cut > 0.4f) return steep ? cut + 0.6f : 2.0f * cut + 0.2f;
            // Low high-pass cutoffs tame the feedback instead of raising the level.
            if (cut < 0.4f) rs *= 0.5f * cut + 0.8f;
            // At exactly 0.4 neither test passes, so rs is untouched and comp is 1.0; at cut 0.2,
            // rs is scaled by 0.9.
            return 1.0f;
        default:
            return 1.0f;
    }
}

void DualLadderFilter::setCutoff(int filter, float v, bool force) {
    if (filter != 1 && filter != 2) return;
    float& last = filter == 1 ? c1_ : c2_;
    // force recomputes even an unchanged value, which matters because compensation also depends on
    // tap mode and steepness. A NaN never equals last, so it is always applied.
    if (!force && v == last) return;
    last = v;

    float g, rs, cut;
    // Above the ceiling, cut is reported to the compensation as kCeiling, so the band-pass and
    // high-pass levels stop growing there.
    if (v > kCeiling) {
        g = ceilG_;
        rs = ceilRs_;
        cut = ceilCut_;
    } else {
        const float d = lookupPole(v);
        g = 1.0f - d;
        rs = resonanceScaleOf(d);
        cut = v;
    }
    const bool st = filter == 1 ? steep1_ : steep2_;
    // rs is passed by reference because a high-pass cutoff below 0.4 scales it before it is
    // stored.
    const float comp = compensationFor(filter == 1 ? tapMode1_ : tapMode2_, st, cut, rs);
    (filter == 1 ? g1_ : g2_) = g;
    (filter == 1 ? rs1_ : rs2_) = rs;
    (filter == 1 ? comp1_ : comp2_) = comp;
}

void DualLadderFilter::setResonance(int filter, float r) {
    if (filter != 1 && filter != 2) return;
    // Written so that NaN gives no feedback.
    const float clamped = r > 5.0f ? 5.0f : (r >= 0.0f ? r : 0.0f);
    if (filter == 1)
        k1_ = rs1_ * clamped;
    else
        k2_ = rs2_ * clamped;
}

void DualLadderFilter::setDrive(float drive1, float drive2) {
    if (tapMode1_ == kTapBypass) drive1 = 1.0f;
    if (tapMode2_ == kTapBypass) drive2 = 1.0f;
    // max() returns its second operand for NaN, so a NaN drive becomes unity.
    drive_ = min(max(perFilter(drive1, drive2), float4(1.0f)), float4(1000.0f));
    // Drive compensation falls as drive rises: drive 1 gives 5/5 = 1, drive 6 gives 5/10 = 0.5,
    // and drive 1000 gives 5/1004.
    driveComp_ = float4(5.0f) / ((drive_ - float4(1.0f)) + float4(5.0f));
}

void DualLadderFilter::storeVectors() {
    g_ = perFilter(g1_, g2_);
    k_ = perFilter(k1_, k2_);
    comp_ = perFilter(comp1_, comp2_);
}

LadderTick DualLadderFilter::tick(float4 in) {
    ladder::State st = loopState();
    const ladder::Coefs c(g_, k_);
    // The bias is added after the drive, so the drive does not scale it.
    const float4 x = in * drive_ + bias_;
    const float4 xHalf = x * float4(0.5f);
    float4 u;
    // Each branch runs two passes per input sample for the 2x loop, and only the second pass's
    // feedback-subtracted input is kept as u.
    if (fiveStage_) {
        ladder::pass<true>(st, c, x, xHalf);
        u = ladder::pass<true>(st, c, x, xHalf);
    } else {
        ladder::pass<false>(st, c, x, xHalf);
        u = ladder::pass<false>(st, c, x, xHalf);
    }
    keepLoopState(st);
    return {x, u};
}

float4 DualLadderFilter::tap(int filter, float4 u, float4 x) const {
    if (filter != 1 && filter != 2) return float4::zero();
    const bool st = filter == 1 ? steep1_ : steep2_;
    switch (filter == 1 ? tapMode1_ : tapMode2_) {
        case kTapLP:
            return st ? s4_ : s2_;
        case kTapBP:
            if (!st) return ladder::bandPass12(s1_, s2_);
            // The steep band-pass reads s4 in the five-stage loop and the saturated t4 otherwise,
            // the same choice the block loop makes.
            return ladder::bandPass24(s2_, s3_, fiveStage_ ? s4_ : t4_);
        case kTapHP:
            if (!st) return ladder::highPass12(s1_, u, driveComp_);
            return ladder::highPass24(s1_, s2_, s3_, u, driveComp_);
        case kTapBypass:
            return x;
        default:
            return float4::zero();
    }
}

float4 DualLadderFilter::scale(int /*filter*/, float4 y, float gain) const {
    // comp and drive compensation already hold each filter's value in its own lanes.
    return y * comp_ * float4(gain) * driveComp_;
}

bool DualLadderFilter::recoverNonFinite() {
    FiniteCheck check;
    check.add(s1_, s2_);
    check.add(s3_, s4_);
    check.add(t1_, t2_);
    check.add(t3_, t4_);
    // Only the loop state is reset; coefficients and drive stay as they are, so processing resumes
    // from silence with the same settings.
    if (check.allFinite()) return false;
    const float4 z = float4::zero();
    s1_ = s2_ = s3_ = s4_ = z;
    t1_ = t2_ = t3_ = t4_ = z;
    return true;
}

float4 DualLadderFilter::section(int i) const {
    switch (i) {
        case 1:
            return s1_;
        case 2:
            return s2_;
        case 3:
            return s3_;
        case 4:
            return s4_;
        default:
            return float4::zero();
    }
}

float4 DualLadderFilter::saturated(int i) const {
    switch (i) {
        case 1:
            return t1_;
        case 2:
            return t2_;
        case 3:
            return t3_;
        case 4:
            return t4_;
        default:
            return float4::zero();
    }
}

}  // namespace tq
