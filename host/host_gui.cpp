// The user-interface side of HostInstance: the user-interface object, the pin values the host
// keeps for it, and the messages between the two objects of an instance.
#include <algorithm>
#include <cstring>

#include "host_instance.h"

namespace refhost {

namespace {

// A leading slash or backslash, or a second character ':' as in "C:x.wav", counts as absolute.
bool isAbsolutePath(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/' || path[0] == '\\') return true;
    return path.size() >= 2 && path[1] == ':';  // a drive letter
}

}  // namespace

// list_ holds the table entries, then every repeated DSP pin, and the store is reset with each
// entry's datatype and default text, so a list index is also a store index.
void HostInstance::buildPinList() {
    list_ = table_;
    for (const PinEntry& p : pins_)
        if (p.repeated) list_.push_back(p);
    std::vector<int32_t> types;
    std::vector<std::string> defaults;
    for (const PinEntry& p : list_) {
        types.push_back(p.raw.datatype);
        defaults.push_back(p.defaultText);
    }
    store_.reset(types, defaults);
}

// The first entry with the name wins; -1 when none has it.
int32_t HostInstance::findListPin(const std::string& name) const {
    for (const PinEntry& p : list_)
        if (p.name == name) return p.listIndex;
    return -1;
}

std::string HostInstance::resolveFileName(int32_t pin) const {
    // A file name recorded for the DSP pin comes first; otherwise the pin's store text is joined
    // to fileBaseDir_. Example: base "/snd" and "a.wav" give "/snd/a.wav"; base "/snd/" gives the
    // same; "/x.wav" stays unchanged.
    auto it = fileNames_.find(pin);
    if (it != fileNames_.end()) return it->second;
    if (pin < 0 || static_cast<std::size_t>(pin) >= pins_.size()) return std::string();
    const std::string name = store_.text(pins_[pin].listIndex);
    if (fileBaseDir_.empty() || name.empty() || isAbsolutePath(name)) return name;
    const char last = fileBaseDir_.back();
    return last == '/' || last == '\\' ? fileBaseDir_ + name : fileBaseDir_ + "/" + name;
}

bool HostInstance::makeGui() {
    // Made once and then reused; a record with the wrong magic or no dispatcher is refused and
    // guiRecord_ stays null.
    if (guiRecord_) return true;
    auto* rec = static_cast<GuiRecord*>(library_.makeModule(0, moduleTypeGui, hostCallbackAddress(), handle_));
    if (rec == nullptr || rec->magic != kGuiMagic || rec->dispatcherEntry == nullptr) return false;
    guiRecord_ = rec;
    return true;
}

tq_result HostInstance::guiDispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (!guiRecord_) return 0;
    GuiRecord* rec = guiRecord_;
    // Cleared before the call, so any guiDispatch reached while the object closes returns 0.
    if (opcode == guiClose) guiRecord_ = nullptr;  // the object deletes itself
    return rec->dispatcherEntry(rec, opcode, index, value, ptr, opt);
}

void HostInstance::openGui(bool flag) { guiDispatch(guiOpen, flag ? 1 : 0); }

void HostInstance::closeGui() { guiDispatch(guiClose); }

// Copies a store value into the module's variable by datatype. Entries with no valid DSP index are
// skipped, and audio pins are filled only while the instance is open.
void HostInstance::writeVariable(int32_t listIndex) {
    if (listIndex < 0 || static_cast<std::size_t>(listIndex) >= list_.size()) return;
    const int32_t dsp = list_[listIndex].dspIndex;
    if (dsp < 0 || static_cast<std::size_t>(dsp) >= pins_.size()) return;
    const PinEntry& p = pins_[dsp];
    if (p.raw.datatype == dtAudio) {
        if (open_) fill(dsp, store_.asFloat(listIndex));
        return;
    }
    void* v = p.raw.variable;
    if (v == nullptr) return;
    switch (p.raw.datatype) {
        case dtEnum:
            *static_cast<int16_t*>(v) = static_cast<int16_t>(store_.bits(listIndex));
            break;
        case dtBool:
            *static_cast<uint8_t*>(v) = store_.bits(listIndex) != 0 ? 1 : 0;
            break;
        case dtFloat:
            *static_cast<float*>(v) = store_.asFloat(listIndex);
            break;
        case dtInt:
            *static_cast<int32_t*>(v) = store_.bits(listIndex);
            break;
        case dtText:
            *static_cast<const char**>(v) = store_.textAddress(listIndex);
            break;
        default:
            break;
    }
}

// The DSP side gets the value and, while open, a one-off status change; the user interface is told
// by list index.
void HostInstance::propagate(int32_t listIndex, bool toDsp, bool toGui) {
    const int32_t dsp = list_[listIndex].dspIndex;
    if (toDsp && dsp >= 0) {
        writeVariable(listIndex);
        if (open_) sendPinStatus(dsp, statusOneChange);
    }
    if (toGui && guiRecord_) guiDispatch(guiPinChanged, listIndex);
}

void HostInstance::setPinFloat(int32_t pin, float value) {
    if (!store_.has(pin)) return;
    store_.setFloat(pin, value);
    // Drops any recorded file name for this pin, so resolveFileName uses the new store text.
    fileNames_.erase(list_[pin].dspIndex);
    propagate(pin, true, true);
}

void HostInstance::setPinValue(int32_t pin, int32_t value) {
    if (!store_.has(pin)) return;
    store_.setInt(pin, value);
    fileNames_.erase(list_[pin].dspIndex);
    propagate(pin, true, true);
}

void HostInstance::setPinText(int32_t pin, const std::string& text) {
    if (!store_.has(pin)) return;
    store_.setText(pin, text);
    fileNames_.erase(list_[pin].dspIndex);  // the user named another file
    propagate(pin, true, true);
}

tq_result HostInstance::answerGui(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    // Every call is logged with the current sample clock before it is handled.
    guiLog.push_back({opcode, index, value, reinterpret_cast<intptr_t>(ptr), clock_});
    switch (opcode) {
        case guiHostSendMessage: {
            GuiMessage m{value, {}};
            // index is the byte count; the bytes are copied only when ptr is set and the count is
            // positive.
            if (ptr && index > 0) m.data.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + index);
            messagesToDsp.push_back(std::move(m));
            dispatch(dispatchGuiMessage, index, value, ptr);  // the identifier travels as value
            return 0;
        }
        case guiHostSetPinText:
        case guiHostSetPinValue: {
            if (!store_.has(index)) return 0;
            bool changed;
            if (opcode == guiHostSetPinText)
                changed = store_.setText(index, ptr ? static_cast<const char*>(ptr) : "");
            else
                changed = store_.setFloat(index, opt);
            guiPinWrites.push_back({index, opcode, changed});
            // Only a real change propagates, and the user interface hears its own write only when
            // reportGuiOwnWrites is set.
            if (changed) propagate(index, true, options_.reportGuiOwnWrites);
            return 0;
        }
        case guiHostGetPinText:
            return reinterpret_cast<tq_result>(store_.textAddress(index));
        case guiHostGetPinValue: {
            // The value's raw 32 bits are copied to ptr; a null ptr is ignored.
            if (ptr == nullptr) return 0;
            const int32_t bits = store_.bits(index);
            std::memcpy(ptr, &bits, sizeof bits);
            return 0;
        }
        default:
            return 0;
    }
}

int32_t HostInstance::guiCount(int32_t opcode) const {
    return static_cast<int32_t>(
        std::count_if(guiLog.begin(), guiLog.end(), [&](const HostCall& c) { return c.opcode == opcode; }));
}

}  // namespace refhost
