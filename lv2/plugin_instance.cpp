/*
 * Drives one module through ModuleHost for an LV2 host. create sorts the mapped ports into signal
 * inputs, outputs and controls, and activate opens a fresh module. Each run copies LV2 input data
 * into the pin buffers a stretch at a time. scanInputs finds where an input starts or stops being
 * silent, the stretch up to that point is processed and copied out, and reportInputChanges then
 * sends the status events, so each change lands on its exact sample.
 */
#include "plugin_instance.h"

#include <algorithm>
#include <cstring>

namespace tqlv2 {

namespace {
// Controls are compared by bit pattern, so a NaN equals itself and 0 differs from -0.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
}  // namespace

std::unique_ptr<PluginInstance> PluginInstance::create(ModuleEntry entry, const PluginFacts& facts, double sampleRate) {
    // Written in negated form so that a NaN rate is refused too.
    if (!(sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate)) return nullptr;
    std::unique_ptr<PluginInstance> self(new PluginInstance(entry));
    if (!self->host_.create(static_cast<float>(sampleRate))) return nullptr;
    std::string error;
    if (!self->map_.build(self->host_.pins(), facts, error)) return nullptr;
    // One data pointer per LV2 port, null until connect; a null input reads as silence and a null
    // output is skipped.
    self->data_.assign(self->map_.ports().size(), nullptr);
    for (const Lv2Port& p : self->map_.ports()) {
        switch (p.kind) {
            case PortKind::AudioIn:
                self->signals_.push_back({p.index, p.pin, 0, false});
                break;
            case PortKind::AudioOut:
                self->outputs_.push_back({p.index, p.pin});
                break;
            // A control port not connected yet stands at its default, as its pin does.
            case PortKind::Control:
                self->controls_.push_back({p.index, p.pin, false, bitsOf(p.defaultValue)});
                break;
            case PortKind::List:
                self->controls_.push_back({p.index, p.pin, true, bitsOf(p.defaultValue)});
                break;
        }
    }
    // Sized once here, so run never allocates.
    self->events_.assign(self->signals_.size(), 0);
    self->wake_.assign(self->signals_.size(), 0);
    self->settle_.assign(self->signals_.size(), 0);
    return self;
}

void PluginInstance::connect(uint32_t port, void* data) {
    if (port < data_.size()) data_[port] = data;
}

void PluginInstance::activate() {
    host_.open();
    for (SignalInput& s : signals_) {
        s.zeroRun = 0;
        s.settled = false;
    }
    // open made a fresh module whose pins hold their defaults, so lastBits must match those; start
    // still writes every connected value.
    for (ControlPort& c : controls_) c.lastBits = bitsOf(map_.ports()[c.port].defaultValue);  // the fresh pin's value
    started_ = false;
}

void PluginInstance::writeControl(ControlPort& c, float value) {
    c.lastBits = bitsOf(value);
    if (c.list) {
        host_.setEnum(c.pin, listValue(map_.ports()[c.port], value));
    } else {
        float* b = host_.buffer(c.pin);
        // The whole block is filled, so any position process reads holds the value; for example, 5
        // V becomes 0.5 in all 256 samples.
        std::fill(b, b + ModuleHost::kBlockSize, voltsToPin(value));
    }
}

// As the modular host starts a patch: every value in place first, then each input's status in
// pin order (audio inputs streaming, controls one change).
void PluginInstance::start() {
    for (ControlPort& c : controls_)
        if (const float* v = static_cast<const float*>(data_[c.port])) writeControl(c, *v);
    for (const Lv2Port& p : map_.ports()) {
        if (p.kind == PortKind::AudioOut) continue;
        // Statuses go out after every value is in place, so the module never sees a status for a
        // pin still at a stale value.
        host_.sendPinStatus(p.pin, p.kind == PortKind::AudioIn ? statusStreaming : statusOneChange);
    }
    started_ = true;
}

void PluginInstance::applyChangedControls() {
    for (ControlPort& c : controls_) {
        const float* v = static_cast<const float*>(data_[c.port]);
        // Only a value whose bits differ from the last one written reaches the module.
        if (v == nullptr || bitsOf(*v) == c.lastBits) continue;
        writeControl(c, *v);
        host_.sendPinStatus(c.pin, statusOneChange);
    }
}

// Per input, where its status would change: a settled input at its first non-zero sample; a
// streaming one after the sample that completes a block of zeros, which can only be within its
// leading zeros, as the stretch is at most one block long. Noise costs one look per input.
uint32_t PluginInstance::scanInputs(uint32_t length) {
    const int32_t at = host_.position();
    uint32_t cut = length;
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        const SignalInput& s = signals_[i];
        const float* x = host_.buffer(s.pin) + at;
        // length + 1 means no event; it never wins the minimum against cut, which starts at
        // length.
        uint32_t event = length + 1;  // none
        if (s.settled) {
            const float* hit = std::find_if(x, x + length, [](float v) { return v != 0.0f; });
            if (hit != x + length) event = static_cast<uint32_t>(hit - x);
        } else {
            // Zeros still missing to complete a block: with zeroRun 200, need is 56, and if the
            // first 56 samples of a stretch of at least 56 are zero, the input settles after
            // sample 56.
            const uint32_t need = static_cast<uint32_t>(ModuleHost::kBlockSize - s.zeroRun);
            const uint32_t span = std::min(need, length);
            const uint32_t lead =
                static_cast<uint32_t>(std::find_if(x, x + span, [](float v) { return v != 0.0f; }) - x);
            if (lead == need) event = need;
        }
        events_[i] = event;
        cut = std::min(cut, event);
    }
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        SignalInput& s = signals_[i];
        // Only inputs whose event lies exactly at cut change status now; later events are found
        // again when the next stretch is scanned.
        settle_[i] = !s.settled && events_[i] == cut;
        wake_[i] = s.settled && events_[i] == cut;
        if (s.settled || settle_[i]) continue;
        // Zeros at the end of the stretch that is produced now.
        const float* x = host_.buffer(s.pin) + at;
        uint32_t trailing = 0;
        while (trailing < cut && x[cut - 1 - trailing] == 0.0f) ++trailing;
        // An all-zero stretch extends the run, and any other stretch restarts it at its trailing
        // zeros: zeroRun 10 with 64 zeros gives 74, and a stretch ending in 3 zeros gives 3.
        s.zeroRun = trailing == cut ? s.zeroRun + static_cast<int32_t>(cut) : static_cast<int32_t>(trailing);
    }
    return cut;
}

// Inputs that settle first, then those that wake, each in pin order.
void PluginInstance::reportInputChanges() {
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        SignalInput& s = signals_[i];
        if (!settle_[i]) continue;
        float* b = host_.buffer(s.pin);
        // From here to the block's end, the settled input reads exact zeros in its pin buffer.
        std::fill(b + host_.position(), b + ModuleHost::kBlockSize, 0.0f);
        s.settled = true;
        s.zeroRun = 0;
        settle_[i] = 0;
        // The event carries the clock after the processed stretch, which is the sample where the
        // status changed.
        host_.sendPinStatus(s.pin, statusOneChange);
    }
    for (std::size_t i = 0; i < signals_.size(); ++i) {
        SignalInput& s = signals_[i];
        if (!wake_[i]) continue;
        s.settled = false;
        s.zeroRun = 0;
        wake_[i] = 0;
        host_.sendPinStatus(s.pin, statusStreaming);
    }
}

void PluginInstance::run(uint32_t frames) {
    // The first run after activate sends every value and status; later runs send only controls
    // that changed.
    if (!started_)
        start();
    else
        applyChangedControls();
    uint32_t done = 0;
    while (done < frames) {
        const int32_t at = host_.position();
        // A stretch never crosses the module's block end: at position 200 with 100 frames left,
        // length is 56.
        const uint32_t length = std::min<uint32_t>(frames - done, static_cast<uint32_t>(ModuleHost::kBlockSize - at));
        for (const SignalInput& s : signals_) {
            float* b = host_.buffer(s.pin) + at;
            if (const float* in = static_cast<const float*>(data_[s.port]))
                std::copy(in + done, in + done + length, b);
            else
                std::fill(b, b + length, 0.0f);
        }
        const uint32_t cut = scanInputs(length);
        // cut is 0 when an input wakes on the stretch's first sample. Nothing is produced, the
        // change is reported, and the same position is scanned again with the input streaming.
        if (cut > 0) {
            host_.process(static_cast<int32_t>(cut));
            for (const Output& o : outputs_)
                if (float* out = static_cast<float*>(data_[o.port]))
                    std::copy(host_.buffer(o.pin) + at, host_.buffer(o.pin) + at + cut, out + done);
            done += cut;
        }
        // Runs after every stretch; it does nothing when no input was marked.
        reportInputChanges();
    }
}

}  // namespace tqlv2
