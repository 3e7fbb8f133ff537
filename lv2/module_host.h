// The modular host's part, played in-process for one module instance: makes the module through
// its two entry points, gives every pin a buffer of one block, keeps the sample clock, answers
// the host callback, delivers status events and makes process calls, honouring sleep requests
// and process-function changes as the modular host does.
//
// Real-time: after open(), nothing here allocates, locks or does I/O; the host callback finds
// its instance through a lock-free slot table.
#pragma once

#include <cstdint>
#include <vector>

#include "port_map.h"
#include "tq_records.h"

namespace tqlv2 {

struct ModuleEntry {
    int32_t (*getModuleProperties)(int32_t index, ModuleProperties* props);
    void* (*makeModule)(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle);
};

class ModuleHost {
public:
    // The module's own block: the size of every pin buffer and of its silence countdown.
    // tqhost render uses the same by default.
    static constexpr int32_t kBlockSize = 256;

    explicit ModuleHost(ModuleEntry entry);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Makes the module, reads its pin table and sets rate and block size. False when no handle
    // is free or the module made no instance.
    bool create(float sampleRate);
    const std::vector<PinInfo>& pins() const { return pins_; }

    // Opens the module at clock 0. A module that was opened before is replaced by a fresh one.
    bool open();

    float* buffer(int32_t pin) { return buffers_.data() + static_cast<std::size_t>(pin) * kBlockSize; }
    void setEnum(int32_t pin, int16_t value);
    // An event at the current clock: the pin's signal took a new status.
    void sendPinStatus(int32_t pin, int32_t status);

    // Position of the current clock in the block; process calls produce samples from here.
    int32_t position() const { return position_; }
    // Produces `count` samples from position() (not past the block's end) and moves on; a
    // sleeping module is not called, its buffers keep what they hold.
    void process(int32_t count);
    bool asleep() const { return asleep_; }

    tq_result answer(int32_t opcode, int32_t index, int32_t value, void* ptr);

private:
    void readPinTable();
    void attachBuffers();
    void closeModule();
    tq_result dispatch(int32_t opcode, int32_t index = 0, int32_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    ModuleEntry entry_;
    int32_t handle_ = 0;
    float sampleRate_ = 44100.0f;
    InstanceRecord* record_ = nullptr;
    ProcessFn processEntry_ = nullptr;
    bool opened_ = false;
    std::vector<PinInfo> pins_;
    std::vector<void*> variables_;  // per pin: the module variable from its table, or null
    std::vector<float> buffers_;    // one block per pin
    int32_t blockStart_ = 0;
    int32_t position_ = 0;
    int32_t clock_ = 0;
    bool asleep_ = false;
    bool sleepRequested_ = false;
    bool inProcess_ = false;
};

}  // namespace tqlv2
