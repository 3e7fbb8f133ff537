// Midi Learn, user-interface side: turns "Learn", "Comm" and "Reset All" into messages for the
// audio side, and switches "Learn" off when the audio side reports a completed learn.
#pragma once

#include "midi_learn_protocol.h"
#include "tq_gui_base.h"

class ModuleGUI : public TQGUI_base {
public:
    ModuleGUI(HostCallback callback, int32_t hostHandle) : TQGUI_base(callback, hostHandle) {}
    ~ModuleGUI() override = default;

    void onMessage(int32_t id, int32_t size, void* data) override;
    void onPinChanged(GuiPin pin) override;

private:
    void send(int32_t id, int32_t payload);

    bool learningShown_ = false;  // only while true are changes of "Comm" passed on
};
