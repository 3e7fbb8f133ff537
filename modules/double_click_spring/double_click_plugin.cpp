/*
 * Registers the double-click spring, pairing the Module audio object with the ModuleGUI interface
 * object.
 */
#include "double_click_gui.h"
#include "double_click_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"DoubleClickSpring", "DoubleClickSpring", "by ZORVA", &makeModuleObject<Module>,
                          &makeGuiObject<ModuleGUI>};
}

TQ_DEFINE_PLUGIN(kInfo)
