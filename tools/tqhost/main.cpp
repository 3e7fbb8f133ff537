// tqhost: prints a plug-in's pins and renders audio through it.
#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
    CLI::App app{"tqhost: a reference host for plug-in modules"};
    app.require_subcommand(1);

    std::string infoPlugin;
    CLI::App* info = app.add_subcommand("info", "print a plug-in's properties and pin table");
    info->add_option("PLUGIN", infoPlugin, "plug-in file")->required();

    tqtool::RenderOptions r;
    CLI::App* render = app.add_subcommand("render", "render audio through a plug-in into a 32-bit float WAV");
    render->add_option("PLUGIN", r.plugin, "plug-in file")->required();
    render->add_option("--out", r.out, "output WAV: every audio output pin, in pin order")->required();
    render->add_option("--in", r.in, "input audio: its channels feed the audio inputs that are not --set");
    render->add_option("--rate", r.rate, "sample rate in Hz (default: the input's, else 44100)");
    render->add_option("--block", r.block, "block size in samples")->capture_default_str();
    render->add_option("--seconds", r.seconds, "length (default: the input's, else 2)");
    render->add_option("--tempo", r.tempo, "host tempo in BPM (default: no time info)");
    render->add_option("--set", r.settings, "hold a pin constant: \"Pin Name=VALUE\", VALUE in pin scale or volts (3.5V)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (info->parsed()) return tqtool::runInfo(infoPlugin);
    return tqtool::runRender(r);
}
