/*
 * Describes the plugin to the host: a module factory and no interface factory.
 */
#include "reverb_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"ZAzidoz", "ZAzidoz", "by ZORVA", &makeModuleObject<Module>, nullptr};
}

TQ_DEFINE_PLUGIN(kInfo)
