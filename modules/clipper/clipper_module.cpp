#include "clipper_module.h"

#include <cstring>

Module::Module(HostCallback callback, int32_t hostHandle)
    : TQModule_base(callback, hostHandle, kMagic), state_(tq::clipper::ClipperState::create()) {}

// Frees the oversampler only if open built one.
Module::~Module() { tq::clipper::ClipperState::destroy(state_); }

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    switch (index) {
        case pinInput1:
            props.name = "Input1";
            props.variable = &input1_;
            break;
        case pinInput2:
            props.name = "Input2";
            props.variable = &input2_;
            break;
        case pinAmount:
            props.name = "Amount";
            props.variable = &amount_;
            break;
        case pinDryWet:
            props.name = "Dry/Wet";
            props.variable = &dryWet_;
            break;
        case pinMode:
            props.name = "Mode";
            props.variable = &mode_;
            props.direction = dirIn;
            props.datatype = dtEnum;
            props.defaultText = "0";
            props.listText = "Simple=0,Fold=1,Sine=2,InvSqrt=3,SqrAbs=4,Clip=5";
            return true;
        case pinOutput1:
            props.name = "Output1";
            props.variable = &output1_;
            props.direction = dirOut;
            props.datatype = dtAudio;
            return true;
        case pinOutput2:
            props.name = "Output2";
            props.variable = &output2_;
            props.direction = dirOut;
            props.datatype = dtAudio;
            return true;
        default:
            return false;
    }
    // The four audio inputs.
    props.direction = dirIn;
    props.datatype = dtAudio;
    props.defaultText = "0";
    if (index == pinInput1 || index == pinInput2) props.flags = 512;
    return true;
}

void Module::open() {
    TQModule_base::open();
    if (state_) state_->build();
    setProcessFunction<&Module::processClip>();
}

void Module::onPinStatusChanged(TQPin&) { selectClipProcess(); }

bool Module::inputSilent(int32_t pinIndex) {
    TQPin& p = pin(pinIndex);
    return p.getStatus() != statusStreaming && p.valueNow() == 0.0f;  // NaN is not silent
}

void Module::selectClipProcess() {
    if (inputSilent(pinInput1) && inputSilent(pinInput2)) {
        outputs_.beginSilence();
        setProcessFunction<&Module::processSilence>();
        return;
    }
    outputs_.announceStreaming();
    const float dryWet = pin(pinDryWet).valueNow();
    if (dryWet == 0.0f) {
        setProcessFunction<&Module::processBypass>();
        return;
    }
    if (state_) state_->updateClipControls(pin(pinAmount).valueNow(), dryWet);
    if (pin(pinAmount).getStatus() == statusStreaming || pin(pinDryWet).getStatus() == statusStreaming) {
        setProcessFunction<&Module::processClipTracking>();
    } else {
        setProcessFunction<&Module::processClip>();
    }
}

void Module::processClip(int32_t offset, int32_t count) {
    if (!state_) {
        processBypass(offset, count);
        return;
    }
    state_->clipBlock(mode_, input1_ + offset, input2_ + offset, output1_ + offset, output2_ + offset, count);
}

void Module::processClipTracking(int32_t offset, int32_t count) {
    if (state_ && count > 0) state_->updateClipControls(amount_[offset], dryWet_[offset]);
    processClip(offset, count);
}

void Module::processBypass(int32_t offset, int32_t count) {
    if (count <= 0) return;
    // A byte copy keeps every bit (NaN payloads, -0.0) and runs at memory-copy speed.
    std::memmove(output1_ + offset, input1_ + offset, sizeof(float) * static_cast<size_t>(count));
    std::memmove(output2_ + offset, input2_ + offset, sizeof(float) * static_cast<size_t>(count));
}

void Module::processSilence(int32_t offset, int32_t count) {
    outputs_.writeSilence(offset, count);
}
