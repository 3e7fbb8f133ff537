// Midi Learn, audio side: passes MIDI from "Midi In" to "Midi Out", renumbering control changes by
// the controller map; learns map entries on the user interface's messages and keeps the map file.
// All work happens in events and messages; the process function only asks the host to sleep.
#pragma once

#include "controller_map.h"
#include "learn_session.h"
#include "midi_learn_protocol.h"
#include "pin_table.h"
#include "tq_module_base.h"

class Module : public TQModule_base {
public:
    static constexpr int32_t kMagic = static_cast<int32_t>(0xE8884D89);

    Module(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}
    ~Module() override = default;

    void open() override;
    bool getPinProperties(int32_t index, PinProperties& props) override;
    void onPinStatusChanged(TQPin& pin) override;
    void onMidiEvent(int32_t clock, int32_t message, uint16_t extra) override;
    void onGuiMessage(int32_t id, int32_t size, void* data) override;

    void processSleep(int32_t offset, int32_t count);

private:
    // Asks the host where the map file is and reads it; a file that cannot be read is replaced
    // by the identity map.
    void loadMap();
    void resetMap();
    void writeMap();  // warns when the file cannot be created; the map in memory stays
    void completeLearn();

    ControllerMap map_;
    LearnSession learn_;
    char mapPath_[midilearn::kPathCapacity] = {};
    const char* fileNameText_ = nullptr;  // variable of "File Name"; the path comes from the host
};
