/*
 * Implements the user-interface base. GuiPin reads and writes pin values through the owner's host
 * callback. The constructor fills the record the host dispatches through. dispatcherEntry recovers
 * the object from that record and passes each opcode to a virtual operation whose base version
 * does nothing.
 */
#include "tq_gui_base.h"

#include <cstring>

int32_t GuiPin::getValue() const {
    int32_t value = 0;
    // The host writes the pin's four bytes into value; with no host callback it stays 0.
    owner_->callHost(guiHostGetPinValue, index_, 0, &value);
    return value;
}

float GuiPin::getFloat() const {
    int32_t bits = getValue();
    float x;
    // memcpy reinterprets the bits without reading a float through an int pointer.
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The float travels in the opt argument, not in ptr.
void GuiPin::setFloat(float x) const { owner_->callHost(guiHostSetPinValue, index_, 0, nullptr, x); }

std::string GuiPin::getText() const {
    const char* text = reinterpret_cast<const char*>(owner_->callHost(guiHostGetPinText, index_));
    return text ? std::string(text) : std::string();
}

void GuiPin::setText(const std::string& text) const {
    // The host receives a pointer into text's own buffer, which stays valid only while text is
    // alive and unchanged.
    owner_->callHost(guiHostSetPinText, index_, 0, const_cast<char*>(text.c_str()));
}

TQGUI_base::TQGUI_base(HostCallback callback, int32_t hostHandle) : hostCallback_(callback) {
    std::memset(&record_, 0, sizeof record_);  // the reserved words stay 0
    record_.magic = kGuiMagic;
    record_.version = 1;
    record_.dispatcherEntry = &TQGUI_base::dispatcherEntry;
    record_.hostHandle = hostHandle;
    record_.object = this;
}

TQGUI_base::~TQGUI_base() = default;

tq_result TQGUI_base::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    int32_t flags;
    std::memcpy(&flags, &opt, sizeof flags);  // opcodes 3 to 5 carry a bit pattern, not a number
    const GuiPair pair{index, value};
    switch (opcode) {
        case guiOpen:
            // The index word selects the flag: only 1 means true.
            open(index == 1);
            return 0;
        case guiClose:
            close();
            // The object deletes itself after close, so nothing may touch it once this case has
            // run.
            delete this;
            return 1;
        case guiEvent2:
            onEvent2(index, ptr);
            return 0;
        case guiEvent3:
            onEvent3(ptr, flags, pair);
            return 0;
        case guiEvent4:
            onEvent4(ptr, flags, pair);
            return 0;
        case guiEvent5:
            onEvent5(ptr, flags, pair);
            return 0;
        case guiMessage:
            onMessage(value, index, ptr);  // the identifier arrives as value, the size as index
            return 0;
        case guiPinChanged:
            // The handle is built per call from the index and holds no value of its own.
            onPinChanged(GuiPin(index, this));
            return 0;
        case guiEvent8:
            onEvent8(ptr);
            return 0;
        case guiEvent9:
            onEvent9(ptr);
            return 0;
        case guiEvent10:
            return onEvent10() ? 1 : 0;
        case guiEvent11:
            onEvent11(index);
            return 0;
        case guiEvent12:
            onEvent12(index);
            return 0;
        default:
            // Unknown opcodes are answered with 0.
            return 0;
    }
}

void TQGUI_base::open(bool) {}
void TQGUI_base::close() {}
void TQGUI_base::onEvent2(int32_t, void*) {}
void TQGUI_base::onEvent3(void*, int32_t, GuiPair) {}
void TQGUI_base::onEvent4(void*, int32_t, GuiPair) {}
void TQGUI_base::onEvent5(void*, int32_t, GuiPair) {}
void TQGUI_base::onEvent8(void*) {}
void TQGUI_base::onEvent9(void*) {}
bool TQGUI_base::onEvent10() { return false; }
void TQGUI_base::onEvent11(int32_t) {}
void TQGUI_base::onEvent12(int32_t) {}
void TQGUI_base::onMessage(int32_t, int32_t, void*) {}
void TQGUI_base::onPinChanged(GuiPin) {}

tq_result TQGUI_base::callHost(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (hostCallback_ == nullptr) return 0;
    return hostCallback_(&record_, opcode, index, value, ptr, opt);
}

void TQGUI_base::sendMessage(int32_t id, int32_t size, const void* data) {
    // The arguments go in reverse order: size as index and id as value, matching how guiMessage
    // arrives in dispatch.
    callHost(guiHostSendMessage, size, id, const_cast<void*>(data));
}

tq_result TQGUI_base::dispatcherEntry(GuiRecord* record, int32_t opcode, int32_t index, int32_t value, void* ptr,
                                      float opt) {
    // The constructor set record->object to this.
    auto* gui = static_cast<TQGUI_base*>(record->object);
    try {
        return gui->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;  // nothing is thrown across the boundary
    }
}
