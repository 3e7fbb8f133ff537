// ZAzidoz: the stereo reverb network behind nine pins. Every status change reloads the controls
// and chooses among reverb, reverb with per-block controls, plain pass-through and silence; the
// tail watch moves a reverb whose inputs went quiet to silence once its tail has died away.
#pragma once

#include <cstdint>

#include "pin_table.h"
#include "reverb_network.h"
#include "stereo_output.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = 0x098A098B;
    enum Pin : int32_t {
        pinInputL = 0,
        pinInputR,
        pinRoomSize,
        pinDamp,
        pinWidth,
        pinPreDelay,
        pinDryWet,
        pinOutputL,
        pinOutputR,
        kPinCount
    };
    // The tail watch looks at the output on one block in this many.
    static constexpr int32_t kTailWatchPeriod = 12;

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override;

    void onPinStatusChanged(TQPin& pin) override;
    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;

    void processReverb(int32_t start, int32_t count);
    void processReverbModulated(int32_t start, int32_t count);
    void processBypass(int32_t start, int32_t count);
    void processSilence(int32_t start, int32_t count);

private:
    // Streaming, or holding a value other than 0 (NaN included).

    float* inputL_ = nullptr;
    float* inputR_ = nullptr;
    float* outputL_ = nullptr;
    float* outputR_ = nullptr;
    StereoOutput outputs_{this, pinOutputL, pinOutputR, &outputL_, &outputR_};
    float* dryWet_ = nullptr;
    float* preDelay_ = nullptr;
    float* damp_ = nullptr;
    float* width_ = nullptr;
    float* roomSize_ = nullptr;
    // Built at open. When its lines cannot be allocated it writes silence in place of the reverb.
    tq::reverb::ReverbNetwork network_;
    int32_t blockCounter_ = 0;
    bool dryOnly_ = false;
};
