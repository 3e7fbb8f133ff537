// ZV_Clipper_S: the stereo waveshaper behind seven pins. Every input status change chooses
// one of four process functions; the filter states carry over whichever runs.
#pragma once

#include <cstdint>

#include "clipper_state.h"
#include "pin_table.h"
#include "stereo_output.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = static_cast<int32_t>(0x840FC085);
    enum Pin : int32_t { pinInput1 = 0, pinInput2, pinAmount, pinDryWet, pinMode, pinOutput1, pinOutput2, kPinCount };

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;
    void onPinStatusChanged(TQPin& pin) override;

    void selectClipProcess();

    // Mode is read once per call. A Mode outside 0..5 copies the inputs unchanged (dry).
    void processClip(int32_t offset, int32_t count);
    // processClip after taking Amount and Dry/Wet from the first sample of the call.
    void processClipTracking(int32_t offset, int32_t count);
    // Bit-exact copy, no delay.
    void processBypass(int32_t offset, int32_t count);
    // Zeros; once one block size is written, reports the outputs settled and sleeps.
    void processSilence(int32_t offset, int32_t count);

private:
    float* input1_ = nullptr;
    float* input2_ = nullptr;
    float* output1_ = nullptr;
    float* output2_ = nullptr;
    StereoOutput outputs_{this, pinOutput1, pinOutput2, &output1_, &output2_};
    float* amount_ = nullptr;
    float* dryWet_ = nullptr;
    int16_t mode_ = 0;
    tq::clipper::ClipperState* state_ = nullptr;  // owned; made with its signal path at open
};
