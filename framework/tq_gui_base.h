// Base class of every user-interface object: owns the user-interface record, routes the
// user-interface dispatcher to virtual operations and reaches the module's pins and its audio
// side only through the host. It holds no pins and no buffers: the host keeps pin values.
//
// Threading: the host calls one object from one thread at a time; nothing here is locked.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "tq_records.h"

class TQGUI_base;

// By-value argument of onEvent3 to onEvent5: the dispatcher's index and value.
struct GuiPair {
    int32_t first;
    int32_t second;
};

// A handle on one pin of the module's pin list (every entry, user-interface-only pins included);
// the value lives in the host.
class GuiPin {
public:
    GuiPin(int32_t index, TQGUI_base* owner) : index_(index), owner_(owner) {}

    int32_t getValue() const;  // the 4 bytes as int32
    float getFloat() const;    // the same 4 bytes as a float
    void setFloat(float x) const;
    std::string getText() const;  // copied at once: the host's text is not ours to keep
    void setText(const std::string& text) const;
    int32_t index() const { return index_; }
    TQGUI_base* owner() const { return owner_; }

private:
    int32_t index_;
    TQGUI_base* owner_;
};

class TQGUI_base {
public:
    // Stores the callback and fills the record; calls nothing in the host.
    TQGUI_base(HostCallback callback, int32_t hostHandle);

    // Virtual operations, in the order the framework defines them.
    virtual ~TQGUI_base();
    virtual tq_result dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt);
    virtual void open(bool flag);
    virtual void close();
    virtual void onEvent2(int32_t index, void* ptr);
    virtual void onEvent3(void* ptr, int32_t flags, GuiPair pair);
    virtual void onEvent4(void* ptr, int32_t flags, GuiPair pair);
    virtual void onEvent5(void* ptr, int32_t flags, GuiPair pair);
    virtual void onEvent8(void* ptr);
    virtual void onEvent9(void* ptr);
    virtual bool onEvent10();
    virtual void onEvent11(int32_t index);
    virtual void onEvent12(int32_t index);
    virtual void onMessage(int32_t id, int32_t size, void* data);
    virtual void onPinChanged(GuiPin pin);

    TQGUI_base(const TQGUI_base&) = delete;
    TQGUI_base& operator=(const TQGUI_base&) = delete;

    GuiRecord* record() { return &record_; }

    // Calls the host with this object's record. Without a host callback nothing is called and
    // the result is 0, so reads yield 0 or an empty text and writes do nothing.
    tq_result callHost(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    GuiPin pin(int32_t index) { return GuiPin(index, this); }
    // guiHostSendMessage: reaches the audio side as dispatchGuiMessage.
    void sendMessage(int32_t id, int32_t size, const void* data);

    // The function whose address lies in the record.
    TQ_HOST_ENTRY static tq_result dispatcherEntry(GuiRecord* record, int32_t opcode, int32_t index, int32_t value,
                                                   void* ptr, float opt);

private:
    HostCallback hostCallback_;
    GuiRecord record_;
};

// Creates a user-interface object and returns the address of its record, or null when it
// cannot be allocated. Gui is constructed with (callback, hostHandle).
template <typename Gui>
void* makeGuiObject(HostCallback callback, int32_t hostHandle) {
    Gui* gui = new (std::nothrow) Gui(callback, hostHandle);
    return gui ? static_cast<void*>(static_cast<TQGUI_base*>(gui)->record()) : nullptr;
}
