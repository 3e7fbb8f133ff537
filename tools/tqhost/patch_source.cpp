/*
 * Fills the source's block for one stretch of frames, either by copying one channel of an audio
 * file or by synthesising a sine, saw, noise or impulse, and leaves 0 in every frame outside the
 * from/until window. The file is read into the scratch fileBlock_ and then copied out. phase_
 * carries over from one call to the next, so blocks must be rendered in frame order for waveforms
 * to stay continuous. liveAt answers whether signal is still ahead at time t.
 */
#include "patch_source.h"

#include <algorithm>
#include <cmath>

#include "patch_error.h"

namespace tqtool {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

void SignalSource::render(long long startFrame, int n, double rate) {
    // Start from silence, so frames outside the window, frames past the file's end, and unknown
    // types all stay at 0.
    block.assign(static_cast<size_t>(n), 0.0f);
    if (type == "file") {
        const int channels = file->channels();
        fileBlock_.assign(static_cast<size_t>(n) * channels, 0.0f);
        std::string error;
        long long got = 0;
        // A read may return fewer frames than asked for, so keep reading until n frames arrive; 0
        // means the file has ended and a negative count is an error.
        while (got < n) {
            const long long r = file->read(fileBlock_.data() + got * channels, n - got, error);
            if (r < 0) throw PatchError{"source " + name + ": " + error};
            if (r == 0) break;
            got += r;
        }
        for (long long i = 0; i < got; ++i) {
            const double t = static_cast<double>(startFrame + i) / rate;
            // Frames are interleaved, so channel c of frame i sits at i * channels + c; for
            // stereo, the right channel of frame 3 is index 7.
            if (t >= from && t < until) block[i] = fileBlock_[static_cast<size_t>(i) * channels + channel];
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(startFrame + i) / rate;
        // Outside the window phase_ does not advance, so the waveform resumes from where it
        // stopped rather than jumping ahead.
        if (t < from || t >= until) continue;
        float v = 0.0f;
        if (type == "sine") {
            v = static_cast<float>(level * std::sin(2 * kPi * phase_));
        } else if (type == "saw") {
            v = static_cast<float>(level * (2.0 * phase_ - 1.0));
        } else if (type == "noise") {
            v = static_cast<float>(level * std::uniform_real_distribution<double>(-1.0, 1.0)(rng_));
        } else if (type == "impulse") {
            // The impulse is one sample at the frame nearest to `from`; at 48000 Hz with from =
            // 0.5 that is frame 24000.
            v = (startFrame + i == static_cast<long long>(std::llround(from * rate))) ? static_cast<float>(level)
                                                                                      : 0.0f;
        }
        block[i] = v;
        phase_ += frequency / rate;
        // Dropping the whole part keeps phase_ in [0, 1); 440 Hz at 48000 Hz adds about 0.00917
        // per frame.
        phase_ -= std::floor(phase_);
    }
}

bool SignalSource::liveAt(double t) const {
    // A file source ends at the earlier of until and the file's length in seconds, and a silence
    // source is never live.
    const double end =
        type == "file" ? std::min(until, static_cast<double>(file->frames()) / file->sampleRate()) : until;
    return type != "silence" && t < end;
}

}  // namespace tqtool
