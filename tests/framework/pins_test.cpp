// Pin creation at open, status updates, values, events and process-function switching.
#include <gtest/gtest.h>

#include "host_instance.h"
#include "support/test_module.h"

using namespace tqtest;
using refhost::HostInstance;
using refhost::HostOptions;
using refhost::PluginLibrary;

namespace {

// Every test gets a module that is already open: openWith installs the static pin table, sets a
// 64-sample block and the number of extra pins the host grants for repeat-last entries, then
// opens.
class Pins : public ::testing::Test {
protected:
    void SetUp() override { TestModule::destroyed = 0; }
    // The table is moved into TestModule::table because open reads it from there, not from the
    // host.
    std::unique_ptr<HostInstance> openWith(std::vector<PinProperties> table, int32_t extra = 0) {
        TestModule::table = std::move(table);
        HostOptions o;
        o.extraRepeatPins = extra;
        o.blockSize = 64;
        auto host = std::make_unique<HostInstance>(library, o);
        host->open();
        return host;
    }
    // Shorthand for the TestModule behind a host's record.
    static TestModule& module(HostInstance& h) { return *moduleOf(h.record()); }
    PluginLibrary library{&testGetModuleProperties, &testMakeModule};
};

// Entry B is GUI-only and gets no pin, so C becomes pin 1 and the module holds two pins.
TEST_F(Pins, GuiOnlyEntriesGetNoPinAndLaterPinsMoveUp) {
    float* varA = nullptr;
    float* varC = nullptr;
    auto host = openWith({pinEntry(dtAudio, dirIn, "A", 0, &varA), pinEntry(dtFloat, dirIn, "B", pinFlagGuiOnly),
                          pinEntry(dtAudio, dirOut, "C", 0, &varC)});
    TestModule& m = module(*host);
    ASSERT_EQ(host->pinCount(), 2);
    ASSERT_EQ(m.pinCount(), 2);
    EXPECT_EQ(m.pin(0).variable(), &varA);
    EXPECT_EQ(m.pin(1).variable(), &varC);
    EXPECT_EQ(m.pin(1).index(), 1);
    EXPECT_EQ(varC, host->buffer(1));  // the host stored the buffer in the module's variable
    // Both pins were given variables, so the host writes their buffers directly and neither pin
    // asks for its buffer.
    EXPECT_EQ(host->count(hostGetPinBuffer), 0);
}

// A status event for a pin the module does not have reaches no pin and tells the module
// nothing; asking for such a pin gives an inert one that reads 0 and reports nothing.
TEST_F(Pins, AStatusEventForAPinOutsideThePinsChangesNothing) {
    auto host = openWith({pinEntry(dtAudio, dirIn, "A"), pinEntry(dtAudio, dirOut, "B")});
    TestModule& m = module(*host);
    // The log is cleared so the check at the end sees only what the outside pin does.
    host->clearLog();
    for (intptr_t target : {intptr_t{2}, intptr_t{1000}, intptr_t{-1}}) {
        host->sendEvent(eventPinStatus, statusStreaming, reinterpret_cast<void*>(target), host->clock());
    }
    EXPECT_TRUE(m.notified.empty());
    // Pin 0 keeps its initial constant status; none of the three events reached it.
    EXPECT_EQ(m.pin(0).getStatus(), statusConstant);
    TQPin& outside = m.pin(7);
    EXPECT_EQ(outside.valueNow(), 0.0f);
    outside.sendStatus(0, statusStreaming);
    outside.sendMidi(0, 0x90);
    EXPECT_TRUE(host->log.empty());
}

// Adding pinFlagAlsoDsp to a GUI-only entry keeps it as an audio-side pin, here pin 1 of type
// float.
TEST_F(Pins, AlsoDspFlagKeepsAGuiOnlyPinOnTheAudioSide) {
    auto host =
        openWith({pinEntry(dtAudio, dirIn, "A"), pinEntry(dtFloat, dirIn, "B", pinFlagGuiOnly | pinFlagAlsoDsp)});
    EXPECT_EQ(module(*host).pinCount(), 2);
    EXPECT_EQ(module(*host).pin(1).datatype(), dtFloat);
}

TEST_F(Pins, RepeatLastCreatesPinsUpToTheHostCount) {
    float* var = nullptr;
    auto host = openWith({pinEntry(dtEnum, dirIn, "Mode"), pinEntry(dtAudio, dirIn, "In", pinFlagRepeatLast, &var)}, 2);
    TestModule& m = module(*host);
    // Two table entries plus the host's 2 extra copies of the repeat-last entry give 4 pins; the
    // copies are 2 and 3.
    ASSERT_EQ(m.pinCount(), 4);
    for (int32_t i = 2; i < 4; ++i) {
        EXPECT_EQ(m.pin(i).index(), i);
        EXPECT_EQ(m.pin(i).datatype(), dtAudio);
        ASSERT_NE(m.pin(i).variable(), nullptr);
        EXPECT_EQ(*static_cast<float**>(m.pin(i).variable()), host->buffer(i));
    }
    // Only the repeated pins, which have no variable, ask for their buffers.
    EXPECT_EQ(host->count(hostGetPinBuffer), 2);
    // Open walks the table to its end, then asks for the last entry again (the host read it before).
    const std::vector<int32_t> atOpen(m.askedFor.end() - 4, m.askedFor.end());
    EXPECT_EQ(atOpen, (std::vector<int32_t>{0, 1, 2, 1}));
}

TEST_F(Pins, HostKeepsBuffersInPlaceWhenTheBlockSizeChangesAfterOpen) {
    // A repeated pin took its buffer's address at open; moving the buffer would leave it stale.
    auto host = openWith({pinEntry(dtAudio, dirIn, "In", pinFlagRepeatLast)}, 1);  // block 64
    TestModule& m = module(*host);
    float* const before = *static_cast<float**>(m.pin(1).variable());
    // Growing the block past the 64 samples allocated at open is refused and leaves the module at
    // 64; shrinking to 32 is accepted and the buffer keeps its address.
    EXPECT_FALSE(host->setBlockSize(1024));
    EXPECT_EQ(m.getBlockSize(), 64);
    EXPECT_TRUE(host->setBlockSize(32));
    EXPECT_EQ(m.getBlockSize(), 32);
    EXPECT_EQ(host->buffer(1), before);
    // The samples after the smaller block count as outside the buffer.
    EXPECT_TRUE(host->guardsIntact());
    // Index 40 is past the 32-sample block but inside the 64-sample allocation, so a write there
    // must break the guard check.
    before[40] = 1.0f;
    EXPECT_FALSE(host->guardsIntact());
}

TEST_F(Pins, RepeatLastOnAGuiOnlyEntryAddsNothing) {
    // A GUI-only entry gains no audio-side copies even with 2 extra pins granted.
    auto host = openWith(
        {pinEntry(dtAudio, dirIn, "In"), pinEntry(dtAudio, dirIn, "G", pinFlagRepeatLast | pinFlagGuiOnly)}, 2);
    // The host holds one audio-side pin; the repeated entry lives on the user-interface side only.
    EXPECT_EQ(host->pinCount(), 1);
    EXPECT_EQ(module(*host).pinCount(), 1);
}

// Storage without a variable depends on type: the enum gets a zeroed int16_t, audio a float
// pointer filled by one host buffer query, text and MIDI no storage, and the bool that is also on
// the audio side a zeroed uint8_t.
TEST_F(Pins, StorageWithoutVariableByType) {
    auto host = openWith({pinEntry(dtEnum, dirIn, "E"), pinEntry(dtAudio, dirIn, "A"), pinEntry(dtText, dirIn, "T"),
                          pinEntry(dtMidi, dirIn, "M"), pinEntry(dtBool, dirIn, "B", pinFlagGuiOnly | pinFlagAlsoDsp)});
    TestModule& m = module(*host);
    ASSERT_EQ(m.pinCount(), 5);
    ASSERT_NE(m.pin(0).variable(), nullptr);
    EXPECT_EQ(*static_cast<int16_t*>(m.pin(0).variable()), 0);
    EXPECT_EQ(*static_cast<float**>(m.pin(1).variable()), host->buffer(1));
    EXPECT_EQ(host->count(hostGetPinBuffer), 1);
    EXPECT_EQ(m.pin(2).variable(), nullptr);
    EXPECT_EQ(m.pin(3).variable(), nullptr);
    EXPECT_EQ(*static_cast<uint8_t*>(m.pin(4).variable()), 0);
}

TEST_F(Pins, StatusUpdates) {
    auto host = openWith({pinEntry(dtAudio, dirIn, "A"), pinEntry(dtAudio, dirIn, "B")});
    TestModule& m = module(*host);

    // A one-change status is seen by the module during the notify, but the pin reads constant
    // again afterwards.
    host->sendPinStatus(1, statusOneChange);
    EXPECT_EQ(m.notified, (std::vector<int32_t>{1}));
    EXPECT_EQ(m.statusDuringNotify, (std::vector<int32_t>{statusOneChange}));
    EXPECT_EQ(m.pin(1).getStatus(), statusConstant);

    // A streaming status, by contrast, stays on the pin after the notify.
    host->sendPinStatus(0, statusStreaming);
    EXPECT_EQ(m.statusDuringNotify.back(), statusStreaming);
    EXPECT_EQ(m.pin(0).getStatus(), statusStreaming);

    // A status the module sends is reported to the host with its clock (123) but does not change
    // the pin's own status.
    m.pin(0).sendStatus(123, statusOneChange);
    EXPECT_EQ(m.pin(0).getStatus(), statusStreaming);
    ASSERT_EQ(host->statusReports.size(), 1u);
    EXPECT_EQ(host->statusReports[0].pin, 0);
    EXPECT_EQ(host->statusReports[0].status, statusOneChange);
    EXPECT_EQ(host->statusReports[0].clock, 123);
}

TEST_F(Pins, ValueNowReadsTheSampleOfTheCurrentClock) {
    auto host = openWith({pinEntry(dtAudio, dirIn, "A")});
    TestModule& m = module(*host);
    // valueNow reads the sample at the clock minus the block start: a call at offset 5 gives clock
    // 1005, and 1005 - 1000 = 5 selects b[5], which holds 5.
    host->setClock(1000);  // block start 1000
    float* b = host->buffer(0);
    for (int i = 0; i < 64; ++i) b[i] = static_cast<float>(i);
    host->process(5, 1);  // the clock of a call at offset 5 is 1005
    host->log.clear();
    EXPECT_EQ(m.pin(0).valueNow(), 5.0f);
    // Block start first, then the clock.
    ASSERT_EQ(host->log.size(), 2u);
    EXPECT_EQ(host->log[0].opcode, hostGetPinBlockStart);
    EXPECT_EQ(host->log[1].opcode, hostGetSampleClock);
}

TEST_F(Pins, EventsByKind) {
    auto host = openWith({pinEntry(dtAudio, dirIn, "A")});
    TestModule& m = module(*host);
    // A call event runs the named member function once.
    host->sendCall(TQModule_base::callEntryOf<&TestModule::called>());
    EXPECT_EQ(m.calls, 1);
    // The arguments are message, extra and clock, and they arrive in the module as clock 55 with
    // that message and extra.
    host->sendMidi(0x00403C90, 7, 55);
    ASSERT_EQ(m.midi.size(), 1u);
    EXPECT_EQ(m.midi[0].clock, 55);
    EXPECT_EQ(m.midi[0].message, 0x00403C90);
    EXPECT_EQ(m.midi[0].extra, 7);
    // Event kinds 1, 3, 5, 20 and 22 have no handler: no call, no MIDI and no pin notification
    // follow.
    for (int32_t kind : {1, 3, 5, 20, 22}) host->sendEvent(kind, 1, nullptr, 0);
    EXPECT_EQ(m.calls, 1);
    EXPECT_EQ(m.midi.size(), 1u);
    EXPECT_TRUE(m.notified.empty());
}

// The host is told about a process-function change only when the pointer actually differs; setting
// the current entry again, or processA twice, sends nothing.
TEST_F(Pins, SetProcessFunctionNotifiesOnlyOnChange) {
    auto host = openWith({pinEntry(dtAudio, dirIn, "A")});
    TestModule& m = module(*host);
    host->log.clear();
    const ProcessFn before = host->record()->processEntry;
    m.setProcessFunction(before);
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 0);

    m.setProcessFunction<&TestModule::processA>();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    EXPECT_EQ(host->record()->processEntry, (TQModule_base::processEntryOf<&TestModule::processA>()));
    EXPECT_NE(host->record()->processEntry, before);
    // The host's cached entry must follow the record, or it would keep running the old function.
    EXPECT_EQ(host->cachedProcessEntry(), host->record()->processEntry);

    m.setProcessFunction<&TestModule::processA>();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 1);
    m.setProcessFunction<&TestModule::processB>();
    EXPECT_EQ(host->count(hostProcessFunctionChanged), 2);
}

}  // namespace
