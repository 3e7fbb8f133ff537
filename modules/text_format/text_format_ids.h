// What both objects of the text formatter agree on: pin numbers and message identifiers.
#pragma once

#include <cstdint>

namespace textformat {

enum : int32_t { pinValue = 0, pinTextIn = 1, pinTextOut = 2, pinMode = 3, pinTrigger = 4, pinTableSize = 5 };

enum : int32_t {
    msgValue = 59498372,       // DSP to GUI: the input sample, a float
    msgTriggerOn = 59498373,   // GUI to DSP: one byte, ignored
    msgTriggerOff = 59498374,  // GUI to DSP: one byte, ignored
    msgInitialise = 59498472,  // DSP to GUI: int32 0; the answer, GUI to DSP: int32 trigger value
};

}  // namespace textformat
