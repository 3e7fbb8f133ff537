#include "phaser_stage.h"

#include <limits>

namespace tq {

PhaserStage::PhaserStage(float processingRate, const CoefficientTable& table)
    : sectionA(new PhaserSection),
      sectionB(new PhaserSection),
      map(new FrequencyMap(processingRate, table)),
      valueL(std::numeric_limits<float>::quiet_NaN()),
      valueR(std::numeric_limits<float>::quiet_NaN()) {}

PhaserStage::~PhaserStage() {
    delete map;
    delete sectionA;
    delete sectionB;
}

void PhaserStage::reset() {
    *sectionA = PhaserSection();
    *sectionB = PhaserSection();
    coefficientL = coefficientR = 0.0f;
    valueL = valueR = std::numeric_limits<float>::quiet_NaN();
}

void PhaserStage::tune(float newValueL, float newValueR) {
    if (!(newValueL == valueL)) {
        valueL = newValueL;
        coefficientL = map->coefficient(newValueL);
    }
    if (!(newValueR == valueR)) {
        valueR = newValueR;
        coefficientR = map->coefficient(newValueR);
    }
    const float4 a(coefficientR, coefficientL, coefficientR, coefficientL);
    sectionA->a = a;
    sectionB->a = a;
}

}  // namespace tq
