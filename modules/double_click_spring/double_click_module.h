// Audio side of the double-click spring: times the presses that the user-interface object
// reports and tells it of a double click. It sleeps except while waiting for a second press.
#pragma once

#include <cstdint>

#include "double_click_timer.h"
#include "pin_table.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = 0x0111C005;

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override = default;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;
    void onPinStatusChanged(TQPin& pin) override;
    void onGuiMessage(int32_t id, int32_t size, void* data) override;

    void processSleeping(int32_t offset, int32_t count);
    void processCounting(int32_t offset, int32_t count);

    const DoubleClickTimer& timer() const { return timer_; }

private:
    DoubleClickTimer timer_;
    float springValueField_ = 0.0f;  // named in the pin table; the user-interface side reads the pin
    float* timeBuffer_ = nullptr;
};
