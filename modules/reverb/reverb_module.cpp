#include "reverb_module.h"

#include <cstring>

#include "reverb_tail.h"

namespace {

constexpr int32_t kInputFlags = 512;

struct PinRow {
    const char* name;
    int32_t direction;
    const char* defaultText;
    int32_t flags;
};

constexpr PinRow kPins[Module::kPinCount] = {
    {"Input L", dirIn, "0", kInputFlags},   {"Input R", dirIn, "0", kInputFlags},
    {"RoomSize", dirIn, "0", kInputFlags},  {"Damp", dirIn, "0", kInputFlags},
    {"Width", dirIn, "0", kInputFlags},     {"PreDelay", dirIn, "0", kInputFlags},
    {"Dry/Wet", dirIn, "0", kInputFlags},   {"Output L", dirOut, nullptr, 0},
    {"Output R", dirOut, nullptr, 0},
};

}  // namespace

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

Module::~Module() = default;

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    if (index < 0 || index >= kPinCount) return false;
    void* const variables[kPinCount] = {&inputL_, &inputR_,  &roomSize_, &damp_,   &width_,
                                        &preDelay_, &dryWet_, &outputL_,  &outputR_};
    const PinRow& p = kPins[index];
    props.variable = variables[index];
    props.direction = p.direction;
    props.datatype = dtAudio;
    props.name = p.name;
    props.defaultText = p.defaultText;
    props.flags = p.flags;
    return true;
}

void Module::open() {
    TQModule_base::open();
    network_.init(getSampleRate());
    network_.clear();
    blockCounter_ = 0;
}

bool Module::inputLive(int32_t pinIndex) {
    TQPin& p = pin(pinIndex);
    return p.getStatus() == statusStreaming || p.valueNow() != 0.0f;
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
    if (inputLive(pinInputL) || inputLive(pinInputR)) {
        outputs_.announceStreaming();
        setProcessFunction<&Module::processBypass>();
    } else {
        outputs_.beginSilence();
        setProcessFunction<&Module::processSilence>();
    }
}

void Module::processReverb(int32_t start, int32_t count) {
    network_.process(inputL_ + start, inputR_ + start, outputL_ + start, outputR_ + start, count);

    // Tail watch, on one block in twelve: with both inputs quiet and the whole block below 2^-63,
    // the reverb has nothing more to say.
    if (blockCounter_++ < kTailWatchPeriod - 1) return;
    blockCounter_ = 0;
    if (inputLive(pinInputL) || inputLive(pinInputR)) return;
    if (!tq::reverb::outputIsQuiet(outputL_ + start, outputR_ + start, count)) return;
    outputs_.beginSilence();
    setProcessFunction<&Module::processSilence>();
}

void Module::processReverbModulated(int32_t start, int32_t count) {
    network_.setDamp(damp_[start]);
    network_.setRoomSize(roomSize_[start]);
    network_.setWidth(width_[start]);
    network_.setMix(dryWet_[start]);
    processReverb(start, count);
}

void Module::processBypass(int32_t start, int32_t count) {
    if (count <= 0) return;
    std::memmove(outputL_ + start, inputL_ + start, sizeof(float) * count);
    std::memmove(outputR_ + start, inputR_ + start, sizeof(float) * count);
}

void Module::processSilence(int32_t start, int32_t count) {
    outputs_.writeSilence(start, count);
}
