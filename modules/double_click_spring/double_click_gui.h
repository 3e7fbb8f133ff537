// User-interface side of the double-click spring: reports presses of "MouseDown" to the audio
// side and, told of a double click, sets "Normalized Value" to the spring value.
#pragma once

#include <cstdint>

#include "tq_gui_base.h"

class ModuleGUI : public TQGUI_base {
public:
    // Reads "Spring Value" at once: the host is called before guiOpen.
    ModuleGUI(HostCallback callback, int32_t hostHandle);
    ~ModuleGUI() override = default;

    void onMessage(int32_t id, int32_t size, void* data) override;
    void onPinChanged(GuiPin pin) override;

    float springValue() const { return springValue_; }

private:
    float springValue_ = 0.0f;
};
