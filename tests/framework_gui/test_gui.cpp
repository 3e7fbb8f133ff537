/*
 * Gives this test program its own definitions of the static members that TestModule and TestGui
 * share with the tests. It builds two plug-in descriptors that differ only in whether they carry
 * an interface factory, and three entry points that forward to tqGetModuleProperties and
 * tqMakeModule with one descriptor or the other.
 */
#include "test_gui.h"

#include "support/test_module.h"
#include "tq_plugin.h"

namespace tqtest {

// This program's own copies of the test module's shared state.
std::vector<PinProperties> TestModule::table;
int TestModule::destroyed = 0;
int TestGui::destroyed = 0;
std::vector<std::string> TestGui::endings;

namespace {
const PluginInfo kWithGui = {"Gui Test", "GuiTestId", "by tests", &makeModuleObject<TestModule>,
                             &makeGuiObject<TestGui>};
const PluginInfo kWithoutGui = {"Gui Test", "GuiTestId", "by tests", &makeModuleObject<TestModule>, nullptr};
}  // namespace

int32_t guiTestGetModuleProperties(int32_t index, ModuleProperties* props) {
    return tqGetModuleProperties(kWithGui, index, props);
}
void* guiTestMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle) {
    return tqMakeModule(kWithGui, index, type, callback, hostHandle);
}
void* noGuiTestMakeModule(int32_t index, int32_t type, HostCallback callback, int32_t hostHandle) {
    return tqMakeModule(kWithoutGui, index, type, callback, hostHandle);
}

}  // namespace tqtest
