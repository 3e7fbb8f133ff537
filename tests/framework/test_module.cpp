/*
 * Defines the static pin table and destroy counter that every TestModule shares, and two exported
 * entry points that pass index, type, callback and handle to the framework together with the
 * test's plugin info.
 */
#include "support/test_module.h"

namespace tqtest {

std::vector<PinProperties> TestModule::table;
int TestModule::destroyed = 0;

namespace {
const PluginInfo kTestInfo = {"Test Module", "TestModuleId", "by tests", &makeModuleObject<TestModule>, nullptr};
}

int32_t testGetModuleProperties(int32_t index, ModuleProperties* props) {
    return tqGetModuleProperties(kTestInfo, index, props);
}
void* testMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle) {
    return tqMakeModule(kTestInfo, index, type, callback, hostHandle);
}

}  // namespace tqtest
