// HostTempo: the host's tempo times 0.1 on one output, polled every 128 process calls and
// held between changes.
#pragma once

#include "held_value_output.h"
#include "pin_table.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = static_cast<int32_t>(0xE024C8FE);
    static constexpr int32_t kPollPeriod = 128;     // process calls between polls
    static constexpr float kTempoScale = 0.1f;      // 120 BPM reads 12.0
    static constexpr float kFallbackValue = 10.0f;  // no time info, or a tempo of 0

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override = default;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;

    void processTempo(int32_t offset, int32_t count);

    float heldValue() const { return tempoOutput_.value(); }

private:
    HeldValueOutput tempoOutput_;
    int32_t pollCounter = 0;
};
