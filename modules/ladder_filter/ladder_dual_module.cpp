#include "ladder_dual_module.h"

#include <initializer_list>
#include <new>

namespace {

struct PinRow {
    const char* name;
    int32_t direction;
    int32_t datatype;
    const char* defaultText;
    const char* listText;
    int32_t flags;
};

constexpr const char* kInputModes1 = "A=0,A+B=1,Off=2";
constexpr const char* kInputModes2 = "A=0,A+B=1,None=2";
constexpr const char* kFiltModes = "LP=0,BP=1,HP=2,BYPASS=3";
constexpr const char* kSteepness = "12dB=0,24dB=1";

const PinRow kPins[Module::kPinCount] = {
    {"Input1 L", dirIn, dtAudio, "0", nullptr, 512},
    {"Input1 R", dirIn, dtAudio, "0", nullptr, 512},
    {"Cutoff1", dirIn, dtAudio, "5", nullptr, 0},
    {"Resonance1", dirIn, dtAudio, "0", nullptr, 0},
    {"Drive1", dirIn, dtAudio, "10", nullptr, 0},
    {"Gain1", dirIn, dtAudio, "10", nullptr, 0},
    {"InputMode1", dirIn, dtEnum, "0", kInputModes1, 0},
    {"FiltMode1", dirIn, dtEnum, "0", kFiltModes, 0},
    {"Steepness1", dirIn, dtEnum, "0", kSteepness, 0},
    {"Input2 L", dirIn, dtAudio, "0", nullptr, 512},
    {"Input2 R", dirIn, dtAudio, "0", nullptr, 512},
    {"Cutoff2", dirIn, dtAudio, "5", nullptr, 0},
    {"Resonance2", dirIn, dtAudio, "0", nullptr, 0},
    {"Drive2", dirIn, dtAudio, "10", nullptr, 0},
    {"Gain2", dirIn, dtAudio, "10", nullptr, 0},
    {"InputMode2", dirIn, dtEnum, "0", kInputModes2, 0},
    {"FiltMode2", dirIn, dtEnum, "0", kFiltModes, 0},
    {"Steepness2", dirIn, dtEnum, "0", kSteepness, 0},
    {"Distortion", dirIn, dtEnum, "0", "2Stage=0,5Stage=1", 0},
    {"Output L", dirOut, dtAudio, nullptr, nullptr, 0},
    {"Output R", dirOut, dtAudio, nullptr, nullptr, 0},
};

}  // namespace

Module::Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}

Module::~Module() { delete filter_; }

void* Module::variableOf(int32_t index) {
    switch (index) {
        case kInput1L: return &input1L_;
        case kInput1R: return &input1R_;
        case kCutoff1: return &cutoff1_;
        case kResonance1: return &resonance1_;
        case kDrive1: return &drive1_;
        case kGain1: return &gain1_;
        case kInputMode1: return &inputMode1_;
        case kFiltMode1: return &filtMode1_;
        case kSteepness1: return &steepness1_;
        case kInput2L: return &input2L_;
        case kInput2R: return &input2R_;
        case kCutoff2: return &cutoff2_;
        case kResonance2: return &resonance2_;
        case kDrive2: return &drive2_;
        case kGain2: return &gain2_;
        case kInputMode2: return &inputMode2_;
        case kFiltMode2: return &filtMode2_;
        case kSteepness2: return &steepness2_;
        case kDistortion: return &distortion_;
        case kOutputL: return &outputL_;
        case kOutputR: return &outputR_;
        default: return nullptr;
    }
}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    if (index < 0 || index >= kPinCount) return false;
    const PinRow& p = kPins[index];
    props.variable = variableOf(index);
    props.direction = p.direction;
    props.datatype = p.datatype;
    props.name = p.name;
    props.defaultText = p.defaultText;
    props.listText = p.listText;
    props.flags = p.flags;
    return true;
}

void Module::open() {
    TQModule_base::open();
    if (filter_ == nullptr) filter_ = new (std::nothrow) tq::DualLadderFilter(getSampleRate());
    if (filter_ != nullptr) {
        setProcessFunction<&Module::processStatic>();
    } else {
        outputs_.beginSilence();
        setProcessFunction<&Module::processSilence>();
    }
}

bool Module::silent() {
    if (filter_ == nullptr) return true;
    if (inputMode1_ == tq::kInputOff && inputMode2_ == tq::kInputOff) return true;
    for (Pin p : {kInput1L, kInput1R, kInput2L, kInput2R}) {
        if (pin(p).getStatus() == statusStreaming || pin(p).valueNow() != 0.0f) return false;
    }
    return true;
}

void Module::onPinStatusChanged(TQPin& /*changed*/) {
    if (filter_ != nullptr) {
        tq::DualLadderFilter& f = *filter_;
        f.setModes(filtMode1_, inputMode1_, steepness1_ == 1, filtMode2_, inputMode2_, steepness2_ == 1,
                   distortion_ == 1);
        const float c1 = pin(kCutoff1).valueNow(), c2 = pin(kCutoff2).valueNow();
        const float r1 = pin(kResonance1).valueNow(), r2 = pin(kResonance2).valueNow();
        // Forced: a mode change alone must still refresh the compensation.
        f.setCutoff(1, c1, true);
        f.setCutoff(2, c2, true);
        f.setResonance(1, r1);
        f.setResonance(2, r2);
        f.storeVectors();
        f.setDrive(pin(kDrive1).valueNow(), pin(kDrive2).valueNow());
    }

    if (silent()) {
        outputs_.beginSilence();
        setProcessFunction<&Module::processSilence>();
        return;
    }
    outputs_.announceStreaming();
    bool modulated = false;
    for (Pin p : {kCutoff1, kResonance1, kDrive1, kCutoff2, kResonance2, kDrive2}) {
        modulated = modulated || pin(p).getStatus() == statusStreaming;
    }
    if (modulated) setProcessFunction<&Module::processModulated>();
    else setProcessFunction<&Module::processStatic>();
}

tq::LadderBlockIO Module::blockAt(int32_t start) const {
    return {input1L_ + start, input1R_ + start, input2L_ + start, input2R_ + start,
            gain1_ + start,   gain2_ + start,   outputL_ + start, outputR_ + start};
}

void Module::processStatic(int32_t start, int32_t count) { tq::processLadderBlock(*filter_, blockAt(start), count); }

void Module::processModulated(int32_t start, int32_t count) {
    tq::DualLadderFilter& f = *filter_;
    f.setDrive(drive1_[start], drive2_[start]);
    f.setCutoff(1, cutoff1_[start], false);
    f.setCutoff(2, cutoff2_[start], false);
    f.setResonance(1, resonance1_[start]);
    f.setResonance(2, resonance2_[start]);
    f.storeVectors();
    tq::processLadderBlock(f, blockAt(start), count);
}

void Module::processSilence(int32_t start, int32_t count) {
    outputs_.writeSilence(start, count);
}
