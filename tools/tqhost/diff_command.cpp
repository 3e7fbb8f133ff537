// tqhost diff: null-tests two renders. The peak of the difference, in dB relative to full
// scale (1.0), must stay at or below the tolerance. A file with NaN or infinite samples never
// matches; when the two differ only by gain, polarity or a time offset, the tool says so.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_file.h"
#include "commands.h"

namespace tqtool {

namespace {

double toDb(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -999.0; }

// The first NaN or infinite sample, as "NaN at frame F channel C"; empty when there is none.
std::string firstNonFinite(const AudioData& d) {
    for (std::size_t i = 0; i < d.samples.size(); ++i) {
        const float v = d.samples[i];
        if (std::isfinite(v)) continue;
        return std::string(std::isnan(v) ? "NaN"
                           : v > 0       ? "+infinity"
                                         : "-infinity") +
               " at frame " + std::to_string(i / d.channels) + " channel " + std::to_string(i % d.channels);
    }
    return std::string();
}

long long onset(const AudioData& d) {
    float peak = 0.0f;
    for (float v : d.samples) peak = std::max(peak, std::fabs(v));
    if (peak == 0.0f) return -1;
    for (std::size_t i = 0; i < d.samples.size(); ++i)
        if (std::fabs(d.samples[i]) > 0.001f * peak) return static_cast<long long>(i / d.channels);
    return -1;
}

// Explains a difference as B = g * A shifted by `lag` frames, when that leaves nothing above the
// tolerance: the lag from where each file's sound begins, the gain from a least-squares fit.
std::string explain(const AudioData& a, const AudioData& b, double toleranceDb) {
    if (a.channels != b.channels) return std::string();
    const long long oa = onset(a), ob = onset(b);
    if (oa < 0 || ob < 0) return std::string();
    const long long lag = ob - oa;  // B later when positive
    const int ch = a.channels;
    auto bAt = [&](long long frame, int c) {
        const long long f = frame + lag;
        return f >= 0 && f < b.frames ? static_cast<double>(b.samples[static_cast<std::size_t>(f * ch + c)]) : 0.0;
    };
    double ab = 0.0, aa = 0.0;
    for (long long f = 0; f < a.frames; ++f)
        for (int c = 0; c < ch; ++c) {
            const double x = a.samples[static_cast<std::size_t>(f * ch + c)];
            ab += x * bAt(f, c);
            aa += x * x;
        }
    if (aa == 0.0) return std::string();
    const double g = ab / aa;
    const double limit = std::pow(10.0, toleranceDb / 20.0);
    // Every frame of either file must be explained, those outside the overlap included.
    for (long long f = std::min(0LL, -lag); f < std::max(a.frames, b.frames - lag); ++f)
        for (int c = 0; c < ch; ++c) {
            const double x = f >= 0 && f < a.frames ? a.samples[static_cast<std::size_t>(f * ch + c)] : 0.0;
            if (std::fabs(bAt(f, c) - g * x) > limit) return std::string();
        }
    std::string what;
    auto add = [&](const std::string& s) { what += (what.empty() ? "" : ", ") + s; };
    if (g < 0.0) add("polarity (inverted)");
    if (std::fabs(toDb(std::fabs(g))) > 0.01) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "gain (B is %+.2f dB of A)", toDb(std::fabs(g)));
        add(buf);
    }
    if (lag != 0)
        add("time offset (B is " + std::to_string(std::llabs(lag)) + " frame(s) " + (lag > 0 ? "later" : "earlier") +
            ")");
    return what;
}

}  // namespace

int runDiff(const DiffCommand& c) {
    AudioData a, b;
    std::string error;
    if (!readAudio(c.a, a, error) || !readAudio(c.b, b, error)) {
        std::fprintf(stderr, "tqhost: %s\n", error.c_str());
        return kExitBadInput;
    }
    for (const auto* file : {&a, &b}) {
        const std::string bad = firstNonFinite(*file);
        if (!bad.empty()) {
            std::printf("differ: %s has %s\n", (file == &a ? c.a : c.b).c_str(), bad.c_str());
            return kExitCheckFailed;
        }
    }
    if (a.channels != b.channels || a.sampleRate != b.sampleRate || a.frames != b.frames) {
        std::printf("differ: %s is %d ch, %d Hz, %lld frames; %s is %d ch, %d Hz, %lld frames\n", c.a.c_str(),
                    a.channels, a.sampleRate, a.frames, c.b.c_str(), b.channels, b.sampleRate, b.frames);
        if (a.sampleRate == b.sampleRate) {
            const std::string why = explain(a, b, c.toleranceDb);
            if (!why.empty()) std::printf("they differ only by %s\n", why.c_str());
        }
        return kExitCheckFailed;
    }
    double peak = 0.0, energy = 0.0, refPeak = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = static_cast<double>(a.samples[i]) - b.samples[i];
        if (std::fabs(d) > peak) {
            peak = std::fabs(d);
            at = i;
        }
        energy += d * d;
        refPeak = std::max(refPeak, static_cast<double>(std::fabs(a.samples[i])));
    }
    const double rms = a.samples.empty() ? 0.0 : std::sqrt(energy / static_cast<double>(a.samples.size()));
    const bool same = toDb(peak) <= c.toleranceDb;
    std::printf(
        "%s: peak difference %.1f dB at frame %zu channel %zu, rms difference %.1f dB (reference peak %.1f dB, "
        "tolerance %.1f dB)\n",
        same ? "match" : "differ", toDb(peak), a.channels ? at / a.channels : 0, a.channels ? at % a.channels : 0,
        toDb(rms), toDb(refPeak), c.toleranceDb);
    if (!same) {
        const std::string why = explain(a, b, c.toleranceDb);
        if (!why.empty()) std::printf("they differ only by %s\n", why.c_str());
    }
    return same ? kExitOk : kExitCheckFailed;
}

}  // namespace tqtool
