#include "thread_descriptor.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>

namespace {

// Thread-local variables of a MinGW library go through emulated storage that allocates on a
// thread's first use, so the descriptors live in a fixed table keyed by thread id instead.
constexpr int kSlots = 128;

struct Slot {
    std::atomic<DWORD> owner{0};  // thread id; 0: free (no thread has id 0)
    ProcessFunctionDescriptor descriptor{};
};
Slot g_slots[kSlots];

}  // namespace

ProcessFunctionDescriptor* threadDescriptor() {
    const DWORD self = GetCurrentThreadId();
    const int start = static_cast<int>(self % kSlots);
    for (int k = 0; k < kSlots; ++k) {
        Slot& s = g_slots[(start + k) % kSlots];
        if (s.owner.load(std::memory_order_acquire) == self) return &s.descriptor;
    }
    for (int k = 0; k < kSlots; ++k) {
        Slot& s = g_slots[(start + k) % kSlots];
        DWORD free = 0;
        if (s.owner.compare_exchange_strong(free, self, std::memory_order_acq_rel)) return &s.descriptor;
    }
    return nullptr;
}

void releaseThreadDescriptor() {
    const DWORD self = GetCurrentThreadId();
    for (Slot& s : g_slots) {
        DWORD mine = self;
        if (s.owner.compare_exchange_strong(mine, 0, std::memory_order_acq_rel)) return;
    }
}

#else

namespace {
// Initial-exec: the storage is reserved when the library loads, so the first use on a thread
// does not allocate it (the general model would, for a library opened at run time).
thread_local ProcessFunctionDescriptor t_descriptor __attribute__((tls_model("initial-exec")));
}  // namespace

ProcessFunctionDescriptor* threadDescriptor() { return &t_descriptor; }
void releaseThreadDescriptor() {}

#endif
