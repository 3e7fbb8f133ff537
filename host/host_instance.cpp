/*
 * Implements the host side of one module instance. A locked registry maps integer handles to
 * instances, so the single host callback, given only a module's record, can route each call to
 * answer or answerGui. Construction registers the instance, makes the module with its handle,
 * reads the pin table and sets the rate and block size. open then allocates guarded buffers and
 * writes pin variables before dispatchOpen. runBlock splits each block at the given call sizes and
 * at queued event clocks, delivers due events through sendEvent and runs process calls unless the
 * module sleeps, while clock_ and blockStart_ are shared by events, process calls and the answers
 * to the module's queries.
 */
#include "host_instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace refhost {

namespace {

// Handles given to makeModule name instances here; the module stores the handle in its record
// and the callback finds the instance by it.
std::mutex g_registryMutex;
// Keyed by handle; an entry lives from construction until the destructor, so a callback arriving
// after that finds nothing and is answered 0.
std::map<int32_t, HostInstance*> g_registry;
// Starts at 1 and only grows, so no handle is handed out twice in one run, even after its instance
// is gone.
int32_t g_nextHandle = 1;

int32_t registerInstance(HostInstance* instance) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    const int32_t handle = g_nextHandle++;
    g_registry[handle] = instance;
    return handle;
}

void unregisterInstance(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry.erase(handle);
}

HostInstance* findInstance(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_registry.find(handle);
    return it == g_registry.end() ? nullptr : it->second;
}

// Tells a watcher (the validator's allocation counter) that host code runs, so that what the
// host allocates for its own bookkeeping is not blamed on the module.
void (*g_hostCodeHook)(bool inside) = nullptr;
// Ties the hook's true and false to scope, so every return path of the callback, the early ones
// included, reports leaving host code.
struct HostCodeScope {
    HostCodeScope() {
        if (g_hostCodeHook) g_hostCodeHook(true);
    }
    ~HostCodeScope() {
        if (g_hostCodeHook) g_hostCodeHook(false);
    }
};

tq_result hostCallback(void* record, int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    HostCodeScope hostCode;
    if (record == nullptr) return 0;
    // Both objects of an instance call here; the magic tells their records apart.
    if (static_cast<const GuiRecord*>(record)->magic == kGuiMagic) {
        HostInstance* instance = findInstance(static_cast<const GuiRecord*>(record)->hostHandle);
        return instance ? instance->answerGui(opcode, index, value, ptr, opt) : 0;
    }
    const auto* dsp = static_cast<const InstanceRecord*>(record);
    HostInstance* instance = findInstance(dsp->hostHandle);
    return instance ? instance->answer(opcode, index, value, ptr, opt) : 0;
}

// Pin-table strings may be null; they become empty text instead of being read.
std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

HostCallback HostInstance::hostCallbackAddress() { return &hostCallback; }

void setHostCodeHook(void (*hook)(bool inside)) { g_hostCodeHook = hook; }

HostInstance::HostInstance(const PluginLibrary& library, HostOptions options) : library_(library), options_(options) {
    clock_ = blockStart_ = options_.startClock;
    fileBaseDir_ = options_.fileBaseDir;
    // Registered before makeModule, so the handle passed there already resolves to this instance
    // should the module call back during creation.
    handle_ = registerInstance(this);
    record_ = static_cast<InstanceRecord*>(library_.makeModule(0, moduleTypeDsp, hostCallbackAddress(), handle_));
    // Without a record the constructor stops here: valid() is false, every dispatch answers 0, and
    // the handle stays registered until destruction.
    if (!record_) return;
    processEntry_ = record_->processEntry;
    readPinTable();
    buildPinList();
    dispatch(dispatchSetSampleRate, 0, 0, nullptr, options_.sampleRate);
    dispatch(dispatchSetBlockSize, 0, options_.blockSize);
}

HostInstance::~HostInstance() {
    // The user-interface object closes first, then the instance, and only then is the handle
    // unregistered, so callbacks made during either close still reach this object.
    closeGui();
    close();
    unregisterInstance(handle_);
}

tq_result HostInstance::dispatch(int32_t opcode, int32_t index, int32_t value, void* ptr, float opt) {
    if (!record_) return 0;
    InstanceRecord* record = record_;
    if (opcode == dispatchClose) {  // the object deletes itself: forget the record first
        record_ = nullptr;
        open_ = false;
    }
    const ModuleCall call{ModuleCall::dispatcher, opcode, index};
    if (callWatch) callWatch(call, true);
    // The local copy is called even for dispatchClose after record_ was cleared; later dispatches
    // answer 0 and isOpen reads false.
    const tq_result r = record->dispatcherEntry(record, opcode, index, value, ptr, opt);
    if (callWatch) callWatch(call, false);
    return r;
}

void HostInstance::readPinTable() {
    table_.clear();
    pins_.clear();
    // The table ends at the first index answered 0. Every entry goes into table_, only audio-side
    // pins into pins_ with dspIndex equal to their position there: entries 0..3 with entry 1
    // user-interface only give pins_ entries 0, 2, 3 with dspIndex 0, 1, 2.
    for (int32_t i = 0;; ++i) {
        PinEntry e;
        e.tableIndex = i;
        e.listIndex = i;
        if (dispatch(dispatchGetPinProperties, i, 0, &e.raw) == 0) break;
        e.name = textOf(e.raw.name);
        e.defaultText = textOf(e.raw.defaultText);
        e.listText = textOf(e.raw.listText);
        if (isDspPin(e.raw.flags)) {
            e.dspIndex = static_cast<int32_t>(pins_.size());
            pins_.push_back(e);
        }
        table_.push_back(e);
        if (i > 4096) break;  // a table that never ends
    }
    if (!table_.empty()) {
        const PinEntry& last = table_.back();
        if (isDspPin(last.raw.flags) && (last.raw.flags & pinFlagRepeatLast) != 0) {
            // Copies of the last entry extend pins_ only, not table_; their listIndex continues
            // past the table, so a 5-entry table with 2 extra pins gives 5 and 6.
            for (int32_t k = 0; k < options_.extraRepeatPins; ++k) {
                PinEntry e = last;
                // Cleared so allocateBuffers and open, which write through a pin's variable, leave
                // the last entry's own variable alone.
                e.raw.variable = nullptr;
                e.dspIndex = static_cast<int32_t>(pins_.size());
                e.repeated = true;
                e.listIndex = static_cast<int32_t>(table_.size()) + k;
                pins_.push_back(e);
            }
        }
    }
}

int32_t HostInstance::findPin(const std::string& name) const {
    // Returns the first pin with that name, so among duplicates only the first is found.
    for (const PinEntry& p : pins_)
        if (p.name == name) return p.dspIndex;
    return -1;
}

void HostInstance::setSampleRate(float rate) {
    options_.sampleRate = rate;
    dispatch(dispatchSetSampleRate, 0, 0, nullptr, rate);
}

bool HostInstance::setBlockSize(int32_t size) {
    // Buffers never move once open: a pin without a variable took its buffer's address at open.
    if (open_ && size > capacity_) return false;
    options_.blockSize = size;
    dispatch(dispatchSetBlockSize, 0, size);
    // A smaller block while open turns the samples beyond it into guard: capacity 1024 and size
    // 512 marks samples 512 to 1023.
    if (open_) markBlockEnd();
    return true;
}

void HostInstance::allocateBuffers() {
    // Block 64 with maxBlockSize 0 gives capacity 64; with maxBlockSize 256 it gives 256, so the
    // block may later grow to 256 while open.
    capacity_ = std::max<int32_t>({options_.blockSize, options_.maxBlockSize, 1});
    const std::size_t n = static_cast<std::size_t>(capacity_);
    buffers_.resize(pins_.size());
    enumStorage_.resize(pins_.size());
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        const PinEntry& p = pins_[i];
        if (p.raw.datatype != dtAudio) continue;
        // Inputs start at their default, outputs at 0; guard zones on both sides catch stray writes.
        const float initial = p.raw.direction == dirOut ? 0.0f : defaultPinValue(p);
        // Each audio buffer holds the capacity plus one guard zone at each end, 96 floats for
        // capacity 64, with data starting at kGuardSamples; non-audio pins keep empty vectors.
        buffers_[i].assign(n + 2 * kGuardSamples, guardValue());
        std::fill(buffers_[i].begin() + kGuardSamples, buffers_[i].end() - kGuardSamples, initial);
        if (p.raw.variable) *static_cast<float**>(p.raw.variable) = buffer(static_cast<int32_t>(i));
    }
    markBlockEnd();
}

// Everything after the current block, up to the end guard, is guard too.
void HostInstance::markBlockEnd() {
    for (auto& b : buffers_) {
        if (b.empty()) continue;
        // Covers the current block's end up to the end guard; when the block equals the capacity
        // the range is empty.
        std::fill(b.begin() + kGuardSamples + options_.blockSize, b.end() - kGuardSamples, guardValue());
    }
}

float HostInstance::guardValue() {
    const uint32_t bits = 0x7FA5A5A5u;  // a NaN no arithmetic produces
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool HostInstance::guardsIntact() const {
    const float g = guardValue();
    // Compared bytewise because a NaN never equals itself under ==, so an == test would reject
    // every guard sample.
    auto isGuard = [&](const float& v) { return std::memcmp(&v, &g, sizeof g) == 0; };
    for (const auto& b : buffers_) {
        if (b.empty()) continue;
        if (!std::all_of(b.begin(), b.begin() + kGuardSamples, isGuard)) return false;
        // The checked tail starts right after the current block, so spare capacity beyond a
        // shrunken block counts as guard too.
        if (!std::all_of(b.begin() + kGuardSamples + options_.blockSize, b.end(), isGuard)) return false;
    }
    return true;
}

void HostInstance::open() {
    if (!record_ || open_) return;
    // Buffers come first so audio pins' variables already hold their addresses; open_ is set
    // before dispatchOpen is sent.
    allocateBuffers();
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        const PinEntry& p = pins_[i];
        // An enum pin's 16-bit variable takes its default text as an integer (atoi gives 0 for
        // non-numeric text); other non-audio pins are written by pin-list index; audio pins were
        // set by allocateBuffers.
        if (p.raw.datatype == dtEnum && p.raw.variable)
            *static_cast<int16_t*>(p.raw.variable) = static_cast<int16_t>(std::atoi(p.defaultText.c_str()));
        else if (p.raw.datatype != dtAudio && p.raw.datatype != dtEnum)
            writeVariable(p.listIndex);
    }
    open_ = true;
    dispatch(dispatchOpen);
}

void HostInstance::close() { dispatch(dispatchClose); }

float* HostInstance::buffer(int32_t pin) {
    // Null for an index out of range or a pin without a buffer, that is any non-audio pin; fill
    // and hostGetPinBuffer pass this on.
    if (pin < 0 || static_cast<std::size_t>(pin) >= buffers_.size() || buffers_[pin].empty()) return nullptr;
    return buffers_[pin].data() + kGuardSamples;
}

void HostInstance::fill(int32_t pin, float value) {
    // Fills only the current block size; spare capacity stays guard.
    if (float* b = buffer(pin)) std::fill(b, b + options_.blockSize, value);
}

void HostInstance::holdInput(int32_t pin, float value) {
    fill(pin, value);
    // The buffer is filled before the event so the module sees the new value when it reacts.
    sendPinStatus(pin, statusOneChange);
}

void HostInstance::streamInput(int32_t pin, float value) {
    fill(pin, value);
    sendPinStatus(pin, statusStreaming);
}

void HostInstance::setEnum(int32_t pin, int16_t value) {
    if (pin < 0 || static_cast<std::size_t>(pin) >= pins_.size()) return;
    // Out-of-range pins and pins without a variable are ignored.
    if (void* v = pins_[pin].raw.variable) *static_cast<int16_t*>(v) = value;
}

void HostInstance::sendEvent(int32_t kind, int32_t value, void* target, int32_t clock, uint16_t extra) {
    if (!record_) return;
    EventRecord e{};
    e.clock = clock;
    e.kind = kind;
    e.value = value;
    e.extra = extra;
    e.target = target;
    const int32_t saved = clock_;
    clock_ = clock;  // the module reads the clock at which the event takes effect
    if (kind == eventPinStatus || kind == eventMidi) asleep_ = false;  // an input changed
    // The watch's index carries the pin for a pin-status event and -1 for other kinds.
    const ModuleCall call{ModuleCall::event, kind,
                          kind == eventPinStatus ? static_cast<int32_t>(reinterpret_cast<intptr_t>(target)) : -1};
    if (callWatch) callWatch(call, true);
    record_->eventEntry(record_->object, &e);
    if (callWatch) callWatch(call, false);
    // Restored so the event does not move the clock: at clock 1000 an event at 1010 answers 1010
    // to hostGetSampleClock during the event, then 1000 again.
    clock_ = saved;
}

void HostInstance::sendPinStatus(int32_t pin, int32_t status, std::optional<int32_t> clock) {
    // The pin travels in the event's target pointer as an integer; an omitted clock means the
    // current one.
    sendEvent(eventPinStatus, status, reinterpret_cast<void*>(static_cast<intptr_t>(pin)), clock.value_or(clock_));
}

void HostInstance::sendMidi(int32_t message, uint16_t extra, std::optional<int32_t> clock) {
    sendEvent(eventMidi, message, nullptr, clock.value_or(clock_), extra);
}

void HostInstance::sendCall(CallFn function, std::optional<int32_t> clock) {
    sendEvent(eventCall, 0, reinterpret_cast<void*>(function), clock.value_or(clock_));
}

void HostInstance::queuePinStatus(int32_t pin, int32_t status, int32_t clock) {
    // Held until runBlock reaches its clock, with the pin kept as an integer target.
    queue_.push_back({clock, eventPinStatus, status, pin, 0});
}

void HostInstance::queueMidi(int32_t message, int32_t clock, uint16_t extra) {
    queue_.push_back({clock, eventMidi, message, 0, extra});
}

void HostInstance::process(int32_t offset, int32_t count) {
    if (!record_ || !processEntry_) return;
    // hostGetSampleClock answers blockStart + offset during the call.
    clock_ = blockStart_ + offset;
    // Cleared per call so only a hostSleep made during this call puts the module to sleep.
    sleepRequested_ = false;
    ++processCalls_;
    // Lets hostProcessFunctionChanged know the change came from inside a process call.
    inProcess_ = true;
    processEntry_(record_->object, offset, count);
    inProcess_ = false;
    if (sleepRequested_) asleep_ = true;
}

void HostInstance::runSegment(int32_t offset, int32_t count) {
    // Empty segments are not run; a sleeping module's segment is counted as skipped instead.
    if (count <= 0) return;
    if (asleep_) {
        ++skippedCalls_;
        return;
    }
    process(offset, count);
}

bool HostInstance::runBlock() { return runBlock({options_.blockSize}); }

bool HostInstance::runBlock(const std::vector<int32_t>& callSizes) {
    const int32_t n = options_.blockSize;
    // Written as a subtraction so the check cannot overflow itself; a 1024-sample block starting
    // at INT32_MAX - 1000 is refused.
    if (blockStart_ > kMaxClock - n) return false;
    // Call boundaries: the given sizes, then every queued event's clock inside the block.
    std::vector<int32_t> cuts{0, n};
    int32_t at = 0;
    for (int32_t size : callSizes) {
        at += size;
        // Sizes accumulate into cuts: {16, 16} in a 64-sample block cut at 16 and 32, and a sum
        // reaching the block end adds nothing.
        if (at > 0 && at < n) cuts.push_back(at);
    }
    // Stable, so events with equal clocks are delivered in the order they were queued.
    std::stable_sort(queue_.begin(), queue_.end(), [](const Queued& a, const Queued& b) { return a.clock < b.clock; });
    for (const Queued& q : queue_)
        if (q.clock > blockStart_ && q.clock < blockStart_ + n) cuts.push_back(q.clock - blockStart_);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // Block 64 at blockStart 128 with an event queued at 150: cuts 0, 22, 64; the first segment
    // delivers events due by 128 and processes 0..22, the second delivers the event at 150 and
    // processes 22..64, then blockStart becomes 192.
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        const int32_t from = cuts[c];
        // Deliver every event due by this point (earlier clocks that were missed go first).
        while (!queue_.empty() && queue_.front().clock <= blockStart_ + from) {
            Queued q = queue_.front();
            queue_.erase(queue_.begin());
            // A missed event is stamped with the segment start instead of its past clock.
            sendEvent(q.kind, q.value, reinterpret_cast<void*>(q.target), std::max(q.clock, blockStart_ + from),
                      q.extra);
        }
        runSegment(from, cuts[c + 1] - from);
    }
    // Advances even when every segment was skipped for sleep, so the clock keeps pace with the
    // blocks produced.
    blockStart_ += n;
    clock_ = blockStart_;
    return true;
}

tq_result HostInstance::answer(int32_t opcode, int32_t index, int32_t value, void* ptr, float) {
    // Every call is logged with the clock it was made at, before its opcode is handled.
    log.push_back({opcode, index, value, reinterpret_cast<intptr_t>(ptr), clock_});
    const auto ptrInt = static_cast<int32_t>(reinterpret_cast<intptr_t>(ptr));
    switch (opcode) {
        case hostSetPinStatus:
            statusReports.push_back({index, value, ptrInt});
            // The ptr argument is kept as the report's clock; the last status per pin is what
            // outputStatus answers.
            outputStatus_[index] = value;
            return 0;
        case hostGetSampleClock:
            return clock_;
        case hostSendMidi:
            midiOut.push_back({index, value, ptrInt});
            return 0;
        case hostGetPinBuffer:
            return reinterpret_cast<tq_result>(buffer(index));
        case hostGetPinBlockStart:
            return blockStart_;
        case hostGetTimeInfo:
            if (!tempo_) return 0;
            // The tempo is written into the internal block on each call, and the module gets a
            // pointer to storage owned by this instance.
            std::memcpy(timeInfo_ + kTimeInfoTempoOffset, &*tempo_, sizeof(double));
            return reinterpret_cast<tq_result>(timeInfo_);
        case hostSleep:
            sleepRequested_ = true;
            return 0;
        case hostGetPinCount:
            return static_cast<tq_result>(pins_.size());
        case hostResolveFileName: {
            // value is the size of the module's buffer; with a null buffer or no room nothing is
            // written.
            if (ptr == nullptr || value <= 0) return 0;
            const std::string path = resolveFileName(index);
            // A path cut to fit would name another file: answer none and let the caller know.
            if (path.size() >= static_cast<std::size_t>(value)) {
                refusedFileName_ = path;
                static_cast<char*>(ptr)[0] = '\0';
                return 0;
            }
            // With value 256 a 255-character path fits with its terminator; a 256-character one is
            // refused above.
            std::memcpy(ptr, path.data(), path.size());
            static_cast<char*>(ptr)[path.size()] = '\0';
            return 0;
        }
        case hostSendGuiMessage: {
            GuiMessage m{value, {}};
            // index is the byte count and value the message id; the bytes are copied, then passed
            // on to the user-interface object if one exists.
            if (ptr && index > 0) m.data.assign(static_cast<uint8_t*>(ptr), static_cast<uint8_t*>(ptr) + index);
            guiMessages.push_back(std::move(m));
            if (guiRecord_) guiDispatch(guiMessage, index, value, ptr);
            return 0;
        }
        case hostProcessFunctionChanged:
            // Re-read so later process calls use the new entry.
            if (record_) processEntry_ = record_->processEntry;
            // A module that changes its work from an event or a message wants to be called again;
            // a change made inside a process call leaves that call's own sleep request standing.
            if (!inProcess_) asleep_ = false;
            return 0;
        default:
            return 0;
    }
}

int32_t HostInstance::count(int32_t opcode) const {
    // Counts logged calls with that opcode, so it restarts from zero after clearLog.
    return static_cast<int32_t>(
        std::count_if(log.begin(), log.end(), [&](const HostCall& c) { return c.opcode == opcode; }));
}

void HostInstance::clearLog() {
    // Clears the logs only; outputStatus_, the call counters and the event queue are kept.
    log.clear();
    statusReports.clear();
    midiOut.clear();
    guiMessages.clear();
    guiLog.clear();
    messagesToDsp.clear();
    guiPinWrites.clear();
}

int32_t HostInstance::outputStatus(int32_t pin) const {
    auto it = outputStatus_.find(pin);
    // A pin never reported is taken as constant.
    return it == outputStatus_.end() ? statusConstant : it->second;
}

const char* datatypeName(int32_t datatype) {
    // Values outside the listed ones print as unknown, as in the three name functions below.
    switch (datatype) {
        case dtEnum:
            return "enum";
        case dtText:
            return "text";
        case dtMidi:
            return "midi";
        case dtBool:
            return "bool";
        case dtAudio:
            return "audio";
        case dtFloat:
            return "float";
        case dtInt:
            return "int";
        default:
            return "unknown";
    }
}

const char* directionName(int32_t direction) {
    switch (direction) {
        case dirIn:
            return "in";
        case dirOut:
            return "out";
        case dirSetting:
            return "setting";
        default:
            return "unknown";
    }
}

const char* statusName(int32_t status) {
    switch (status) {
        case statusConstant:
            return "constant";
        case statusOneChange:
            return "one-change";
        case statusStreaming:
            return "streaming";
        default:
            return "unknown";
    }
}

const char* opcodeName(int32_t opcode) {
    switch (opcode) {
        case hostSetPinStatus:
            return "hostSetPinStatus";
        case hostGetSampleClock:
            return "hostGetSampleClock";
        case hostSendMidi:
            return "hostSendMidi";
        case hostGetPinBuffer:
            return "hostGetPinBuffer";
        case hostGetPinBlockStart:
            return "hostGetPinBlockStart";
        case hostGetTimeInfo:
            return "hostGetTimeInfo";
        case hostSleep:
            return "hostSleep";
        case hostGetPinCount:
            return "hostGetPinCount";
        case hostResolveFileName:
            return "hostResolveFileName";
        case hostSendGuiMessage:
            return "hostSendGuiMessage";
        case hostProcessFunctionChanged:
            return "hostProcessFunctionChanged";
        default:
            return "unknown";
    }
}

float defaultPinValue(const PinEntry& pin) {
    // strtod reads a leading number and gives 0 when there is none; audio defaults are divided by
    // ten, so "5" becomes 0.5.
    const float v = static_cast<float>(std::strtod(pin.defaultText.c_str(), nullptr));
    return pin.raw.datatype == dtAudio ? v / 10.0f : v;
}

}  // namespace refhost
