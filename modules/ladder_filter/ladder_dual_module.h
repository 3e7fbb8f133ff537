// RidoZudadoDude: two stereo ladder filters summed into one stereo output.
#pragma once

#include <cstdint>

#include "dual_ladder_filter.h"
#include "ladder_block.h"
#include "pin_table.h"
#include "stereo_output.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = static_cast<int32_t>(0xE830FF04);

    // The order must match kPins and the variables array in getPinProperties; kPinCount sizes
    // both.
    enum Pin : int32_t {
        kInput1L,
        kInput1R,
        kCutoff1,
        kResonance1,
        kDrive1,
        kGain1,
        kInputMode1,
        kFiltMode1,
        kSteepness1,
        kInput2L,
        kInput2R,
        kCutoff2,
        kResonance2,
        kDrive2,
        kGain2,
        kInputMode2,
        kFiltMode2,
        kSteepness2,
        kDistortion,
        kOutputL,
        kOutputR,
        kPinCount
    };

    Module(HostCallback callback, int32_t hostHandle);
    ~Module() override;

    void onPinStatusChanged(TQPin& pin) override;
    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;

    // These are installed through setProcessFunction. Each one handles count samples starting at
    // offset start in the host buffers.
    void processStatic(int32_t start, int32_t count);
    void processModulated(int32_t start, int32_t count);
    void processSilence(int32_t start, int32_t count);

private:
    tq::LadderBlockIO blockAt(int32_t start) const;
    bool silent();

    // These are buffer pointers set by the host through the addresses given in getPinProperties.
    float* input1L_ = nullptr;
    float* input1R_ = nullptr;
    float* cutoff1_ = nullptr;
    float* resonance1_ = nullptr;
    float* drive1_ = nullptr;
    float* gain1_ = nullptr;
    // Enum pin values, read by onPinStatusChanged when settings change.
    int16_t filtMode1_ = 0, inputMode1_ = 0, steepness1_ = 0;
    float* input2L_ = nullptr;
    float* input2R_ = nullptr;
    float* cutoff2_ = nullptr;
    float* resonance2_ = nullptr;
    float* drive2_ = nullptr;
    float* gain2_ = nullptr;
    int16_t filtMode2_ = 0, inputMode2_ = 0, steepness2_ = 0, distortion_ = 0;
    float* outputL_ = nullptr;
    float* outputR_ = nullptr;
    // Holds the addresses of outputL_ and outputR_, so it sees whatever buffers the host assigns
    // later.
    StereoOutput outputs_{this, kOutputL, kOutputR, &outputL_, &outputR_};
    // Null only if it could not be allocated at open; the module then stays silent.
    tq::DualLadderFilter* filter_ = nullptr;
};
