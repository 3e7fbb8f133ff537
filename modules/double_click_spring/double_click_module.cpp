#include "double_click_module.h"

#include "double_click_ids.h"

using namespace dblclick;

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    switch (index) {
        case pinTime:
            props.name = "DoubleClick Time";
            props.direction = dirIn;
            props.datatype = dtAudio;
            props.defaultText = "0.35";
            props.variable = &timeBuffer_;
            return true;
        case pinMouseDown:
            props.name = "MouseDown";
            props.direction = dirIn;
            props.datatype = dtBool;
            props.flags = pinFlagGuiOnly;
            return true;
        case pinSpringValue:
            props.name = "Spring Value";
            props.direction = dirIn;
            props.datatype = dtFloat;
            props.flags = pinFlagGuiOnly;
            props.defaultText = "0.5";
            props.variable = &springValueField_;
            return true;
        case pinNormalizedValue:
            props.name = "Normalized Value";
            props.direction = dirOut;
            props.datatype = dtFloat;
            props.flags = pinFlagGuiOnly;
            return true;
        default:
            return false;
    }
}

void Module::open() {
    timer_.setWindow(DoubleClickTimer::defaultWindow(getSampleRate()));
    timer_.reset();
    TQModule_base::open();
    setProcessFunction<&Module::processSleeping>();
}

void Module::onPinStatusChanged(TQPin& pin) {
    if (pin.index() != pinTime || timeBuffer_ == nullptr) return;
    timer_.setWindow(DoubleClickTimer::windowFromPin(pin.valueNow(), getSampleRate()));
}

void Module::onGuiMessage(int32_t id, int32_t, void*) {
    if (id != msgPress) return;
    if (timer_.press()) {
        int32_t one = 1;
        callHost(hostSendGuiMessage, sizeof one, msgDoubleClick, &one);
        setProcessFunction<&Module::processSleeping>();
    } else {
        setProcessFunction<&Module::processCounting>();
    }
}

void Module::processSleeping(int32_t, int32_t) { sleep(); }

void Module::processCounting(int32_t, int32_t count) {
    if (timer_.count(count)) setProcessFunction<&Module::processSleeping>();
}
