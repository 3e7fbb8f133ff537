/*
 * Implements the audio-side pin: attach binds a pin to its module and a variable, sendStatus and
 * sendMidi forward to the host through the owner's callHost, valueNow reads the audio sample at
 * the current sample clock, and statusUpdate records what the host reports. Every method except
 * attach first checks owner_, so the module's inert pin, which is never attached, does nothing and
 * reads 0.
 */
#include "tq_pin.h"

#include <cstring>

#include "tq_module_base.h"

void TQPin::attach(TQModule_base* owner, int32_t index, int32_t datatype, void* variable) {
    owner_ = owner;
    index_ = index;
    datatype_ = datatype;
    status_ = statusConstant;
    // Cleared on every attach, so a reopened pin without a module variable starts from zero rather
    // than from an earlier value.
    std::memset(&storage_, 0, sizeof storage_);
    if (variable != nullptr) {
        variable_ = variable;
        return;
    }
    switch (datatype) {
        case dtEnum:
        case dtBool:
        case dtFloat:
        case dtInt:
            variable_ = &storage_;
            break;
        case dtAudio:
            variable_ = &storage_;
            // variable_ points at storage_, whose buffer field holds the host's buffer address;
            // valueNow therefore reads variable_ as a float* const*.
            storage_.buffer = reinterpret_cast<float*>(owner->callHost(hostGetPinBuffer, index, 0, nullptr, 0.0f));
            break;
        default:  // dtText, dtMidi and unused types hold nothing on this side
            variable_ = nullptr;
            break;
    }
}

void TQPin::sendStatus(int32_t clock, int32_t status) {
    if (owner_ == nullptr) return;  // the inert pin
    // The sample clock travels in the pointer argument; the status travels as value.
    owner_->callHost(hostSetPinStatus, index_, status, reinterpret_cast<void*>(static_cast<intptr_t>(clock)), 0.0f);
}

void TQPin::sendMidi(int32_t clock, int32_t message) {
    if (owner_ == nullptr) return;
    owner_->callHost(hostSendMidi, index_, message, reinterpret_cast<void*>(static_cast<intptr_t>(clock)), 0.0f);
}

float TQPin::valueNow() const {
    if (owner_ == nullptr) return 0.0f;
    const auto start = static_cast<int32_t>(owner_->callHost(hostGetPinBlockStart, index_, 0, nullptr, 0.0f));
    const int32_t now = owner_->getSampleClock();
    const float* buffer = variable_ ? *static_cast<float* const*>(variable_) : nullptr;
    if (buffer == nullptr) return 0.0f;
    // A clock outside the current buffer would read past it; stay on the nearest sample.
    int64_t offset = static_cast<int64_t>(now) - start;
    const int32_t last = owner_->getBlockSize() - 1;
    // Example: block start 1000, clock 1030 gives offset 30; clock 2100 with block size 1024 gives
    // 1100, held at 1023; block size 0 makes last -1, so the offset becomes 0.
    if (offset < 0) offset = 0;
    if (offset > last) offset = last < 0 ? 0 : last;
    return buffer[offset];
}

void TQPin::statusUpdate(int32_t newStatus) {
    if (owner_ == nullptr) return;
    status_ = newStatus;
    owner_->onPinStatusChanged(*this);
    // During onPinStatusChanged the owner sees statusOneChange; afterwards getStatus reads
    // statusConstant.
    if (newStatus == statusOneChange) status_ = statusConstant;
}
