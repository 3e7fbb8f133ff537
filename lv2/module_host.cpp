#include "module_host.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace tqlv2 {

namespace {

// The module hands the host callback its record, whose hostHandle is a 32-bit number: a slot
// here. Slots are claimed and released outside the audio path; lookups are one atomic load.
constexpr int32_t kSlots = 4096;
std::atomic<ModuleHost*> g_slots[kSlots];

int32_t claimSlot(ModuleHost* host) {
    for (int32_t i = 0; i < kSlots; ++i) {
        ModuleHost* expected = nullptr;
        if (g_slots[i].compare_exchange_strong(expected, host)) return i + 1;
    }
    return 0;
}

void releaseSlot(int32_t handle) {
    if (handle > 0 && handle <= kSlots) g_slots[handle - 1].store(nullptr);
}

// The sample clock is a 32-bit count that wraps after about half a day at 48 kHz.
int32_t clockAt(int32_t blockStart, int32_t offset) {
    return static_cast<int32_t>(static_cast<uint32_t>(blockStart) + static_cast<uint32_t>(offset));
}

tq_result hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float) {
    if (record == nullptr) return 0;
    const int32_t handle = static_cast<const InstanceRecord*>(record)->hostHandle;
    if (handle <= 0 || handle > kSlots) return 0;
    ModuleHost* host = g_slots[handle - 1].load(std::memory_order_acquire);
    return host ? host->answer(opcode, index, value, ptr) : 0;
}

}  // namespace

ModuleHost::ModuleHost(ModuleEntry entry) : entry_(entry) {}

ModuleHost::~ModuleHost() {
    closeModule();
    releaseSlot(handle_);
}

tq_result ModuleHost::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    return record_ ? record_->dispatcherEntry(record_, opcode, index, value, ptr, opt) : 0;
}

void ModuleHost::closeModule() {
    if (!record_) return;
    InstanceRecord* record = record_;
    record_ = nullptr;  // the object deletes itself
    record->dispatcherEntry(record, dispatchClose, 0, 0, nullptr, 0.0f);
    opened_ = false;
}

bool ModuleHost::create(float sampleRate) {
    sampleRate_ = sampleRate;
    if (handle_ == 0) handle_ = claimSlot(this);
    if (handle_ == 0) return false;
    closeModule();
    record_ = static_cast<InstanceRecord*>(entry_.makeModule(0, moduleTypeDsp, &hostCallback, handle_));
    if (!record_) return false;
    processEntry_ = record_->processEntry;
    readPinTable();
    dispatch(dispatchSetSampleRate, 0, 0, nullptr, sampleRate_);
    dispatch(dispatchSetBlockSize, 0, kBlockSize);
    return true;
}

void ModuleHost::readPinTable() {
    pins_.clear();
    variables_.clear();
    for (int32_t i = 0; i < 4096; ++i) {
        PinProperties props{};
        if (dispatch(dispatchGetPinProperties, i, 0, &props) == 0) break;
        if (!isDspPin(props.flags)) continue;
        PinInfo info;
        info.pin = static_cast<int32_t>(pins_.size());
        info.direction = props.direction;
        info.datatype = props.datatype;
        info.name = props.name ? props.name : "";
        info.defaultText = props.defaultText ? props.defaultText : "";
        info.listText = props.listText ? props.listText : "";
        pins_.push_back(info);
        variables_.push_back(props.variable);
    }
    buffers_.assign(pins_.size() * kBlockSize, 0.0f);
}

// As the modular host does before open: audio inputs hold their default, outputs 0, list pins
// their default number; a pin with a module variable gets its buffer's address there.
void ModuleHost::attachBuffers() {
    for (const PinInfo& p : pins_) {
        void* variable = variables_[p.pin];
        if (p.datatype == dtAudio) {
            const float initial =
                p.direction == dirOut ? 0.0f : voltsToPin(std::strtof(p.defaultText.c_str(), nullptr));
            std::fill(buffer(p.pin), buffer(p.pin) + kBlockSize, initial);
            if (variable) *static_cast<float**>(variable) = buffer(p.pin);
        } else if (p.datatype == dtEnum && variable) {
            *static_cast<int16_t*>(variable) = static_cast<int16_t>(std::atoi(p.defaultText.c_str()));
        }
    }
}

bool ModuleHost::open() {
    if (opened_ && !create(sampleRate_)) return false;
    if (!record_) return false;
    blockStart_ = position_ = clock_ = 0;
    asleep_ = sleepRequested_ = inProcess_ = false;
    attachBuffers();
    opened_ = true;
    dispatch(dispatchOpen);
    return true;
}

void ModuleHost::setEnum(int32_t pin, int16_t value) {
    if (void* v = variables_[pin]) *static_cast<int16_t*>(v) = value;
}

void ModuleHost::sendPinStatus(int32_t pin, int32_t status) {
    if (!record_) return;
    EventRecord e{};
    e.clock = clockAt(blockStart_, position_);
    e.kind = eventPinStatus;
    e.value = status;
    e.target = reinterpret_cast<void*>(static_cast<intptr_t>(pin));
    clock_ = e.clock;
    asleep_ = false;  // an input changed: the module is called again
    record_->eventEntry(record_->object, &e);
}

void ModuleHost::process(int32_t count) {
    if (count <= 0) return;
    if (record_ && processEntry_ && !asleep_) {
        clock_ = clockAt(blockStart_, position_);
        sleepRequested_ = false;
        inProcess_ = true;
        processEntry_(record_->object, position_, count);
        inProcess_ = false;
        if (sleepRequested_) asleep_ = true;
    }
    position_ += count;
    if (position_ >= kBlockSize) {
        blockStart_ = clockAt(blockStart_, kBlockSize);
        position_ = 0;
    }
    clock_ = clockAt(blockStart_, position_);
}

tq_result ModuleHost::answer(int32_t opcode, int32_t index, int32_t value, void* ptr) {
    switch (opcode) {
        case hostGetSampleClock:
            return clock_;
        case hostGetPinBuffer:
            return index >= 0 && index < static_cast<int32_t>(pins_.size()) ? reinterpret_cast<tq_result>(buffer(index))
                                                                            : 0;
        case hostGetPinBlockStart:
            return blockStart_;
        case hostSleep:
            sleepRequested_ = true;
            return 0;
        case hostGetPinCount:
            return static_cast<tq_result>(pins_.size());
        case hostResolveFileName:
            if (ptr != nullptr && value > 0) static_cast<char*>(ptr)[0] = '\0';
            return 0;
        case hostProcessFunctionChanged:
            if (record_) processEntry_ = record_->processEntry;
            // A change made from an event wakes the module; one made inside a process call
            // leaves that call's own sleep request standing.
            if (!inProcess_) asleep_ = false;
            return 0;
        default:  // status reports, MIDI, time information and messages: nothing to pass on
            return 0;
    }
}

}  // namespace tqlv2
