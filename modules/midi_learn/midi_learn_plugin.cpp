/*
 * Registers Midi Learn with both its audio-side module and its user-interface object.
 */
#include "midi_learn_gui.h"
#include "midi_learn_module.h"
#include "tq_gui_base.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"Midi Learn", "ZORVAMidiLearn", "by ZORVA", &makeModuleObject<Module>,
                          &makeGuiObject<ModuleGUI>};
}

TQ_DEFINE_PLUGIN(kInfo)
