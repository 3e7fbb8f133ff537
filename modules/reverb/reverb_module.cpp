#include "reverb_module.h"

#include <cstring>

#include "reverb_tail.h"

namespace {

constexpr int32_t kInputFlags = pinFlagInputHint;

constexpr PinRow kPins[Module::kPinCount] = {
    {"Input L", dirIn, dtAudio, "0", nullptr, kInputFlags},  {"Input R", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"RoomSize", dirIn, dtAudio, "0", nullptr, kInputFlags}, {"Damp", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"Width", dirIn, dtAudio, "0", nullptr, kInputFlags},    {"PreDelay", dirIn, dtAudio, "0", nullptr, kInputFlags},
    {"Dry/Wet", dirIn, dtAudio, "0", nullptr, kInputFlags},  {"Output L", dirOut, dtAudio, nullptr, nullptr, 0},
    {"Output R", dirOut, dtAudio, nullptr, nullptr, 0},
};

}  // namespace

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

Module::~Module() = default;

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    void* const variables[kPinCount] = {&inputL_,   &inputR_, &roomSize_, &damp_,   &width_,
                                        &preDelay_, &dryWet_, &outputL_,  &outputR_};
    return describePin(kPins, variables, index, props);
}

void Module::open() {
    TQModule_base::open();
    // init clears every line. A rate it refuses, like memory that runs out, leaves nothing to run.
    if (!network_.init(getSampleRate())) failOpen();
    blockCounter_ = 0;
}

void Module::onPinStatusChanged(TQPin&) {
    network_.setDamp(pin(pinDamp).valueNow());
    network_.setRoomSize(pin(pinRoomSize).valueNow());
    network_.setWidth(pin(pinWidth).valueNow());
    network_.setPreDelay(tq::reverb::preDelaySamples(getSampleRate(), pin(pinPreDelay).valueNow()));
    const float mix = pin(pinDryWet).valueNow();
    network_.setMix(mix);

    const bool mixStreaming = pin(pinDryWet).getStatus() == statusStreaming;
    if (mixStreaming || mix != 0.0f) {
        dryOnly_ = false;
        outputs_.announceStreaming();
        // PreDelay is left out: it is taken at status changes only.
        const bool modulated = mixStreaming || pin(pinRoomSize).getStatus() == statusStreaming ||
                               pin(pinDamp).getStatus() == statusStreaming ||
                               pin(pinWidth).getStatus() == statusStreaming;
        if (modulated) {
            setProcessFunction<&Module::processReverbModulated>();
        } else {
            setProcessFunction<&Module::processReverb>();
        }
        return;
    }

    // Dry: the tail is dropped once on the way in, so going wet again starts from silence.
    if (!dryOnly_) network_.clear();
    dryOnly_ = true;
    if (outputs_.inputsSilent({pinInputL, pinInputR})) {
        outputs_.enterSilence<&Module::processSilence>();
    } else {
        outputs_.announceStreaming();
        setProcessFunction<&Module::processBypass>();
    }
}

void Module::processReverb(int32_t start, int32_t count) {
    network_.process(inputL_ + start, inputR_ + start, outputL_ + start, outputR_ + start, count);

    // Tail watch, on one block in twelve: with both inputs quiet and the whole block below 2^-63,
    // the reverb has nothing more to say.
    if (blockCounter_++ < kTailWatchPeriod - 1) return;
    blockCounter_ = 0;
    if (!outputs_.inputsSilent({pinInputL, pinInputR})) return;
    if (!tq::reverb::outputIsQuiet(outputL_ + start, outputR_ + start, count)) return;
    outputs_.enterSilence<&Module::processSilence>();
}

void Module::processReverbModulated(int32_t start, int32_t count) {
    network_.setDamp(damp_[start]);
    network_.setRoomSize(roomSize_[start]);
    network_.setWidth(width_[start]);
    network_.setMix(dryWet_[start]);
    processReverb(start, count);
}

void Module::processBypass(int32_t start, int32_t count) { outputs_.copyFrom(inputL_, inputR_, start, count); }

void Module::processSilence(int32_t start, int32_t count) { outputs_.writeSilence(start, count); }
