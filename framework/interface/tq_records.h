// Binary interface between the host and a plug-in: the records both sides read and the
// function types that cross the boundary. Little-endian, plain C functions with cdecl.
// On 32-bit x86 the natural layout of these declarations is the host's layout; a 64-bit
// build (the native twin used for tests and tools) keeps the same declarations.
#pragma once

#include <cstddef>
#include <cstdint>

// Host-facing entry points realign the stack: a host may call with 4-byte alignment,
// and SSE code inside needs 16.
#if defined(__i386__)
#define TQ_HOST_ENTRY __attribute__((force_align_arg_pointer))
#else
#define TQ_HOST_ENTRY
#endif

#if defined(_WIN32)
#define TQ_EXPORT extern "C" __declspec(dllexport)
#else
#define TQ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Results of host callbacks and dispatchers: an int or an address. Pointer-sized, so that an
// address survives on the 64-bit twin; on 32-bit x86 this is exactly the host's 32-bit int.
using tq_result = intptr_t;

struct InstanceRecord;
struct EventRecord;

using HostCallback = tq_result (*)(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
using DispatcherFn = tq_result (*)(InstanceRecord* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                   float opt);
using ProcessFn = void (*)(void* moduleObject, int32_t offset, int32_t count);
using EventFn = void (*)(void* moduleObject, EventRecord* event);
using CallFn = void (*)(void* moduleObject);  // target of an eventCall

// Written by the plug-in into a record the host owns; bytes 12..19 are the host's.
struct ModuleProperties {
    const char* name;
    const char* uniqueId;
    const char* about;
    int32_t hostReserved[2];
    int32_t sdkVersion;
};

// Embedded in every audio-side module object; the host keeps only its address.
// Filled at construction; afterwards only processEntry changes (setProcessFunction).
struct InstanceRecord {
    int32_t magic;
    int32_t version;
    int32_t hostHandle;  // makeModule's fourth argument, never interpreted by the plug-in
    void* object;        // the module object: first argument of processEntry and eventEntry
    int32_t reserved0;
    DispatcherFn dispatcherEntry;
    ProcessFn processEntry;
    EventFn eventEntry;
    int32_t reserved[4];
};

// Owned by the host; read during the event call only.
struct EventRecord {
    int32_t clock;   // sample clock at which the event takes effect
    int32_t kind;    // eventPinStatus, eventMidi, eventCall
    int32_t value;   // new pin status, or packed MIDI message
    uint16_t extra;  // eventMidi only, passed on unchanged
    void* target;    // pin index (eventPinStatus) or a CallFn (eventCall)
};

// Filled by a module's getPinProperties; the requester clears it first.
struct PinProperties {
    void* variable;  // module variable for the pin, or null
    int32_t direction;
    int32_t datatype;
    const char* name;
    const char* defaultText;
    const char* listText;
    int32_t flags;
    int32_t reserved;
};

struct GuiRecord;
using GuiDispatcherFn = tq_result (*)(GuiRecord* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                      float opt);

// Embedded in every user-interface object.
struct GuiRecord {
    int32_t magic;  // kGuiMagic in every plug-in
    int32_t version;
    GuiDispatcherFn dispatcherEntry;
    int32_t hostHandle;
    void* object;
    int32_t reserved[5];
};

// Returned by dispatchGetProcessFunction: one per thread, shared by the instances a thread asks
// and overwritten by each request on that thread.
struct ProcessFunctionDescriptor {
    int32_t word0;              // 1
    int32_t word1;              // 16: size of the member pointer
    const void* memberPointer;  // the module's 16-byte process-function member pointer
    int32_t word3;              // 0
};

// A process function as a member pointer: its address followed by three adjustment words.
struct ProcessMemberPointer {
    ProcessFn function;
    int32_t adjust[3];
};

// Version words. kSdkVersion: getModuleProperties writes it into ModuleProperties::sdkVersion
// whatever the index. kInstanceVersion: InstanceRecord::version of every audio-side object.
constexpr int32_t kSdkVersion = 2230;
constexpr int32_t kInstanceVersion = 1;
constexpr int32_t kGuiMagic = 0x5451504D;  // 'TQPM': GuiRecord::magic in every plug-in

// makeModule(index, type, callback, hostHandle): index must be 0; type says which object to make.
// Returns the object's record (the host keeps only that address) or null for any other index or
// type, or when the object cannot be allocated. Called on any thread; touches no shared state.
enum : int32_t {
    moduleTypeDsp = 1,  // the audio-side object; returns its InstanceRecord
    moduleTypeGui = 2,  // the user-interface object, where the plug-in has one; returns its GuiRecord
};

// Dispatcher opcodes: InstanceRecord::dispatcherEntry(record, opcode, index, value, ptr, opt).
// The host calls one instance from one thread at a time (dispatcher, events and process calls
// never overlap for one instance); different instances may be called on different threads at
// once. Every opcode not listed, including all values above 13, does nothing and returns 0.
// Nothing is thrown across the boundary.
enum : int32_t {
    // open(): creates the pins and whatever the module needs (engines, buffers, tables; the only
    // place a module allocates). No arguments. Returns 0. If something cannot be made the
    // instance stays silent for good (see TQModule_base::failOpen); a later open tries again.
    dispatchOpen = 0,
    // close(), then the object deletes itself: the record is gone and the host must not use it
    // again. No arguments. Returns 1.
    dispatchClose = 1,
    // opt: the sample rate in Hz. Before open; the rate counts from the next open. Returns 0.
    dispatchSetSampleRate = 2,
    // value: the block size in samples, the most the host asks for in one process call and the
    // length of every pin buffer. Before open. Returns 0.
    dispatchSetBlockSize = 3,
    // index: a pin-table entry; ptr: a PinProperties the host owns and has cleared. The module
    // writes the entry's fields; returns 1, or 0 (nothing written) for an index outside its
    // table. Any time, before or after open; depends on nothing open makes.
    dispatchGetPinProperties = 6,
    // onNotify(), then onNotifyCount(index) when index > 0. Returns 0.
    dispatchNotify = 8,
    // A message from the instance's user-interface object: value = message id, index = size of
    // the data in bytes, ptr = the data, owned by the sender and valid during the call only.
    // Returns 0. Ignored by an instance whose open failed.
    dispatchGuiMessage = 12,
    // No arguments. Returns the address of a ProcessFunctionDescriptor naming this instance's
    // current process function. The descriptor belongs to the calling thread: every instance
    // asked on that thread shares it, and it stays valid until the next request on that thread.
    dispatchGetProcessFunction = 13,
};

// Event kinds of EventRecord::kind, delivered by InstanceRecord::eventEntry(object, event). The
// host owns the record; the module reads it during the call only. Same thread rules as the
// dispatcher. Other kinds are ignored.
enum : int32_t {
    // target: the pin index; value: the pin's new status. The pin stores it and the module's
    // onPinStatusChanged runs, where it reads its controls and chooses its process function.
    // An index outside the module's pins is ignored.
    eventPinStatus = 0,
    // value: the packed MIDI message; extra: passed on unchanged; clock: when it takes effect.
    eventMidi = 2,
    // target: a CallFn (TQModule_base::callEntryOf) called with the module object.
    eventCall = 21,
};

// Host-callback opcodes: HostCallback(record, opcode, index, value, ptr, opt), called by the
// audio-side object with its own record, on the thread the host called it on (from open, events,
// process calls or the dispatcher). Arguments not listed are 0; opt is always 0.0. A module made
// with a null callback skips every call and takes 0 as the answer.
enum : int32_t {
    // index: an output pin; value: its new status (statusOneChange or statusStreaming); ptr: the
    // sample clock from which it holds, as an integer. Result ignored.
    hostSetPinStatus = 0,
    // Returns the current sample clock (a 32-bit count of samples).
    hostGetSampleClock = 3,
    // index: a MIDI output pin; value: the packed message; ptr: its sample clock as an integer.
    // The host delivers it downstream at that clock. Result ignored.
    hostSendMidi = 4,
    // index: a pin. Returns the address of the pin's sample buffer, owned by the host and kept in
    // place from open on. Asked at open, for dtAudio pins that have no module variable.
    hostGetPinBuffer = 7,
    // index: a pin. Returns the sample clock of element 0 of the pin's buffer.
    hostGetPinBlockStart = 8,
    // value: kTimeInfoRequestFlags. Returns the address of the host's time-info record (the
    // tempo is a double at kTimeInfoTempoOffset), owned by the host, or null when it has none.
    hostGetTimeInfo = 9,
    // Asks the host to stop calling the process entry until an input changes status. A module
    // called anyway keeps its silent or constant output and asks again. Result ignored.
    hostSleep = 10,
    // Returns the number of pins the host holds for the instance. Asked at open.
    hostGetPinCount = 14,
    // index: the pin that holds a file name; value: the capacity of ptr in bytes (256); ptr: a
    // char buffer the module owns. The host writes the zero-terminated path under which the
    // module opens the file. Result ignored.
    hostResolveFileName = 16,
    // value: message id; index: size of the data in bytes; ptr: the data, owned by the module and
    // valid during the call only. The host hands it to the instance's user-interface object.
    // Result ignored.
    hostSendGuiMessage = 17,
    // The host takes the new InstanceRecord::processEntry before its next process call. Sent by
    // setProcessFunction on a real change only. Result ignored.
    hostProcessFunctionChanged = 22,
};

// User-interface dispatcher opcodes: GuiRecord::dispatcherEntry(record, opcode, index, value,
// ptr, opt), called on the host's user-interface thread. Other opcodes return 0.
enum : int32_t {
    guiOpen = 0,        // open(index == 1). Returns 0.
    guiClose = 1,       // close(); then the object deletes itself. Returns 1.
    guiEvent2 = 2,      // onEvent2(index, ptr). Returns 0.
    guiEvent3 = 3,      // onEvent3(ptr, value, index). Returns 0.
    guiEvent4 = 4,      // onEvent4(ptr, value, index). Returns 0.
    guiEvent5 = 5,      // onEvent5(ptr, value, index). Returns 0.
    guiMessage = 6,     // A message from the audio side: value = id, index = size, ptr = data
                        // (valid during the call only). Returns 0.
    guiPinChanged = 7,  // index: the pin the user or the host changed. Returns 0.
    guiEvent8 = 8,      // onEvent8(ptr). Returns 0.
    guiEvent9 = 9,      // onEvent9(ptr). Returns 0.
    guiEvent10 = 10,    // Returns onEvent10() as 1 or 0.
    guiEvent11 = 11,    // onEvent11(index). Returns 0.
    guiEvent12 = 12,    // onEvent12(index). Returns 0.
};

// Host-callback opcodes of the user-interface side, called with the GuiRecord.
enum : int32_t {
    guiHostSendMessage = 2,   // index: size; value: id; ptr: data (the sender's, during the call).
    guiHostSetPinText = 6,    // index: pin; ptr: zero-terminated text, copied by the host.
    guiHostGetPinText = 7,    // index: pin. Returns the pin's zero-terminated text, owned by the host.
    guiHostGetPinValue = 14,  // index: pin; ptr: a 4-byte destination the host writes.
    guiHostSetPinValue = 15,  // index: pin; opt: the new value.
};

constexpr int32_t kTimeInfoRequestFlags = 1536;
constexpr std::size_t kTimeInfoTempoOffset = 32;  // 64-bit double: the host's tempo

// Pin vocabulary.
enum : int32_t { dtEnum = 0, dtText = 1, dtMidi = 2, dtBool = 4, dtAudio = 5, dtFloat = 6, dtInt = 8 };
enum : int32_t { dirIn = 0, dirOut = 1, dirSetting = 3 };
enum : int32_t {
    pinFlagRepeatLast = 8,   // on the last entry: pins beyond the table, up to the host's count, are like it
    pinFlagFileName = 16,    // on a text pin that holds a file name; what it means to the host is the host's
    pinFlagInputHint = 512,  // set on the sound modules' inputs; what it means to the host is the host's
    pinFlagGuiOnly = 1024,   // the pin belongs to the user-interface side; the audio side makes no TQPin
    pinFlagAlsoDsp = 32768,  // with pinFlagGuiOnly: the audio side makes the pin all the same
};
enum : int32_t {
    statusConstant = 0,   // the signal holds its value
    statusOneChange = 1,  // changed once at the reported clock, then holds (read as constant afterwards)
    statusStreaming = 2,  // changes from sample to sample
};

// A pin created on the audio side: not user-interface-only, or user-interface-only and also DSP.
inline bool isDspPin(int32_t flags) { return (flags & pinFlagGuiOnly) == 0 || (flags & pinFlagAlsoDsp) != 0; }

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(ModuleProperties) == 24, "module properties record");
static_assert(offsetof(ModuleProperties, name) == 0 && offsetof(ModuleProperties, uniqueId) == 4 &&
                  offsetof(ModuleProperties, about) == 8 && offsetof(ModuleProperties, hostReserved) == 12 &&
                  offsetof(ModuleProperties, sdkVersion) == 20,
              "module properties offsets");
static_assert(sizeof(InstanceRecord) == 48, "instance record");
static_assert(offsetof(InstanceRecord, magic) == 0 && offsetof(InstanceRecord, version) == 4 &&
                  offsetof(InstanceRecord, hostHandle) == 8 && offsetof(InstanceRecord, object) == 12 &&
                  offsetof(InstanceRecord, reserved0) == 16 && offsetof(InstanceRecord, dispatcherEntry) == 20 &&
                  offsetof(InstanceRecord, processEntry) == 24 && offsetof(InstanceRecord, eventEntry) == 28 &&
                  offsetof(InstanceRecord, reserved) == 32,
              "instance record offsets");
static_assert(sizeof(EventRecord) == 20, "event record");
static_assert(offsetof(EventRecord, clock) == 0 && offsetof(EventRecord, kind) == 4 &&
                  offsetof(EventRecord, value) == 8 && offsetof(EventRecord, extra) == 12 &&
                  offsetof(EventRecord, target) == 16,
              "event record offsets");
static_assert(sizeof(PinProperties) == 32, "pin properties record");
static_assert(offsetof(PinProperties, variable) == 0 && offsetof(PinProperties, direction) == 4 &&
                  offsetof(PinProperties, datatype) == 8 && offsetof(PinProperties, name) == 12 &&
                  offsetof(PinProperties, defaultText) == 16 && offsetof(PinProperties, listText) == 20 &&
                  offsetof(PinProperties, flags) == 24 && offsetof(PinProperties, reserved) == 28,
              "pin properties offsets");
static_assert(sizeof(GuiRecord) == 40, "user-interface record");
static_assert(offsetof(GuiRecord, magic) == 0 && offsetof(GuiRecord, version) == 4 &&
                  offsetof(GuiRecord, dispatcherEntry) == 8 && offsetof(GuiRecord, hostHandle) == 12 &&
                  offsetof(GuiRecord, object) == 16 && offsetof(GuiRecord, reserved) == 20,
              "user-interface record offsets");
static_assert(sizeof(ProcessFunctionDescriptor) == 16, "process-function descriptor");
static_assert(sizeof(ProcessMemberPointer) == 16, "process-function member pointer");
static_assert(sizeof(tq_result) == 4, "results are 32-bit ints on the host's platform");
#endif
