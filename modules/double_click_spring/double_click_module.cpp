/*
 * Declares the module's four pins and drives a DoubleClickTimer from the GUI's press messages. The
 * timer's window comes from the sample rate at open and from the DoubleClick Time pin afterwards.
 * A first press switches the process function to counting. A second press inside the window, or a
 * wait that runs past it, switches it back to sleeping.
 */
#include "double_click_module.h"

#include "double_click_ids.h"

using namespace dblclick;

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    static const PinRow kPins[pinTableSize] = {
        {"DoubleClick Time", dirIn, dtAudio, "0.35", nullptr, 0},
        {"MouseDown", dirIn, dtBool, nullptr, nullptr, pinFlagGuiOnly},
        {"Spring Value", dirIn, dtFloat, "0.5", nullptr, pinFlagGuiOnly},
        {"Normalized Value", dirOut, dtFloat, nullptr, nullptr, pinFlagGuiOnly},
    };
    // Only DoubleClick Time and Spring Value are bound to fields; MouseDown and Normalized Value
    // have none.
    void* const variables[pinTableSize] = {&timeBuffer_, nullptr, &springValueField_, nullptr};
    return describePin(kPins, variables, index, props);
}

void Module::open() {
    timer_.setWindow(DoubleClickTimer::defaultWindow(getSampleRate()));
    timer_.reset();
    TQModule_base::open();
    setProcessFunction<&Module::processSleeping>();
}

void Module::onPinStatusChanged(TQPin& pin) {
    // Until the host has filled timeBuffer_, a change is ignored and the window set in open()
    // stays.
    if (pin.index() != pinTime || timeBuffer_ == nullptr) return;
    timer_.setWindow(DoubleClickTimer::windowFromPin(pin.valueNow(), getSampleRate()));
}

void Module::onGuiMessage(int32_t id, int32_t, void*) {
    if (id != msgPress) return;
    if (timer_.press()) {
        int32_t one = 1;
        callHost(hostSendGuiMessage, sizeof one, msgDoubleClick, &one);
        // press() has already left the timer idle with elapsed cleared, so sleeping needs no
        // further reset.
        setProcessFunction<&Module::processSleeping>();
    } else {
        setProcessFunction<&Module::processCounting>();
    }
}

void Module::processSleeping(int32_t, int32_t) { sleep(); }

void Module::processCounting(int32_t, int32_t count) {
    if (timer_.count(count)) setProcessFunction<&Module::processSleeping>();
}
