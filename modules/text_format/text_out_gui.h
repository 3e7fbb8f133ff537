// User-interface side of the text formatter: turns each value from the audio side into a
// number in the chosen unit, formats it with the user's format text and writes "Text Out".
// It answers the initialise message with the trigger state and reports trigger changes.
#pragma once

#include <cstdint>
#include <string>

#include "float_format.h"
#include "tq_gui_base.h"

class TextOutGUI : public TQGUI_base {
public:
    // Sets the initial values only; the host is not called.
    TextOutGUI(HostCallback callback, int32_t hostHandle) : TQGUI_base(callback, hostHandle) {}
    ~TextOutGUI() override = default;

    void onMessage(int32_t id, int32_t size, void* data) override;
    void onPinChanged(GuiPin pin) override;

    const std::string& formatText() const { return format_.text(); }
    int16_t mode() const { return mode_; }
    const std::string& outputText() const { return outputText_; }

private:
    void readFormat();
    void readMode();
    void showValue(float x);

    FloatFormat format_{"%f"};
    int16_t mode_ = 0;
    char textBuffer_[FloatFormat::kCapacity] = {};
    std::string outputText_;
};
