/*
 * Registers the ladder module with the host; it has no user-interface object.
 */
#include "ladder_dual_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"RidoZudadoDude", "RidoZudadoDude", "by Tebbo", &makeModuleObject<Module>, nullptr};
}

TQ_DEFINE_PLUGIN(kInfo)
