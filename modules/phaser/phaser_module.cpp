/*
 * Runs the stereo phaser as a host module: open builds a fresh tq::PhaserState for the sample
 * rate, and each pin status change passes the changed control into it and then picks silence,
 * bypass, fixed-control or tracking processing. updateParameters dereferences state_ unchecked, so
 * open must run before any status change.
 */
#include "phaser_module.h"

#include <new>

namespace {

constexpr int32_t kInputFlags = pinFlagInputHint;

// Rows follow the Pin enum order, and getPinProperties pairs row i with variables[i], so a new pin
// needs an enum entry, a row and a variable in the same place.
constexpr PinRow kPins[Module::kPinCount] = {
    {"Input L", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"Input R", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"CenterFreq L", dirIn, dtAudio, "5", nullptr, kInputFlags},
    {"CenterFreq R", dirIn, dtAudio, "5", nullptr, kInputFlags},
    {"Spread", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"Feedback", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"Depth", dirIn, dtAudio, "10", nullptr, kInputFlags},
    {"StereoWidth", dirIn, dtAudio, "10", nullptr, kInputFlags},
    {"Stages", dirIn, dtEnum, "3", "range 1,6", kInputFlags},
    {"Output L", dirOut, dtAudio, nullptr, nullptr, 0},
    {"Output R", dirOut, dtAudio, nullptr, nullptr, 0},
};

}  // namespace

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

Module::~Module() { delete state_; }

void Module::open() {
    TQModule_base::open();
    delete state_;  // a second open starts afresh
    // With nothrow, a failed allocation gives a null pointer and fails the open instead of
    // throwing; a state without a coefficient table fails it too.
    state_ = new (std::nothrow) tq::PhaserState(getSampleRate());
    if (state_ == nullptr || !state_->valid()) failOpen();
}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    void* const variables[kPinCount] = {&inputL_, &inputR_,      &centerFreqL_, &centerFreqR_, &spread_, &feedback_,
                                        &depth_,  &stereoWidth_, &stages_,      &outputL_,     &outputR_};
    return describePin(kPins, variables, index, props);
}

void Module::onPinStatusChanged(TQPin& pin) {
    updateParameters(pin.index());
    chooseProcessFunction();
}

void Module::updateParameters(int32_t pinIndex) {
    switch (pinIndex) {
        // Stage frequencies depend on both centres and the spread, so a change to any one of them
        // reloads all three and retunes every stage.
        case pinCenterFreqL:
        case pinCenterFreqR:
        case pinSpread:
            state_->centreL = pin(pinCenterFreqL).valueNow();
            state_->centreR = pin(pinCenterFreqR).valueNow();
            state_->spread = pin(pinSpread).valueNow();
            state_->updateStageCoefficients();
            break;
        case pinFeedback:
            state_->setFeedback(pin(pinFeedback).valueNow());
            break;
        case pinDepth:
        case pinStereoWidth:
            state_->updatePhaserMix(pin(pinDepth).valueNow(), pin(pinStereoWidth).valueNow());
            break;
        case pinStages:
            // stages_ holds the Stages pin value; rebuildStages clamps it to 0..6 and zeroes the
            // stages' filter memory.
            state_->rebuildStages(stages_);
            break;
        default:
            break;
    }
}

void Module::chooseProcessFunction() {
    if (outputs_.inputsSilent({pinInputL, pinInputR})) {
        outputs_.enterSilence<&Module::processSilence>();
        return;
    }
    outputs_.announceStreaming();
    // Only a depth held at exactly 0 copies the inputs through; a streaming depth keeps the phaser
    // running even while it is 0.
    const bool depthFixedAtZero = pin(pinDepth).getStatus() != statusStreaming && pin(pinDepth).valueNow() == 0.0f;
    if (depthFixedAtZero) {
        setProcessFunction<&Module::processBypass>();
        return;
    }
    // Any streaming control selects tracking; Stages is absent because it is read only at status
    // changes.
    const int32_t controls[] = {pinDepth, pinCenterFreqR, pinCenterFreqL, pinFeedback, pinStereoWidth, pinSpread};
    for (int32_t c : controls) {
        if (pin(c).getStatus() == statusStreaming) {
            setProcessFunction<&Module::processPhaserTracking>();
            return;
        }
    }
    setProcessFunction<&Module::processPhaser>();
}

void Module::processPhaser(int32_t offset, int32_t count) {
    tq::PhaserState& s = *state_;
    const float* inL = inputL_ + offset;
    const float* inR = inputR_ + offset;
    float* outL = outputL_ + offset;
    float* outR = outputR_ + offset;
    for (int32_t i = 0; i < count; ++i) s.phaserStep(inL[i], inR[i], outL[i], outR[i]);
}

void Module::processPhaserTracking(int32_t offset, int32_t count) {
    tq::PhaserState& s = *state_;
    int32_t p = offset;  // control sample of the next update
    for (int32_t i = offset, n = 1; i < offset + count; ++i, ++n) {
        // n counts from 1 in each call. With offset 0, the first update runs before sample 7 and
        // reads control sample 0, and the next runs before sample 15 and reads sample 8. Earlier
        // samples keep the previous values, and a call shorter than 8 samples reads no controls.
        if (n % kControlPeriod == 0) {
            s.spread = spread_[p];
            s.centreL = centerFreqL_[p];
            s.centreR = centerFreqR_[p];
            s.updateStageCoefficients();
            s.setFeedback(feedback_[p]);
            s.updatePhaserMix(depth_[p], stereoWidth_[p]);
            p += kControlPeriod;
        }
        s.phaserStep(inputL_[i], inputR_[i], outputL_[i], outputR_[i]);
    }
}

void Module::processBypass(int32_t offset, int32_t count) { outputs_.copyFrom(inputL_, inputR_, offset, count); }

void Module::processSilence(int32_t offset, int32_t count) { outputs_.writeSilence(offset, count); }
