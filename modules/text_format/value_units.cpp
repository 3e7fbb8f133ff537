#include "value_units.h"

#include <cmath>

double toUnit(float x, int16_t mode) {
    const double v = x;
    switch (mode) {
        case unitNormal:
            return v * 10.0;
        case unitPercent:
            return v * 100.0;
        case unitHertz:  // 1 V per octave, 5 V at 440 Hz
            return 440.0 * std::pow(2.0, 10.0 * v - 5.0);
        case unitDecibel:  // natural logarithm, as the module has always shown it
            return 20.0 * std::log(v);
        default:
            return v;
    }
}
