// One audio-side pin: links a module variable (or the pin's own storage) to the host's
// view of the pin, and tracks the status the host last reported for it.
#pragma once

#include <cstdint>

#include "tq_records.h"

class TQModule_base;

class TQPin {
public:
    TQPin() = default;
    virtual ~TQPin() = default;  // owns neither the module variable nor the host's buffer

    TQPin(const TQPin&) = delete;
    TQPin& operator=(const TQPin&) = delete;

    // Called by open. Without a module variable the pin points at its own storage,
    // prepared by type; a dtAudio pin then asks the host for its buffer.
    void attach(TQModule_base* owner, int32_t index, int32_t datatype, void* variable);

    int32_t getStatus() const { return status_; }
    int32_t index() const { return index_; }
    int32_t datatype() const { return datatype_; }
    void* variable() const { return variable_; }

    // Reports an output's status to the host. The pin's own status is left alone: it only
    // ever reflects what the host reports.
    void sendStatus(int32_t clock, int32_t status);
    void sendMidi(int32_t clock, int32_t message);

    // dtAudio: the sample of the buffer that belongs to the current sample clock.
    float valueNow() const;

    // The host reported a new status: store it, tell the owner, and let a one-off change
    // read as constant once the owner has handled it.
    void statusUpdate(int32_t newStatus);

private:
    void* variable_ = nullptr;
    TQModule_base* owner_ = nullptr;
    int32_t index_ = 0;
    int32_t status_ = statusConstant;
    int32_t datatype_ = 0;
    union Storage {
        int16_t enumValue;
        uint8_t boolValue;
        float* buffer;
        float floatValue;
        int32_t intValue;
    } storage_{};
};
