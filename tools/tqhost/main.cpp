// tqhost: prints a plug-in's pins and renders audio through it.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "crash_report.h"

#ifndef TQ_VERSION
// This fallback is used when the build defines no version, and it only feeds the --version text.
#define TQ_VERSION "0.0.0"
#endif

namespace {

// Builds the command line, parses it and hands the chosen subcommand its filled options, returning
// the process exit status. Help and version requests end with CLI11's own exit; every other parse
// error gives the bad-input status.
int run(int argc, char** argv) {
    CLI::App app{"tqhost: a reference host for plug-in modules"};
    // The footer is assembled at compile time: builds without audio file support put their note
    // before the exit-status table that every build shares.
    app.footer(
#if !TQ_AUDIO_FILES
        "This Windows build has no render, patch or diff: they read and write audio files through libsndfile,\n"
        "which has no packaged Windows build. Use the Linux tqhost for them.\n"
#endif
        "Exit status, the same for every command: 0 success; 1 a check or comparison failed (validate, diff);\n"
        "2 bad usage, bad input or an I/O error (one line on standard error names the culprit).");
    // CLI11 handles --version during parse by throwing a ParseError with the success code, which
    // the catch after app.parse turns into printed text and status 0.
    app.set_version_flag("--version", std::string("tqhost ") + TQ_VERSION);
    // Exactly one subcommand must be given. This is what lets the dispatch after parsing fall
    // through to render once every other subcommand has been ruled out.
    app.require_subcommand(1);
    // Options are --name only. On Windows the parser would also take "/name", and so read a path
    // from the drive's root ("/plugins/a.tqm") as an unknown option. Set before the subcommands,
    // which inherit it.
    app.allow_windows_style_options(false);

    // Options are parsed straight into these locals and command structs. The dispatch after
    // app.parse reads them, so they must live until then.
    std::string infoPlugin;
    CLI::App* info = app.add_subcommand("info", "print a plug-in's properties and pin table");
    info->add_option("PLUGIN", infoPlugin, "plug-in file")->required();
    bool infoJson = false;
    info->add_flag("--json", infoJson, "print the properties and pin table as one JSON object");

#if TQ_AUDIO_FILES
    // Render's defaults come from RenderOptions itself. Only --block shows its default in the help
    // text.
    tqtool::RenderOptions r;
    CLI::App* render =
        app.add_subcommand("render", "render audio through a plug-in into a WAV (32-bit float) or FLAC (24-bit) file");
    render->add_option("PLUGIN", r.plugin, "plug-in file")->required();
    render
        ->add_option("--out", r.out,
                     "output file, format by extension (.wav, .flac): every audio output pin, in pin order")
        ->required();
    render->add_option("--in", r.in,
                       "input audio: its channels feed the signal inputs (Input...) that are not --set; a mono file "
                       "feeds a stereo pair");
    render->add_option("--rate", r.rate, "sample rate in Hz (default: the input's, else 44100)");
    render->add_option("--block", r.block, "block size in samples")->capture_default_str();
    render->add_option("--seconds", r.seconds, "length (default: the input's plus its tail, else 2)");
    render->add_option("--tail", r.tail,
                       "after the input ends, go on until the module sleeps or this many seconds (default 5)");
    render->add_option("--bits", r.bits, "sample size: .wav 32 (float, default), 24 or 16; .flac 24 (default) or 16");
    render->add_option("--map", r.maps, "route an input channel: \"CHANNEL=Pin Name\", channels from 1");
    render->add_option("--tempo", r.tempo, "host tempo in BPM (default: no time info)");
    render->add_option("--set", r.settings,
                       "hold a pin constant: \"Pin Name=VALUE\", VALUE in pin scale or volts (3.5V)");

#endif
    tqtool::ValidateCommand v;
    CLI::App* validate =
        app.add_subcommand("validate", "check plug-ins the way a careful host would, each in a process of its own");
    // Unlike info and bench, PLUGIN is not required here, so --list-checks can be given on its
    // own.
    validate->add_option("PLUGIN", v.plugins, "plug-in files");
    // CLI11's Range check refuses any level other than 1 or 2 at parse time, before runValidate
    // sees it.
    validate->add_option("--level", v.level, "1: every check of level 1; 2: also randomised controls and events")
        ->check(CLI::Range(1, 2))
        ->capture_default_str();
    validate->add_option("--seed", v.seed, "seed of the randomised run (printed when not given)");
    validate->add_option("--seconds", v.seconds, "length of the randomised run per plug-in")->capture_default_str();
    validate->add_option("--timeout", v.timeout, "seconds a plug-in may take before it counts as hung")
        ->capture_default_str();
    validate->add_flag("--list-checks", v.listChecks, "print every check's name, level and what it checks");
    // Comma lists (or the option repeated), so that a list never swallows the plug-in names.
    validate->add_option("--only", v.only, "run only these checks, whatever their level: NAME[,NAME...]")
        ->delimiter(',')
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    validate->add_option("--skip", v.skip, "leave out these checks: NAME[,NAME...]")
        ->delimiter(',')
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    validate
        ->add_option("--rates", v.rates, "sample rates of the rates-blocks check: HZ[,HZ...] (default 22050 to 192000)")
        ->delimiter(',')
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    validate->add_option("--blocks", v.blocks, "block sizes of the rates-blocks check: N[,N...] (default 1 to 4096)")
        ->delimiter(',')
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    validate->add_option("--repeat", v.repeat, "run each check this many times; any failing run fails it")
        ->capture_default_str();
    validate->add_flag("--quiet", v.quiet, "print only failures and the summary line");
    validate->add_option("--junit", v.junit, "write a JUnit XML report: one test case per plug-in and check");
    validate->add_option("--json", v.json, "write the results as one JSON object");
    // The empty group hides --child from the help output.
    validate->add_flag("--child", v.child, "internal: validate one plug-in in this process")->group("");

    tqtool::BenchCommand bc;
    CLI::App* bench =
        app.add_subcommand("bench",
                           "time plug-ins' process calls: ns per sample and share of one core, inputs streaming noise, "
                           "controls fixed and then streaming");
    // This option is required, so bc.plugins.front() in the dispatch always has an element.
    bench->add_option("PLUGIN", bc.plugins, "plug-in files")->required();
    bench->add_option("--rate", bc.rate, "sample rate in Hz")->capture_default_str();
    bench->add_option("--block", bc.block, "block size in samples")->capture_default_str();
    bench->add_option("--seconds", bc.seconds, "seconds of audio per plug-in and setting")->capture_default_str();
    // expected(1) with TakeAll lets each --set take one "Pin=VALUE" while repeated --set options
    // add up.
    bench
        ->add_option("--set", bc.settings,
                     "a control's level instead of its default: \"Pin Name=VALUE\" (pin scale or volts)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

#if TQ_AUDIO_FILES
    tqtool::PatchCommand pc;
    // The default plug-in folder is fixed at build time, and --plugins replaces it.
    pc.pluginDir = TQ_DEFAULT_PLUGIN_DIR;
    CLI::App* patch =
        app.add_subcommand("patch", "run a patch of wired module instances (JSON) into WAV or FLAC files");
    patch->add_option("FILE", pc.file, "patch file")->required();
    patch->add_option("--plugins", pc.pluginDir, "folder of the plug-ins the patch names")->capture_default_str();
    patch->add_option("--out-dir", pc.outDir, "folder for the patch's output files (default: next to the patch)");
    patch->add_flag("--quiet", pc.quiet, "print nothing but errors");

    tqtool::DiffCommand dc;
    // The tolerance is read as text so that a "dB" or "db" suffix can be stripped before the
    // number is parsed.
    std::string tolerance = "-60dB";
    CLI::App* diff = app.add_subcommand("diff", "null-test two audio files");
    diff->add_option("A", dc.a, "reference")->required();
    diff->add_option("B", dc.b, "candidate")->required();
    diff->add_option("--tolerance", tolerance, "largest allowed peak difference, in dB of full scale")
        ->capture_default_str();

#endif
    tqtool::FormatCommand fc;
    // The default formatter is a file in the build-time plug-in folder; --plugin replaces the
    // whole path.
    fc.plugin = std::string(TQ_DEFAULT_PLUGIN_DIR) + "/tq_format.tqm";
    CLI::App* format = app.add_subcommand("format", "show numbers as a text formatter's \"Text Out\" shows them");
    format->add_option("VALUE", fc.values, "values in pin scale, or volts like 2.5V")->required();
    format->add_option("--plugin", fc.plugin, "the text formatter plug-in")->capture_default_str();
    format->add_option("--mode", fc.mode, "Normal, Percent, Hertz, Decibel or a number")->capture_default_str();
    format->add_option("--format", fc.format, "format text for one double (\"Text In\")")->capture_default_str();

    tqtool::MidiCommand mc;
    CLI::App* midi = app.add_subcommand(
        "midi", "pass MIDI events (a MIDI file or a text list) through a plug-in and list its MIDI output");
    midi->add_option("PLUGIN", mc.plugin, "plug-in file")->required();
    midi->add_option("--events", mc.events,
                     "a Standard MIDI File (type 0 or 1), or a text list, one a line: CLOCK cc|on|off CH D1 D2, CLOCK "
                     "raw MSG, CLOCK set \"Pin=VALUE\" (decimal numbers; - reads standard input)")
        ->required();
    midi->add_option("--out", mc.out, "write the output list to this file (default: print it)");
    midi->add_option("--map", mc.map, "the map file's path (default: the \"File Name\" text next to the events file)");
    midi->add_option("--dir", mc.dir, "folder for relative file names (default: the events file's folder)");
    midi->add_option("--block", mc.block, "block size in samples")->capture_default_str();
    midi->add_option("--rate", mc.rate, "sample rate in Hz; a MIDI file's times become sample clocks at it")
        ->capture_default_str();
    midi->add_flag("--echo", mc.echo, "report the user interface's own pin writes back to it, as some hosts do");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or version text and returns the error's exit code, which is the
        // success code here.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);  // --help, --version
        std::fprintf(stderr, "tqhost: %s (see --help)\n", e.what());
        // Any other parse error, such as a missing required option or an unknown flag, prints one
        // line and returns the bad-input status.
        return tqtool::kExitBadInput;
    }
    // Every command but validate and diff runs plug-ins in this process: a crash in one ends the
    // tool with a line that names it (validate runs each in a child process and reports it there).
    if (info->parsed()) {
        // The plug-in's name is registered before anything loads, so a crash while running it is
        // reported under that name.
        tqtool::reportCrashes(infoPlugin);
        return tqtool::runInfo(infoPlugin, infoJson);
    }
    if (midi->parsed()) {
        tqtool::reportCrashes(mc.plugin);
        return tqtool::runMidi(mc);
    }
    // validate registers no crash name here.
    if (validate->parsed()) return tqtool::runValidate(v);
    if (format->parsed()) {
        tqtool::reportCrashes(fc.plugin);
        return tqtool::runFormat(fc);
    }
    if (bench->parsed()) {
        tqtool::reportCrashes(bc.plugins.front());  // then each plug-in as the bench reaches it
        return tqtool::runBench(bc);
    }
#if TQ_AUDIO_FILES
    if (patch->parsed()) {
        // The crash label names the patch file, not one plug-in, since a patch may load several
        // modules.
        tqtool::reportCrashes("the patch " + pc.file);
        return tqtool::runPatch(pc);
    }
    if (diff->parsed()) {
        // Worked through: "-60dB" becomes "-60" and parses as -60. A bare "dB" has only two
        // characters, so it is not stripped; strtod then stops at 'd' and the check below refuses
        // it.
        std::string t = tolerance;
        if (t.size() > 2 && (t.compare(t.size() - 2, 2, "dB") == 0 || t.compare(t.size() - 2, 2, "db") == 0))
            t.resize(t.size() - 2);
        char* end = nullptr;
        // end is left at the first character strtod could not read, so trailing text such as "-60
        // x" leaves *end non-zero.
        dc.toleranceDb = std::strtod(t.c_str(), &end);
        // A positive figure is most likely a linear ratio typed without "dB": refuse it rather than
        // read 0.001 as +0.001 dB, which would match nearly anything.
        if (t.empty() || *end != '\0' || !std::isfinite(dc.toleranceDb) || dc.toleranceDb > 0.0) {
            std::fprintf(stderr,
                         "tqhost: bad --tolerance \"%s\" (a finite number of dB at or below 0, for example -60dB)\n",
                         tolerance.c_str());
            return tqtool::kExitBadInput;
        }
        return tqtool::runDiff(dc);
    }
    // This is reached only when render was the parsed subcommand, since exactly one is required
    // and every other one returns above.
    tqtool::reportCrashes(r.plugin);
    return tqtool::runRender(r);
#else
    return tqtool::kExitBadInput;  // CLI11 requires one of the commands above
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing a user hands the tool may end in std::terminate: whatever slipped past a command's
    // own checks still ends in one line and the bad-input status.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before std::exception, its base class, so it gets its own message.
        std::fprintf(stderr, "tqhost: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqhost: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tqhost: unexpected failure\n");
    }
    // This is reached only after an exception, since every successful path returns from inside the
    // try.
    return tqtool::kExitBadInput;
}
