/*
 * Registers the phaser Module with the host through the plugin info below.
 */
#include "phaser_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"Phaser", "ZORVA_Phaser", "by ZORVA", &makeModuleObject<Module>, nullptr};
}

TQ_DEFINE_PLUGIN(kInfo)
