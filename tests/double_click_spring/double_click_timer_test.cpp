// The double-click timer on its own: windows from the rate and from the pin, and the
// two-state machine counted in whole calls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "double_click_timer.h"

namespace {

// 0.35 s at 44100 Hz is 15435 samples, and the expected 15434 is one less; likewise 16800 becomes
// 16799 at 48 kHz and 33600 becomes 33599 at 96 kHz; a rate of 0 gives 0.
TEST(DoubleClickWindow, DefaultIsJustUnderPointThreeFiveSeconds) {
    EXPECT_EQ(DoubleClickTimer::defaultWindow(44100.0f), 15434);  // not 15435
    EXPECT_EQ(DoubleClickTimer::defaultWindow(48000.0f), 16799);  // not 16800
    EXPECT_EQ(DoubleClickTimer::defaultWindow(96000.0f), 33599);
    EXPECT_EQ(DoubleClickTimer::defaultWindow(0.0f), 0);
}

// windowFromPin truncates value times rate to whole samples before multiplying by 10; truncation
// goes toward zero, so -0.035 at 44100 gives -15430, and 0.00001 gives 0.
TEST(DoubleClickWindow, FromThePinTruncatesBeforeTheFactorTen) {
    struct Case {
        float value, rate;
        int32_t window;
    };
    const Case cases[] = {
        {0.035f, 44100.0f, 15430},  // 1543.5 -> 1543 -> 15430
        {0.035f, 48000.0f, 16800},   {0.1f, 44100.0f, 44100}, {0.0f, 44100.0f, 0},
        {-0.035f, 44100.0f, -15430}, {0.00001f, 44100.0f, 0},  // 0.441 samples truncate to 0
    };
    for (const Case& c : cases) EXPECT_EQ(DoubleClickTimer::windowFromPin(c.value, c.rate), c.window) << c.value;
}

// 10000 at 44100 Hz is 441e6 samples, and times 10 that is 4.41e9, beyond the int32 maximum of
// about 2.147e9, so the result clamps; NaN maps to 0 rather than to either limit.
TEST(DoubleClickWindow, HugeAndNotANumberValuesSaturate) {
    const int32_t max = std::numeric_limits<int32_t>::max();
    const int32_t min = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(DoubleClickTimer::windowFromPin(1e9f, 44100.0f), max);
    EXPECT_EQ(DoubleClickTimer::windowFromPin(10000.0f, 44100.0f), max);  // 441e6 samples, times 10
    EXPECT_EQ(DoubleClickTimer::windowFromPin(-1e9f, 44100.0f), min);
    EXPECT_EQ(DoubleClickTimer::windowFromPin(INFINITY, 44100.0f), max);
    EXPECT_EQ(DoubleClickTimer::windowFromPin(std::nanf(""), 44100.0f), 0);
    EXPECT_EQ(DoubleClickTimer::defaultWindow(INFINITY), max);
}

class Timer : public ::testing::Test {
protected:
    // Each test starts from a 100-sample window, with the state as a default-constructed timer
    // leaves it.
    void SetUp() override { timer.setWindow(100); }
    DoubleClickTimer timer;
};

// count returns whether the wait ran out; 64 plus 35 is 99, still short of 100, so the second
// press is reported as a double click, which disarms the timer and clears elapsed.
TEST_F(Timer, SecondPressInsideTheWindowIsADoubleClick) {
    EXPECT_FALSE(timer.press());
    EXPECT_TRUE(timer.armed());
    EXPECT_FALSE(timer.count(64));
    EXPECT_FALSE(timer.count(35));  // 99 < 100
    EXPECT_TRUE(timer.press());
    EXPECT_FALSE(timer.armed());
    EXPECT_EQ(timer.elapsed(), 0);  // every wait starts from 0
}

// The wait ends when elapsed reaches the window, not only when it passes it: 64 plus 36 is exactly
// 100.
TEST_F(Timer, WaitRunsOutAtTheBlockThatReachesTheWindow) {
    timer.press();
    EXPECT_FALSE(timer.count(64));
    EXPECT_TRUE(timer.count(36));  // exactly 100
    EXPECT_FALSE(timer.armed());
    EXPECT_EQ(timer.elapsed(), 0);
    EXPECT_FALSE(timer.press());  // arms again
    EXPECT_TRUE(timer.armed());
}

// The double click at 90 clears elapsed, so the next wait counts 90 from 0 and stays armed.
TEST_F(Timer, LeftoverSamplesDoNotShortenTheNextWait) {
    timer.press();
    timer.count(90);
    EXPECT_TRUE(timer.press());
    timer.press();
    EXPECT_FALSE(timer.count(90));  // would run out if 90 were left over
    EXPECT_TRUE(timer.armed());
}

// With a window of 0 or less, any count ends the wait; two presses before any count still form a
// double click.
TEST_F(Timer, WindowOfZeroOrLessEndsAtTheFirstCall) {
    for (int32_t window : {0, -1, std::numeric_limits<int32_t>::min()}) {
        timer.setWindow(window);
        timer.reset();
        timer.press();
        EXPECT_TRUE(timer.count(1)) << window;
        EXPECT_FALSE(timer.armed()) << window;
        // A second press before any call still counts.
        timer.press();
        EXPECT_TRUE(timer.press()) << window;
    }
}

// Adding 2^20 to max minus 1 would overflow int32; elapsed clamps at the maximum instead, which
// reaches the window of max, so the wait ends.
TEST_F(Timer, ElapsedSaturatesInsteadOfOverflowing) {
    timer.setWindow(std::numeric_limits<int32_t>::max());
    timer.press();
    EXPECT_FALSE(timer.count(std::numeric_limits<int32_t>::max() - 1));
    EXPECT_TRUE(timer.count(1 << 20));
    EXPECT_FALSE(timer.armed());
}

// setWindow keeps the armed state and the 50 elapsed samples; one more sample makes 51, past the
// new window of 40, so the wait ends.
TEST_F(Timer, NewWindowLeavesTheStateAlone) {
    timer.press();
    timer.count(50);
    timer.setWindow(40);
    EXPECT_TRUE(timer.armed());
    EXPECT_EQ(timer.elapsed(), 50);
    EXPECT_TRUE(timer.count(1));
}

}  // namespace
