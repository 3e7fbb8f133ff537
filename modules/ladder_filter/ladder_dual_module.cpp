/*
 * Wraps a tq::DualLadderFilter as a host module with two stereo inputs, each with cutoff,
 * resonance, drive, gain and three enum settings, plus a shared distortion setting and one stereo
 * output. open creates the filter, or re-initialises it, at the host's current sample rate, and
 * fails the open when there is no filter or no cutoff table. onPinStatusChanged pushes every
 * setting into the filter and then picks the process function. It chooses silence when both inputs
 * are off or all four input pins are silent, per-block control updates when a cutoff, resonance or
 * drive pin streams, and a fixed-settings block loop otherwise.
 */
#include "ladder_dual_module.h"

#include <initializer_list>
#include <new>

namespace {

constexpr const char* kInputModes1 = "A=0,A+B=1,Off=2";
constexpr const char* kInputModes2 = "A=0,A+B=1,None=2";
constexpr const char* kFiltModes = "LP=0,BP=1,HP=2,BYPASS=3";
constexpr const char* kSteepness = "12dB=0,24dB=1";

// Row i describes pin i, so the order must match the Pin enum and the variables array in
// getPinProperties. Defaults are given as strings.
const PinRow kPins[Module::kPinCount] = {
    {"Input1 L", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
    {"Input1 R", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
    {"Cutoff1", dirIn, dtAudio, "5", nullptr, 0},
    {"Resonance1", dirIn, dtAudio, "0", nullptr, 0},
    {"Drive1", dirIn, dtAudio, "10", nullptr, 0},
    {"Gain1", dirIn, dtAudio, "10", nullptr, 0},
    {"InputMode1", dirIn, dtEnum, "0", kInputModes1, 0},
    {"FiltMode1", dirIn, dtEnum, "0", kFiltModes, 0},
    {"Steepness1", dirIn, dtEnum, "0", kSteepness, 0},
    {"Input2 L", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
    {"Input2 R", dirIn, dtAudio, "0", nullptr, pinFlagInputHint},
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

// Deleting a null pointer does nothing, so a failed allocation in open needs no check here.
Module::~Module() { delete filter_; }

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    // Entry i is the address the host fills for pin i, in the same order as kPins and the Pin
    // enum. Enum pins bind to int16_t fields and every other pin binds to a float buffer pointer.
    void* const variables[kPinCount] = {
        &input1L_,   &input1R_,    &cutoff1_,   &resonance1_, &drive1_,     &gain1_,      &inputMode1_,
        &filtMode1_, &steepness1_, &input2L_,   &input2R_,    &cutoff2_,    &resonance2_, &drive2_,
        &gain2_,     &inputMode2_, &filtMode2_, &steepness2_, &distortion_, &outputL_,    &outputR_};
    return describePin(kPins, variables, index, props);
}

void Module::open() {
    TQModule_base::open();
    // Every open starts the filter afresh at the host's rate of now (a later open may come at
    // another rate, or after the cutoff table could not be had).
    if (filter_ == nullptr)
        filter_ = new (std::nothrow) tq::DualLadderFilter(getSampleRate());
    else
        filter_->init(getSampleRate());
    // Without its cutoff table the filter would not sound as it should: stay silent instead.
    if (filter_ == nullptr || filter_->range().table == nullptr) {
        failOpen();
        return;
    }
    // This is the starting process function; onPinStatusChanged may replace it with the silent or
    // modulated one.
    setProcessFunction<&Module::processStatic>();
}

bool Module::silent() {
    // With both input modes off the module is silent whatever reaches the inputs. Otherwise it is
    // silent only when all four input pins are silent.
    if (inputMode1_ == tq::kInputOff && inputMode2_ == tq::kInputOff) return true;
    return outputs_.inputsSilent({kInput1L, kInput1R, kInput2L, kInput2R});
}

void Module::onPinStatusChanged(TQPin& /*changed*/) {
    // Assumes open succeeded; filter_ is dereferenced without a null check.
    tq::DualLadderFilter& f = *filter_;
    // A steepness of 1 selects 24dB and a distortion of 1 selects 5Stage, following the enum lists
    // in kPins.
    f.setModes(filtMode1_, inputMode1_, steepness1_ == 1, filtMode2_, inputMode2_, steepness2_ == 1, distortion_ == 1);
    const float c1 = pin(kCutoff1).valueNow(), c2 = pin(kCutoff2).valueNow();
    const float r1 = pin(kResonance1).valueNow(), r2 = pin(kResonance2).valueNow();
    // Forced: a mode change alone must still refresh the compensation.
    f.setCutoff(1, c1, true);
    f.setCutoff(2, c2, true);
    f.setResonance(1, r1);
    f.setResonance(2, r2);
    // Called after both cutoffs and resonances are set, in the same order processModulated uses.
    f.storeVectors();
    f.setDrive(pin(kDrive1).valueNow(), pin(kDrive2).valueNow());

    // The settings are pushed before the silence check, so the filter holds current values even
    // while the module is silent.
    if (silent()) {
        outputs_.enterSilence<&Module::processSilence>();
        return;
    }
    outputs_.announceStreaming();
    bool modulated = false;
    // Only the six control pins count. Gain reaches processBlock as a per-sample buffer through
    // blockAt, so a streaming gain needs no per-block update.
    for (Pin p : {kCutoff1, kResonance1, kDrive1, kCutoff2, kResonance2, kDrive2}) {
        modulated = modulated || pin(p).getStatus() == statusStreaming;
    }
    if (modulated)
        setProcessFunction<&Module::processModulated>();
    else
        setProcessFunction<&Module::processStatic>();
}

// Each pointer is advanced by start, so sample 0 of the block is sample start of the host buffer.
// With start = 64, in1L is input1L_ + 64.
tq::LadderBlockIO Module::blockAt(int32_t start) const {
    return {input1L_ + start, input1R_ + start, input2L_ + start, input2R_ + start,
            gain1_ + start,   gain2_ + start,   outputL_ + start, outputR_ + start};
}

void Module::processStatic(int32_t start, int32_t count) { filter_->processBlock(blockAt(start), count); }

void Module::processModulated(int32_t start, int32_t count) {
    tq::DualLadderFilter& f = *filter_;
    // Controls are read only at the block's first sample and held for the whole block. With start
    // 32 and count 32, cutoff1_[32] serves all 32 samples. Cutoff is not forced here, unlike in
    // onPinStatusChanged.
    f.setDrive(drive1_[start], drive2_[start]);
    f.setCutoff(1, cutoff1_[start], false);
    f.setCutoff(2, cutoff2_[start], false);
    f.setResonance(1, resonance1_[start]);
    f.setResonance(2, resonance2_[start]);
    f.storeVectors();
    f.processBlock(blockAt(start), count);
}

void Module::processSilence(int32_t start, int32_t count) { outputs_.writeSilence(start, count); }
