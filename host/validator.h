// Checks a plug-in from outside, the way a careful host would: records, pin table, lifetime,
// every rate and block size with split calls, status orders, the silence protocol, buffer
// bounds, finite and normal output, recovery from hostile input, instances at different
// rates side by side and on several threads at once, and (when the caller can count them)
// allocations in every call a running module hears.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin_library.h"

namespace refhost {

struct CheckResult;

// One entry of the table of checks: the name that --only and --skip take, what it checks, and
// the lowest level that runs it.
struct CheckInfo {
    const char* id;
    const char* description;
    int level;
};

// Every check, in the order they run.
const std::vector<CheckInfo>& checkTable();
const CheckInfo* findCheck(const std::string& id);

struct ValidateOptions {
    int level = 1;               // 2 adds randomised control changes and events
    uint32_t seed = 1;           // for the randomised run; printed so a failure can be replayed
    double randomSeconds = 2.0;  // length of the randomised run
    // Allocation counting, when the program can: a running count and a switch that limits
    // counting to the calls between on and off. Without them the check is skipped.
    std::function<long long()> allocationCount;
    std::function<void(bool)> allocationWatch;
    // Sample rates and block sizes of the rates-and-blocks check; empty: the built-in sets.
    std::vector<float> rates;
    std::vector<int32_t> blocks;
    int repeat = 1;                 // each check runs this often; the first failure counts
    std::vector<std::string> only;  // check ids to run (whatever their level); empty: all up to level
    std::vector<std::string> skip;  // check ids not to run
    // Told as each check starts and ends, so that a caller can report as it goes.
    std::function<void(const CheckInfo&)> onStart;
    std::function<void(const CheckResult&)> onResult;
};

// True when the options select the check.
bool selected(const CheckInfo& check, const ValidateOptions& options);

struct CheckResult {
    std::string id;    // the table's name; empty for a check outside the table
    std::string name;  // what was checked, with this run's particulars
    bool passed = true;
    bool skipped = false;
    std::string detail;
    double seconds = 0.0;  // time taken, every repetition together
};

struct ValidationReport {
    std::string plugin;
    std::vector<CheckResult> checks;
    int failures() const;
};

ValidationReport validate(const PluginLibrary& library, const ValidateOptions& options);

// Instances of the library opened, run (with status changes and process-function descriptor
// requests) and closed on `threads` threads at once; each must give exactly its output alone and
// every descriptor must name the instance that asked. Part of validate; on its own for tests.
CheckResult checkThreads(const PluginLibrary& library, const ValidateOptions& options, int threads);

// One line per check and a summary line.
std::string formatReport(const ValidationReport& report);

// The values a list text offers: "A=0,B=1" or "range 1,6". False when it does not parse.
bool parseListText(const std::string& text, std::vector<int>& values);

}  // namespace refhost
