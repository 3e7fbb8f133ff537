// tqhost diff: null-tests two renders. The peak of the difference, in dB relative to full
// scale (1.0), must stay at or below the tolerance.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_file.h"
#include "commands.h"

namespace tqtool {

namespace {
double toDb(double x) { return x > 0.0 ? 20.0 * std::log10(x) : -999.0; }
}  // namespace

int runDiff(const DiffCommand& c) {
    AudioData a, b;
    std::string error;
    if (!readAudio(c.a, a, error) || !readAudio(c.b, b, error)) {
        std::fprintf(stderr, "tqhost: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (a.channels != b.channels || a.sampleRate != b.sampleRate || a.frames != b.frames) {
        std::printf("differ: %s is %d ch, %d Hz, %lld frames; %s is %d ch, %d Hz, %lld frames\n", c.a.c_str(), a.channels,
                    a.sampleRate, a.frames, c.b.c_str(), b.channels, b.sampleRate, b.frames);
        return kExitCheckFailed;
    }
    double peak = 0.0, energy = 0.0, refPeak = 0.0;
    size_t at = 0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const double d = static_cast<double>(a.samples[i]) - b.samples[i];
        if (!(std::fabs(d) <= peak)) {  // a NaN counts as the largest difference
            peak = std::isnan(d) ? INFINITY : std::fabs(d);
            at = i;
        }
        energy += d * d;
        refPeak = std::max(refPeak, static_cast<double>(std::fabs(a.samples[i])));
    }
    const double rms = a.samples.empty() ? 0.0 : std::sqrt(energy / static_cast<double>(a.samples.size()));
    const bool same = toDb(peak) <= c.toleranceDb;
    std::printf("%s: peak difference %.1f dB at frame %zu channel %zu, rms difference %.1f dB (reference peak %.1f dB, tolerance %.1f dB)\n",
                same ? "match" : "differ", toDb(peak), a.channels ? at / a.channels : 0, a.channels ? at % a.channels : 0,
                toDb(rms), toDb(refPeak), c.toleranceDb);
    return same ? kExitOk : kExitCheckFailed;
}

}  // namespace tqtool
