/*
 * Implements the audio-side base. dispatch turns host opcodes into virtual calls, and open builds
 * the TQPin array from the host's pin count and the module's pin table. When open fails, a
 * substitute process function zeros every audio output for one block, reports them settled once
 * and asks for sleep. setProcessFunction keeps processFunction_ and record_.processEntry equal and
 * tells the host.
 */
#include "tq_module_base.h"

#include <cstring>
#include <new>

#include "thread_descriptor.h"

TQModule_base::TQModule_base(HostCallback callback, int32_t hostHandle, int32_t magic) : hostCallback_(callback) {
    std::memset(&record_, 0, sizeof record_);
    record_.magic = magic;
    record_.version = kInstanceVersion;
    record_.hostHandle = hostHandle;
    // The base-class pointer is stored, so the static_cast from the record in dispatcherEntry
    // yields the same address.
    record_.object = static_cast<TQModule_base*>(this);
    record_.dispatcherEntry = &TQModule_base::dispatcherEntry;
    // Until the module selects its own, the host gets a process function that does nothing.
    record_.processEntry = &TQModule_base::processNothing;
    record_.eventEntry = &TQModule_base::eventEntry;
    std::memset(&processFunction_, 0, sizeof processFunction_);
    processFunction_.function = &TQModule_base::processNothing;
}

TQModule_base::~TQModule_base() { delete[] pins_; }

void TQModule_base::onPinStatusChanged(TQPin&) {}

void TQModule_base::handleEvent(EventRecord* event) {
    if (openFailed_) return;  // nothing was made to hand it to
    switch (event->kind) {
        case eventPinStatus:
            // For a pin-status event, target carries the pin index as a pointer-sized integer.
            pin(static_cast<int32_t>(reinterpret_cast<intptr_t>(event->target))).statusUpdate(event->value);
            break;
        case eventMidi:
            onMidiEvent(event->clock, event->value, event->extra);
            break;
        case eventCall:
            // For a call event, target is the function to run, and it is given the module.
            if (event->target != nullptr) reinterpret_cast<CallFn>(event->target)(static_cast<TQModule_base*>(this));
            break;
        default:
            break;
    }
}

tq_result TQModule_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    switch (static_cast<uint32_t>(opcode)) {
        case dispatchOpen:
            openFailed_ = false;
            open();
            // open reports failure by leaving openFailed_ set. The module then zeros its outputs
            // for one block size instead of running its own process function.
            if (openFailed_) {
                failedReported_ = false;
                failedCountdown_ = blockSize_;
                setProcessFunction(processEntryOf<&TQModule_base::processOpenFailed>());
            }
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
            // A null record pointer is answered with 0 without asking the module.
            return getPinProperties(index, *static_cast<PinProperties*>(ptr)) ? 1 : 0;
        case dispatchNotify:
            onNotify();
            if (index > 0) onNotifyCount(index);
            return 0;
        case dispatchGuiMessage:
            if (!openFailed_) onGuiMessage(value, index, ptr);
            return 0;
        case dispatchGetProcessFunction: {
            // Valid until the next request on the same thread.
            ProcessFunctionDescriptor* d = threadDescriptor();
            // When no per-thread descriptor is free, the module's own one is filled instead.
            if (d == nullptr) d = &ownDescriptor_;
            d->word0 = 1;
            d->word1 = 16;
            // The host receives the address of processFunction_, not a copy of the function.
            d->memberPointer = &processFunction_;
            d->word3 = 0;
            return reinterpret_cast<tq_result>(d);
        }
        default:
            return 0;
    }
}

void TQModule_base::open() {
    if (!createPins()) failOpen();
}

bool TQModule_base::createPins() {
    const auto hostCount = static_cast<int32_t>(callHost(hostGetPinCount));
    int32_t count = 0;
    delete[] pins_;  // a second open rebuilds the pins
    pins_ = nullptr;
    pinCount_ = 0;
    if (hostCount > 0) {
        pins_ = new (std::nothrow) TQPin[hostCount];
        if (pins_ == nullptr) return false;  // without an array no pin is created
        count = hostCount;
    }
    pinCount_ = count;

    PinProperties props;
    int32_t created = 0;
    int32_t tableIndex = 0;
    std::memset(&props, 0, sizeof props);
    if (getPinProperties(0, props)) {
        for (;;) {
            if (created >= count) break;
            // Only DSP pins get a TQPin; other entries advance tableIndex but not created.
            // Example: a table of audio in, text pin and audio out with a host count of 2 attaches
            // entry 0 as pin 0 and entry 2 as pin 1.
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
    if (!isDspPin(props.flags) || (props.flags & pinFlagRepeatLast) == 0) return true;
    // Example: a table of two entries whose last is a DSP pin with pinFlagRepeatLast, and a host
    // count of 5. The table ends at tableIndex 2, entry 1 is read again, and pins 2 to 4 take its
    // datatype with no variable.
    for (; created < count; ++created) pins_[created].attach(this, created, props.datatype, nullptr);
    return true;
}

template <typename F>
void TQModule_base::forEachAudioOutput(F f) {
    PinProperties props;
    int32_t dspIndex = 0;
    // dspIndex counts only DSP entries, so it matches the pin numbers createPins gave. The buffer
    // comes from the pin variable holding the host's address, or else from the host.
    for (int32_t t = 0;; ++t) {
        std::memset(&props, 0, sizeof props);
        if (!getPinProperties(t, props)) break;
        if (!isDspPin(props.flags)) continue;
        if (props.direction == dirOut && props.datatype == dtAudio) {
            float* buffer = props.variable != nullptr ? *static_cast<float**>(props.variable)
                                                      : reinterpret_cast<float*>(callHost(hostGetPinBuffer, dspIndex));
            f(dspIndex, buffer);
        }
        ++dspIndex;
    }
}

void TQModule_base::processOpenFailed(int32_t offset, int32_t count) {
    forEachAudioOutput([&](int32_t, float* buffer) {
        if (buffer == nullptr) return;
        for (int32_t i = offset; i < offset + count; ++i) buffer[i] = 0.0f;
    });
    // The countdown starts from the block size at open; while it stays positive, the call ends
    // after writing zeros.
    if (failedCountdown_ > 0) failedCountdown_ -= count;
    if (failedCountdown_ > 0) return;
    // Settled status is reported once per failed open, at the clock of the call that ends the
    // countdown.
    if (!failedReported_) {
        failedReported_ = true;
        const int32_t clock = getSampleClock();
        forEachAudioOutput([&](int32_t dspIndex, float*) {
            // The clock travels in the pointer argument as a pointer-sized integer.
            callHost(hostSetPinStatus, dspIndex, statusOneChange,
                     reinterpret_cast<void*>(static_cast<intptr_t>(clock)));
        });
    }
    // Every call after the countdown asks for sleep again.
    sleep();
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
    // The host is told only when the function really changes.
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
    // A null event is ignored.
    if (event == nullptr) return;
    try {
        static_cast<TQModule_base*>(object)->handleEvent(event);
    } catch (...) {
        // a module that could not allocate while handling the event: nothing reaches the host
    }
}

void TQModule_base::processNothing(void*, int32_t, int32_t) {}
