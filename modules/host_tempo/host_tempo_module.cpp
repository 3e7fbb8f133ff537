/*
 * Polls the host's time information on the first process call and on every 128th call after it.
 * The tempo is scaled into the held output, and the output buffer is filled from it on every call.
 */
#include "host_tempo_module.h"

#include <cstring>

Module::Module(HostCallback callback, int32_t hostHandle)
    : TQModule_base(callback, hostHandle, kMagic), tempoOutput_(this, 0) {}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    static const PinRow kPins[1] = {{"Tempo Out", dirOut, dtAudio, nullptr, nullptr, 0}};
    void* const variables[1] = {tempoOutput_.bufferField()};
    return describePin(kPins, variables, index, props);
}

void Module::open() {
    setProcessFunction<&Module::processTempo>();
    TQModule_base::open();
    tempoOutput_.setValue(getSampleClock(), kFallbackValue);
    pollCounter = 0;
}

void Module::processTempo(int32_t offset, int32_t count) {
    // The mask test works only because kPollPeriod is a power of two; resetting the counter to 0
    // keeps it from overflowing.
    if ((pollCounter & (kPollPeriod - 1)) == 0) {
        pollCounter = 0;
        const auto* info = reinterpret_cast<const unsigned char*>(callHost(hostGetTimeInfo, 0, kTimeInfoRequestFlags));
        double t = 0.0;
        if (info != nullptr) {
            double tempo;
            // memcpy reads the double at kTimeInfoTempoOffset without assuming the block is
            // aligned for a double.
            std::memcpy(&tempo, info + kTimeInfoTempoOffset, sizeof tempo);
            t = tempo * static_cast<double>(kTempoScale);
        }
        if (info == nullptr || t == 0.0) t = kFallbackValue;
        tempoOutput_.setValue(getSampleClock(), static_cast<float>(t));
    }
    tempoOutput_.fill(offset, count);
    ++pollCounter;
}
