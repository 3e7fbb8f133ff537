/*
 * Keeps a copy of the Spring Value pin, sends the audio side one press message each time MouseDown
 * goes to 1, and writes that copy to Normalized Value when the audio side reports a double click.
 */
#include "double_click_gui.h"

#include "double_click_ids.h"

using namespace dblclick;

ModuleGUI::ModuleGUI(HostCallback callback, int32_t hostHandle) : TQGUI_base(callback, hostHandle) {
    springValue_ = pin(pinSpringValue).getFloat();
}

void ModuleGUI::onPinChanged(GuiPin changed) {
    switch (changed.index()) {
        case pinSpringValue:
            springValue_ = pin(pinSpringValue).getFloat();
            break;
        case pinMouseDown:
            if (pin(pinMouseDown).getValue() == 1) {  // a release sends nothing
                const int32_t one = 1;
                sendMessage(msgPress, sizeof one, &one);
            }
            break;
        default:
            break;
    }
}

void ModuleGUI::onMessage(int32_t id, int32_t, void*) {
    // The value written is the copy taken at construction or at the last Spring Value change, not
    // a fresh read of the pin.
    if (id == msgDoubleClick) pin(pinNormalizedValue).setFloat(springValue_);
}
