// One LV2 instance of a module: connects the LV2 ports to the module's pins and drives the
// module through ModuleHost the way the modular host would with the same signals.
//
// - Control ports are read at the start of every run(); a changed value is written to its pin
//   (volts to pin scale, list ports to the nearest list number) and reported as a one-off
//   status change, as when a player sets a knob in the modular host.
// - Audio inputs stream. One that carries exact zeros for a whole block is reported settled
//   at 0, as an upstream module does when it falls silent, so the module may go to sleep; its
//   first non-zero sample reports it streaming again at that very sample.
// - The module's block is its own (ModuleHost::kBlockSize); LV2 runs of any length are cut at
//   block ends and at input status changes into process calls, so there is no latency.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "module_host.h"
#include "port_map.h"

namespace tqlv2 {

class PluginInstance {
public:
    // Null when the rate is outside the modules' range or the module cannot be made.
    static std::unique_ptr<PluginInstance> create(ModuleEntry entry, const PluginFacts& facts, double sampleRate);

    void connect(uint32_t port, void* data);
    void activate();
    void run(uint32_t frames);

    const PortMap& portMap() const { return map_; }

private:
    explicit PluginInstance(ModuleEntry entry) : host_(entry) {}

    struct SignalInput {
        uint32_t port;
        int32_t pin;
        int32_t zeroRun;  // exact zeros in a row
        bool settled;     // reported settled at 0
    };
    struct ControlPort {
        uint32_t port;
        int32_t pin;
        bool list;
        uint32_t lastBits;  // the value last written to the pin, as bits
    };
    struct Output {
        uint32_t port;
        int32_t pin;
    };

    void start();
    void writeControl(ControlPort& c, float value);
    void applyChangedControls();
    // Length of the next stretch of the input buffers, from the current position, without an
    // input status change; marks the inputs whose status changes right after it.
    uint32_t scanInputs(uint32_t length);
    void reportInputChanges();

    ModuleHost host_;
    PortMap map_;
    std::vector<void*> data_;
    std::vector<SignalInput> signals_;
    std::vector<ControlPort> controls_;
    std::vector<Output> outputs_;
    std::vector<uint32_t> events_;        // per signal input: where its status would change
    std::vector<uint8_t> wake_, settle_;  // per signal input, set by scanInputs
    bool started_ = false;
};

}  // namespace tqlv2
