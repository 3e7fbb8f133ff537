// A one-line progress report for long renders, on a terminal only: elapsed and remaining time,
// speed in multiples of real time, and how many samples went beyond full scale.
#pragma once

#include <chrono>
#include <cstdio>

namespace tqtool {

class Progress {
public:
    // Shown when standard error is a terminal; silent otherwise (logs, pipes, tests).
    Progress(long long totalFrames, double sampleRate);
    ~Progress();
    void update(long long framesDone, long long clipped);
    void finish();

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    long long total_;
    double rate_;
    Clock::time_point start_, last_;
    bool printed_ = false;
};

}  // namespace tqtool
