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
    int32_t word0;             // 1
    int32_t word1;             // 16: size of the member pointer
    const void* memberPointer;  // the module's 16-byte process-function member pointer
    int32_t word3;             // 0
};

// A process function as a member pointer: its address followed by three adjustment words.
struct ProcessMemberPointer {
    ProcessFn function;
    int32_t adjust[3];
};

constexpr int32_t kSdkVersion = 2230;
constexpr int32_t kInstanceVersion = 1;
constexpr int32_t kGuiMagic = 0x5451504D;  // 'TQPM'

// makeModule types
enum : int32_t { moduleTypeDsp = 1, moduleTypeGui = 2 };

// Dispatcher opcodes (host to module).
enum : int32_t {
    dispatchOpen = 0,
    dispatchClose = 1,
    dispatchSetSampleRate = 2,
    dispatchSetBlockSize = 3,
    dispatchGetPinProperties = 6,
    dispatchNotify = 8,
    dispatchGuiMessage = 12,
    dispatchGetProcessFunction = 13,
};

// Event kinds.
enum : int32_t { eventPinStatus = 0, eventMidi = 2, eventCall = 21 };

// Host-callback opcodes (module to host).
enum : int32_t {
    hostSetPinStatus = 0,
    hostGetSampleClock = 3,
    hostSendMidi = 4,
    hostGetPinBuffer = 7,
    hostGetPinBlockStart = 8,
    hostGetTimeInfo = 9,
    hostSleep = 10,
    hostGetPinCount = 14,
    hostResolveFileName = 16,
    hostSendGuiMessage = 17,
    hostProcessFunctionChanged = 22,
};

// User-interface dispatcher opcodes (host to user-interface object).
enum : int32_t {
    guiOpen = 0,
    guiClose = 1,
    guiEvent2 = 2,
    guiEvent3 = 3,
    guiEvent4 = 4,
    guiEvent5 = 5,
    guiMessage = 6,
    guiPinChanged = 7,
    guiEvent8 = 8,
    guiEvent9 = 9,
    guiEvent10 = 10,
    guiEvent11 = 11,
    guiEvent12 = 12,
};

// Host-callback opcodes of the user-interface side.
enum : int32_t {
    guiHostSendMessage = 2,
    guiHostSetPinText = 6,
    guiHostGetPinText = 7,
    guiHostGetPinValue = 14,
    guiHostSetPinValue = 15,
};

constexpr int32_t kTimeInfoRequestFlags = 1536;
constexpr std::size_t kTimeInfoTempoOffset = 32;  // 64-bit double: the host's tempo

// Pin vocabulary.
enum : int32_t { dtEnum = 0, dtText = 1, dtMidi = 2, dtBool = 4, dtAudio = 5, dtFloat = 6, dtInt = 8 };
enum : int32_t { dirIn = 0, dirOut = 1, dirSetting = 3 };
enum : int32_t { pinFlagRepeatLast = 8, pinFlagGuiOnly = 1024, pinFlagAlsoDsp = 32768 };
enum : int32_t { statusConstant = 0, statusOneChange = 1, statusStreaming = 2 };

// A pin created on the audio side: not user-interface-only, or user-interface-only and also DSP.
inline bool isDspPin(int32_t flags) {
    return (flags & pinFlagGuiOnly) == 0 || (flags & pinFlagAlsoDsp) != 0;
}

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
