#include "tq_module_base.h"

#include <cstring>
#include <new>

namespace {
// Shared by every instance of the library; valid until the next request.
ProcessFunctionDescriptor g_processDescriptor;
}  // namespace

TQModule_base::TQModule_base(HostCallback callback, int32_t hostHandle, int32_t magic) : hostCallback_(callback) {
    std::memset(&record_, 0, sizeof record_);
    record_.magic = magic;
    record_.version = kInstanceVersion;
    record_.hostHandle = hostHandle;
    record_.object = static_cast<TQModule_base*>(this);
    record_.dispatcherEntry = &TQModule_base::dispatcherEntry;
    record_.processEntry = &TQModule_base::processNothing;
    record_.eventEntry = &TQModule_base::eventEntry;
    std::memset(&processFunction_, 0, sizeof processFunction_);
    processFunction_.function = &TQModule_base::processNothing;
}

TQModule_base::~TQModule_base() { delete[] pins_; }

void TQModule_base::onPinStatusChanged(TQPin&) {}

void TQModule_base::handleEvent(EventRecord* event) {
    switch (event->kind) {
        case eventPinStatus:
            pin(static_cast<int32_t>(reinterpret_cast<intptr_t>(event->target))).statusUpdate(event->value);
            break;
        case eventMidi:
            onMidiEvent(event->clock, event->value, event->extra);
            break;
        case eventCall:
            if (event->target != nullptr) reinterpret_cast<CallFn>(event->target)(static_cast<TQModule_base*>(this));
            break;
        default:
            break;
    }
}

tq_result TQModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    switch (static_cast<uint32_t>(opcode)) {
        case dispatchOpen:
            open();
            return 0;
        case dispatchClose:
            close();
            delete this;
            return 1;
        case dispatchSetSampleRate:
            setSampleRate(opt);
            return 0;
        case dispatchSetBlockSize:
            setBlockSize(value);
            return 0;
        case dispatchGetPinProperties:
            if (ptr == nullptr) return 0;
            return getPinProperties(index, *static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case dispatchNotify:
            onNotify();
            if (index > 0) onNotifyCount(index);
            return 0;
        case dispatchGuiMessage:
            onGuiMessage(value, index, ptr);
            return 0;
        case dispatchGetProcessFunction:
            g_processDescriptor.word0 = 1;
            g_processDescriptor.word1 = 16;
            g_processDescriptor.memberPointer = &processFunction_;
            g_processDescriptor.word3 = 0;
            return reinterpret_cast<tq_result>(&g_processDescriptor);
        default:
            return 0;
    }
}

void TQModule_base::open() { createPins(); }

void TQModule_base::createPins() {
    const auto hostCount = static_cast<int32_t>(callHost(hostGetPinCount));
    int32_t count = 0;
    delete[] pins_;  // a second open rebuilds the pins
    pins_ = nullptr;
    if (hostCount > 0) {
        pins_ = new (std::nothrow) TQPin[hostCount];
        if (pins_ != nullptr) count = hostCount;  // without an array no pin is created
    }
    pinCount_ = count;

    PinProperties props;
    int32_t created = 0;
    int32_t tableIndex = 0;
    std::memset(&props, 0, sizeof props);
    if (getPinProperties(0, props)) {
        for (;;) {
            if (created >= count) break;
            if (isDspPin(props.flags)) {
                pins_[created].attach(this, created, props.datatype, props.variable);
                ++created;
            }
            std::memset(&props, 0, sizeof props);
            ++tableIndex;
            if (!getPinProperties(tableIndex, props)) break;
        }
    }
    // The last entry the loop examined decides whether it repeats up to the host's count.
    std::memset(&props, 0, sizeof props);
    getPinProperties(tableIndex - 1, props);
    if (!isDspPin(props.flags) || (props.flags & pinFlagRepeatLast) == 0) return;
    for (; created < count; ++created) pins_[created].attach(this, created, props.datatype, nullptr);
}

void TQModule_base::close() {}
void TQModule_base::setSampleRate(float rate) { sampleRate_ = rate; }
void TQModule_base::setBlockSize(int32_t size) { blockSize_ = size; }
float TQModule_base::getSampleRate() const { return sampleRate_; }
int32_t TQModule_base::getBlockSize() const { return blockSize_; }
bool TQModule_base::getPinProperties(int32_t, PinProperties&) { return false; }
void TQModule_base::onNotify() {}
void TQModule_base::onNotifyCount(int32_t) {}
void TQModule_base::onMidiEvent(int32_t, int32_t, uint16_t) {}
void TQModule_base::onGuiMessage(int32_t, int32_t, void*) {}

tq_result TQModule_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (hostCallback_ == nullptr) return 0;
    return hostCallback_(&record_, opcode, index, value, ptr, opt);
}

int32_t TQModule_base::getSampleClock() { return static_cast<int32_t>(callHost(hostGetSampleClock)); }

void TQModule_base::setProcessFunction(ProcessFn function) {
    // The adjustment words are always 0 here, so the address alone tells two functions apart.
    if (function == processFunction_.function) return;
    processFunction_.function = function;
    record_.processEntry = function;
    callHost(hostProcessFunctionChanged);
}

tq_result TQModule_base::dispatcherEntry(InstanceRecord* record, int32_t opcode, int32_t index, int32_t value,
                                         void* ptr, float opt) {
    auto* module = static_cast<TQModule_base*>(record->object);
    try {
        return module->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;  // nothing is thrown across the boundary
    }
}

void TQModule_base::eventEntry(void* object, EventRecord* event) {
    if (event == nullptr) return;
    try {
        static_cast<TQModule_base*>(object)->handleEvent(event);
    } catch (...) {
        // a module that could not allocate while handling the event: nothing reaches the host
    }
}

void TQModule_base::processNothing(void*, int32_t, int32_t) {}
