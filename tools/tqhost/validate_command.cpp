#include <cstdio>
#include <filesystem>
#include <random>

#if TQ_COUNT_ALLOCATIONS
#include "allocation_counter.h"
#endif
#include "commands.h"
#include "host_instance.h"
#include "validator.h"

namespace tqtool {

int runValidate(const ValidateCommand& c) {
    tqhost::ValidateOptions opts;
    opts.level = c.level;
    opts.seed = c.seed ? *c.seed : std::random_device{}();
    opts.randomSeconds = c.seconds;
#if TQ_COUNT_ALLOCATIONS
    opts.allocationCount = &tqhost::allocationCount;
    opts.allocationWatch = &tqhost::watchAllocations;
    tqhost::setHostCodeHook(&tqhost::hostCodeRuns);
#endif
    if (!(c.seconds > 0.0 && c.seconds <= 3600.0))
        return fail("bad --seconds " + std::to_string(c.seconds) + " (more than 0 and at most 3600)");
    for (const std::string& path : c.plugins)
        if (!std::filesystem::is_regular_file(path)) return fail("no such plug-in file: " + path);
    std::printf("validating at level %d, seed %u\n", opts.level, opts.seed);
    int failed = 0;
    for (const std::string& path : c.plugins) {
        std::string error;
        auto lib = tqhost::PluginLibrary::load(path, error);
        if (!lib) {
            std::printf("%s\n  FAIL  load: %s\n", path.c_str(), error.c_str());
            ++failed;
            continue;
        }
        const tqhost::ValidationReport report = tqhost::validate(*lib, opts);
        std::fputs(tqhost::formatReport(report).c_str(), stdout);
        std::fflush(stdout);
        if (report.failures() > 0) ++failed;
    }
    std::printf("%zu plug-in(s), %d with failures\n", c.plugins.size(), failed);
    return failed == 0 ? kExitOk : kExitCheckFailed;
}

}  // namespace tqtool
