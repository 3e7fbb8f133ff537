// A user-interface object of the tests' own, linked into the test program. It records every
// virtual operation the framework calls, with its arguments, and lets a test hook the two that
// modules override.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tq_gui_base.h"

namespace tqtest {

class TestGui : public TQGUI_base {
public:
    static int destroyed;                     // destructor runs since the last reset
    static std::vector<std::string> endings;  // "close" and "destroyed", in the order they ran

    TestGui(HostCallback callback, int32_t hostHandle) : TQGUI_base(callback, hostHandle) {}
    ~TestGui() override {
        ++destroyed;
        endings.push_back("destroyed");
    }

    struct Call {
        std::string what;
        int32_t a = 0, b = 0, c = 0, d = 0;
        void* ptr = nullptr;
    };
    std::vector<Call> calls;
    std::vector<std::vector<uint8_t>> messageBytes;  // copied during onMessage
    bool event10Answer = false;
    std::function<void(TestGui&, GuiPin)> pinHook;

    void open(bool flag) override { calls.push_back({"open", flag ? 1 : 0}); }
    void close() override {
        calls.push_back({"close"});
        endings.push_back("close");
    }
    void onEvent2(int32_t index, void* ptr) override { calls.push_back({"event2", index, 0, 0, 0, ptr}); }
    void onEvent3(void* ptr, int32_t flags, GuiPair pair) override {
        calls.push_back({"event3", flags, pair.first, pair.second, 0, ptr});
    }
    void onEvent4(void* ptr, int32_t flags, GuiPair pair) override {
        calls.push_back({"event4", flags, pair.first, pair.second, 0, ptr});
    }
    void onEvent5(void* ptr, int32_t flags, GuiPair pair) override {
        calls.push_back({"event5", flags, pair.first, pair.second, 0, ptr});
    }
    void onEvent8(void* ptr) override { calls.push_back({"event8", 0, 0, 0, 0, ptr}); }
    void onEvent9(void* ptr) override { calls.push_back({"event9", 0, 0, 0, 0, ptr}); }
    bool onEvent10() override {
        calls.push_back({"event10"});
        return event10Answer;
    }
    void onEvent11(int32_t index) override { calls.push_back({"event11", index}); }
    void onEvent12(int32_t index) override { calls.push_back({"event12", index}); }
    void onMessage(int32_t id, int32_t size, void* data) override {
        calls.push_back({"message", id, size, 0, 0, data});
        const auto* bytes = static_cast<const uint8_t*>(data);
        messageBytes.emplace_back(bytes, bytes + (data && size > 0 ? size : 0));
    }
    void onPinChanged(GuiPin pin) override {
        calls.push_back({"pinChanged", pin.index(), pin.owner() == this ? 1 : 0});
        if (pinHook) pinHook(*this, pin);
    }

    int countOf(const std::string& what) const {
        int n = 0;
        for (const Call& c : calls) n += c.what == what ? 1 : 0;
        return n;
    }
};

inline TestGui* guiOf(void* record) {
    return static_cast<TestGui*>(static_cast<TQGUI_base*>(static_cast<GuiRecord*>(record)->object));
}

// The test plug-in with a user interface (audio side: TestModule), and one without.
int32_t guiTestGetModuleProperties(int32_t index, ModuleProperties* props);
void* guiTestMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);
void* noGuiTestMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);

}  // namespace tqtest
