// Counts heap allocations made by this process (plug-ins included) while watching is on.
#pragma once

namespace tqtool {

void watchAllocations(bool on);
long long allocationCount();
// For setHostCodeHook: allocations of the host's own code are not counted.
void hostCodeRuns(bool inside);

}  // namespace tqtool
