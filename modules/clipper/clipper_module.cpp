/*
 * Joins the host's seven pins to a ClipperState. open creates and builds the state and starts with
 * processClip. Each pin status change runs selectClipProcess, which picks silence, bypass, clip or
 * tracking clip and refreshes the controls when it clips. The state is created once and freed only
 * in the destructor.
 */
#include "clipper_module.h"

#include <cstring>

// The base class receives kMagic along with the host's callback and handle.
Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

// Frees what open made, whatever it got to.
Module::~Module() { tq::clipper::ClipperState::destroy(state_); }

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    static const PinRow kPins[kPinCount] = {
        {"Input1", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
        {"Input2", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
        {"Amount", dirIn, dtAudio, "0", nullptr, 0},
        {"Dry/Wet", dirIn, dtAudio, "0", nullptr, 0},
        {"Mode", dirIn, dtEnum, "0", "Simple=0,Fold=1,Sine=2,InvSqrt=3,SqrAbs=4,Clip=5", 0},
        {"Output1", dirOut, dtAudio, nullptr, nullptr, 0},
        {"Output2", dirOut, dtAudio, nullptr, nullptr, 0},
    };
    // Must follow the order of kPins and of the Pin enum; describePin pairs the row at index with
    // the variable at the same index.
    void* const variables[kPinCount] = {&input1_, &input2_, &amount_, &dryWet_, &mode_, &output1_, &output2_};
    return describePin(kPins, variables, index, props);
}

void Module::open() {
    TQModule_base::open();
    // A second open keeps the existing state, and build gives it a fresh oversampler with every
    // section at zero.
    if (state_ == nullptr) state_ = tq::clipper::ClipperState::create();
    if (state_ == nullptr || !state_->build()) {
        failOpen();
        return;
    }
    // Until a status change calls selectClipProcess, the controls stay as build set them: wet 0
    // and dry 1.
    setProcessFunction<&Module::processClip>();
}

void Module::onPinStatusChanged(TQPin&) { selectClipProcess(); }

void Module::selectClipProcess() {
    // Silent inputs are checked first; bypass then needs Dry/Wet to be exactly 0 and leaves the
    // filter states untouched.
    if (outputs_.inputsSilent({pinInput1, pinInput2})) {
        outputs_.enterSilence<&Module::processSilence>();
        return;
    }
    outputs_.announceStreaming();
    const float dryWet = pin(pinDryWet).valueNow();
    if (dryWet == 0.0f) {
        setProcessFunction<&Module::processBypass>();
        return;
    }
    state_->updateClipControls(pin(pinAmount).valueNow(), dryWet);
    // When either control streams, the tracking variant samples it once per call. Otherwise the
    // values just set hold until the next status change.
    if (pin(pinAmount).getStatus() == statusStreaming || pin(pinDryWet).getStatus() == statusStreaming) {
        setProcessFunction<&Module::processClipTracking>();
    } else {
        setProcessFunction<&Module::processClip>();
    }
}

void Module::processClip(int32_t offset, int32_t count) {
    state_->clipBlock(mode_, input1_ + offset, input2_ + offset, output1_ + offset, output2_ + offset, count);
}

void Module::processClipTracking(int32_t offset, int32_t count) {
    // The guard keeps an empty call from reading amount_[offset] and dryWet_[offset].
    if (count > 0) state_->updateClipControls(amount_[offset], dryWet_[offset]);
    processClip(offset, count);
}

void Module::processBypass(int32_t offset, int32_t count) { outputs_.copyFrom(input1_, input2_, offset, count); }

void Module::processSilence(int32_t offset, int32_t count) { outputs_.writeSilence(offset, count); }
