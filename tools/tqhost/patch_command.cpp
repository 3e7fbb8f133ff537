// tqhost patch: several module instances wired into a patch, run block by block the way the
// host runs them, with the status protocol carried along the wires. Reading the patch, running
// a block and writing the outputs each have their own file; this one puts them in order.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "json_fields.h"
#include "patch_block_runner.h"
#include "patch_description.h"
#include "patch_outputs.h"
#include "progress.h"

namespace tqtool {

namespace {

void printProcessCalls(const PatchDescription& patch) {
    for (const PatchInstance& inst : patch.instances)
        std::printf("  %-12s %6d process calls, %6d skipped while asleep\n", inst.name.c_str(),
                    inst.host->processCalls(), inst.host->skippedCalls());
}

}  // namespace

int runPatch(const PatchCommand& c) {
    StartedFiles started;
    try {
        PatchDescription patch = readPatch(c);
        makeOutputFolder(c.outDir);
        AudioOutputs audio(patch);
        audio.open(started);
        BlockRunner runner(patch);
        MidiLog midiLog;
        if (const std::optional<std::string>& path = patch.midiLog.get()) midiLog.open(*path);

        Progress progress(patch.frames, patch.rate);
        for (long long done = 0; done < patch.frames; done += patch.block) {
            const int n = static_cast<int>(std::min<long long>(patch.block, patch.frames - done));
            runner.run(done, midiLog);
            audio.writeBlock(n);
            progress.update(done + n, audio.clipped());
        }
        progress.finish();

        midiLog.close();
        audio.close(c.quiet);
        if (!c.quiet) printProcessCalls(patch);
        return kExitOk;
    } catch (const PatchError& e) {
        std::fprintf(stderr, "tqhost: %s\n", e.text.c_str());
    } catch (const JsonFieldError& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqhost: patch %s: %s\n", c.file.c_str(), e.what());
    }
    started.removeAll();
    return kExitBadInput;
}

}  // namespace tqtool
