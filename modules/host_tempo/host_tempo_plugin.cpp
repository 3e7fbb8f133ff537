/*
 * Registers the HostTempo module with no user-interface object.
 */
#include "host_tempo_module.h"
#include "tq_plugin.h"

namespace {
const PluginInfo kInfo = {"HostTempo", "ZORVA_HostTempo", "ZORVA", &makeModuleObject<Module>, nullptr};
}

TQ_DEFINE_PLUGIN(kInfo)
