// validate: each plug-in in a child process (the tool runs itself with --child), so that a
// plug-in that crashes or hangs is reported as a failure and the run goes on. The child
// reports each check as it starts and ends, one line each; the parent prints what it learns at
// once, so that a redirected log keeps everything up to a crash.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#if TQ_COUNT_ALLOCATIONS
#include "allocation_counter.h"
#endif
#include "child_process.h"
#include "commands.h"
#include "host_instance.h"
#include "validator.h"

namespace tqtool {

namespace {

// runValidate checks every option, then either acts as the child for one plug-in
// (runChildValidation) or, as the parent, calls validateInChild for each named plug-in in turn.
// The child prints tagged lines (start, module, result, exception, end), and the parent's line
// callback turns them into a PluginRun, handing each result to the Printer as it arrives. When the
// child's outcome shows it did not finish cleanly, the parent adds one failed check named after
// the check under way. The collected runs then feed the optional JUnit and JSON reports, and the
// exit status says whether any plug-in had a failure.
constexpr const char* kTag = "@tqv ";  // marks the child's report lines among anything a plug-in prints
// Printed before each report line: a line a plug-in left unfinished cannot swallow the tag.
constexpr const char* kNewTag = "\n@tqv ";

// Tabs separate the fields of a result line and a newline ends it, so a name or detail must
// contain neither; each such character becomes a space.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

// Copies the command's settings into validator options, narrowing rates to float. The seed is a
// parameter because the two sides choose it differently: the parent may draw a random one, while
// the child takes --seed or 1.
refhost::ValidateOptions optionsOf(const ValidateCommand& c, unsigned seed) {
    refhost::ValidateOptions opts;
    opts.level = c.level;
    opts.seed = seed;
    opts.randomSeconds = c.seconds;
    for (double r : c.rates) opts.rates.push_back(static_cast<float>(r));
    for (int b : c.blocks) opts.blocks.push_back(b);
    opts.repeat = c.repeat;
    opts.only = c.only;
    opts.skip = c.skip;
    return opts;
}

#if defined(_WIN32)
// Flushes stdout first so the parent has every report line printed before the crash, then ends the
// process with the exception code as its exit status.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* e) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), e->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

// The child: one plug-in, each check's start and result on a line of its own, flushed at once.
int runChildValidation(const ValidateCommand& c) {
#if defined(_WIN32)
    // A crash ends this process at once with the exception's code, which the parent names;
    // no debugger or error dialog is started for it.
    SetUnhandledExceptionFilter(&endOnCrash);
#endif
    // The parent always passes --seed, so the default of 1 applies only when the child is started
    // some other way.
    refhost::ValidateOptions opts = optionsOf(c, c.seed.value_or(1));
#if TQ_COUNT_ALLOCATIONS
    // Built only with TQ_COUNT_ALLOCATIONS: the validator receives the counter and the watch
    // function, and the host code hook is installed before any check runs.
    opts.allocationCount = &refhost::allocationCount;
    opts.allocationWatch = &refhost::watchAllocations;
    refhost::setHostCodeHook(&refhost::hostCodeRuns);
#endif
    // A start line makes the parent record this id as the check under way, so a crash before its
    // result is charged to it.
    opts.onStart = [](const refhost::CheckInfo& info) {
        std::printf("%sstart %s\n", kNewTag, info.id);
        std::fflush(stdout);
    };
    // Fields are id, status, seconds, name and detail, tab-separated, in the order validateInChild
    // reads them back; a skipped check reports skip whatever its passed flag says.
    opts.onResult = [](const refhost::CheckResult& r) {
        const char* status = r.skipped ? "skip" : (r.passed ? "pass" : "FAIL");
        std::printf("%sresult %s\t%s\t%.6f\t%s\t%s\n", kNewTag, r.id.c_str(), status, r.seconds,
                    oneLine(r.name).c_str(), oneLine(r.detail).c_str());
        std::fflush(stdout);
    };
    // Loading is announced like a check, so a crash inside the library's load is reported under
    // "load".
    std::printf("%sstart load\n", kNewTag);
    std::fflush(stdout);
    std::string error;
    auto lib = refhost::PluginLibrary::load(c.plugins.at(0), error);
    if (!lib) {
        // The child stops here without an end line; the FAIL result carries the load error to the
        // parent.
        std::printf("%sresult load\tFAIL\t0\tload\t%s\n", kNewTag, oneLine(error).c_str());
        std::fflush(stdout);
        return kExitOk;
    }
    // There is a start line for properties but never a result line; the module name is printed
    // only when the call returns 1 and gives a non-null name.
    ModuleProperties p{};
    std::printf("%sstart properties\n", kNewTag);
    std::fflush(stdout);
    if (lib->getModuleProperties(0, &p) == 1 && p.name) std::printf("%smodule %s\n", kNewTag, oneLine(p.name).c_str());
    std::fflush(stdout);
    // An exception escaping validate is reported on an exception line and gives kExitCheckFailed;
    // the parent reports that message rather than the exit status.
    try {
        refhost::validate(*lib, opts);
    } catch (const std::exception& e) {
        std::printf("%sexception %s\n", kNewTag, oneLine(e.what()).c_str());
        std::fflush(stdout);
        return kExitCheckFailed;
    } catch (...) {
        std::printf("%sexception an exception of unknown type\n", kNewTag);
        std::fflush(stdout);
        return kExitCheckFailed;
    }
    // The end line tells the parent the child finished normally; a child that exits without it is
    // reported as a failure.
    std::printf("%send\n", kNewTag);
    std::fflush(stdout);
    return kExitOk;
}

// What is learned about one plug-in: its path, the module name the child reported (empty if none),
// its checks in arrival order including any added by the parent, and the child's wall time.
// failures() counts checks that are neither passed nor skipped.
struct PluginRun {
    std::string path, module;
    std::vector<refhost::CheckResult> checks;
    double seconds = 0.0;
    int failures() const {
        int n = 0;
        for (const auto& c : checks) n += !c.passed && !c.skipped;
        return n;
    }
};

// Output longer than 63 characters is cut off by snprintf rather than overrunning the buffer.
std::string fmt(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Prints as it learns; in quiet mode only failures (under their plug-in's line).
class Printer {
public:
    explicit Printer(bool quiet) : quiet_(quiet) {}
    // Prints the plug-in's title at most once per plug-in; next() re-arms it. In quiet mode it
    // prints nothing at all.
    void header(const PluginRun& run) {
        if (headerDone_ || quiet_) return;
        line(title(run));
        headerDone_ = true;
    }
    // In quiet mode passes and skips are dropped, and the title is printed here directly because
    // header() does nothing when quiet, so a quiet run shows a plug-in's title only above its
    // first failure.
    void check(const PluginRun& run, const refhost::CheckResult& c) {
        const bool failed = !c.passed && !c.skipped;
        if (quiet_ && !failed) return;
        if (quiet_ && !headerDone_) {
            line(title(run));
            headerDone_ = true;
        }
        header(run);
        std::string text = std::string("  ") + (c.skipped ? "skip" : (c.passed ? "pass" : "FAIL")) + "  " + c.name;
        if (!c.detail.empty()) text += ": " + c.detail;
        line(text);
    }
    // A check counts as passed only if it is not also skipped, so each check falls into exactly
    // one of the three totals.
    void summary(const PluginRun& run) {
        if (quiet_) return;
        header(run);
        int passed = 0, skipped = 0;
        for (const auto& c : run.checks) {
            passed += c.passed && !c.skipped;
            skipped += c.skipped;
        }
        line("  " + std::to_string(passed) + " passed, " + std::to_string(run.failures()) + " failed, " +
             std::to_string(skipped) + " skipped");
    }
    // Called before each plug-in so that plug-in's title is printed again.
    void next() { headerDone_ = false; }
    static void line(const std::string& text) {
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

private:
    // The module name, once the child has reported it, follows the path in parentheses; the JUnit
    // suite name is built the same way.
    static std::string title(const PluginRun& run) {
        return run.module.empty() ? run.path : run.path + " (" + run.module + ")";
    }
    bool quiet_;
    bool headerDone_ = false;
};

// Comma-separated; an empty list gives an empty string, which validateInChild avoids by leaving
// out empty list flags.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

// Runs one plug-in in a child and returns its PluginRun, printing through out as lines arrive.
// Every setting is passed as a flag, doubles in %.17g so they keep their exact value.
PluginRun validateInChild(const ValidateCommand& c, const std::string& path, unsigned seed, Printer& out) {
    PluginRun run;
    run.path = path;
    std::vector<std::string> args = {selfPath(),  "validate",
                                     "--child",   path,
                                     "--level",   std::to_string(c.level),
                                     "--seed",    std::to_string(seed),
                                     "--seconds", fmt("%.17g", c.seconds),
                                     "--repeat",  std::to_string(c.repeat)};
    std::vector<std::string> rates, blocks;
    for (double r : c.rates) rates.push_back(fmt("%.17g", r));
    for (int b : c.blocks) blocks.push_back(std::to_string(b));
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        {"--rates", rates}, {"--blocks", blocks}, {"--only", c.only}, {"--skip", c.skip}};
    for (const auto& [flag, values] : lists) {
        if (values.empty()) continue;
        args.push_back(flag);
        args.push_back(joined(values));
    }
    std::string running = "load";  // the check under way, named when the child dies in it
    std::string exception;
    bool ended = false;
    // since marks the start of the current check; it times the failure added when the child dies.
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    const ChildOutcome outcome = runChild(args, c.timeout, [&](const std::string& line) {
        if (line.rfind(kTag, 0) != 0) return;  // the plug-in's own chatter
        const std::string msg = line.substr(std::strlen(kTag));
        // start X records X as the check under way and restarts its clock.
        if (msg.rfind("start ", 0) == 0) {
            running = msg.substr(6);
            since = std::chrono::steady_clock::now();
        } else if (msg.rfind("module ", 0) == 0) {
            run.module = msg.substr(7);
            out.header(run);
        } else if (msg.rfind("result ", 0) == 0) {
            // Fields are split at tabs and resize(5) fills missing ones with empty strings, so a
            // short line cannot index past the end. Any status but FAIL counts as passed, and skip
            // also sets skipped: "skip" gives passed=true, skipped=true, which failures() and the
            // Printer treat as skipped.
            std::vector<std::string> f;
            std::istringstream in(msg.substr(7));
            std::string field;
            while (std::getline(in, field, '\t')) f.push_back(field);
            f.resize(5);
            refhost::CheckResult r;
            r.id = f[0];
            r.passed = f[1] != "FAIL";
            r.skipped = f[1] == "skip";
            // atof gives 0 for a missing or malformed time.
            r.seconds = std::atof(f[2].c_str());
            r.name = f[3];
            r.detail = f[4];
            run.checks.push_back(r);
            out.check(run, r);
            // With running empty, a child dying now is reported as after the last check.
            running.clear();
        } else if (msg.rfind("exception ", 0) == 0) {
            exception = msg.substr(10);
        } else if (msg == "end") {
            ended = true;
        }
    });
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string problem;
    // Turns the outcome into a problem text; empty means the child ended cleanly. An exited child
    // is clean only if it printed end and no exception line.
    switch (outcome.kind) {
        case ChildOutcome::notStarted:
            problem = outcome.what;
            break;
        case ChildOutcome::timedOut:
            problem = "timed out after " + fmt("%g", c.timeout) + " s (--timeout)";
            break;
        case ChildOutcome::crashed:
            problem = "the plug-in crashed: " + outcome.what;
            break;
        case ChildOutcome::exited:
            if (!exception.empty())
                problem = "the plug-in threw " + exception;
            else if (!ended)
                problem = "the validating process ended with status " + std::to_string(outcome.code);
            break;
    }
    if (!problem.empty()) {
        refhost::CheckResult r;
        // Example: the child crashes after "start random" with no result, so the id is random, the
        // name comes from the check table, and the detail reads the plug-in crashed: ... during
        // check "random".
        r.id = running.empty() ? "after-checks" : running;
        const refhost::CheckInfo* info = refhost::findCheck(r.id);
        // When the id is not in the check table, the id itself serves as the name.
        r.name = info ? info->description : r.id == "load" ? "load" : r.id;
        r.passed = false;
        r.detail = problem + (running.empty() ? " after the last check" : " during check \"" + r.id + "\"");
        // Measured from the last start line, or from the child's start if none arrived.
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
        run.checks.push_back(r);
        out.check(run, r);
    }
    out.summary(run);
    return run;
}

// Escapes the five XML special characters; other bytes below 0x20 except tab become spaces, and
// bytes from 0x80 up pass through unchanged, so UTF-8 text survives.
std::string xmlEscape(const std::string& s) {
    std::string o;
    for (unsigned char ch : s) {
        switch (ch) {
            case '&':
                o += "&amp;";
                break;
            case '<':
                o += "&lt;";
                break;
            case '>':
                o += "&gt;";
                break;
            case '"':
                o += "&quot;";
                break;
            case '\'':
                o += "&apos;";
                break;
            default:
                // XML 1.0 has no place for other control characters.
                if (ch < 0x20 && ch != '\t')
                    o += ' ';
                else
                    o += static_cast<char>(ch);
        }
    }
    return o;
}

// Binary mode keeps each newline as a single byte; the stream state after close shows whether
// opening, writing or closing failed.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();
    return static_cast<bool>(f);
}

// Every check counts as a test, including skipped ones and ones added for a crash or timeout; the
// total time sums the plug-ins' child run times.
std::string junitReport(const std::vector<PluginRun>& runs) {
    std::ostringstream x;
    int tests = 0, failures = 0, skipped = 0;
    double seconds = 0.0;
    for (const PluginRun& r : runs) {
        tests += static_cast<int>(r.checks.size());
        failures += r.failures();
        for (const auto& c : r.checks) skipped += c.skipped;
        seconds += r.seconds;
    }
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x << "<testsuites name=\"tqhost validate\" tests=\"" << tests << "\" failures=\"" << failures << "\" skipped=\""
      << skipped << "\" time=\"" << fmt("%.3f", seconds) << "\">\n";
    for (const PluginRun& r : runs) {
        int sk = 0;
        for (const auto& c : r.checks) sk += c.skipped;
        const std::string suite = r.module.empty() ? r.path : r.path + " (" + r.module + ")";
        // errors is always 0: crashes, timeouts and exceptions appear as failed test cases
        // instead.
        x << "  <testsuite name=\"" << xmlEscape(suite) << "\" tests=\"" << r.checks.size() << "\" failures=\""
          << r.failures() << "\" errors=\"0\" skipped=\"" << sk << "\" time=\"" << fmt("%.3f", r.seconds) << "\">\n";
        for (const auto& c : r.checks) {
            // The class name is the plug-in's file name without its directory.
            x << "    <testcase classname=\"" << xmlEscape(std::filesystem::path(r.path).filename().string())
              << "\" name=\"" << xmlEscape(c.id) << "\" time=\"" << fmt("%.3f", c.seconds) << "\"";
            // A passing test case is self-closed; others get a skipped or failure element holding
            // the name and detail.
            if (c.passed && !c.skipped) {
                x << "/>\n";
                continue;
            }
            x << ">\n";
            const std::string text = c.name + (c.detail.empty() ? "" : ": " + c.detail);
            if (c.skipped)
                x << "      <skipped message=\"" << xmlEscape(text) << "\"/>\n";
            else
                x << "      <failure message=\"" << xmlEscape(text) << "\">" << xmlEscape(text) << "</failure>\n";
            x << "    </testcase>\n";
        }
        x << "  </testsuite>\n";
    }
    x << "</testsuites>\n";
    return x.str();
}

std::string jsonReport(const std::vector<PluginRun>& runs, const ValidateCommand& c, unsigned seed, bool randomRuns) {
    nlohmann::json j;
    j["level"] = c.level;
    // The seed is null when no random check was selected, since it then had no effect on any
    // result.
    j["seed"] = randomRuns ? nlohmann::json(seed) : nlohmann::json(nullptr);
    j["plugins"] = nlohmann::json::array();
    int failed = 0;
    for (const PluginRun& r : runs) {
        nlohmann::json p;
        p["path"] = r.path;
        p["module"] = r.module.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.module);
        p["seconds"] = r.seconds;
        p["failures"] = r.failures();
        p["checks"] = nlohmann::json::array();
        for (const auto& ch : r.checks)
            p["checks"].push_back({{"id", ch.id},
                                   {"name", ch.name},
                                   {"status", ch.skipped ? "skip" : (ch.passed ? "pass" : "fail")},
                                   {"detail", ch.detail},
                                   {"seconds", ch.seconds}});
        // failed_plugins counts plug-ins with at least one failure, not failed checks.
        failed += r.failures() > 0;
        j["plugins"].push_back(p);
    }
    j["failed_plugins"] = failed;
    // Replace rather than throw on bytes a plug-in put in a name that are not UTF-8.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Lists every check in table order with its level, for choosing names for --only and --skip.
int listChecks() {
    for (const refhost::CheckInfo& c : refhost::checkTable())
        std::printf("%-17s level %d  %s\n", c.id, c.level, c.description);
    return kExitOk;
}

}  // namespace

// Every option shared by parent and child is checked first; the child then returns at once, so it
// does not re-check the plug-in file or the report paths.
int runValidate(const ValidateCommand& c) {
    if (c.listChecks) return listChecks();
    if (c.plugins.empty()) return fail("validate: no plug-in named (PLUGIN... or --list-checks)");
    if (!(c.seconds > 0.0 && c.seconds <= 3600.0))
        return fail("bad --seconds " + std::to_string(c.seconds) + " (more than 0 and at most 3600)");
    if (!(c.timeout > 0.0 && c.timeout <= 86400.0))
        return fail("bad --timeout " + std::to_string(c.timeout) + " (more than 0 and at most 86400 seconds)");
    if (c.repeat < 1 || c.repeat > 1000) return fail("bad --repeat " + std::to_string(c.repeat) + " (1 to 1000)");
    // A NaN rate fails the range test, and a fractional one such as 44100.5 fails the floor test.
    for (double r : c.rates)
        if (!(r >= kMinRate && r <= kMaxRate) || r != std::floor(r))
            return fail("bad --rates value " + fmt("%g", r) + " (whole Hz from 1000 to 768000)");
    for (int b : c.blocks)
        if (b < 1 || b > kMaxBlock) return fail("bad --blocks value " + std::to_string(b) + " (1 to 65536)");
    // Names given to --only or --skip must exist in the check table.
    for (const auto* names : {&c.only, &c.skip})
        for (const std::string& n : *names)
            if (!refhost::findCheck(n)) return fail("unknown check \"" + n + "\" (see --list-checks)");
    if (c.child) return runChildValidation(c);
    for (const std::string& path : c.plugins)
        if (!std::filesystem::is_regular_file(path)) return fail("no such plug-in file: " + path);
    for (const std::string* report : {&c.junit, &c.json}) {
        if (report->empty()) continue;
        // Append mode lets the probe open the file without emptying an existing report.
        std::ofstream probe(*report, std::ios::app);  // refuse an unwritable report before the long run
        if (!probe) return fail("cannot write report file " + *report);
    }

    // One seed serves every plug-in, so each child runs the random check with the same seed.
    const unsigned seed = c.seed ? *c.seed : std::random_device{}();
    bool randomRuns = false;  // the seed matters only to a check that is random
    const refhost::ValidateOptions selection = optionsOf(c, seed);
    // The seed is shown only when the random check would run under the selection options.
    for (const refhost::CheckInfo& info : refhost::checkTable())
        if (std::string(info.id) == "random" && refhost::selected(info, selection)) randomRuns = true;
    std::string head = "validating at level " + std::to_string(c.level);
    if (randomRuns) head += ", seed " + std::to_string(seed);
    head += ", timeout " + fmt("%g", c.timeout) + " s per plug-in";
    if (!c.quiet) Printer::line(head);

    Printer out(c.quiet);
    std::vector<PluginRun> runs;
    int failed = 0;
    for (const std::string& path : c.plugins) {
        out.next();
        runs.push_back(validateInChild(c, path, seed, out));
        if (runs.back().failures() > 0) ++failed;
    }
    // Printed even in quiet mode; there the seed is added here because the head line was not
    // printed.
    Printer::line(std::to_string(c.plugins.size()) + " plug-in(s), " + std::to_string(failed) + " with failures" +
                  (c.quiet && randomRuns ? " (seed " + std::to_string(seed) + ")" : ""));
    // Reports are written only after every plug-in has run; a failed write returns through fail
    // instead of the check status.
    if (!c.junit.empty() && !writeFile(c.junit, junitReport(runs))) return fail("cannot write report file " + c.junit);
    if (!c.json.empty() && !writeFile(c.json, jsonReport(runs, c, seed, randomRuns)))
        return fail("cannot write report file " + c.json);
    // The exit status reflects plug-ins with failures; skipped checks never count.
    return failed == 0 ? kExitOk : kExitCheckFailed;
}

}  // namespace tqtool
