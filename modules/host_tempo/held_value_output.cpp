/*
 * Holds one output value together with the number of buffer samples that still need it. A change
 * is reported through the owner's pin, and fill writes the value out over the following calls.
 */
#include "held_value_output.h"

#include "tq_module_base.h"

void HeldValueOutput::setValue(int32_t clock, float v) {
    if (v == value_) return;
    remaining_ = owner_->getBlockSize();
    value_ = v;
    owner_->pin(pinIndex_).sendStatus(clock, statusOneChange);
}

void HeldValueOutput::fill(int32_t offset, int32_t count) {
    if (remaining_ <= 0 || buffer_ == nullptr) return;
    const int32_t n = count < remaining_ ? count : remaining_;
    for (int32_t i = 0; i < n; ++i) buffer_[offset + i] = value_;
    remaining_ -= n;
}
