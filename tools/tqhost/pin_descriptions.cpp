/*
 * Answers what a given pin of a given module does, as a short phrase looked up in one fixed table
 * keyed by the pair of module name and pin name. Both names must match exactly, including case and
 * inner spaces such as "Input1 L". A listed module still yields nothing for a pin it lacks. The
 * table is built on first use and is only read afterwards, so pinDescription can be called any
 * number of times without rebuilding it. Where a pin has a voltage convention, the phrase states
 * it, such as 1 V per octave or 10 V = unity.
 */
#include "pin_descriptions.h"

#include <map>
#include <utility>

namespace tqtool {

namespace {

using Key = std::pair<std::string, std::string>;

// Returns the table by reference. The function-local static is constructed once, on the first
// call, and the language makes that construction thread-safe, so concurrent first lookups all see
// one complete map.
const std::map<Key, std::string>& table() {
    // std::map orders its keys by module name and then by pin name, so the order of the entries
    // below does not matter. A duplicated key would keep just one of its entries.
    static const std::map<Key, std::string> t = {
        {{"RidoZudadoDude", "Input1 L"}, "filter 1 audio in, left"},
        {{"RidoZudadoDude", "Input1 R"}, "filter 1 audio in, right"},
        {{"RidoZudadoDude", "Cutoff1"}, "filter 1 cutoff, 1 V per octave, 5 V = 440 Hz"},
        {{"RidoZudadoDude", "Resonance1"}, "filter 1 resonance"},
        {{"RidoZudadoDude", "Drive1"}, "filter 1 input drive, 10 V = unity"},
        {{"RidoZudadoDude", "Gain1"}, "filter 1 output gain, 10 V = unity"},
        {{"RidoZudadoDude", "InputMode1"}, "what filter 1 hears: input A, A plus B, or nothing"},
        {{"RidoZudadoDude", "FiltMode1"}, "filter 1 tap: low-, band-, high-pass or bypass"},
        {{"RidoZudadoDude", "Steepness1"}, "filter 1 slope"},
        {{"RidoZudadoDude", "Input2 L"}, "filter 2 audio in, left"},
        {{"RidoZudadoDude", "Input2 R"}, "filter 2 audio in, right"},
        {{"RidoZudadoDude", "Cutoff2"}, "filter 2 cutoff, 1 V per octave, 5 V = 440 Hz"},
        {{"RidoZudadoDude", "Resonance2"}, "filter 2 resonance"},
        {{"RidoZudadoDude", "Drive2"}, "filter 2 input drive, 10 V = unity"},
        {{"RidoZudadoDude", "Gain2"}, "filter 2 output gain, 10 V = unity"},
        {{"RidoZudadoDude", "InputMode2"}, "what filter 2 hears: input A, A plus B, or nothing"},
        {{"RidoZudadoDude", "FiltMode2"}, "filter 2 tap: low-, band-, high-pass or bypass"},
        {{"RidoZudadoDude", "Steepness2"}, "filter 2 slope"},
        {{"RidoZudadoDude", "Distortion"}, "saturation model: two- or five-point"},
        {{"RidoZudadoDude", "Output L"}, "audio out, left"},
        {{"RidoZudadoDude", "Output R"}, "audio out, right"},
        {{"ZV_Clipper_S", "Input1"}, "audio in, left"},
        {{"ZV_Clipper_S", "Input2"}, "audio in, right"},
        {{"ZV_Clipper_S", "Amount"}, "drive into the curve"},
        {{"ZV_Clipper_S", "Dry/Wet"}, "mix of the clean and the shaped signal, 10 V = fully shaped"},
        {{"ZV_Clipper_S", "Mode"}, "transfer curve"},
        {{"ZV_Clipper_S", "Output1"}, "audio out, left"},
        {{"ZV_Clipper_S", "Output2"}, "audio out, right"},
        {{"Phaser", "Input L"}, "audio in, left"},
        {{"Phaser", "Input R"}, "audio in, right"},
        {{"Phaser", "CenterFreq L"}, "left centre frequency, 1 V per octave"},
        {{"Phaser", "CenterFreq R"}, "right centre frequency, 1 V per octave"},
        {{"Phaser", "Spread"}, "distance between neighbouring stages"},
        {{"Phaser", "Feedback"}, "feedback amount"},
        {{"Phaser", "Depth"}, "depth of the effect, 10 V = full"},
        {{"Phaser", "StereoWidth"}, "stereo width, 10 V = full"},
        {{"Phaser", "Stages"}, "number of all-pass stages"},
        {{"Phaser", "Output L"}, "audio out, left"},
        {{"Phaser", "Output R"}, "audio out, right"},
        {{"ZAzidoz", "Input L"}, "audio in, left"},
        {{"ZAzidoz", "Input R"}, "audio in, right"},
        {{"ZAzidoz", "RoomSize"}, "room size, the length of the tail"},
        {{"ZAzidoz", "Damp"}, "damping of high frequencies in the tail"},
        {{"ZAzidoz", "Width"}, "stereo width of the tail"},
        {{"ZAzidoz", "PreDelay"}, "delay before the tail, 1 ms per volt"},
        {{"ZAzidoz", "Dry/Wet"}, "mix of the dry and the reverberated signal"},
        {{"ZAzidoz", "Output L"}, "audio out, left"},
        {{"ZAzidoz", "Output R"}, "audio out, right"},
        {{"HostTempo", "Tempo Out"}, "the host's tempo x 0.1 (120 BPM reads 12.0)"},
        {{"Midi Learn", "Midi In"}, "MIDI to pass through"},
        {{"Midi Learn", "Midi Out"}, "MIDI with learned controllers renumbered"},
        {{"Midi Learn", "File Name"}, "file that keeps the controller map"},
        {{"Midi Learn", "Learn"}, "user interface: 1 starts learning from the next controller"},
        {{"Midi Learn", "Reset All"}, "user interface: back to the identity map"},
        {{"Midi Learn", "Comm"}, "user interface: the learn target controller"},
        {{"Text Format", "Value"}, "the number to show"},
        {{"Text Format", "Text In"}, "user interface: format text for one double"},
        {{"Text Format", "Text Out"}, "user interface: the formatted text"},
        {{"Text Format", "Mode"}, "user interface: unit the value is shown in"},
        {{"Text Format", "Trigger"}, "user interface: formats again"},
        {{"DoubleClickSpring", "DoubleClick Time"}, "longest gap of a double click, 1 V = 1 s"},
        {{"DoubleClickSpring", "MouseDown"}, "user interface: the mouse button on the control"},
        {{"DoubleClickSpring", "Spring Value"}, "user interface: the value a double click sets"},
        {{"DoubleClickSpring", "Normalized Value"}, "user interface: the control's value"},
    };
    // The reference stays valid for the whole program because the map has static storage duration.
    return t;
}

}  // namespace

// Does a single lookup. An unknown module or pin gives an empty string rather than an error, and a
// caller can test for it with empty().
std::string pinDescription(const std::string& moduleName, const std::string& pinName) {
    // The braces build a Key pair from the two names, and the map compares the module name first,
    // then the pin name.
    auto it = table().find({moduleName, pinName});
    // Both calls to table() return the same map after construction, so comparing the iterator with
    // that map's end is valid.
    return it == table().end() ? std::string() : it->second;
}

}  // namespace tqtool
