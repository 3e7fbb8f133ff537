/*
 * Implements the audio side of Midi Learn. open clears any learn and loads the map. Each MIDI
 * event first feeds the learn session and then leaves renumbered. User-interface messages start or
 * stop learning, set the target, or reset the map. Each completed learn tells the user interface
 * and writes the map file. Any failed write only warns, and the map in memory stays as it is.
 */
#include "midi_learn_module.h"

#include <cstring>

#include "map_warning.h"

using namespace midilearn;

void Module::open() {
    learn_.clear();
    loadMap();  // before the pins exist: the host answers for "File Name" all the same
    TQModule_base::open();
    setProcessFunction<&Module::processSleep>();
}

bool Module::getPinProperties(int32_t index, PinProperties& props) {
    static const PinRow kPins[] = {
        {"Midi In", dirIn, dtMidi, nullptr, nullptr, 0},
        {"Midi Out", dirOut, dtMidi, nullptr, nullptr, 0},
        {"File Name", dirSetting, dtText, "MidiLearnCC.dat", nullptr, pinFlagFileName},
        {"Learn", dirIn, dtFloat, nullptr, nullptr, pinFlagGuiOnly},
        {"Reset All", dirIn, dtFloat, nullptr, nullptr, pinFlagGuiOnly},
        {"Comm", dirOut, dtInt, nullptr, nullptr, pinFlagGuiOnly},
    };
    // Only "File Name" is bound to a variable; the other pins are handled through events and
    // messages.
    void* const variables[] = {nullptr, nullptr, &fileNameText_, nullptr, nullptr, nullptr};
    return describePin(kPins, variables, index, props);
}

void Module::onPinStatusChanged(TQPin& pin) {
    if (pin.index() == pinFileName) loadMap();
}

void Module::onMidiEvent(int32_t clock, int32_t message, uint16_t) {
    if (midi::isControlChange(message)) {
        // Learning comes first, so the control change that completes a learn already leaves renumbered.
        learn_.noteSource(midi::controllerOf(message));
        if (learn_.tryComplete(map_)) completeLearn();
        message = midi::renumber(map_, message);
    }
    // Events that arrive before the output pin exists are dropped.
    if (pinCount() > pinMidiOut) pin(pinMidiOut).sendMidi(clock, message);
}

void Module::onGuiMessage(int32_t id, int32_t size, void* data) {
    if (size < kPayloadSize || data == nullptr) return;  // too short for its int32 payload
    switch (id) {
        case kLearnStart:
            learn_.start();
            break;
        case kLearnStop:
            learn_.stop();
            break;
        case kLearnTarget:
            learn_.setTarget(*static_cast<const uint8_t*>(data));  // the lowest byte of the int32
            // A target that arrives after the source completes the learn at once.
            if (learn_.tryComplete(map_)) completeLearn();
            break;
        case kReset:
            resetMap();
            break;
        default:
            break;
    }
}

void Module::processSleep(int32_t, int32_t) { sleep(); }

void Module::loadMap() {
    // The path starts empty and its last byte is forced to zero, so mapPath_ is always a
    // terminated string whatever the host writes.
    mapPath_[0] = '\0';
    callHost(hostResolveFileName, pinFileName, kPathCapacity, mapPath_);
    mapPath_[kPathCapacity - 1] = '\0';
    // A file that cannot be opened becomes the identity map, which is then written back and may
    // warn.
    if (!map_.load(mapPath_)) resetMap();
}

void Module::resetMap() {
    map_.setIdentity();
    writeMap();
}

void Module::writeMap() {
    if (!map_.save(mapPath_)) warnUnableToCreateFile();
}

void Module::completeLearn() {
    int32_t one = 1;
    // The user interface is told before the file is written, so a slow or failing write does not
    // delay "Learn" switching off.
    callHost(hostSendGuiMessage, kPayloadSize, kLearnDone, &one);
    writeMap();
}
