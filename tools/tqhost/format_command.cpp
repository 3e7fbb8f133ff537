// tqhost format: numbers through a text formatter's two objects, printed as "Text Out" shows them.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "host_instance.h"
#include "pin_values.h"

namespace tqtool {

// Every value is parsed before an instance is made, so a bad value fails without loading the
// module's objects; any failure prints its reason and returns kExitBadInput through fail.
int runFormat(const FormatCommand& c) {
    std::string error;
    auto lib = refhost::PluginLibrary::load(c.plugin, error);
    if (!lib) return fail(error);

    std::vector<float> values;
    for (const std::string& text : c.values) {
        auto v = parsePinScale(text);
        if (!v) return fail("bad value \"" + text + "\" (a number in pin scale, or volts like 2.5V)");
        values.push_back(*v);
    }

    refhost::HostOptions options;
    options.blockSize = 64;
    refhost::HostInstance host(*lib, options);
    if (!host.valid()) return fail("the plug-in made no instance: " + c.plugin);
    // A negative index means the pin was not found, so a missing pin is caught by the check that
    // follows.
    const int32_t valuePin = host.findListPin("Value");
    const int32_t textIn = host.findListPin("Text In");
    const int32_t textOut = host.findListPin("Text Out");
    const int32_t modePin = host.findListPin("Mode");
    const int32_t trigger = host.findListPin("Trigger");
    if (valuePin < 0 || textIn < 0 || textOut < 0 || modePin < 0 || trigger < 0)
        return fail("not a text formatter (needs pins \"Value\", \"Text In\", \"Text Out\", \"Mode\", \"Trigger\"): " +
                    c.plugin);
    const refhost::PinEntry& modeEntry = host.pinList()[modePin];
    std::string why;
    // The mode may be given as a label or a number of the module's "Mode" list.
    auto mode = parseEnumSetting(modeEntry, c.mode, why);
    if (!mode) return fail("bad --mode \"" + c.mode + "\": " + why);
    if (!host.makeGui()) return fail("the plug-in has no user-interface side: " + c.plugin);

    host.openGui();
    host.open();
    // The format and mode are set before the trigger, so the exchange begins with them in place.
    host.setPinText(textIn, c.format);
    host.setPinValue(modePin, *mode);
    host.setPinValue(trigger, 1);  // starts the exchange between the two objects
    // Each value gets one block, and Text Out is read after that block, one line per value.
    for (float v : values) {
        host.setPinFloat(valuePin, v);  // a one-off change: the audio side sends it once
        host.runBlock();
        std::printf("%s\n", host.pinText(textOut).c_str());
    }
    return 0;
}

}  // namespace tqtool
