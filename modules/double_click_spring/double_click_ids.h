// What both objects of the double-click spring agree on: pin numbers and message identifiers.
#pragma once

#include <cstdint>

namespace dblclick {

enum : int32_t { pinTime = 0, pinMouseDown = 1, pinSpringValue = 2, pinNormalizedValue = 3, pinTableSize = 4 };

enum : int32_t {
    msgPress = 148498372,        // GUI to DSP: int32 1, ignored
    msgDoubleClick = 148498373,  // DSP to GUI: int32 1, ignored
};

}  // namespace dblclick
