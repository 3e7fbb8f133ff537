// Phaser: the stereo all-pass network behind eleven pins. Status changes hand the changed
// control to the network and choose one of four process functions.
#pragma once

#include <cstdint>

#include "phaser_state.h"
#include "pin_table.h"
#include "stereo_output.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = 0x4D8B0C45;
    enum Pin : int32_t {
        pinInputL = 0,
        pinInputR,
        pinCenterFreqL,
        pinCenterFreqR,
        pinSpread,
        pinFeedback,
        pinDepth,
        pinStereoWidth,
        pinStages,
        pinOutputL,
        pinOutputR,
        kPinCount
    };
    static constexpr int32_t kControlPeriod = 8;  // samples between control reads when tracking

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;
    void onPinStatusChanged(TQPin& pin) override;

    void processPhaser(int32_t offset, int32_t count);
    void processPhaserTracking(int32_t offset, int32_t count);
    void processBypass(int32_t offset, int32_t count);
    void processSilence(int32_t offset, int32_t count);

    const tq::PhaserState* network() const { return state_; }

private:
    void updateParameters(int32_t pinIndex);
    void chooseProcessFunction();

    tq::PhaserState* state_ = nullptr;  // made at open; a change of Stages allocates nothing
    float* inputL_ = nullptr;
    float* inputR_ = nullptr;
    float* outputL_ = nullptr;
    float* outputR_ = nullptr;
    StereoOutput outputs_{this, pinOutputL, pinOutputR, &outputL_, &outputR_};
    float* depth_ = nullptr;
    float* feedback_ = nullptr;
    float* centerFreqL_ = nullptr;
    float* centerFreqR_ = nullptr;
    float* stereoWidth_ = nullptr;
    float* spread_ = nullptr;
    int16_t stages_ = 3;
};
