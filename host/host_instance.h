// The host's side of one module instance: makes it, reads its pin table, gives every pin a
// buffer of block size, keeps the sample clock, answers every host-callback opcode (logging
// each call), delivers events and runs process calls, honouring sleep requests and
// process-function changes the way the real host does.
//
// The user-interface side (makeGui) is hosted by the same object: it keeps a value and a text for
// every entry of the pin list, answers the user-interface callback opcodes, tells the
// user-interface object when the user sets a pin, and carries messages between the two objects
// at once, on the calling thread.
//
// Threading: one instance is driven from one thread; the callback registry is locked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pin_store.h"
#include "plugin_library.h"
#include "tq_records.h"

namespace refhost {

// One entry of a module's pin table, with its index on the audio side (-1: user interface only).
struct PinEntry {
    int32_t tableIndex = 0;
    int32_t dspIndex = -1;
    PinProperties raw{};
    std::string name, defaultText, listText;
    bool repeated = false;   // created beyond the table by pinFlagRepeatLast
    int32_t listIndex = -1;  // position in the whole pin list: the user-interface side's pin number
};

// One call the module made to the host.
struct HostCall {
    int32_t opcode;
    int32_t index;
    int32_t value;
    intptr_t ptr;
    int32_t clock;  // the host's sample clock when the call was made
};

struct StatusReport {
    int32_t pin;
    int32_t status;
    int32_t clock;
};

struct MidiMessage {
    int32_t pin;
    int32_t message;
    int32_t clock;
};

struct GuiMessage {
    int32_t id;
    std::vector<uint8_t> data;
};

// A pin write made by the user-interface object (guiHostSetPinText or guiHostSetPinValue).
struct GuiPinWrite {
    int32_t pin;  // pin-list index
    int32_t opcode;
    bool changed;  // the stored value or text changed
};

// A call the host makes into the module, as told to HostInstance::callWatch.
struct ModuleCall {
    enum Kind { event, dispatcher } kind;
    int32_t code;   // the event kind, or the dispatcher opcode
    int32_t index;  // the pin of an eventPinStatus, the index argument of a dispatcher call
};

struct HostOptions {
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t extraRepeatPins = 0;  // pins beyond the table for a pinFlagRepeatLast entry
    int32_t startClock = 0;
    int32_t maxBlockSize = 0;  // buffer capacity at open, when above the block size
    // Report the user-interface object's own pin writes back to it as guiPinChanged, when the
    // write changed the pin.
    bool reportGuiOwnWrites = false;
    // Folder in which relative file names of file pins are resolved (empty: the working folder).
    std::string fileBaseDir;
};

class HostInstance {
public:
    // Makes the audio-side object (makeModule(0, 1, ...)), reads its pin table and sets the
    // sample rate and block size. Check valid() afterwards.
    explicit HostInstance(const PluginLibrary& library, HostOptions options = {});
    ~HostInstance();  // closes the user-interface object and the instance if they are still there

    HostInstance(const HostInstance&) = delete;
    HostInstance& operator=(const HostInstance&) = delete;

    bool valid() const { return record_ != nullptr; }
    const PluginLibrary& library() const { return library_; }
    InstanceRecord* record() const { return record_; }
    void* object() const { return record_ ? record_->object : nullptr; }
    int32_t handle() const { return handle_; }

    tq_result dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void setSampleRate(float rate);
    // Before open any size; once open, buffers stay where they are, so a size above their
    // capacity (the larger of the block size at open and HostOptions::maxBlockSize) is refused.
    bool setBlockSize(int32_t size);
    void open();   // buffers and pin variables, then dispatchOpen
    void close();  // dispatchClose; the record is gone afterwards
    bool isOpen() const { return open_; }

    // Pin table as the module answers it (all entries, user-interface-only pins included).
    const std::vector<PinEntry>& table() const { return table_; }
    // Audio-side pins in index order, as the module numbers them.
    const std::vector<PinEntry>& pins() const { return pins_; }
    int32_t pinCount() const { return static_cast<int32_t>(pins_.size()); }
    int32_t findPin(const std::string& name) const;  // audio-side index, -1 when none

    // Block size samples, with guard zones on both sides; starts on a 64-byte boundary on every
    // platform (the guard zone is 64 bytes), so that the two builds of a plug-in meet the same
    // buffer placement and their speeds compare.
    float* buffer(int32_t pin);
    static constexpr std::size_t kGuardSamples = 16;
    static float guardValue();
    bool guardsIntact() const;            // false once anything wrote outside a buffer
    void fill(int32_t pin, float value);  // the whole block
    // The user holds an input at a value: its buffer is filled, then one change is reported.
    void holdInput(int32_t pin, float value);
    // The input streams from here on; its buffer starts filled with the value.
    void streamInput(int32_t pin, float value);
    // Writes a dtEnum pin's 16-bit variable (the host does so before it reports the change).
    void setEnum(int32_t pin, int16_t value);

    // Events: delivered now, stamped with `clock` (default: the current clock).
    void sendPinStatus(int32_t pin, int32_t status, std::optional<int32_t> clock = std::nullopt);
    void sendMidi(int32_t message, uint16_t extra = 0, std::optional<int32_t> clock = std::nullopt);
    void sendCall(CallFn function, std::optional<int32_t> clock = std::nullopt);
    void sendEvent(int32_t kind, int32_t value, void* target, int32_t clock, uint16_t extra = 0);
    // Events queued for a clock inside a later block: runBlock splits its process calls there.
    void queuePinStatus(int32_t pin, int32_t status, int32_t clock);
    void queueMidi(int32_t message, int32_t clock, uint16_t extra = 0);

    // Processing. process() calls the current process entry once, with the clock at
    // blockStart + offset, even when the module sleeps. runBlock() produces one whole block
    // (split at queued events and at the given call sizes), skips calls while the module
    // sleeps, then advances the clock by the block size.
    void process(int32_t offset, int32_t count);
    // The sample clock is 32 bits wide: a block that would carry it past kMaxClock is not run, and
    // runBlock answers false.
    static constexpr int32_t kMaxClock = INT32_MAX;
    bool runBlock();
    bool runBlock(const std::vector<int32_t>& callSizes);
    bool asleep() const { return asleep_; }
    int32_t processCalls() const { return processCalls_; }
    int32_t skippedCalls() const { return skippedCalls_; }

    int32_t clock() const { return clock_; }
    int32_t blockStart() const { return blockStart_; }
    void setClock(int32_t clock) { clock_ = blockStart_ = clock; }
    float sampleRate() const { return options_.sampleRate; }
    int32_t blockSize() const { return options_.blockSize; }

    // Time information; without a tempo hostGetTimeInfo answers null.
    void setTempo(std::optional<double> bpm) { tempo_ = bpm; }
    // hostResolveFileName answers this path for the audio-side pin, until the user sets the pin's
    // text. Without it the host answers the pin's current text (at first its default), and a
    // relative name is taken inside the base folder when there is one (the patch's folder).
    void setFileName(int32_t pin, const std::string& path) { fileNames_[pin] = path; }
    void setFileBaseDir(const std::string& dir) { fileBaseDir_ = dir; }
    std::string resolveFileName(int32_t pin) const;
    // The last path too long for the module's buffer; the module was answered an empty name.
    const std::string& refusedFileName() const { return refusedFileName_; }
    static constexpr std::size_t kFileNameCapacity = 256;  // the buffer every module passes

    // User-interface side. makeGui makes the object (makeModule(0, 2, ...)) with this instance's
    // handle; false when the plug-in has none. closeGui sends guiClose; the record is gone then.
    bool makeGui();
    bool hasGui() const { return guiRecord_ != nullptr; }
    GuiRecord* guiRecord() const { return guiRecord_; }
    void* guiObject() const { return guiRecord_ ? guiRecord_->object : nullptr; }
    tq_result guiDispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void openGui(bool flag = true);  // guiOpen, index 1 when flag
    void closeGui();

    // Pin values as the host keeps them, by pin-list index: every table entry, user-interface-only
    // pins included, then the pins repeated beyond the table.
    const std::vector<PinEntry>& pinList() const { return list_; }
    int32_t findListPin(const std::string& name) const;               // -1 when none
    int32_t pinValue(int32_t pin) const { return store_.bits(pin); }  // the 4 bytes as int32
    float pinFloat(int32_t pin) const { return store_.asFloat(pin); }
    std::string pinText(int32_t pin) const { return store_.text(pin); }
    // The user sets a pin: the host stores it; a pin of the audio side gets its variable (or its
    // buffer) written and, once open, a statusOneChange event; then the user-interface object
    // hears guiPinChanged.
    void setPinFloat(int32_t pin, float value);
    void setPinValue(int32_t pin, int32_t value);
    void setPinText(int32_t pin, const std::string& text);

    // Told before (true) and after (false) every event and dispatcher call into the module, not
    // process calls; the validator counts the module's allocations in between.
    std::function<void(const ModuleCall& call, bool entering)> callWatch;

    // What the module told the host.
    std::vector<HostCall> log;
    std::vector<StatusReport> statusReports;
    std::vector<MidiMessage> midiOut;
    std::vector<GuiMessage> guiMessages;  // hostSendGuiMessage
    int32_t count(int32_t opcode) const;
    // What the user-interface object told the host.
    std::vector<HostCall> guiLog;
    std::vector<GuiMessage> messagesToDsp;  // guiHostSendMessage
    std::vector<GuiPinWrite> guiPinWrites;
    int32_t guiCount(int32_t opcode) const;
    void clearLog();
    int32_t outputStatus(int32_t pin) const;  // last reported, statusConstant when none
    ProcessFn cachedProcessEntry() const { return processEntry_; }

    // Called by the registry's callback with this instance's record.
    tq_result answer(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
    // The same for a call from the user-interface object.
    tq_result answerGui(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);

private:
    void readPinTable();
    void allocateBuffers();
    void markBlockEnd();
    void runSegment(int32_t offset, int32_t count);
    static HostCallback hostCallbackAddress();
    void buildPinList();
    void writeVariable(int32_t listIndex);
    // A stored pin changed: the audio side hears of it; so does the user-interface object, if told.
    void propagate(int32_t listIndex, bool toDsp, bool toGui);

    const PluginLibrary& library_;
    HostOptions options_;
    int32_t handle_ = 0;
    InstanceRecord* record_ = nullptr;
    bool open_ = false;
    std::vector<PinEntry> table_;
    std::vector<PinEntry> pins_;
    // Cache-line aligned storage for the pin buffers.
    template <class T>
    struct LineAllocator {
        using value_type = T;
        static constexpr std::align_val_t kAlign{64};
        LineAllocator() = default;
        template <class U>
        LineAllocator(const LineAllocator<U>&) {}
        T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
        void deallocate(T* p, std::size_t) { ::operator delete(p, kAlign); }
        bool operator==(const LineAllocator&) const { return true; }
        bool operator!=(const LineAllocator&) const { return false; }
    };
    std::vector<std::vector<float, LineAllocator<float>>> buffers_;
    int32_t capacity_ = 0;
    std::vector<int16_t> enumStorage_;
    ProcessFn processEntry_ = nullptr;
    int32_t clock_ = 0;
    int32_t blockStart_ = 0;
    bool asleep_ = false;
    bool sleepRequested_ = false;
    bool inProcess_ = false;
    int32_t processCalls_ = 0;
    int32_t skippedCalls_ = 0;
    std::optional<double> tempo_;
    alignas(8) unsigned char timeInfo_[64] = {};
    std::map<int32_t, std::string> fileNames_;
    std::string fileBaseDir_;
    std::string refusedFileName_;
    GuiRecord* guiRecord_ = nullptr;
    std::vector<PinEntry> list_;
    PinStore store_;
    std::map<int32_t, int32_t> outputStatus_;
    struct Queued {
        int32_t clock;
        int32_t kind;
        int32_t value;
        intptr_t target;
        uint16_t extra;
    };
    std::vector<Queued> queue_;
};

// Called with true when the host callback starts and false when it returns.
void setHostCodeHook(void (*hook)(bool inside));

// Names for printing.
const char* datatypeName(int32_t datatype);
const char* directionName(int32_t direction);
const char* statusName(int32_t status);
const char* opcodeName(int32_t opcode);
// A pin's default value as the host sets it: volts for dtAudio ("5" -> 0.5), the number otherwise.
float defaultPinValue(const PinEntry& pin);

}  // namespace refhost
