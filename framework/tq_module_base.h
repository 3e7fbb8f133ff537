// Base class of every audio-side module: owns the instance record and the pins, keeps the
// sample rate and block size, routes the dispatcher and events to virtual operations, and
// holds the current process function.
//
// Threading: the host calls one instance from one thread at a time (dispatcher, events and
// process calls never overlap), so nothing here is locked.
#pragma once

#include <cstdint>
#include <type_traits>

#include "tq_pin.h"
#include "tq_records.h"

class TQModule_base;

namespace tq_detail {
template <typename T>
struct MemberClass;
template <typename C>
struct MemberClass<void (C::*)(int32_t, int32_t)> {
    using type = C;
};
template <typename C>
struct MemberClass<void (C::*)()> {
    using type = C;
};
}  // namespace tq_detail

class TQModule_base {
public:
    TQModule_base(HostCallback callback, int32_t hostHandle, int32_t magic);

    // Virtual operations, in the order the framework defines them.
    virtual ~TQModule_base();
    virtual void onPinStatusChanged(TQPin& pin);
    virtual void handleEvent(EventRecord* event);
    virtual tq_result dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
    virtual void open();
    virtual void close();
    virtual void reserved6(int32_t, int32_t) {}
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int32_t size);
    virtual float getSampleRate() const;
    virtual int32_t getBlockSize() const;
    virtual bool getPinProperties(int32_t index, PinProperties& props);
    virtual bool reserved12(void*) { return false; }
    virtual bool reserved13(void*) { return false; }
    virtual void onNotify();
    virtual void onNotifyCount(int32_t count);
    virtual void onMidiEvent(int32_t clock, int32_t message, uint16_t extra);
    virtual void onGuiMessage(int32_t id, int32_t size, void* data);

    TQModule_base(const TQModule_base&) = delete;
    TQModule_base& operator=(const TQModule_base&) = delete;

    InstanceRecord* record() { return &record_; }

    // Calls the host with this instance's record; without a host callback it yields 0.
    tq_result callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    int32_t getSampleClock();

    // An index outside the pins (none exist when open could not allocate them) gives an inert
    // pin that reads 0 and reports nothing to the host.
    TQPin& pin(int32_t index) { return index >= 0 && index < pinCount_ ? pins_[index] : inertPin_; }
    int32_t pinCount() const { return pinCount_; }

    // The plain cdecl entry the host calls for member function F of the module class.
    template <auto F>
    static ProcessFn processEntryOf() {
        return &processThunk<F>;
    }
    // The plain function an eventCall event names to call member function F (no arguments).
    template <auto F>
    static CallFn callEntryOf() {
        return &callThunk<F>;
    }

    // Installs a process function; a real change updates processEntry and tells the host.
    void setProcessFunction(ProcessFn function);
    template <auto F>
    void setProcessFunction() {
        setProcessFunction(processEntryOf<F>());
    }
    ProcessFn processFunction() const { return processFunction_.function; }
    const ProcessMemberPointer* processMemberPointer() const { return &processFunction_; }

    // Host-facing entries stored in the instance record.
    TQ_HOST_ENTRY static tq_result dispatcherEntry(InstanceRecord* record, int32_t opcode, int32_t index, int32_t value,
                                                   void* ptr, float opt);
    TQ_HOST_ENTRY static void eventEntry(void* object, EventRecord* event);
    TQ_HOST_ENTRY static void processNothing(void* object, int32_t offset, int32_t count);

    // Sends hostSleep; the idle process functions end every call with it.
    void sleep() { callHost(hostSleep); }

protected:
    // The one answer to an allocation that fails: everything a module needs is made in open()
    // without throwing, and open calls this when something could not be made. Once open
    // returns, the instance stays silent (zeros on every audio output for one block size, one
    // statusOneChange each, then hostSleep on every call) and the module hears no events or
    // messages, so nothing touches what was not made. A later open tries again.
    void failOpen() { openFailed_ = true; }

private:
    // The process function of an instance whose open failed.
    void processOpenFailed(int32_t offset, int32_t count);
    // Calls f(dspIndex, buffer) for every audio output, found from the pin table alone.
    template <typename F>
    void forEachAudioOutput(F f);

    template <auto F>
    TQ_HOST_ENTRY static void processThunk(void* object, int32_t offset, int32_t count) {
        using M = typename tq_detail::MemberClass<decltype(F)>::type;
        (static_cast<M*>(static_cast<TQModule_base*>(object))->*F)(offset, count);
    }
    template <auto F>
    TQ_HOST_ENTRY static void callThunk(void* object) {
        using M = typename tq_detail::MemberClass<decltype(F)>::type;
        (static_cast<M*>(static_cast<TQModule_base*>(object))->*F)();
    }

    bool createPins();

    HostCallback hostCallback_;
    InstanceRecord record_;
    float sampleRate_ = 44100.0f;
    int32_t blockSize_ = 1024;
    TQPin* pins_ = nullptr;
    int32_t pinCount_ = 0;
    ProcessMemberPointer processFunction_;
    ProcessFunctionDescriptor ownDescriptor_{};  // the answer when no per-thread one is free
    TQPin inertPin_;
    bool openFailed_ = false;
    bool failedReported_ = false;
    int32_t failedCountdown_ = 0;
};
