// The user-interface base: its record, its dispatcher table and the pin handle's host calls,
// through an in-process test object and a recording host callback.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "test_gui.h"

using namespace tqtest;

namespace {

// Builds a float from exact bits so that cases can pass patterns such as -1 (all bits set) through
// the float argument, which the dispatcher is expected to read back as flags.
float floatFromBits(int32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A host callback that records every call and answers reads with set values.
struct FakeHost {
    // One entry per host call; its fields mirror the callback's arguments.
    struct Call {
        void* record;
        int32_t opcode, index, value;
        void* ptr;
        float opt;
        // The text is copied during the call because the pointer passed is only known to be valid
        // while the call lasts.
        std::string text;  // the text ptr pointed at, during the call (opcode 6)
    };
    std::vector<Call> calls;
    // Answer for value reads: these 4 raw bytes are copied into the caller's buffer, so the same
    // slot serves both int and float reads.
    int32_t value = 0;
    // Answer for text reads, returned by address.
    char text[32] = "";
};
// The callback is a plain function pointer with no user data, so it reaches the fixture's FakeHost
// through this global, which SetUp sets and TearDown clears.
FakeHost* g_fake = nullptr;

tq_result fakeCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    FakeHost& h = *g_fake;
    // Every call is recorded before it is answered, so tests can count calls of any opcode.
    h.calls.push_back({record, opcode, index, value, ptr, opt, {}});
    switch (opcode) {
        case guiHostSetPinText:
            // A null pointer is recorded as empty text.
            h.calls.back().text = ptr ? static_cast<const char*>(ptr) : "";
            return 0;
        case guiHostGetPinText:
            // The text comes back as the address of the host's own buffer, cast to the result
            // type.
            return reinterpret_cast<tq_result>(h.text);
        case guiHostGetPinValue:
            std::memcpy(ptr, &h.value, 4);
            return 0;
        default:
            return 0;
    }
}

class GuiBase : public ::testing::Test {
protected:
    void SetUp() override {
        TestGui::destroyed = 0;
        g_fake = &fake;
    }
    void TearDown() override { g_fake = nullptr; }
    // Builds a user-interface object at index 0 through the exported make function, with the given
    // callback and handle.
    GuiRecord* make(HostCallback callback = &fakeCallback, int32_t handle = 0) {
        return static_cast<GuiRecord*>(guiTestMakeModule(0, moduleTypeGui, callback, handle));
    }
    static tq_result call(GuiRecord* rec, int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr,
                          float opt = 0.0f) {
        return rec->dispatcherEntry(rec, opcode, index, value, ptr, opt);
    }
    FakeHost fake;
};

TEST_F(GuiBase, RecordLayoutAndTwoObjects) {
    GuiRecord* a = make(&fakeCallback, 77);
    GuiRecord* b = make(&fakeCallback, 78);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Comparing the record's first bytes with the magic's bytes checks that magic is the first
    // field, stored low byte first.
    const unsigned char magicBytes[4] = {0x4D, 0x50, 0x51, 0x54};
    EXPECT_EQ(std::memcmp(a, magicBytes, 4), 0);
    EXPECT_EQ(a->magic, 0x5451504D);
    EXPECT_EQ(a->version, 1);
    EXPECT_NE(a->dispatcherEntry, nullptr);
    EXPECT_EQ(a->hostHandle, 77);
    EXPECT_EQ(a->object, static_cast<TQGUI_base*>(guiOf(a)));
    EXPECT_EQ(guiOf(a)->record(), a);
    for (int32_t w : a->reserved) EXPECT_EQ(w, 0);

    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);
    EXPECT_EQ(a->dispatcherEntry, b->dispatcherEntry);
    // Building the object must not call the host at all.
    EXPECT_TRUE(fake.calls.empty());  // construction calls nothing in the host

    EXPECT_EQ(call(a, guiClose), 1);
    EXPECT_EQ(call(b, guiClose), 1);
    EXPECT_EQ(TestGui::destroyed, 2);
}

TEST_F(GuiBase, MakeModuleTypeTwo) {
    // Index 1 is refused, and the library without a user interface refuses the user-interface
    // type.
    EXPECT_EQ(guiTestMakeModule(1, moduleTypeGui, &fakeCallback, 0), nullptr);
    EXPECT_EQ(noGuiTestMakeModule(0, moduleTypeGui, &fakeCallback, 0), nullptr);
    auto* dsp = static_cast<InstanceRecord*>(guiTestMakeModule(0, moduleTypeDsp, nullptr, 0));
    ASSERT_NE(dsp, nullptr);
    EXPECT_NE(dsp->magic, kGuiMagic);  // type 1 still makes the audio side
    // Closing the audio-side instance does not touch TestGui, so the counter stays 0.
    dsp->dispatcherEntry(dsp, dispatchClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(TestGui::destroyed, 0);
}

TEST_F(GuiBase, OpenFlagIsTrueOnlyForIndexOne) {
    GuiRecord* rec = make();
    TestGui* gui = guiOf(rec);
    // Every open returns 0; the flag passed to the object is 1 only for index 1, and 0 for indices
    // 0, 2 and -1.
    for (int32_t index : {1, 0, 2, -1}) EXPECT_EQ(call(rec, guiOpen, index), 0);
    ASSERT_EQ(gui->calls.size(), 4u);
    EXPECT_EQ(gui->calls[0].a, 1);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(gui->calls[i].a, 0) << i;
    call(rec, guiClose);
}

TEST_F(GuiBase, CloseRunsCloseThenDeletes) {
    GuiRecord* rec = make();
    TestGui::endings.clear();
    // Close answers 1 whatever its index and value, runs the close hook before the destructor, and
    // calls nothing in the host.
    EXPECT_EQ(call(rec, guiClose, 1, 2), 1);
    EXPECT_EQ(TestGui::endings, (std::vector<std::string>{"close", "destroyed"}));
    EXPECT_TRUE(fake.calls.empty());
}

struct RoutedCase {
    int32_t opcode, index, value, optBits;
    const char* what;
    int32_t a, b, c;  // expected arguments, as TestGui records them
    bool passesPtr;
};

TEST_F(GuiBase, DispatcherRoutesEachOpcodeWithItsArguments) {
    // Each case gives the opcode and its inputs, then the three integers TestGui should record and
    // whether ptr reaches it; for example event3 with bits 1, index 10 and value 20 is recorded as
    // (1, 10, 20).
    const RoutedCase cases[] = {
        {guiEvent2, 7, 9, 0, "event2", 7, 0, 0, true},
        // Opcodes 3 to 5: the float's 32 bits as flags, then (index, value) as a pair.
        {guiEvent3, 10, 20, 1, "event3", 1, 10, 20, true},
        {guiEvent4, -5, 6, 0x3F800000, "event4", 0x3F800000, -5, 6, true},
        {guiEvent5, 0, INT_MAX, -1, "event5", -1, 0, INT_MAX, true},
        // The identifier arrives as value and the size as index; the virtual takes (id, size).
        {guiMessage, 4, 59498372, 0, "message", 59498372, 4, 0, true},
        {guiPinChanged, 5, 99, 0, "pinChanged", 5, 1, 0, false},
        {guiEvent8, 3, 4, 0, "event8", 0, 0, 0, true},
        {guiEvent9, 3, 4, 0, "event9", 0, 0, 0, true},
        {guiEvent11, 12, 4, 0, "event11", 12, 0, 0, false},
        {guiEvent12, -3, 4, 0, "event12", -3, 0, 0, false},
    };
    GuiRecord* rec = make();
    TestGui* gui = guiOf(rec);
    int marker = 0;
    for (const RoutedCase& c : cases) {
        gui->calls.clear();
        // Passing the marker's address as ptr shows whether the dispatcher forwards it:
        // pinChanged, event11 and event12 must receive null instead.
        EXPECT_EQ(call(rec, c.opcode, c.index, c.value, &marker, floatFromBits(c.optBits)), 0) << c.what;
        ASSERT_EQ(gui->calls.size(), 1u) << c.what;
        const TestGui::Call& got = gui->calls[0];
        EXPECT_EQ(got.what, c.what);
        EXPECT_EQ(got.a, c.a) << c.what;
        EXPECT_EQ(got.b, c.b) << c.what;
        EXPECT_EQ(got.c, c.c) << c.what;
        EXPECT_EQ(got.ptr, c.passesPtr ? &marker : nullptr) << c.what;
    }
    // Routing these opcodes never calls the host.
    EXPECT_TRUE(fake.calls.empty());
    call(rec, guiClose);
}

TEST_F(GuiBase, Event10ReturnsItsFlag) {
    GuiRecord* rec = make();
    TestGui* gui = guiOf(rec);
    // Event 10 returns the object's flag as 0 or 1, and it is recorded on both calls.
    EXPECT_EQ(call(rec, guiEvent10), 0);
    gui->event10Answer = true;
    EXPECT_EQ(call(rec, guiEvent10, 5, 6), 1);
    EXPECT_EQ(gui->countOf("event10"), 2);
    call(rec, guiClose);
}

TEST_F(GuiBase, OpcodesOutsideTheTableDoNothing) {
    GuiRecord* rec = make();
    TestGui* gui = guiOf(rec);
    // Opcodes 13, 14, 100, -1 and INT_MIN reach no hook, return 0 and delete nothing.
    for (int32_t op : {13, 14, 100, -1, INT_MIN}) EXPECT_EQ(call(rec, op, 1, 2, nullptr, 1.0f), 0) << op;
    EXPECT_TRUE(gui->calls.empty());
    EXPECT_EQ(TestGui::destroyed, 0);
    call(rec, guiClose);
}

TEST_F(GuiBase, BaseClassDefaultsAnswerEveryOpcode) {
    // A bare base object overrides nothing, yet every opcode from guiOpen to 14 answers 0 without
    // calling the host; close is skipped in the loop because it deletes the object, and is sent
    // last.
    auto* rec = static_cast<GuiRecord*>(makeGuiObject<TQGUI_base>(&fakeCallback, 0));
    ASSERT_NE(rec, nullptr);
    int data = 0;
    for (int32_t op = guiOpen; op <= 14; ++op) {
        if (op == guiClose) continue;
        EXPECT_EQ(call(rec, op, 1, 2, &data, 1.0f), 0) << op;
    }
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(call(rec, guiClose), 1);
}

TEST_F(GuiBase, PinReadsAndWritesGoThroughTheHost) {
    GuiRecord* rec = make();
    TestGui* gui = guiOf(rec);
    // The pin handle holds only an index and its owner; every read and write goes through the
    // owner's host callback.
    const GuiPin p = gui->pin(3);
    EXPECT_EQ(p.index(), 3);
    EXPECT_EQ(p.owner(), gui);

    // getValue returns the host's 4 bytes as an int, and getFloat reinterprets the same bytes;
    // both use the value-read opcode with index 3, value 0 and a non-null buffer.
    fake.value = -2560;
    EXPECT_EQ(p.getValue(), -2560);
    const float threeQuarters = 0.75f;
    std::memcpy(&fake.value, &threeQuarters, 4);
    EXPECT_EQ(p.getFloat(), 0.75f);
    ASSERT_EQ(fake.calls.size(), 2u);
    for (const FakeHost::Call& c : fake.calls) {
        EXPECT_EQ(c.record, rec);
        EXPECT_EQ(c.opcode, guiHostGetPinValue);
        EXPECT_EQ(c.index, 3);
        EXPECT_EQ(c.value, 0);
        EXPECT_NE(c.ptr, nullptr);
        EXPECT_EQ(c.opt, 0.0f);
    }

    fake.calls.clear();
    // A float write carries its value in the float argument, with value 0 and a null pointer.
    p.setFloat(0.25f);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].opcode, guiHostSetPinValue);
    EXPECT_EQ(fake.calls[0].index, 3);
    EXPECT_EQ(fake.calls[0].value, 0);
    EXPECT_EQ(fake.calls[0].ptr, nullptr);
    EXPECT_EQ(fake.calls[0].opt, 0.25f);

    fake.calls.clear();
    std::strcpy(fake.text, "first");
    // getText copies the host's text into a std::string, so a later change in the host's buffer
    // does not reach the caller.
    const std::string copy = gui->pin(6).getText();
    std::strcpy(fake.text, "changed");  // the host reuses its text: the caller's copy stays
    EXPECT_EQ(copy, "first");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].opcode, guiHostGetPinText);
    EXPECT_EQ(fake.calls[0].index, 6);
    EXPECT_EQ(fake.calls[0].ptr, nullptr);

    fake.calls.clear();
    // A text write passes the string through ptr, recorded here while the call lasts.
    gui->pin(2).setText("out text");
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].opcode, guiHostSetPinText);
    EXPECT_EQ(fake.calls[0].index, 2);
    EXPECT_EQ(fake.calls[0].text, "out text");
    EXPECT_EQ(fake.calls[0].opt, 0.0f);

    fake.calls.clear();
    int32_t payload = 10;
    gui->sendMessage(49498477, 4, &payload);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].opcode, guiHostSendMessage);
    EXPECT_EQ(fake.calls[0].index, 4);  // the size travels as index, the identifier as value
    EXPECT_EQ(fake.calls[0].value, 49498477);
    EXPECT_EQ(fake.calls[0].ptr, &payload);
    call(rec, guiClose);
}

TEST_F(GuiBase, NullTextFromTheHostReadsEmpty) {
    // This host answers every call with 0, so a text read gets a null pointer back, and getText
    // turns that into an empty string.
    GuiRecord* rec = make(+[](void*, int32_t, int32_t, int32_t, void*, float) -> tq_result { return 0; });
    EXPECT_EQ(guiOf(rec)->pin(1).getText(), "");
    call(rec, guiClose);
}

TEST_F(GuiBase, WithoutACallbackReadsYieldZeroAndWritesDoNothing) {
    // Without a callback, reads give 0 or empty text and writes are dropped, yet the dispatcher
    // still opens, closes and deletes the object.
    GuiRecord* rec = make(nullptr);
    ASSERT_NE(rec, nullptr);
    TestGui* gui = guiOf(rec);
    EXPECT_EQ(gui->callHost(guiHostGetPinValue, 0), 0);
    EXPECT_EQ(gui->pin(0).getValue(), 0);
    EXPECT_EQ(gui->pin(0).getFloat(), 0.0f);
    EXPECT_EQ(gui->pin(0).getText(), "");
    gui->pin(0).setFloat(1.0f);
    gui->pin(0).setText("x");
    int32_t payload = 1;
    gui->sendMessage(1, 4, &payload);
    EXPECT_EQ(call(rec, guiOpen, 1), 0);
    EXPECT_EQ(call(rec, guiClose), 1);
    EXPECT_EQ(TestGui::destroyed, 1);
}

}  // namespace
