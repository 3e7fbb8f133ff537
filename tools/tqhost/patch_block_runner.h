// Runs a patch one block at a time the way the host runs it: the sources first, then each
// instance in order, with what it sends (audio, MIDI, status reports) carried along its wires.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patch_description.h"
#include "patch_outputs.h"

namespace tqtool {

class BlockRunner {
public:
    // Tells every input its starting status: streaming when a live source feeds it, a settled
    // value otherwise.
    explicit BlockRunner(PatchDescription& patch);
    // The block that starts at frame `start`.
    void run(long long start, MidiLog& midiLog);

private:
    // What an output last told the inputs wired to it: a repeated report of the same settled
    // value is news to nobody, and passing it on would make every instance down a chain answer
    // it again.
    struct ForwardedStatus {
        int32_t status = -1;
        float value = 0.0f;
    };

    void renderSources(long long start, int32_t clock);
    void runInstance(size_t k, long long start, int32_t clock, MidiLog& midiLog);
    void forwardStatus(size_t k, int32_t clock);

    PatchDescription& patch_;
    std::map<std::string, bool> sourceLive_;  // by source name
    // Wires by the instance they leave and by the one they reach, so that a block costs time in
    // proportion to the wires, not to wires times instances.
    std::vector<std::vector<const Wire*>> wiresFrom_, wiresTo_;
    std::vector<std::map<int32_t, ForwardedStatus>> forwarded_;  // by instance, then output pin
};

}  // namespace tqtool
