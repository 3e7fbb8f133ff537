// The four display units of the text formatter: a sample in pin scale turned into the number
// that is shown.
#pragma once

#include <cstdint>

enum : int16_t { unitNormal = 0, unitPercent = 1, unitHertz = 2, unitDecibel = 3 };

// Computed in double from the widened sample, without clamping: Decibel gives -inf at 0 and
// NaN below it. Any other mode shows the sample itself.
double toUnit(float x, int16_t mode);

// The mode a pin value selects: its low 16 bits.
inline int16_t modeFromPin(int32_t pinValue) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(pinValue) & 0xFFFFu));
}
