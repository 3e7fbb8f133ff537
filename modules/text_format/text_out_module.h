// Audio side of the text formatter: forwards the input value to the user-interface object
// while the trigger is on, once for a settled input and every fourth block for a streaming one.
// It never formats text; that is the user-interface object's work.
#pragma once

#include <cstdint>

#include "pin_table.h"
#include "tq_module_base.h"

class TextOutModule : public TQModule_base {
public:
    static constexpr int32_t kMagic = 0x2AE8C308;
    static constexpr uint32_t kStreamingPeriod = 4;  // blocks between two values of a stream

    TextOutModule(HostCallback callback, int32_t hostHandle);
    ~TextOutModule() override = default;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;
    void onPinStatusChanged(TQPin& pin) override;
    void onGuiMessage(int32_t id, int32_t size, void* data) override;

    void processSleeping(int32_t offset, int32_t count);
    void processSingleSend(int32_t offset, int32_t count);
    void processStreamingSend(int32_t offset, int32_t count);

    bool started() const { return started_; }
    bool sending() const { return sending_; }

private:
    // The first call only starts the initialise exchange; later ones pick the send process
    // from the status of "Value".
    void valueStatusChanged();
    void sendValue(int32_t offset);

    // Pin variables. Only the value buffer is read here; the others are named in the pin table
    // because the host expects a variable for them.
    void* textInField_ = nullptr;
    void* textOutField_ = nullptr;
    int16_t modeField_ = 0;
    float* valueBuffer_ = nullptr;

    bool started_ = false;
    bool sending_ = false;
};
