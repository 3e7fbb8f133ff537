/*
 * Caches the user's format text and unit mode from their pins, and turns each value message from
 * the audio side into formatted text written to "Text Out". On the initialise message it rereads
 * both pins, then answers with the trigger pin's value. Changes to the trigger pin go to the audio
 * side as on or off messages.
 */
#include "text_out_gui.h"

#include <cstring>

#include "text_format_ids.h"
#include "value_units.h"

using namespace textformat;

void TextOutGUI::readFormat() { format_.setText(pin(pinTextIn).getText()); }

void TextOutGUI::readMode() { mode_ = modeFromPin(pin(pinMode).getValue()); }

void TextOutGUI::showValue(float x) {
    format_.format(toUnit(x, mode_), textBuffer_);
    outputText_ = textBuffer_;
    pin(pinTextOut).setText(outputText_);
}

void TextOutGUI::onMessage(int32_t id, int32_t size, void* data) {
    switch (id) {
        case msgInitialise: {
            readFormat();
            readMode();
            const int32_t trigger = pin(pinTrigger).getValue();
            sendMessage(msgInitialise, sizeof trigger, &trigger);
            break;
        }
        case msgValue: {
            float x = 0.0f;
            // A missing or short payload is dropped, so memcpy never reads past it.
            if (data == nullptr || size < static_cast<int32_t>(sizeof x)) break;  // not a value
            std::memcpy(&x, data, sizeof x);
            showValue(x);
            break;
        }
        default:
            break;
    }
}

void TextOutGUI::onPinChanged(GuiPin changed) {
    switch (changed.index()) {
        case pinTextIn:
            readFormat();
            break;
        case pinMode:
            readMode();
            break;
        case pinTrigger: {
            const char payload = '0';
            // Only a trigger value of exactly 1 counts as on; any other value sends off.
            sendMessage(pin(pinTrigger).getValue() == 1 ? msgTriggerOn : msgTriggerOff, 1, &payload);
            break;
        }
        default:
            break;
    }
}
