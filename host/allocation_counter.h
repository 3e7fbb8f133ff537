// Counts heap allocations made by this process (plug-ins included) while watching is on, and can
// make one of them fail. Linux only: it replaces malloc and friends for the whole program (under
// the address sanitizer it hooks the sanitizer's allocator instead, and can count but not fail),
// so it is linked only into programs that want it.
#pragma once

namespace refhost {

// Per thread: only allocations of a thread that watches are counted.
void watchAllocations(bool on);
long long allocationCount();
// For setHostCodeHook: allocations of the host's own code are not counted.
void hostCodeRuns(bool inside);
// Bytes allocated and not yet freed, by every thread, watched or not (plain builds only).
long long liveBytes();
// False where allocations can be counted but not failed (the address-sanitizer build).
bool allocationsCanFail();
// The nth counted allocation from now on (1 = the next) returns null; 0 fails none.
void failCountedAllocation(long long nth);

}  // namespace refhost
