// A module of the tests' own, linked into the test program, whose pin table each test sets.
// It records what the framework calls so that tests can check the base class's behaviour.
#pragma once

#include <vector>

#include "plugin_library.h"
#include "tq_module_base.h"
#include "tq_plugin.h"

namespace tqtest {

// table and destroyed are static and so shared by every TestModule. A test sets table and resets
// destroyed itself before making modules, and the per-instance vectors log each framework call in
// order.
class TestModule : public TQModule_base {
public:
    static constexpr int32_t kMagic = 0x12345678;
    static std::vector<PinProperties> table;  // entries answered by getPinProperties
    static int destroyed;                     // destructor runs since the last reset

    TestModule(HostCallback callback, int32_t hostHandle) : TQModule_base(callback, hostHandle, kMagic) {}
    ~TestModule() override { ++destroyed; }

    // Every index asked for is recorded, out-of-range ones included. For example, with a two-entry
    // table, index 2 or -1 returns false and leaves props untouched.
    bool getPinProperties(int32_t index, PinProperties& props) override {
        askedFor.push_back(index);
        if (index < 0 || static_cast<size_t>(index) >= table.size()) return false;
        props = table[index];
        return true;
    }
    // The status is read during the notification, so a test can see whether the base class updated
    // the pin before calling.
    void onPinStatusChanged(TQPin& pin) override {
        notified.push_back(pin.index());
        statusDuringNotify.push_back(pin.getStatus());
    }
    void onNotify() override { ++notifies; }
    void onNotifyCount(int32_t count) override { notifyCounts.push_back(count); }
    void onMidiEvent(int32_t clock, int32_t message, uint16_t extra) override {
        midi.push_back({clock, message, extra});
    }
    void onGuiMessage(int32_t id, int32_t size, void* data) override { guiMessages.push_back({id, size, data}); }

    void called() { ++calls; }
    // These are two distinct do-nothing members with the same signature.
    void processA(int32_t, int32_t) {}
    void processB(int32_t, int32_t) {}

    std::vector<int32_t> askedFor, notified, statusDuringNotify, notifyCounts;
    int notifies = 0;
    int calls = 0;
    struct Midi {
        int32_t clock, message;
        uint16_t extra;
    };
    std::vector<Midi> midi;
    struct Message {
        int32_t id, size;
        void* data;
    };
    std::vector<Message> guiMessages;
};

int32_t testGetModuleProperties(int32_t index, ModuleProperties* props);
void* testMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);

// The record's object field is cast to TQModule_base first and only then down to TestModule. This
// holds only for records made from a TestModule.
inline TestModule* moduleOf(void* record) {
    return static_cast<TestModule*>(static_cast<TQModule_base*>(static_cast<InstanceRecord*>(record)->object));
}

// The value-initialisation zeroes every field of PinProperties that is not set below.
inline PinProperties pinEntry(int32_t datatype, int32_t direction, const char* name, int32_t flags = 0,
                              void* variable = nullptr) {
    PinProperties p{};
    p.datatype = datatype;
    p.direction = direction;
    p.name = name;
    p.flags = flags;
    p.variable = variable;
    return p;
}

}  // namespace tqtest
