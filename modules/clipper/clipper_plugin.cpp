/*
 * Registers Module with the host through the kInfo table.
 */
#include "clipper_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"ZV_Clipper_S", "ZV_Clipper_S", "by ZORVA", &makeModuleObject<Module>, nullptr};
}

TQ_DEFINE_PLUGIN(kInfo)
