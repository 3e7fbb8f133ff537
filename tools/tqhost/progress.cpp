/*
 * Rewrites a single line on standard error, using a carriage return, while a render runs, and only
 * when standard error is a terminal. update throttles itself. finish ends the line, and the
 * destructor calls finish so the terminal is not left mid-line.
 */
#include "progress.h"

#include <unistd.h>

#include <algorithm>

namespace tqtool {

// total_ is at least 1, so the percentage never divides by zero.
Progress::Progress(long long totalFrames, double sampleRate)
    : shown_(isatty(STDERR_FILENO) != 0), total_(std::max(totalFrames, 1LL)), rate_(sampleRate), start_(Clock::now()),
      last_(start_) {}

Progress::~Progress() { finish(); }

void Progress::update(long long framesDone, long long clipped) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    // Redraws at most every 200 ms, but always draws once the last frame is done.
    if (now - last_ < std::chrono::milliseconds(200) && framesDone < total_) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double audio = static_cast<double>(framesDone) / rate_;
    const double speed = elapsed > 0.0 ? audio / elapsed : 0.0;
    const double remaining = speed > 0.0 ? static_cast<double>(total_ - framesDone) / rate_ / speed : 0.0;
    std::fprintf(stderr, "\r%3d%%  elapsed %.1f s  remaining %.1f s  %.1fx real time  %lld clipped   ",
                 static_cast<int>(100 * framesDone / total_), elapsed, remaining, speed, clipped);
    printed_ = true;
}

void Progress::finish() {
    if (printed_) std::fprintf(stderr, "\n");
    printed_ = false;
}

}  // namespace tqtool
