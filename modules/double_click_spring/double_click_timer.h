// Double-click detection in samples: a press arms the timer, a second press inside the window
// is a double click, and a wait that runs past the window disarms it. The window is counted in
// whole process calls (elapsed grows by each call's sample count).
#pragma once

#include <cstdint>

class DoubleClickTimer {
public:
    static constexpr float kDefaultSeconds = 0.35f;
    static constexpr double kSecondsPerUnit = 10.0;  // a pin value of 0.035 is 0.35 s

    // 0.35 s at the rate; 0.35 in single precision is slightly below 0.35, so 44100 Hz gives
    // 15434, not 15435.
    static int32_t defaultWindow(float sampleRate);
    // A "DoubleClick Time" value: value times rate, truncated, then times 10 (0.035 at
    // 44100 Hz gives 15430). Saturates at the int32 range; NaN gives 0.
    static int32_t windowFromPin(float value, float sampleRate);

    void setWindow(int32_t samples) { window_ = samples; }
    void reset() {
        armed_ = false;
        elapsed_ = 0;
    }

    // True when this press completes a double click; the timer is then idle again with
    // elapsed cleared, so every wait starts from 0. Otherwise the press arms it.
    bool press();
    // One call of the counting process; true when the wait has run out (idle again).
    bool count(int32_t samples);

    bool armed() const { return armed_; }
    int32_t window() const { return window_; }
    int32_t elapsed() const { return elapsed_; }

private:
    bool armed_ = false;
    int32_t window_ = 0;
    int32_t elapsed_ = 0;
};
