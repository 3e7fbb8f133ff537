/*
 * Implements the info and render commands, the shared error exit and the clock-length check. Both
 * commands load the plug-in through loadOrSay and build a HostInstance from it. info turns each
 * pin into a JSON object and either prints that JSON or formats the same objects as a table.
 * render, built only with audio-file support, checks every option, applies --set values, and
 * routes input channels to audio inputs. It then runs the host block by block from the input file
 * to the output file, stops early in the tail once the module sleeps, and deletes the output on
 * any failure.
 */
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#if TQ_AUDIO_FILES
#include "audio_file.h"
#endif
#include "crash_report.h"
#include "host_instance.h"
#include "pin_descriptions.h"
#include "pin_values.h"
#include "progress.h"

namespace tqtool {

// Every bad-input path returns through here, so each prints one "tqhost: " line on standard error
// and exits with kExitBadInput.
int fail(const std::string& message) {
    std::fprintf(stderr, "tqhost: %s\n", message.c_str());
    return kExitBadInput;
}

namespace {

std::unique_ptr<refhost::PluginLibrary> loadOrSay(const std::string& path, std::string& error) {
    auto lib = refhost::PluginLibrary::load(path, error);
    if (!lib) return nullptr;
    ModuleProperties props{};
    // A library that loads but reports no named module at index 0 is refused, since runInfo prints
    // props.name from that index without checking it again.
    if (lib->getModuleProperties(0, &props) != 1 || props.name == nullptr) {
        error = "not a plug-in (no module at index 0): " + path;
        return nullptr;
    }
    return lib;
}

}  // namespace

namespace {

std::vector<std::string> flagNames(int32_t flags) {
    std::vector<std::string> names;
    // Only these three flags get names; any other bits show only in the numeric "flags" value.
    if (flags & pinFlagRepeatLast) names.push_back("repeat-last");
    if (flags & pinFlagGuiOnly) names.push_back("gui-only");
    if (flags & pinFlagAlsoDsp) names.push_back("also-dsp");
    return names;
}

std::string numberText(double v) {
    char buf[32];
    // %g keeps numbers short: 5 prints as "5" and 0.5 as "0.5", while very large or very small
    // values switch to exponent form.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A pin as `info` shows it: defaults and ranges with their units, the list of a list pin.
nlohmann::json pinJson(const std::string& moduleName, const refhost::VoltSpan& span, const refhost::PinEntry& p) {
    const bool audio = p.raw.datatype == dtAudio, input = p.raw.direction != dirOut;
    nlohmann::json j;
    j["table_index"] = p.tableIndex;
    // A negative dspIndex shows as null here and as "-" in the table.
    j["index"] = p.dspIndex >= 0 ? nlohmann::json(p.dspIndex) : nlohmann::json(nullptr);
    j["name"] = p.name;
    j["direction"] = refhost::directionName(p.raw.direction);
    j["type"] = refhost::datatypeName(p.raw.datatype);
    j["unit"] = audio ? nlohmann::json("V") : nlohmann::json(nullptr);
    j["default"] = nullptr;
    // The default is filled in only when the plug-in gave a default text. Numeric kinds go through
    // strtod, which gives 0 for text without a number, and other kinds stay strings.
    if (p.raw.defaultText != nullptr) {
        if (audio || p.raw.datatype == dtEnum || p.raw.datatype == dtFloat || p.raw.datatype == dtInt)
            j["default"] = std::strtod(p.defaultText.c_str(), nullptr);  // volts for an audio pin
        else
            j["default"] = p.defaultText;
    }
    j["range"] = nullptr;
    j["list"] = nullptr;
    // Only audio inputs carry the volt span as a range; audio outputs leave it null.
    if (audio && input) j["range"] = {{"min", span.minimum}, {"max", span.maximum}};
    if (p.raw.datatype == dtEnum) {
        const EnumList list(p.listText);
        // A list text that describes a numeric range becomes min and max; otherwise each label and
        // value pair goes into "list".
        if (list.isRange()) {
            j["range"] = {{"min", list.low()}, {"max", list.high()}};
        } else {
            j["list"] = nlohmann::json::array();
            for (const auto& [label, value] : list.items()) j["list"].push_back({{"label", label}, {"value", value}});
        }
    }
    j["flags"] = p.raw.flags;
    j["flag_names"] = flagNames(p.raw.flags);
    j["description"] = pinDescription(moduleName, p.name);
    return j;
}

std::string defaultText(const nlohmann::json& pin) {
    // Reads back the JSON made by pinJson, so the table and the JSON output show the same values.
    const nlohmann::json& d = pin["default"];
    if (d.is_null()) return "-";
    if (d.is_string()) return d.get<std::string>();
    std::string s = numberText(d.get<double>());
    if (!pin["unit"].is_null()) s += " " + pin["unit"].get<std::string>();
    // For a list pin, the label whose value equals the default is added. For example, a default of
    // 1 with an item "B"=1 shows "1 (B)".
    if (pin["list"].is_array())
        for (const auto& item : pin["list"])
            if (item["value"].get<double>() == d.get<double>()) s += " (" + item["label"].get<std::string>() + ")";
    return s;
}

std::string valuesText(const nlohmann::json& pin) {
    if (pin["list"].is_array()) {
        std::string s;
        // Items are joined as label=value with commas, for example "Off=0,On=1", and the value is
        // read as an int.
        for (const auto& item : pin["list"])
            s += (s.empty() ? "" : ",") + item["label"].get<std::string>() + "=" +
                 std::to_string(item["value"].get<int>());
        return s;
    }
    if (pin["range"].is_object()) {
        // A range prints as min..max with any unit, for example "-10..10 V".
        std::string s =
            numberText(pin["range"]["min"].get<double>()) + ".." + numberText(pin["range"]["max"].get<double>());
        return pin["unit"].is_null() ? s : s + " " + pin["unit"].get<std::string>();
    }
    return "-";
}

}  // namespace

int runInfo(const std::string& pluginPath, bool asJson) {
    std::string error;
    auto lib = loadOrSay(pluginPath, error);
    if (!lib) return fail(error);
    ModuleProperties props{};
    lib->getModuleProperties(0, &props);
    // A GUI module is made only to learn whether one exists, and it is closed again at once
    // through its own dispatcher.
    void* gui = lib->makeModule(0, moduleTypeGui, nullptr, 0);
    if (gui) {
        auto* rec = static_cast<GuiRecord*>(gui);
        rec->dispatcherEntry(rec, 1, 0, 0, nullptr, 0.0f);  // guiClose: the object deletes itself
    }
    refhost::HostInstance host(*lib);
    if (!host.valid()) return fail("the plug-in made no instance: " + pluginPath);

    nlohmann::json info;
    info["name"] = props.name;
    info["unique_id"] = props.uniqueId ? props.uniqueId : "";
    info["about"] = props.about ? props.about : "";
    info["version"] = props.sdkVersion;
    info["user_interface"] = gui != nullptr;
    // Stored unsigned, so the JSON shows the same number as the hex in the table.
    info["magic"] = static_cast<uint32_t>(host.record()->magic);
    info["pins"] = nlohmann::json::array();
    for (const refhost::PinEntry& p : host.table()) info["pins"].push_back(pinJson(props.name, audioSpan(host, p), p));
    if (asJson) {
        std::printf("%s\n", info.dump(2).c_str());
        return kExitOk;
    }

    std::printf("name:      %s\nunique id: %s\nabout:     %s\nversion:   %d\n", props.name,
                props.uniqueId ? props.uniqueId : "", props.about ? props.about : "", props.sdkVersion);
    std::printf("interface: %s\n", gui ? "audio side and user-interface side" : "audio side only");
    std::printf("magic:     0x%08X\n\npins:\n", static_cast<unsigned>(host.record()->magic));
    std::printf("%-5s %-5s %-22s %-8s %-6s %-12s %-24s %-16s %s\n", "table", "index", "name", "dir", "type", "default",
                "range or list", "flags", "what it does");
    for (const nlohmann::json& p : info["pins"]) {
        const std::string index = p["index"].is_null() ? "-" : std::to_string(p["index"].get<int>());
        std::string flags = std::to_string(p["flags"].get<int>());
        std::string names;
        for (const auto& n : p["flag_names"]) names += (names.empty() ? "" : " ") + n.get<std::string>();
        // The number comes first and its names follow, for example "N (repeat-last gui-only)".
        if (!names.empty()) flags += " (" + names + ")";
        // Fixed column widths line up the table, and names are quoted so that spaces inside them
        // stay readable.
        std::printf("%-5d %-5s %-22s %-8s %-6s %-12s %-24s %-16s %s\n", p["table_index"].get<int>(), index.c_str(),
                    ("\"" + p["name"].get<std::string>() + "\"").c_str(), p["direction"].get<std::string>().c_str(),
                    p["type"].get<std::string>().c_str(), defaultText(p).c_str(), valuesText(p).c_str(), flags.c_str(),
                    p["description"].get<std::string>().c_str());
    }
    std::printf("\nAudio pins are set in volts (\"5V\") or in pin scale (0.5 = 5 V); list pins by label or number.\n");
    return kExitOk;
}

// Rendering needs the audio-file library, which has no packaged Windows build.
#if TQ_AUDIO_FILES
namespace {

// Two inputs that make a stereo pair: the same name but for a last "L"/"R" or "1"/"2".
bool stereoPair(const std::string& a, const std::string& b) {
    // Both names must have the same length and match up to the last character. "Input L" with
    // "Input R" pairs, and so does "In1" with "In2", but "Input R" with "Input L" does not,
    // because order matters.
    if (a.size() != b.size() || a.empty() || a.compare(0, a.size() - 1, b, 0, b.size() - 1) != 0) return false;
    return (a.back() == 'L' && b.back() == 'R') || (a.back() == '1' && b.back() == '2');
}

// Which file channel feeds which audio input.
struct Route {
    int channel;
    int32_t pin;
};

// Unset audio inputs take the file's channels in pin order; a mono file feeds both inputs of the
// first stereo pair; "--map CH=Pin" routes by hand. More channels than places is an error.
bool routeChannels(const refhost::HostInstance& host, const std::map<int32_t, float>& constants, int channels,
                   const std::vector<std::string>& maps, std::vector<Route>& routes, std::string& error) {
    // Signal inputs are named "Input..."; a module without them (a formatter's "Value") takes
    // the file on its audio inputs. Controls are fed from a file only with --map.
    std::vector<int32_t> free, signal;
    for (const refhost::PinEntry& p : host.pins()) {
        // Audio inputs fixed by --set are left out, so a constant is never overwritten by a file
        // channel.
        if (p.raw.datatype != dtAudio || p.raw.direction == dirOut || constants.count(p.dspIndex)) continue;
        free.push_back(p.dspIndex);
        if (p.name.rfind("Input", 0) == 0) signal.push_back(p.dspIndex);
    }
    if (!maps.empty()) {
        for (const std::string& text : maps) {
            PinSetting s;
            char* end = nullptr;
            // strtol must use up the whole part before "=", so "2x" or an empty channel is
            // rejected. end stays null when splitSetting fails, which is rejected as well.
            const long ch = splitSetting(text, s) ? std::strtol(s.pin.c_str(), &end, 10) : 0;
            if (!end || *end != '\0' || ch < 1) {
                error = "bad --map \"" + text + "\" (expected CHANNEL=Pin Name, channels from 1)";
                return false;
            }
            if (ch > channels) {
                error = "bad --map \"" + text + "\": the input has " + std::to_string(channels) + " channel(s)";
                return false;
            }
            const int32_t pin = host.findPin(s.value);
            if (pin < 0 || std::find(free.begin(), free.end(), pin) == free.end()) {
                error =
                    "bad --map \"" + text + "\": \"" + s.value + "\" is not an audio input that is free (not --set)";
                return false;
            }
            for (const Route& r : routes)
                if (r.pin == pin) {
                    error = "bad --map \"" + text + "\": \"" + s.value + "\" is already fed";
                    return false;
                }
            // Channels count from 1 on the command line and from 0 in Route. One channel may feed
            // several pins, but the check above lets each pin take only one channel.
            routes.push_back({static_cast<int>(ch - 1), pin});
        }
        // With --map, any channel that no map names is simply not fed.
        return true;
    }
    const std::vector<int32_t>& inputs = signal.empty() ? free : signal;
    // A mono file with a first pair such as "Input L" and "Input R" sends channel 0 to both.
    if (channels == 1 && inputs.size() >= 2 && stereoPair(host.pins()[inputs[0]].name, host.pins()[inputs[1]].name)) {
        routes = {{0, inputs[0]}, {0, inputs[1]}};
        return true;
    }
    if (static_cast<std::size_t>(channels) > inputs.size()) {
        error = "the input has " + std::to_string(channels) + " channels but the plug-in has " +
                std::to_string(inputs.size()) + " free audio input(s); say where they go with --map CHANNEL=Pin";
        return false;
    }
    // Channels go to inputs in pin order; for example, 2 channels with inputs In1, In2 and In3
    // leave In3 unfed.
    for (int c = 0; c < channels; ++c) routes.push_back({c, inputs[c]});
    return true;
}

}  // namespace

int runRender(const RenderOptions& o) {
    std::string error;
    auto lib = loadOrSay(o.plugin, error);
    if (!lib) return fail(error);

    AudioReader input;
    const bool haveInput = !o.in.empty();
    if (haveInput) {
        std::error_code ec;
        // equivalent() returns false with ec set when --out does not exist yet, so only an
        // existing file that is the input is refused before it could be overwritten.
        if (std::filesystem::equivalent(o.in, o.out, ec)) return fail("--out " + o.out + " is the input file");
        if (!input.open(o.in, error)) return fail(error);
    }
    // The rate comes from --rate, else from the input file, else 44100 Hz.
    const double rate = o.rate ? *o.rate : (haveInput ? input.sampleRate() : 44100.0);
    if (!(rate >= kMinRate && rate <= kMaxRate) || rate != std::floor(rate))
        return fail("bad --rate " + std::to_string(rate) + " (a whole number of Hz from 1000 to 768000)");
    // A given --rate must equal the input's rate, because nothing resamples.
    if (haveInput && o.rate && static_cast<int>(*o.rate) != input.sampleRate())
        return fail("input " + o.in + " is " + std::to_string(input.sampleRate()) + " Hz but --rate asks for " +
                    std::to_string(static_cast<int>(*o.rate)) + " Hz (no resampling)");
    if (o.block < 1 || o.block > kMaxBlock) return fail("bad --block " + std::to_string(o.block) + " (1 to 65536)");
    if (o.tempo && !(std::isfinite(*o.tempo) && *o.tempo > 0.0 && *o.tempo <= kMaxTempo))
        return fail("bad --tempo " + std::to_string(*o.tempo) + " (BPM, more than 0 and at most " +
                    std::to_string(static_cast<int>(kMaxTempo)) + ")");
    if (o.seconds && !(*o.seconds > 0.0 && *o.seconds <= kMaxSeconds))
        return fail("bad --seconds " + std::to_string(*o.seconds) + " (more than 0 and at most 3600)");
    if (o.tail && !(*o.tail >= 0.0 && *o.tail <= kMaxSeconds))
        return fail("bad --tail " + std::to_string(*o.tail) + " (0 to 3600 seconds)");
    // --tail only lengthens a render driven by an input file; with --seconds or with no input, the
    // length is already fixed.
    if (o.tail && (o.seconds || !haveInput))
        return fail("--tail follows an --in file; --seconds already sets the length");
    // The length is --seconds, else the input's duration, else 2 seconds; for example, 88200 input
    // frames at 44100 Hz give 2.0 s.
    const double seconds = o.seconds ? *o.seconds : (haveInput ? static_cast<double>(input.frames()) / rate : 2.0);
    // Without --seconds a module with a tail (a reverb) goes on after the input ends, until it
    // sleeps or the tail time has passed.
    const long long mainFrames = static_cast<long long>(std::llround(seconds * rate));
    // A tail is added only when the length comes from the input; for example, a 1.5 s tail at
    // 48000 Hz adds 72000 frames.
    const long long tailFrames = haveInput && !o.seconds ? std::llround(o.tail.value_or(kDefaultTail) * rate) : 0;
    // Checked before anything runs, so no render starts that the 32-bit clock could not finish.
    if (!lengthFitsClock(mainFrames + tailFrames, o.block, error)) return fail(error);

    refhost::HostOptions hopts;
    hopts.sampleRate = static_cast<float>(rate);
    hopts.blockSize = o.block;
    refhost::HostInstance host(*lib, hopts);
    if (!host.valid()) return fail("the plug-in made no instance: " + o.plugin);
    host.setTempo(o.tempo);

    // Settings by pin name.
    std::map<int32_t, float> constants;
    // Settings are only parsed here; they are applied after host.open(), further down.
    std::map<int32_t, int16_t> enums;
    for (const std::string& text : o.settings) {
        PinSetting s;
        if (!splitSetting(text, s)) return fail("bad --set \"" + text + "\" (expected \"Pin Name=VALUE\")");
        const int32_t pin = host.findPin(s.pin);
        if (pin < 0) return fail("unknown pin \"" + s.pin + "\" in " + o.plugin);
        const refhost::PinEntry& entry = host.pins()[pin];
        if (entry.raw.direction == dirOut) return fail("pin \"" + s.pin + "\" is an output");
        std::string why;
        if (entry.raw.datatype == dtAudio) {
            auto v = parseAudioSetting(s.value, audioSpan(host, entry), why);
            if (!v) return fail("bad value \"" + s.value + "\" for pin \"" + s.pin + "\": " + why);
            constants[pin] = *v;
        } else if (entry.raw.datatype == dtEnum) {
            auto v = parseEnumSetting(entry, s.value, why);
            if (!v) return fail("bad value \"" + s.value + "\" for pin \"" + s.pin + "\": " + why);
            enums[pin] = static_cast<int16_t>(*v);
        } else {
            return fail("pin \"" + s.pin + "\" is not an audio or list pin and cannot be set here");
        }
    }

    std::vector<Route> routes;
    if (!o.maps.empty() && !haveInput) return fail("--map routes the channels of an --in file");
    if (haveInput && !routeChannels(host, constants, input.channels(), o.maps, routes, error)) return fail(error);
    std::vector<int32_t> outputs;
    for (const refhost::PinEntry& p : host.pins())
        if (p.raw.datatype == dtAudio && p.raw.direction == dirOut) outputs.push_back(p.dspIndex);
    if (outputs.empty()) return fail("the plug-in has no audio outputs: " + o.plugin);
    for (const Route& r : routes)
        std::printf("input channel %d -> \"%s\"\n", r.channel + 1, host.pins()[r.pin].name.c_str());

    AudioWriter out;
    // The writer gets the longest possible render, so WAV or RF64 is decided before any frame is
    // written.
    if (!out.open(o.out, static_cast<int>(outputs.size()), static_cast<int>(rate), o.bits, mainFrames + tailFrames,
                  error))
        return fail(error);
    removeOnCrash(o.out);
    // A render that fails half-way leaves no file that looks finished.
    auto failAndRemove = [&](const std::string& message) {
        std::string ignored;
        // Closing first releases the handle; a close error is ignored because the render has
        // already failed.
        out.close(ignored);
        std::error_code ec;
        std::filesystem::remove(o.out, ec);
        return fail(message);
    };

    host.open();
    for (const auto& [pin, v] : constants) host.fill(pin, v);
    for (const auto& [pin, v] : enums) host.setEnum(pin, v);
    // Report the starting status of every input, as a host does once a patch runs.
    for (const refhost::PinEntry& p : host.pins()) {
        if (p.raw.direction == dirOut || (p.raw.datatype != dtAudio && p.raw.datatype != dtEnum)) continue;
        const bool live =
            std::any_of(routes.begin(), routes.end(), [&](const Route& r) { return r.pin == p.dspIndex; });
        // Inputs fed from the file are marked as streaming, and every other audio or list input as
        // having had one change.
        host.sendPinStatus(p.dspIndex, live ? statusStreaming : statusOneChange);
    }

    // One block of interleaved file frames; with no input it is empty and never read.
    std::vector<float> inBlock(static_cast<std::size_t>(o.block) * (haveInput ? input.channels() : 0));
    std::vector<float> outBlock(static_cast<std::size_t>(o.block) * outputs.size());
    Progress progress(mainFrames + tailFrames, rate);
    // With no routes the input is never read, and the loop only runs the host.
    bool inputEnded = routes.empty();
    long long done = 0;
    while (done < mainFrames + tailFrames) {
        // The sleep check applies only after mainFrames, so the main length is written in full
        // unless an error stops it.
        if (done >= mainFrames && host.asleep()) break;  // the tail has died away
        // The last block may be short; for example, with 1000 frames left and block 256, three
        // full blocks leave n = 232.
        const long long n = std::min<long long>(o.block, mainFrames + tailFrames - done);
        long long got = 0;
        if (!inputEnded) {
            // Cleared first, so frames past the end of a short read feed zeros.
            std::fill(inBlock.begin(), inBlock.end(), 0.0f);
            // Reads no further than mainFrames, so the tail never takes input, even from a file
            // longer than --seconds.
            got = input.read(inBlock.data(), std::min<long long>(n, mainFrames - done), error);
            if (got < 0) return failAndRemove(error);
            if (got == 0) {
                // The source has stopped: its signal settles at 0.
                inputEnded = true;
                for (const Route& r : routes) host.holdInput(r.pin, 0.0f);
            } else {
                for (const Route& r : routes) {
                    float* b = host.buffer(r.pin);
                    // The whole block is copied, so past a short read the pins get zeros rather
                    // than what the last block left.
                    for (int i = 0; i < o.block; ++i)
                        b[i] = inBlock[static_cast<std::size_t>(i) * input.channels() + r.channel];
                }
            }
        }
        // Every block runs whole even when n is smaller, and only the first n output samples are
        // kept.
        if (!host.runBlock()) return failAndRemove("the host's sample clock cannot go further");
        for (std::size_t c = 0; c < outputs.size(); ++c) {
            const float* b = host.buffer(outputs[c]);
            // Output pin c becomes file channel c, interleaved frame by frame.
            for (long long i = 0; i < n; ++i) outBlock[static_cast<std::size_t>(i) * outputs.size() + c] = b[i];
        }
        if (!out.write(outBlock.data(), n, error)) return failAndRemove(error);
        done += n;
        progress.update(done, out.clipped());
    }
    progress.finish();
    // The final flush can still fail, and then the file is removed like after any other failure.
    if (!out.close(error)) return failAndRemove(error);
    std::printf("wrote %s (%s): %zu channel(s), %lld frames at %d Hz (%d process calls, %d skipped while asleep",
                o.out.c_str(), out.formatName().c_str(), outputs.size(), out.framesWritten(), static_cast<int>(rate),
                host.processCalls(), host.skippedCalls());
    // Frames beyond mainFrames are the tail; for example, 110250 frames written with mainFrames
    // 88200 at 44100 Hz print "tail 0.50 s".
    if (out.framesWritten() > mainFrames)
        std::printf("; tail %.2f s", static_cast<double>(out.framesWritten() - mainFrames) / rate);
    if (out.clipped() > 0) std::printf("; %lld sample(s) beyond full scale", out.clipped());
    std::printf(")\n");
    return kExitOk;
}
#endif  // TQ_AUDIO_FILES

bool lengthFitsClock(long long frames, int block, std::string& error) {
    // Every block runs whole: the clock passes the last frame by up to one block.
    if (frames + block <= static_cast<long long>(refhost::HostInstance::kMaxClock)) return true;
    // The limit is reported less one block, which is the most frames that still pass the test
    // above.
    error = "a render of " + std::to_string(frames) + " frames is beyond the host's 32-bit sample clock (at most " +
            std::to_string(static_cast<long long>(refhost::HostInstance::kMaxClock) - block) + " with this block)";
    return false;
}

}  // namespace tqtool
