/*
 * Runs one block of a patch. Every source renders first; then each instance, in list order, takes
 * its MIDI and audio inputs, runs, and passes its MIDI and status reports on to the instances
 * wired after it. Wires only run to later instances, so an upstream buffer already holds this
 * block's audio when it is copied. The constructor builds per-instance wire lists and sends each
 * input its starting status. sourceLive_ and forwarded_ carry state from block to block so that
 * only changes are passed on.
 */
#include "patch_block_runner.h"

#include <algorithm>

namespace tqtool {

BlockRunner::BlockRunner(PatchDescription& patch)
    : patch_(patch), wiresFrom_(patch.instances.size()), wiresTo_(patch.instances.size()),
      forwarded_(patch.instances.size()) {
    for (const Wire& w : patch_.wires) {
        // Sources are not instances, so their wires appear only in wiresTo_.
        if (!w.from.isSource()) wiresFrom_[w.from.instance].push_back(&w);
        wiresTo_[w.toInstance].push_back(&w);
    }
    // Liveness at time 0 decides the starting status below and is the baseline that renderSources
    // compares against.
    for (auto& [name, s] : patch_.sources) sourceLive_[name] = s.liveAt(0.0);
    for (size_t k = 0; k < patch_.instances.size(); ++k) {
        refhost::HostInstance& host = *patch_.instances[k].host;
        for (const refhost::PinEntry& p : host.pins()) {
            // Only audio and enum inputs are given a status.
            if (p.raw.direction == dirOut || (p.raw.datatype != dtAudio && p.raw.datatype != dtEnum)) continue;
            int32_t status = statusOneChange;
            for (const Wire* w : wiresTo_[k])
                if (w->toPin == p.dspIndex && w->from.isSource() && sourceLive_[w->from.source])
                    status = statusStreaming;
            host.sendPinStatus(p.dspIndex, status);
        }
    }
}

void BlockRunner::run(long long start, MidiLog& midiLog) {
    const int32_t clock = static_cast<int32_t>(start);
    renderSources(start, clock);
    for (size_t k = 0; k < patch_.instances.size(); ++k) runInstance(k, start, clock, midiLog);
}

void BlockRunner::renderSources(long long start, int32_t clock) {
    for (auto& [name, s] : patch_.sources) {
        s.render(start, patch_.block, patch_.rate);
        const bool live = s.liveAt(static_cast<double>(start) / patch_.rate);
        // Only the step from live to settled sends anything; a source that becomes live again gets
        // no message here.
        if (sourceLive_[name] && !live) {
            // The source settles: its wired inputs hear one last change.
            for (const Wire& w : patch_.wires)
                if (w.from.source == name)
                    patch_.instances[w.toInstance].host->queuePinStatus(w.toPin, statusOneChange, clock);
        }
        sourceLive_[name] = live;
    }
}

void BlockRunner::runInstance(size_t k, long long start, int32_t clock, MidiLog& midiLog) {
    PatchInstance& inst = patch_.instances[k];
    refhost::HostInstance& host = *inst.host;
    for (const auto& [frame, message] : inst.midiIn)
        if (frame >= start && frame < start + patch_.block) host.queueMidi(message, static_cast<int32_t>(frame));
    for (const Wire* w : wiresTo_[k]) {
        // MIDI wires carry no buffer; their messages are passed on after the run.
        if (host.pins()[w->toPin].raw.datatype != dtAudio) continue;
        const float* from = w->from.isSource() ? patch_.sources.at(w->from.source).block.data()
                                               : patch_.instances[w->from.instance].host->buffer(w->from.pin);
        std::copy(from, from + patch_.block, host.buffer(w->toPin));
    }
    if (!host.runBlock()) throw PatchError{"the host's sample clock cannot go further"};
    // MIDI it sent reaches the wired MIDI inputs at the same clock.
    for (const refhost::MidiMessage& m : host.midiOut) {
        for (const Wire* w : wiresFrom_[k])
            if (w->from.pin == m.pin)
                patch_.instances[w->toInstance].host->queueMidi(m.message, std::max(m.clock, clock));
        midiLog.write(inst.name, m.clock, m.message);
    }
    forwardStatus(k, clock);
    host.clearLog();  // what the module said is passed on: keep memory flat
}

// Carries this block's output status reports to the wired inputs downstream, each one that says
// something new.
void BlockRunner::forwardStatus(size_t k, int32_t clock) {
    refhost::HostInstance& host = *patch_.instances[k].host;
    for (const refhost::StatusReport& r : host.statusReports) {
        const float* b = host.buffer(r.pin);
        // The report's offset into the block, kept inside it: a report at clock 1100 in a block
        // starting at 1024 reads frame 76 of the output buffer.
        const int32_t at = std::clamp<int32_t>(r.clock - clock, 0, patch_.block - 1);
        const ForwardedStatus now{r.status, b ? b[at] : 0.0f};
        ForwardedStatus& last = forwarded_[k][r.pin];
        // forwarded_ starts at status -1, so each pin's first report always passes; a later report
        // with the same status is dropped when it is streaming or its value is unchanged.
        if (now.status == last.status && (now.status == statusStreaming || now.value == last.value)) continue;
        last = now;
        for (const Wire* w : wiresFrom_[k])
            if (w->from.pin == r.pin)
                patch_.instances[w->toInstance].host->queuePinStatus(w->toPin, r.status, std::max(r.clock, clock));
    }
}

}  // namespace tqtool
