#include "midi_learn_gui.h"

using namespace midilearn;

void ModuleGUI::onMessage(int32_t id, int32_t size, void* data) {
    if (size < kPayloadSize || data == nullptr) return;  // too short for its int32 payload
    if (id != kLearnDone) return;
    learningShown_ = false;
    pin(pinLearn).setFloat(0.0f);
}

void ModuleGUI::onPinChanged(GuiPin p) {
    switch (p.index()) {
        case pinComm:
            if (learningShown_) {
                // The target controller sits in bits 8..15; division truncates toward zero first.
                const int32_t v = p.getValue();
                send(kLearnTarget, (v / 256) & 0xFF);
            }
            break;
        case pinLearn: {
            const float x = p.getFloat();
            learningShown_ = x > 0.0f;  // false for NaN too
            send(learningShown_ ? kLearnStart : kLearnStop, 1);
            break;
        }
        case pinResetAll:
            send(kReset, 1);
            break;
        default:
            break;
    }
}

void ModuleGUI::send(int32_t id, int32_t payload) { sendMessage(id, kPayloadSize, &payload); }
