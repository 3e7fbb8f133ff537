// Exports, instance record and dispatcher of the framework, through an in-process test module.
#include <gtest/gtest.h>

#include <cstring>

#include "host_instance.h"
#include "support/test_module.h"

using namespace tqtest;
using refhost::HostInstance;
using refhost::PluginLibrary;

namespace {

// Each test starts from a two-pin table (audio in, audio out) and a zeroed destroy counter; both
// are static members of TestModule, so without this reset one test's table or count would leak
// into the next.
class EntryPoints : public ::testing::Test {
protected:
    void SetUp() override {
        TestModule::table = {pinEntry(dtAudio, dirIn, "In"), pinEntry(dtAudio, dirOut, "Out")};
        TestModule::destroyed = 0;
    }
    PluginLibrary library{&testGetModuleProperties, &testMakeModule};
};

TEST_F(EntryPoints, PropertiesAtIndexZeroAndVersionAlways) {
    ModuleProperties props;
    // Filling the struct with 0xAB shows which fields getModuleProperties writes: hostReserved
    // still holding the pattern at the end proves that field is left as the host set it.
    std::memset(&props, 0xAB, sizeof props);
    EXPECT_EQ(library.getModuleProperties(0, &props), 1);
    EXPECT_STREQ(props.name, "Test Module");
    EXPECT_STREQ(props.uniqueId, "TestModuleId");
    EXPECT_STREQ(props.about, "by tests");
    EXPECT_EQ(props.sdkVersion, 2230);
    EXPECT_EQ(props.hostReserved[0], static_cast<int32_t>(0xABABABAB));  // the host's bytes stay

    ModuleProperties other{};
    other.name = "keep";
    other.uniqueId = "keep id";
    other.about = "keep about";
    // Index 1 names no module, so the call returns 0 and leaves the three strings as they were,
    // yet sdkVersion is still written, matching the test name.
    EXPECT_EQ(library.getModuleProperties(1, &other), 0);
    EXPECT_STREQ(other.name, "keep");
    EXPECT_STREQ(other.uniqueId, "keep id");
    EXPECT_STREQ(other.about, "keep about");
    EXPECT_EQ(other.sdkVersion, 2230);
}

TEST_F(EntryPoints, MakeModuleRefusesOtherIndicesAndTypes) {
    // Each pair is (index, type); only (0, 1) is accepted, so index 0 with types 0, 2 or 3 and
    // indices 1 or -1 with type 1 all yield null, and since no object is built the destroy counter
    // stays 0.
    const int32_t refused[][2] = {{0, 0}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {-1, 1}};
    for (const auto& c : refused) {
        EXPECT_EQ(library.makeModule(c[0], c[1], nullptr, 0), nullptr) << c[0] << "," << c[1];
    }
    EXPECT_EQ(TestModule::destroyed, 0);
}

TEST_F(EntryPoints, FreshRecordAndTwoInstances) {
    // The last argument is the host handle, stored as is in the record, so the two instances carry
    // 77 and 78.
    auto* a = static_cast<InstanceRecord*>(library.makeModule(0, 1, nullptr, 77));
    auto* b = static_cast<InstanceRecord*>(library.makeModule(0, 1, nullptr, 78));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->magic, TestModule::kMagic);
    EXPECT_EQ(a->version, 1);
    EXPECT_EQ(a->hostHandle, 77);
    // moduleOf recovers the TestModule from a record, and the record's object field must point at
    // that module's TQModule_base subobject.
    EXPECT_EQ(a->object, static_cast<TQModule_base*>(moduleOf(a)));
    EXPECT_EQ(a->reserved0, 0);
    EXPECT_NE(a->dispatcherEntry, nullptr);
    EXPECT_NE(a->processEntry, nullptr);
    EXPECT_NE(a->eventEntry, nullptr);
    for (int32_t w : a->reserved) EXPECT_EQ(w, 0);

    EXPECT_NE(a, b);
    EXPECT_NE(a->object, b->object);
    EXPECT_EQ(a->magic, b->magic);
    // The entry pointers are shared across instances; each call passes the record as its first
    // argument, and that record is what selects the instance.
    EXPECT_EQ(a->dispatcherEntry, b->dispatcherEntry);
    EXPECT_EQ(a->processEntry, b->processEntry);
    EXPECT_EQ(a->eventEntry, b->eventEntry);

    // Before any sample-rate or block-size dispatch, a new module reports the defaults 44100 and
    // 1024.
    EXPECT_EQ(moduleOf(a)->getSampleRate(), 44100.0f);
    EXPECT_EQ(moduleOf(a)->getBlockSize(), 1024);

    // Close answers 1 and deletes the module object; two closes raise the counter to 2.
    EXPECT_EQ(a->dispatcherEntry(a, dispatchClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(b->dispatcherEntry(b, dispatchClose, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(TestModule::destroyed, 2);
}

TEST_F(EntryPoints, NullCallbackYieldsZeroAndNoPins) {
    // With a null host callback, callHost answers 0 for every opcode, including the pin-buffer
    // query.
    auto* rec = static_cast<InstanceRecord*>(library.makeModule(0, 1, nullptr, 0));
    ASSERT_NE(rec, nullptr);
    TestModule* m = moduleOf(rec);
    EXPECT_EQ(m->callHost(hostGetSampleClock), 0);
    EXPECT_EQ(m->callHost(hostGetPinBuffer, 0), 0);
    rec->dispatcherEntry(rec, dispatchOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(m->pinCount(), 0);
    // Pin count 0: the table is still asked for entry 0, then once more for entry -1.
    EXPECT_EQ(m->askedFor, (std::vector<int32_t>{0, -1}));
    rec->dispatcherEntry(rec, dispatchClose, 0, 0, nullptr, 0.0f);
}

TEST_F(EntryPoints, DispatcherOpcodes) {
    HostInstance host(library);
    ASSERT_TRUE(host.valid());
    TestModule* m = moduleOf(host.record());

    // Unhandled opcodes, including 100 and 0xFFFFFFFF (which becomes -1 as int32_t), return 0 and
    // never reach the notify hook.
    for (uint32_t op : {4u, 5u, 7u, 9u, 10u, 11u, 14u, 100u, 0xFFFFFFFFu}) {
        EXPECT_EQ(host.dispatch(static_cast<int32_t>(op), 3, 5, nullptr, 1.0f), 0) << op;
    }
    EXPECT_EQ(m->notifies, 0);

    // The sample rate travels in the float argument and the block size in the value argument.
    host.dispatch(dispatchSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(dispatchSetBlockSize, 0, 256);
    EXPECT_EQ(m->getSampleRate(), 48000.0f);
    EXPECT_EQ(m->getBlockSize(), 256);

    PinProperties props{};
    // The index selects the pin: index 1 is the fixture's "Out" entry, while 2 and -1 fall outside
    // the two pins and return 0.
    EXPECT_EQ(host.dispatch(dispatchGetPinProperties, 1, 0, &props), 1);
    EXPECT_STREQ(props.name, "Out");
    EXPECT_EQ(host.dispatch(dispatchGetPinProperties, 2, 0, &props), 0);
    EXPECT_EQ(host.dispatch(dispatchGetPinProperties, -1, 0, &props), 0);

    // A notify with index 0 or a negative index is counted but records no count; only a positive
    // index, here 3, is stored in notifyCounts.
    host.dispatch(dispatchNotify, 0);
    host.dispatch(dispatchNotify, -4);
    EXPECT_EQ(m->notifies, 2);
    EXPECT_TRUE(m->notifyCounts.empty());
    host.dispatch(dispatchNotify, 3);
    EXPECT_EQ(m->notifies, 3);
    EXPECT_EQ(m->notifyCounts, (std::vector<int32_t>{3}));

    int payload = 9;
    // The data pointer reaches the module unchanged, as the same address, not as a copy of the
    // payload.
    host.dispatch(dispatchGuiMessage, 4, 59498372, &payload);
    ASSERT_EQ(m->guiMessages.size(), 1u);
    EXPECT_EQ(m->guiMessages[0].id, 59498372);  // value is the id, index the size
    EXPECT_EQ(m->guiMessages[0].size, 4);
    EXPECT_EQ(m->guiMessages[0].data, &payload);
}

TEST_F(EntryPoints, ProcessFunctionDescriptorIsSharedAndPointsAtTheAsker) {
    HostInstance a(library), b(library);
    // Both instances receive the same descriptor address, so there is one shared descriptor; after
    // b's query it refers to b's member pointer, which means a pointer kept from a's query now
    // shows b's data.
    auto* da = reinterpret_cast<const ProcessFunctionDescriptor*>(a.dispatch(dispatchGetProcessFunction));
    auto* db = reinterpret_cast<const ProcessFunctionDescriptor*>(b.dispatch(dispatchGetProcessFunction));
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da, db);
    EXPECT_EQ(db->word0, 1);
    EXPECT_EQ(db->word1, 16);
    EXPECT_EQ(db->word3, 0);
    TestModule* mb = moduleOf(b.record());
    EXPECT_EQ(db->memberPointer, mb->processMemberPointer());
    const auto* member = static_cast<const ProcessMemberPointer*>(db->memberPointer);
    EXPECT_EQ(member->function, b.record()->processEntry);
    // The member pointer's function must equal the record's process entry, and every adjust word
    // must be zero.
    for (int32_t w : member->adjust) EXPECT_EQ(w, 0);
}

TEST_F(EntryPoints, CloseDestroysTheObject) {
    HostInstance host(library);
    // Closing through HostInstance answers 1 and runs the module destructor exactly once.
    EXPECT_EQ(host.dispatch(dispatchClose), 1);
    EXPECT_EQ(TestModule::destroyed, 1);
}

}  // namespace
