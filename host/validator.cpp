/*
 * Runs a set of conformance checks on a plug-in module and gathers their results into a report.
 * Most checks drive one or more HostInstance objects through Driver. Driver fills audio inputs
 * with noise or constants and splits blocks into process calls; after each call it checks that
 * outputs were written only inside the call, are finite and not subnormal, and counts allocations
 * through the optional hooks in ValidateOptions. A Finding keeps only the first problem it is
 * given. Subnormal and allocation findings are gathered across several checks in a Shared and
 * reported by later table entries, so those entries must stay after the checks that feed them.
 * validate walks kChecks in order, filters them with selected, repeats each as asked, and stops
 * after a failed instance-record check; formatReport writes the report as text.
 */
#include "validator.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "host_instance.h"

namespace refhost {

namespace {

constexpr unsigned kFlushDenormals = 0x8040;  // MXCSR flush-to-zero and denormals-are-zero

// Files a module keeps (a map file, say) go to a scratch folder, never the working folder.
HostOptions hostOptions(float rate = 44100.0f, int32_t block = 1024) {
    // Any other HostOptions fields keep their defaults.
    HostOptions o;
    o.sampleRate = rate;
    o.blockSize = block;
    std::error_code ec;
    // Errors go into ec instead of throwing. If the folder cannot be made, fileBaseDir keeps its
    // default.
    const auto dir = std::filesystem::temp_directory_path(ec) / "tqhost-validate";
    std::filesystem::create_directories(dir, ec);
    if (!ec) o.fileBaseDir = dir.string();
    return o;
}

// Nonzero and smaller in magnitude than the smallest normal float: 1e-40f counts, while 0 and -0
// do not.
bool isSubnormal(float x) { return x != 0.0f && std::fabs(x) < std::numeric_limits<float>::min(); }

// The caller must pass a valid index into pins(); every caller here passes a pin index collected
// from the host.
std::string quotedPinName(const HostInstance& h, int32_t pin) { return "\"" + h.pins()[pin].name + "\""; }

// What a check found first; later findings add nothing.
struct Finding {
    std::string text;
    // Keeps only the first text. Noting an empty text when nothing is held changes nothing, which
    // lets callers forward another Finding's text without checking it first.
    void note(const std::string& t) {
        if (text.empty()) text = t;
    }
    bool any() const { return !text.empty(); }
};

// One instance with a stimulus on every audio input: `signal` (noise around the pin's default)
// or a constant per pin. Checks every process call's output range as it goes.
class Driver {
public:
    // The seed fixes the noise, so two drivers built with the same seed, rate and block size get
    // identical inputs. The flush, side-by-side and thread checks rely on this.
    Driver(const PluginLibrary& lib, float rate, int32_t block, const ValidateOptions& opts, uint32_t seed = 7)
        : opts_(opts), rng_(seed) {
        host = std::make_unique<HostInstance>(lib, hostOptions(rate, block));
        // Audio pins that are not outputs count as inputs, so settings are driven too. Only list
        // pins that are not outputs are tracked as list inputs.
        for (const PinEntry& p : host->pins()) {
            if (p.raw.datatype == dtAudio && p.raw.direction != dirOut) inputs.push_back(p.dspIndex);
            if (p.raw.datatype == dtAudio && p.raw.direction == dirOut) outputs.push_back(p.dspIndex);
            if (p.raw.datatype == dtEnum && p.raw.direction != dirOut) enums.push_back(p.dspIndex);
        }
        // Each input's noise is centred on its default value. level is indexed by dspIndex.
        level.assign(host->pins().size(), 0.0f);
        for (int32_t pin : inputs) level[pin] = defaultPinValue(host->pins()[pin]);
        // Every event and dispatcher call the host makes reaches watchCall twice: once entering
        // and once leaving.
        host->callWatch = [this](const ModuleCall& c, bool entering) { watchCall(c, entering); };
    }

    bool valid() const { return host && host->valid(); }

    // Audio inputs announce the given status. List inputs announce one change.
    void open(int32_t inputStatus = statusStreaming) {
        host->open();
        for (int32_t pin : inputs) host->sendPinStatus(pin, inputStatus);
        for (int32_t pin : enums) host->sendPinStatus(pin, statusOneChange);
    }

    // Fills the inputs for the next block: noise of `amount` around each input's level.
    void fillInputs(float amount) {
        // Each sample is the pin's level plus amount times a uniform value in [-1, 1): a level of
        // 0.5 with an amount of 0.3 spans 0.2 to 0.8.
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int32_t pin : inputs) {
            float* b = host->buffer(pin);
            for (int32_t i = 0; i < host->blockSize(); ++i) b[i] = level[pin] + amount * d(rng_);
        }
    }
    void fillInputsWith(float value) {
        for (int32_t pin : inputs) host->fill(pin, value);
    }

    // One block in calls of the given sizes (the last call takes what is left).
    void runBlock(const std::vector<int32_t>& sizes, bool flushDenormals = false) {
        const int32_t n = host->blockSize();
        int32_t at = 0;
        // Block 7 with sizes {1, 2, 3} gives the calls (0,1), (1,2), (3,3) and (6,1). A size past
        // the block is cut, and a zero or negative size takes the rest, so block 1 with {0} makes
        // one call of 1.
        for (std::size_t k = 0; at < n; ++k) {
            int32_t count = k < sizes.size() ? std::min(sizes[k], n - at) : n - at;
            if (count <= 0) count = n - at;
            call(at, count, flushDenormals);
            at += count;
        }
        // The clock moves on by a whole block after the calls, even when sleep skipped them.
        host->setClock(host->blockStart() + n);
    }

    // One process call, honouring sleep as the host does; output range checks afterwards.
    void call(int32_t offset, int32_t count, bool flushDenormals) {
        // A sleeping module is not called, as the host would not call it, so nothing is checked
        // either.
        if (host->asleep()) return;
        // Everything outside the range must stay as it was.
        const float mark = 12345.0f;
        // Every output is marked outside the call's range. A sample there that no longer holds the
        // mark was written by the module.
        saved_.clear();
        for (int32_t pin : outputs) {
            float* b = host->buffer(pin);
            // Keeps a copy of the whole buffer, so the marked samples can be restored afterwards
            // and appendOutputs sees what the earlier calls left.
            saved_.emplace_back(b, b + host->blockSize());
            for (int32_t i = 0; i < host->blockSize(); ++i)
                if (i < offset || i >= offset + count) b[i] = mark;
        }
        // MXCSR is saved before the call and restored after it, so flush-to-zero never reaches the
        // host's own arithmetic or later calls.
        const unsigned csr = _mm_getcsr();
        if (flushDenormals) _mm_setcsr(csr | kFlushDenormals);
        // The watch is switched on before the counter is read and off only after the second read,
        // so the difference counts only what the process call allocated.
        if (opts_.allocationWatch) opts_.allocationWatch(true);
        const long long before = opts_.allocationCount ? opts_.allocationCount() : 0;
        host->process(offset, count);
        if (opts_.allocationCount) {
            const long long made = opts_.allocationCount() - before;
            if (made > 0)
                allocations.note(std::to_string(made) + " allocation(s) during a call of the process function at " +
                                 describeCodeAddress(reinterpret_cast<const void*>(host->cachedProcessEntry())) + " (" +
                                 std::to_string(count) + " samples at offset " + std::to_string(offset) + ")");
        }
        if (opts_.allocationWatch) opts_.allocationWatch(false);
        _mm_setcsr(csr);

        for (std::size_t o = 0; o < outputs.size(); ++o) {
            float* b = host->buffer(outputs[o]);
            const std::vector<float>& old = saved_[o];
            for (int32_t i = 0; i < host->blockSize(); ++i) {
                if (i < offset || i >= offset + count) {
                    if (b[i] != mark)
                        outOfRange.note("output " + quotedPinName(*host, outputs[o]) + " written at sample " +
                                        std::to_string(i) + " outside the call (" + std::to_string(offset) + ", " +
                                        std::to_string(count) + ")");
                    // Restores the original sample, so the mark never reaches later reads or
                    // appendOutputs.
                    b[i] = old[i];
                } else {
                    // Only samples inside the call are checked for their values, and each is
                    // reported at the absolute clock blockStart + i.
                    if (!std::isfinite(b[i]))
                        nonFinite.note("output " + quotedPinName(*host, outputs[o]) + " is " + std::to_string(b[i]) +
                                       " at clock " + std::to_string(host->blockStart() + i));
                    if (isSubnormal(b[i]))
                        subnormal.note("output " + quotedPinName(*host, outputs[o]) + " holds a subnormal at clock " +
                                       std::to_string(host->blockStart() + i));
                }
            }
        }
        // Guard zones around each buffer catch writes past the block, which the marking pass
        // cannot see.
        if (!host->guardsIntact()) outOfRange.note("a write outside a buffer's block (guard zone changed)");
    }

    // The outputs of the last block, interleaved.
    void appendOutputs(std::vector<float>& to) const {
        // Frame by frame, with one value per output in output order: two outputs L and R give L0,
        // R0, L1, R1 and so on.
        for (int32_t i = 0; i < host->blockSize(); ++i)
            for (int32_t pin : outputs) to.push_back(host->buffer(pin)[i]);
    }

    std::unique_ptr<HostInstance> host;
    std::vector<int32_t> inputs, outputs, enums;
    std::vector<float> level;
    Finding nonFinite, subnormal, outOfRange, allocations;
    // Kept apart from allocations so that process calls and other calls feed separate shared
    // checks.
    Finding callAllocations;  // in events and dispatcher calls after open

private:
    // Counts what the module allocates in each event and dispatcher call once it is open.
    void watchCall(const ModuleCall& c, bool entering) {
        // open makes what the module needs: allocating there is its job.
        if (!opts_.allocationCount || !host->isOpen()) return;
        // The dispatcher's open call is excluded even when the host already counts as open.
        if (c.kind == ModuleCall::dispatcher && c.code == dispatchOpen) return;
        // Entering arms the watch and records the counter, and leaving takes the difference. One
        // countBefore_ serves every call, so each enter must be followed by its own leave.
        if (entering) {
            if (opts_.allocationWatch) opts_.allocationWatch(true);
            countBefore_ = opts_.allocationCount();
            return;
        }
        const long long made = opts_.allocationCount() - countBefore_;
        if (opts_.allocationWatch) opts_.allocationWatch(false);
        if (made > 0) callAllocations.note(std::to_string(made) + " allocation(s) during " + describeCall(c));
    }
    std::string describeCall(const ModuleCall& c) const {
        if (c.kind == ModuleCall::dispatcher)
            return "the dispatcher call with opcode " + std::to_string(c.code) + " (index " + std::to_string(c.index) +
                   ")";
        // A pin-status event names its pin only when the index is in range; otherwise it gets the
        // generic text.
        if (c.code == eventPinStatus && c.index >= 0 && static_cast<std::size_t>(c.index) < host->pins().size())
            return "eventPinStatus of " + quotedPinName(*host, c.index);
        return c.code == eventMidi ? "eventMidi" : "an event of kind " + std::to_string(c.code);
    }
    long long countBefore_ = 0;

    const ValidateOptions& opts_;
    std::mt19937 rng_;
    std::vector<std::vector<float>> saved_;  // each output as it was before the call
};

// Only non-finite and out-of-range findings fail the calling check; subnormal and allocation
// findings go to the shared checks instead. An empty text leaves f as it was.
void collect(const Driver& d, Finding& f) {
    f.note(d.nonFinite.text);
    f.note(d.outOfRange.text);
}

CheckResult result(const std::string& name, const Finding& f) {
    CheckResult r;
    r.name = name;
    r.passed = !f.any();
    r.detail = f.text;
    return r;
}

CheckResult skipped(const std::string& name, const std::string& why) {
    CheckResult r;
    r.name = name;
    r.skipped = true;
    r.detail = why;
    return r;
}

// Accepts 1 to 64 printable ASCII characters. A tab, or any byte of 0x7F and above, fails.
bool printableName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// --- the checks -------------------------------------------------------------------------

CheckResult checkProperties(const PluginLibrary& lib) {
    Finding f;
    ModuleProperties p{};
    // The struct starts zeroed, so fields the plug-in leaves unset read as null or 0 in the tests
    // below.
    if (lib.getModuleProperties(0, &p) != 1) f.note("getModuleProperties(0) did not answer 1");
    if (p.sdkVersion != 2230) f.note("version word is " + std::to_string(p.sdkVersion) + ", not 2230");
    if (!p.name || !printableName(p.name)) f.note("missing or unprintable name");
    if (!p.uniqueId || !printableName(p.uniqueId)) f.note("missing or unprintable unique id");
    if (!p.about) f.note("missing about text");
    ModuleProperties q{};
    // An index past the only module must answer 0 and still set the version word.
    if (lib.getModuleProperties(1, &q) != 0) f.note("getModuleProperties(1) answered a module");
    if (q.sdkVersion != 2230) f.note("getModuleProperties(1) left the version word unset");
    // makeModule must return null for each of these pairs: other types for index 0, and any type
    // for indices other than 0.
    for (auto [index, type] : {std::pair{0, 0}, {0, 3}, {1, 1}, {1, 2}, {-1, 1}}) {
        if (lib.makeModule(index, type, nullptr, 0) != nullptr)
            f.note("makeModule(" + std::to_string(index) + ", " + std::to_string(type) + ") made an object");
    }
    return result("exports and module properties", f);
}

CheckResult checkRecord(const PluginLibrary& lib) {
    Finding f;
    // Two instances, so fields that must differ per instance and fields that must match can both
    // be compared.
    HostInstance a(lib, hostOptions()), b(lib, hostOptions());
    if (!a.valid() || !b.valid()) {
        f.note("makeModule(0, 1) made no instance");
        // Without instances nothing else can be driven, and validate stops the whole run when this
        // check fails.
        return result("instance record", f);
    }
    const InstanceRecord* r = a.record();
    if (r->version != 1) f.note("version " + std::to_string(r->version));
    if (!r->object) f.note("object is null");
    if (r->reserved0 != 0) f.note("reserved word at byte 16 is not 0");
    if (!r->dispatcherEntry || !r->processEntry || !r->eventEntry) f.note("an entry address is null");
    for (int32_t w : r->reserved)
        if (w != 0) f.note("reserved words at the end are not 0");
    if (a.record()->object == b.record()->object) f.note("two instances share an object");
    if (a.record()->magic != b.record()->magic) f.note("two instances have different magic");
    return result("instance record", f);
}

CheckResult checkPinTable(const PluginLibrary& lib) {
    Finding f;
    HostInstance h(lib, hostOptions());
    if (!h.valid()) return skipped("pin table", "no instance");
    PinProperties p{};
    // Queries below the first entry and past the end must both answer 0.
    if (h.dispatch(dispatchGetPinProperties, -1, 0, &p) != 0) f.note("entry -1 answered");
    const int32_t n = static_cast<int32_t>(h.table().size());
    if (h.dispatch(dispatchGetPinProperties, n + 1, 0, &p) != 0) f.note("an entry past the end answered");
    for (const PinEntry& e : h.table()) {
        const std::string where = "entry " + std::to_string(e.tableIndex) + " \"" + e.name + "\": ";
        if (!printableName(e.name)) f.note(where + "missing or unprintable name");
        if (e.raw.direction != dirIn && e.raw.direction != dirOut && e.raw.direction != dirSetting)
            f.note(where + "unknown direction " + std::to_string(e.raw.direction));
        const int32_t t = e.raw.datatype;
        if (t != dtEnum && t != dtText && t != dtMidi && t != dtBool && t != dtAudio && t != dtFloat && t != dtInt)
            f.note(where + "unknown data type " + std::to_string(t));
        // Any flag bit outside these five is reported with its value.
        const int32_t known = pinFlagRepeatLast | pinFlagFileName | pinFlagInputHint | pinFlagGuiOnly | pinFlagAlsoDsp;
        if (e.raw.flags & ~known) f.note(where + "unknown flags " + std::to_string(e.raw.flags & ~known));
        if (t == dtEnum) {
            std::vector<int> values;
            // A list pin's text must parse by the rules of parseListText.
            if (!parseListText(e.listText, values)) f.note(where + "list text \"" + e.listText + "\" does not parse");
        }
        if (t == dtAudio && !e.defaultText.empty()) {
            char* end = nullptr;
            // strtod must consume the whole default, so "0.5V" fails on the "V". An empty default
            // is allowed.
            std::strtod(e.defaultText.c_str(), &end);
            if (*end != '\0') f.note(where + "default \"" + e.defaultText + "\" is not a number");
        }
    }
    return result("pin table", f);
}

CheckResult checkLifetime(const PluginLibrary& lib) {
    Finding f;
    std::vector<std::unique_ptr<HostInstance>> all;
    // Every other instance is opened, so both closing paths run, for opened and for unopened
    // instances. The first instance that cannot be made stops the loop.
    for (int i = 0; i < 64; ++i) {
        all.push_back(std::make_unique<HostInstance>(lib, hostOptions()));
        if (!all.back()->valid()) {
            f.note("instance " + std::to_string(i) + " was not made");
            break;
        }
        if (i % 2 == 0) all.back()->open();
    }
    all.clear();  // closes every one, opened or not
    // Then sixteen short lives in a row, each running one block before it is destroyed.
    for (int i = 0; i < 16; ++i) {
        HostInstance h(lib, hostOptions());
        h.open();
        h.runBlock();
    }
    return result("open and close 64 instances", f);
}

CheckResult checkRatesAndBlocks(const PluginLibrary& lib, const ValidateOptions& opts, Finding& subnormal,
                                Finding& allocations) {
    Finding f;
    // Empty option lists mean the built-in sets, which make 8 rates times 7 blocks, or 56 drivers.
    const std::vector<float> rates =
        opts.rates.empty() ? std::vector<float>{22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000} : opts.rates;
    const std::vector<int32_t> blocks =
        opts.blocks.empty() ? std::vector<int32_t>{1, 2, 7, 64, 333, 1024, 4096} : opts.blocks;
    for (float rate : rates) {
        for (int32_t block : blocks) {
            Driver d(lib, rate, block, opts);
            // An instance that cannot be made is passed over here; other checks report that.
            if (!d.valid()) continue;
            d.open();
            // Block 64 gives the calls 64; then 1, 2, 3, 58; then 22, 5, 37; then 63, 1.
            const std::vector<int32_t> splits[] = {{block}, {1, 2, 3}, {block / 3 + 1, 5}, {block - 1}};
            for (const auto& s : splits) {
                d.fillInputs(0.3f);
                d.runBlock(s);
            }
            Finding g;
            collect(d, g);
            // Each failure is prefixed with its rate and block, and only the first one is kept.
            if (g.any())
                f.note(std::to_string(static_cast<int>(rate)) + " Hz, block " + std::to_string(block) + ": " + g.text);
            subnormal.note(d.subnormal.text);
            allocations.note(d.allocations.text);
        }
    }
    // Writes a single value when the bounds are equal and "lo..hi" otherwise, for example
    // "22050..192000".
    auto span = [](auto lo, auto hi) {
        return lo == hi ? std::to_string(lo) : std::to_string(lo) + ".." + std::to_string(hi);
    };
    const auto [rlo, rhi] = std::minmax_element(rates.begin(), rates.end());
    const auto [blo, bhi] = std::minmax_element(blocks.begin(), blocks.end());
    return result("sample rates " + span(static_cast<long>(*rlo), static_cast<long>(*rhi)) + " Hz, blocks " +
                      span(*blo, *bhi) + ", split calls",
                  f);
}

CheckResult checkStatusOrders(const PluginLibrary& lib, const ValidateOptions& opts, Finding& subnormal) {
    Finding f;
    Driver d(lib, 48000, 128, opts);
    if (!d.valid()) return skipped("input statuses in every order", "no instance");
    // Every input starts constant, so the walk begins from a known status.
    d.open(statusConstant);
    std::vector<int32_t> pins = d.inputs;
    pins.insert(pins.end(), d.enums.begin(), d.enums.end());
    // Every pin walks a sequence that holds each of the nine transitions between the three
    // statuses once, with a process call after each step: in pin order, in reverse, and with
    // all pins taking each step together, on a live input and on silence.
    const int32_t C = statusConstant, O = statusOneChange, S = statusStreaming;
    // The transitions in order are C→C, C→O, O→C, C→S, S→O, O→O, O→S, S→S and S→C: nine, each
    // once, starting from the constant status set at open.
    const int32_t walk[] = {C, C, O, C, S, O, O, S, S, C};
    // Passes 0 to 2 use noise of 0.3 and passes 3 to 5 use silence. pass % 3 chooses forward
    // order, reverse order or all pins together.
    for (int pass = 0; pass < 6; ++pass) {
        const float level = pass < 3 ? 0.3f : 0.0f;
        std::vector<int32_t> order = pins;
        if (pass % 3 == 1) std::reverse(order.begin(), order.end());
        if (pass % 3 == 2) {
            for (int32_t st : walk) {
                for (int32_t pin : order) d.host->sendPinStatus(pin, st);
                d.fillInputs(level);
                d.call(0, 16, false);
            }
        } else {
            for (int32_t pin : order) {
                for (int32_t st : walk) {
                    d.host->sendPinStatus(pin, st);
                    d.fillInputs(level);
                    d.call(0, 16, false);
                }
            }
        }
        // Each pass ends with a full block split at 13 and 50, which also moves the clock on; the
        // 16-sample calls do not.
        d.runBlock({13, 50});
    }
    collect(d, f);
    subnormal.note(d.subnormal.text);
    return result("input statuses in every order", f);
}

CheckResult checkSilence(const PluginLibrary& lib, const ValidateOptions& opts) {
    const std::string name = "silence protocol (zeros, one change, sleep)";
    Driver d(lib, 44100, 64, opts);
    if (!d.valid()) return skipped(name, "no instance");
    if (d.inputs.empty() || d.outputs.empty()) return skipped(name, "no audio inputs or outputs");
    Finding f;
    d.open();
    // Eight blocks of noise first, so the module holds state that must then decay.
    for (int i = 0; i < 8; ++i) {
        d.fillInputs(0.3f);
        d.runBlock({64});
    }
    d.fillInputsWith(0.0f);
    // The buffers hold zeros first, and then one change announces the new constant value.
    for (int32_t pin : d.inputs) d.host->sendPinStatus(pin, statusOneChange);
    int blocks = 0;
    // Tails may ring on for a while; the module must get to sleep within 10 seconds.
    const int limit = static_cast<int>(10 * 44100 / 64);
    for (; blocks < limit && !d.host->asleep(); ++blocks) d.runBlock({64});
    if (!d.host->asleep()) {
        f.note("still awake " + std::to_string(blocks) + " blocks after every input went silent");
    } else {
        // Once the module is asleep, each output must have last reported one change and must hold
        // zeros across the whole block.
        for (int32_t pin : d.outputs) {
            if (d.host->outputStatus(pin) != statusOneChange)
                f.note("output " + quotedPinName(*d.host, pin) + " last reported " +
                       statusName(d.host->outputStatus(pin)) + ", not one-change");
            const float* b = d.host->buffer(pin);
            for (int32_t i = 0; i < 64; ++i)
                if (b[i] != 0.0f) {
                    f.note("output " + quotedPinName(*d.host, pin) + " is not zero when the module sleeps");
                    break;
                }
        }
        // Called anyway, it keeps its output and asks to sleep again.
        d.host->clearLog();
        // Calling host->process directly goes around Driver::call's sleep guard, so the module is
        // called while it sleeps. clearLog first makes the count cover only this call.
        d.host->process(0, 64);
        if (d.host->count(hostSleep) == 0) f.note("a call while asleep did not ask to sleep again");
        // A live input wakes it up.
        d.fillInputs(0.3f);
        for (int32_t pin : d.inputs) d.host->sendPinStatus(pin, statusStreaming);
        // The status change alone must wake the host, with no process call in between.
        if (d.host->asleep()) f.note("an input status change did not wake the module");
    }
    collect(d, f);
    return result(name, f);
}

CheckResult checkRecovery(const PluginLibrary& lib, const ValidateOptions& opts) {
    const std::string name = "recovery after NaN, infinity, huge and denormal input";
    // The probe only reveals the pin lists. Each input then gets a fresh Driver, so damage done
    // through one pin cannot affect the test of another.
    Driver probe(lib, 44100, 64, opts);
    if (!probe.valid() || probe.inputs.empty() || probe.outputs.empty())
        return skipped(name, "no audio inputs or outputs");
    Finding f;
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e30f, 1e-40f};
    for (std::size_t k = 0; k < probe.inputs.size(); ++k) {
        Driver d(lib, 44100, 64, opts);
        d.open();
        const int32_t pin = d.inputs[k];
        // Each hostile value follows a clean block and then fills the chosen pin for a whole
        // block, while the other inputs carry noise.
        for (float bad : hostile) {
            d.fillInputs(0.3f);
            d.runBlock({64});
            d.host->fill(pin, bad);
            d.runBlock({64});
        }
        d.nonFinite = Finding{};  // garbage in may give garbage out, for a while
        // 44100 / 64 / 2 is 344 clean blocks, about half a second. Findings in the first 172
        // blocks are erased each time, so only non-finite output after about a quarter second
        // remains.
        for (int i = 0; i < 44100 / 64 / 2; ++i) {
            d.fillInputs(0.3f);
            d.runBlock({64});
            if (i < 44100 / 64 / 4) d.nonFinite = Finding{};  // a quarter second to recover
        }
        if (d.nonFinite.any())
            f.note("after hostile values on " + quotedPinName(*d.host, pin) + ": " + d.nonFinite.text);
        // Writes outside a call are never excused.
        f.note(d.outOfRange.text);
    }
    return result(name, f);
}

CheckResult checkFlushInvariance(const PluginLibrary& lib, const ValidateOptions& opts) {
    const std::string name = "no denormals in decaying tails (output unchanged by flush-to-zero)";
    // Both drivers use seed 99, so they see identical noise. Only b runs with flush-to-zero.
    Driver a(lib, 44100, 256, opts, 99), b(lib, 44100, 256, opts, 99);
    if (!a.valid() || a.inputs.empty() || a.outputs.empty()) return skipped(name, "no audio inputs or outputs");
    Finding f;
    a.open();
    b.open();
    std::vector<float> outA, outB;
    // 44100 × 4 / 256 is 689 blocks, about four seconds.
    const int blocks = 44100 * 4 / 256;
    for (int i = 0; i < blocks; ++i) {
        const float amount = i < 40 ? 0.5f : 0.0f;  // a burst, then a tail under live zeros
        a.fillInputs(amount);
        b.fillInputs(amount);
        // fillInputs with an amount of 0 would still give each pin's level. fillInputsWith makes
        // the inputs exact zeros.
        if (i >= 40) {
            a.fillInputsWith(0.0f);
            b.fillInputsWith(0.0f);
        }
        a.runBlock({256}, false);
        b.runBlock({256}, true);
        outA.clear();
        outB.clear();
        a.appendOutputs(outA);
        b.appendOutputs(outB);
        // Compares bit for bit, so any sample that flush-to-zero changed shows up. Both drivers
        // have the same outputs, so the sizes match.
        if (std::memcmp(outA.data(), outB.data(), outA.size() * sizeof(float)) != 0) {
            f.note("the tail differs with flush-to-zero on, " + std::to_string(i * 256) +
                   " samples in: the state went through denormal numbers");
            break;
        }
    }
    // Only a's non-finite and out-of-range findings are gathered.
    collect(a, f);
    return result(name, f);
}

CheckResult checkSideBySide(const PluginLibrary& lib, const ValidateOptions& opts) {
    const std::string name = "instances at different rates side by side match each alone";
    Driver probe(lib, 44100, 128, opts);
    if (!probe.valid() || probe.outputs.empty()) return skipped(name, "no audio outputs");
    auto render = [&](Driver& d, std::vector<float>& out) {
        d.fillInputs(0.3f);
        d.runBlock({128});
        d.appendOutputs(out);
    };
    const float rates[] = {44100.0f, 96000.0f, 22050.0f};
    std::vector<std::vector<float>> alone(3);
    for (int r = 0; r < 3; ++r) {
        // Every driver uses seed 5, so the run alone and the run together see the same inputs for
        // each rate.
        Driver d(lib, rates[r], 128, opts, 5);
        d.open();
        for (int i = 0; i < 16; ++i) render(d, alone[r]);
    }
    Finding f;
    for (int first = 0; first < 3; ++first) {
        // Open the three in a different order each time, then run them interleaved.
        std::vector<std::unique_ptr<Driver>> ds(3);
        for (int k = 0; k < 3; ++k) {
            const int r = (first + k) % 3;
            ds[r] = std::make_unique<Driver>(lib, rates[r], 128, opts, 5);
            ds[r]->open();
        }
        std::vector<std::vector<float>> together(3);
        for (int i = 0; i < 16; ++i)
            for (int r = 0; r < 3; ++r) render(*ds[r], together[r]);
        // Output vectors are compared element by element with float equality.
        for (int r = 0; r < 3; ++r)
            if (together[r] != alone[r])
                f.note(std::to_string(static_cast<int>(rates[r])) + " Hz differs when opened beside the others");
    }
    return result(name, f);
}

// Every kind of call a running module hears: each input's statuses, every list value, MIDI,
// dispatcher queries and opcodes it does not know, and a message it does not know. Each is
// followed by a process call; Driver counts what each call allocates.
CheckResult checkCallsAfterOpen(const PluginLibrary& lib, const ValidateOptions& opts, Finding& callAllocations) {
    const std::string name = "events, messages and dispatcher calls after open";
    Driver d(lib, 48000, 64, opts);
    if (!d.valid()) return skipped(name, "no instance");
    Finding f;
    d.open();
    d.fillInputs(0.3f);
    // One full block first, so the module is running before the calls arrive.
    d.runBlock({64});
    auto step = [&] {
        d.fillInputs(0.3f);
        d.call(0, 16, false);
    };
    for (int32_t pin : d.inputs) {
        // Each input goes through one change, streaming and constant, and ends streaming.
        for (int32_t st : {statusOneChange, statusStreaming, statusConstant, statusStreaming}) {
            d.host->sendPinStatus(pin, st);
            step();
        }
    }
    for (int32_t pin : d.enums) {
        std::vector<int> values;
        parseListText(d.host->pins()[pin].listText, values);
        // Every value up and down again, so that each change goes both ways.
        std::vector<int> walk = values;
        walk.insert(walk.end(), values.rbegin(), values.rend());
        for (int v : walk) {
            d.host->setEnum(pin, static_cast<int16_t>(v));
            d.host->sendPinStatus(pin, statusOneChange);
            step();
        }
    }
    const bool midiIn = std::any_of(d.host->pins().begin(), d.host->pins().end(), [](const PinEntry& p) {
        return p.raw.datatype == dtMidi && p.raw.direction == dirIn;
    });
    if (midiIn) {
        // A fixed set of packed MIDI words is sent, one per step, and only when the module has a
        // MIDI input.
        for (int32_t m : {0x644090, 0x004080, 0x6407B0, 0x2A01E0, 0x05C0}) {
            d.host->sendMidi(m);
            step();
        }
    }
    PinProperties props{};
    // Asks for every entry and for one past the end (i == size). props is zeroed each time, so no
    // earlier answer lingers.
    for (int32_t i = 0; i <= static_cast<int32_t>(d.host->table().size()); ++i) {
        std::memset(&props, 0, sizeof props);
        d.host->dispatch(dispatchGetPinProperties, i, 0, &props);
    }
    for (int k = 0; k < 3; ++k) {
        const auto* desc =
            reinterpret_cast<const ProcessFunctionDescriptor*>(d.host->dispatch(dispatchGetProcessFunction));
        // Asked three times with a process call in between: each answer must hold 1, 16 and a
        // non-null member pointer.
        if (desc == nullptr || desc->word0 != 1 || desc->word1 != 16 || desc->memberPointer == nullptr)
            f.note("dispatchGetProcessFunction gave no descriptor of 1, 16, a member pointer");
        step();
    }
    d.host->dispatch(dispatchNotify, 0);
    d.host->dispatch(dispatchNotify, 3);
    // Unknown opcodes, -1 among them, are sent only to see that the module survives them; their
    // answers are not checked.
    for (int32_t unknown : {4, 5, 7, 9, 10, 11, 14, 99, -1}) d.host->dispatch(unknown, 1, 1);
    int32_t payload = 0;
    d.host->dispatch(dispatchGuiMessage, 4, 0, &payload);  // a message id no module uses
    step();
    // A full block at the end moves the clock on and runs the module after all the calls.
    d.runBlock({64});
    collect(d, f);
    callAllocations.note(d.callAllocations.text);
    return result(name, f);
}

// Offset of the member pointer inside the module object, as a descriptor names it.
std::ptrdiff_t memberOffset(const HostInstance& h, const ProcessFunctionDescriptor* desc) {
    // Byte distance from the start of the module object. For a descriptor that names the instance
    // that asked, it is the same for every instance, and checkThreads compares against it.
    return static_cast<const char*>(desc->memberPointer) - static_cast<const char*>(h.object());
}

}  // namespace

CheckResult checkThreads(const PluginLibrary& lib, const ValidateOptions& options, int threads) {
    const std::string name = "instances on " + std::to_string(threads) + " threads at once match each alone";
    ValidateOptions opts = options;
    // Both hooks are cleared, so Driver counts nothing in this check.
    opts.allocationCount = nullptr;  // counts of several threads at once name no call
    opts.allocationWatch = nullptr;
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 32000.0f, 88200.0f, 22050.0f};
    constexpr int kBlocks = 48;
    constexpr int32_t kBlock = 96;
    // Each thread makes one million descriptor requests before its blocks.
    constexpr int kBurst = 1000000;
    // Stays -1 when the probe gives no descriptor.
    std::ptrdiff_t expectedOffset = -1;
    {
        HostInstance probe(lib, hostOptions());
        if (!probe.valid()) return skipped(name, "no instance");
        const auto* desc =
            reinterpret_cast<const ProcessFunctionDescriptor*>(probe.dispatch(dispatchGetProcessFunction));
        if (desc != nullptr) expectedOffset = memberOffset(probe, desc);
    }
    struct Run {
        std::vector<float> out;
        std::string problem;
    };
    // One instance's life: open, blocks of noise with status changes and descriptor requests, close.
    auto life = [&](int k, Run& run, std::atomic<int>* ready) {
        // Instance k runs at rates[k % 6] with seed 1000 + k, so its run together and its run
        // alone get identical inputs.
        Driver d(lib, rates[k % 6], kBlock, opts, 1000u + static_cast<uint32_t>(k));
        if (!d.valid()) {
            run.problem = "no instance";
            // It still counts as ready, or the other threads would spin forever.
            if (ready != nullptr) ready->fetch_add(1);  // the others must not wait for it
            return;
        }
        d.open();
        // Each thread spins until every thread has opened its instance, so the bursts overlap.
        if (ready != nullptr) {  // start the burst together
            ready->fetch_add(1);
            while (ready->load() < threads) std::this_thread::yield();
        }
        // A burst of requests first, while the other threads do the same: an answer shared by
        // the threads shows up as one naming another instance.
        for (int q = 0; q < kBurst && run.problem.empty(); ++q) {
            // The burst stops at the first wrong answer, because the loop condition tests
            // run.problem.
            const auto* desc =
                reinterpret_cast<const ProcessFunctionDescriptor*>(d.host->dispatch(dispatchGetProcessFunction));
            if (desc == nullptr || memberOffset(*d.host, desc) != expectedOffset)
                run.problem = "a process-function descriptor named another instance than the one that asked";
        }
        for (int b = 0; b < kBlocks; ++b) {
            d.fillInputs(0.3f);
            // Status changes come in blocks 3 and 5 of every eight, and the pin is picked by block
            // number modulo the pin count.
            if (b % 8 == 3 && !d.inputs.empty()) d.host->sendPinStatus(d.inputs[b % d.inputs.size()], statusStreaming);
            if (b % 8 == 5 && !d.enums.empty()) d.host->sendPinStatus(d.enums[b % d.enums.size()], statusOneChange);
            for (int q = 0; q < 4; ++q) {
                const auto* desc =
                    reinterpret_cast<const ProcessFunctionDescriptor*>(d.host->dispatch(dispatchGetProcessFunction));
                if (desc == nullptr || memberOffset(*d.host, desc) != expectedOffset) {
                    if (run.problem.empty())
                        run.problem = "a process-function descriptor named another instance than the one that asked";
                }
            }
            // Block 96 split as {32, 96} gives calls of 32 and 64.
            d.runBlock({kBlock / 3, kBlock});
            d.appendOutputs(run.out);
        }
        Finding g;
        collect(d, g);
        // A descriptor problem takes precedence over collect's findings.
        if (run.problem.empty()) run.problem = g.text;
    };
    std::vector<Run> together(threads), alone(threads);
    {
        std::atomic<int> ready{0};
        std::vector<std::thread> pool;
        // Each thread writes only its own Run slot, so together needs no lock.
        for (int k = 0; k < threads; ++k) pool.emplace_back([&, k] { life(k, together[k], &ready); });
        for (std::thread& t : pool) t.join();
    }
    // The runs alone go one after another and pass null, so they skip the start barrier.
    for (int k = 0; k < threads; ++k) life(k, alone[k], nullptr);
    Finding f;
    for (int k = 0; k < threads; ++k) {
        const std::string who =
            "instance " + std::to_string(k) + " at " + std::to_string(static_cast<int>(rates[k % 6])) + " Hz";
        if (!together[k].problem.empty()) f.note(who + ": " + together[k].problem);
        const std::vector<float>& a = together[k].out;
        const std::vector<float>& b = alone[k].out;
        // Sizes are compared first, so memcmp never reads past the shorter vector; any bit
        // difference fails.
        if (a.size() != b.size() || (!a.empty() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) != 0))
            f.note(who + ": the output beside the other threads differs from its output alone");
    }
    return result(name, f);
}

namespace {

CheckResult checkRandomised(const PluginLibrary& lib, const ValidateOptions& opts, Finding& subnormal,
                            Finding& allocations, Finding& callAllocations) {
    const std::string name = "randomised controls and events for " + std::to_string(opts.randomSeconds) + " s (seed " +
                             std::to_string(opts.seed) + ")";
    std::mt19937 rng(opts.seed);
    Driver d(lib, 48000, 256, opts, opts.seed);
    if (!d.valid()) return skipped(name, "no instance");
    d.open();
    std::vector<std::vector<int>> enumValues(d.host->pins().size());
    for (int32_t pin : d.enums) parseListText(d.host->pins()[pin].listText, enumValues[pin]);
    const bool midiIn = std::any_of(d.host->pins().begin(), d.host->pins().end(), [](const PinEntry& p) {
        return p.raw.datatype == dtMidi && p.raw.direction == dirIn;
    });
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Controls roam the whole +-10 V range and a little beyond, with its corners now and then.
    const float extremes[] = {0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 1e-3f, -1e-3f};
    // randomSeconds × 48000 samples in blocks of 256: 1.5 s is 72000 samples, which makes 282
    // blocks, the last one rounded up.
    const long long total = static_cast<long long>(opts.randomSeconds * 48000);
    for (long long done = 0; done < total; done += 256) {
        d.fillInputs(0.2f);
        int32_t at = 0;
        while (at < 256) {
            // Call sizes run from 1 to 64 and are cut at the end of the block.
            const int32_t count = std::min<int32_t>(256 - at, 1 + static_cast<int32_t>(rng() % 64));
            // Action 3 is a plain call with no event, and so are actions 0 to 2 when the module
            // lacks the pins they need.
            const unsigned action = rng() % 4;
            if (action == 0 && !d.inputs.empty()) {
                const int32_t pin = d.inputs[rng() % d.inputs.size()];
                // A quarter of the time the level is one of the extremes; otherwise it is uniform
                // within ±1.2.
                d.level[pin] = (rng() % 4 == 0) ? extremes[rng() % 7] : u(rng) * 1.2f;
                float* b = d.host->buffer(pin);
                // Fills from at to the end of the block, so the step lands exactly at at, where
                // the status change is stamped at the clock blockStart + at.
                std::fill(b + at, b + 256, d.level[pin]);
                d.host->sendPinStatus(pin, rng() % 2 ? statusStreaming : statusOneChange, d.host->blockStart() + at);
            } else if (action == 1 && !d.enums.empty()) {
                const int32_t pin = d.enums[rng() % d.enums.size()];
                const auto& vals = enumValues[pin];
                if (!vals.empty()) d.host->setEnum(pin, static_cast<int16_t>(vals[rng() % vals.size()]));
                d.host->sendPinStatus(pin, statusOneChange, d.host->blockStart() + at);
            } else if (action == 2 && midiIn) {
                // A status byte from 0x80 to 0xEF goes in the low byte, and two data values below
                // 128 go in the next two bytes.
                const int32_t status = 0x80 + static_cast<int32_t>(rng() % 0x70);
                d.host->sendMidi(status | static_cast<int32_t>(rng() % 128) << 8 |
                                 static_cast<int32_t>(rng() % 128) << 16);
            }
            d.call(at, count, false);
            at += count;
        }
        // Advances the clock once per block, after every call in it.
        d.host->setClock(d.host->blockStart() + 256);
    }
    Finding f;
    collect(d, f);
    subnormal.note(d.subnormal.text);
    allocations.note(d.allocations.text);
    callAllocations.note(d.callAllocations.text);
    return result(name, f);
}

}  // namespace

bool parseListText(const std::string& text, std::vector<int>& values) {
    values.clear();
    // "range lo,hi" gives every integer from lo to hi, so "range 2,5" gives 2, 3, 4, 5. Bounds in
    // the wrong order, or more than 100001 values, fail.
    if (text.rfind("range ", 0) == 0) {
        int lo = 0, hi = 0;
        char comma = 0;
        std::istringstream in(text.substr(6));
        if (!(in >> lo >> comma >> hi) || comma != ',' || lo > hi || hi - lo > 100000) return false;
        for (int v = lo; v <= hi; ++v) values.push_back(v);
        return true;
    }
    std::istringstream items(text);
    std::string item;
    // Otherwise the text is a list of name=value items split at commas, and the part after the
    // last '=' must be a whole decimal integer: "Off=0,On=1" gives 0, 1. An item without '=', an
    // item that starts with it, or an empty value fails the whole text.
    while (std::getline(items, item, ',')) {
        const auto eq = item.rfind('=');
        if (eq == std::string::npos || eq == 0) return false;
        char* end = nullptr;
        const std::string num = item.substr(eq + 1);
        const long v = std::strtol(num.c_str(), &end, 10);
        if (num.empty() || *end != '\0') return false;
        values.push_back(static_cast<int>(v));
    }
    // An empty text yields no values and so fails.
    return !values.empty();
}

int ValidationReport::failures() const {
    // Counts every result whose passed flag is false.
    return static_cast<int>(
        std::count_if(checks.begin(), checks.end(), [](const CheckResult& c) { return !c.passed; }));
}

namespace {

// Findings that several checks gather and a check of their own reports.
struct Shared {
    // Filled by the checks that run earlier in kChecks and read by the last three entries.
    Finding subnormal, allocations, callAllocations;
};

using CheckFn = CheckResult (*)(const PluginLibrary&, const ValidateOptions&, Shared&);

struct CheckEntry {
    CheckInfo info;
    CheckFn run;
};

// Without a counter the finding stays empty and would pass, so the check is reported as skipped.
CheckResult allocationResult(const std::string& name, const ValidateOptions& opts, const Finding& f) {
    if (!opts.allocationCount) return skipped(name, "allocations cannot be counted in this program");
    return result(name, f);
}

// The ids are what users type: short, lower case, stable.
const CheckEntry kChecks[] = {
    {{"properties", "exports, module properties, makeModule refusing what it does not make", 1},
     [](const PluginLibrary& l, const ValidateOptions&, Shared&) { return checkProperties(l); }},
    {{"record", "the instance record: version, entries, reserved words, magic", 1},
     [](const PluginLibrary& l, const ValidateOptions&, Shared&) { return checkRecord(l); }},
    {{"pins", "pin table: names, directions, types, flags, list texts, defaults", 1},
     [](const PluginLibrary& l, const ValidateOptions&, Shared&) { return checkPinTable(l); }},
    {{"lifetime", "open and close 64 instances", 1},
     [](const PluginLibrary& l, const ValidateOptions&, Shared&) { return checkLifetime(l); }},
    {{"rates-blocks", "every sample rate and block size, calls split at odd offsets (--rates, --blocks)", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared& s) {
         return checkRatesAndBlocks(l, o, s.subnormal, s.allocations);
     }},
    {{"statuses", "input statuses changed in every order", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared& s) { return checkStatusOrders(l, o, s.subnormal); }},
    {{"silence", "silence protocol: zeros, one change, sleep, woken by an input", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared&) { return checkSilence(l, o); }},
    {{"recovery", "recovery after NaN, infinite, huge and denormal input", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared&) { return checkRecovery(l, o); }},
    {{"flush-to-zero", "decaying tails unchanged by flush-to-zero (no state through denormals)", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared&) { return checkFlushInvariance(l, o); }},
    {{"side-by-side", "instances at different rates side by side match each alone", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared&) { return checkSideBySide(l, o); }},
    {{"calls-after-open", "events, messages and dispatcher calls a running module hears", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared& s) {
         return checkCallsAfterOpen(l, o, s.callAllocations);
     }},
    {{"threads", "instances on 4 threads at once match each alone", 1},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared&) { return checkThreads(l, o, 4); }},
    {{"random", "randomised controls, lists and MIDI every few samples (--seed, --seconds)", 2},
     [](const PluginLibrary& l, const ValidateOptions& o, Shared& s) {
         return checkRandomised(l, o, s.subnormal, s.allocations, s.callAllocations);
     }},
    {{"subnormal", "no subnormal output samples (found by the checks that ran)", 1},
     [](const PluginLibrary&, const ValidateOptions&, Shared& s) {
         // These last three entries read what the checks above them gathered, so their place at
         // the end of kChecks matters.
         return result("no subnormal output samples", s.subnormal);
     }},
    {{"alloc-process", "no allocation inside process calls (found by the checks that ran)", 1},
     [](const PluginLibrary&, const ValidateOptions& o, Shared& s) {
         return allocationResult("no allocation inside process calls", o, s.allocations);
     }},
    {{"alloc-calls", "no allocation in events, messages and dispatcher calls (found by the checks that ran)", 1},
     [](const PluginLibrary&, const ValidateOptions& o, Shared& s) {
         return allocationResult("no allocation in events, messages and dispatcher calls", o, s.callAllocations);
     }},
};

}  // namespace

const std::vector<CheckInfo>& checkTable() {
    // Built once on the first call, in kChecks order. The static keeps references and pointers
    // into it valid.
    static const std::vector<CheckInfo> table = [] {
        std::vector<CheckInfo> t;
        for (const CheckEntry& e : kChecks) t.push_back(e.info);
        return t;
    }();
    return table;
}

const CheckInfo* findCheck(const std::string& id) {
    for (const CheckInfo& c : checkTable())
        if (id == c.id) return &c;
    return nullptr;
}

bool selected(const CheckInfo& check, const ValidateOptions& opts) {
    auto named = [&](const std::vector<std::string>& ids) {
        return std::find(ids.begin(), ids.end(), check.id) != ids.end();
    };
    // skip wins over only. With only empty, the level decides: a level-2 check runs only when
    // opts.level is at least 2.
    if (named(opts.skip)) return false;
    return opts.only.empty() ? check.level <= opts.level : named(opts.only);
}

ValidationReport validate(const PluginLibrary& lib, const ValidateOptions& opts) {
    ValidationReport r;
    r.plugin = lib.path();
    ModuleProperties p{};
    // The module's name is added only when index 0 answers 1 with a non-null name.
    if (lib.getModuleProperties(0, &p) == 1 && p.name) r.plugin += " (" + std::string(p.name) + ")";
    Shared shared;
    for (const CheckEntry& e : kChecks) {
        if (!selected(e.info, opts)) continue;
        if (opts.onStart) opts.onStart(e.info);
        const auto start = std::chrono::steady_clock::now();
        CheckResult c;
        // A repeat below 1 still runs once. The first failing run's result is kept; otherwise the
        // first run's result is kept. Every repeat shares the same Shared.
        for (int k = 0; k < std::max(1, opts.repeat); ++k) {
            CheckResult once = e.run(lib, opts, shared);
            if (k == 0 || (c.passed && !once.passed)) c = std::move(once);
        }
        c.id = e.info.id;
        // The time covers every repeat.
        c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.checks.push_back(c);
        if (opts.onResult) opts.onResult(c);
        // A failed record check means no instance can be driven, so the remaining checks are not
        // run.
        if (c.id == "record" && !c.passed) break;  // nothing more can be driven
    }
    return r;
}

std::string formatReport(const ValidationReport& report) {
    std::ostringstream out;
    out << report.plugin << "\n";
    int passed = 0, skippedCount = 0;
    for (const CheckResult& c : report.checks) {
        // The skip tag takes precedence over the passed flag.
        const char* tag = c.skipped ? "skip" : (c.passed ? "pass" : "FAIL");
        out << "  " << tag << "  " << c.name;
        if (!c.detail.empty()) out << ": " << c.detail;
        out << "\n";
        if (c.skipped)
            ++skippedCount;
        else if (c.passed)
            ++passed;
    }
    out << "  " << passed << " passed, " << report.failures() << " failed, " << skippedCount << " skipped\n";
    return out.str();
}

}  // namespace refhost
