/*
 * Describes the text formatter to the host, with factories for its audio and interface objects.
 */
#include "text_out_gui.h"
#include "text_out_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"Text Format", "Text Format", "by ZORVA", &makeModuleObject<TextOutModule>,
                          &makeGuiObject<TextOutGUI>};
}

TQ_DEFINE_PLUGIN(kInfo)
