// Sees every heap allocation of the program, the plug-ins and their C++ runtime included, so that
// the validator can name an allocation made inside a call into a module, and a test can make one
// fail. A plain build replaces malloc and friends (glibc lets a program do so); under the address
// sanitizer, which owns malloc, the sanitizer reports each allocation to a hook instead, and
// allocations can be counted but not failed.
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook interface (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#else
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
#endif

namespace {
std::atomic<long long> g_count{0};
std::atomic<long long> g_failAt{0};     // the count at which an allocation fails; 0: none
std::atomic<long long> g_liveBytes{0};  // every thread, watched or not
thread_local bool t_watching = false;
thread_local int t_hostDepth = 0;  // inside the host's own callback code

// Counts the allocation; false when it is the one to fail.
inline bool count() {
    if (!t_watching || t_hostDepth != 0) return true;
    const long long n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    return n != g_failAt.load(std::memory_order_relaxed);
}
}  // namespace

namespace refhost {
void watchAllocations(bool on) { t_watching = on; }
void hostCodeRuns(bool inside) { t_hostDepth += inside ? 1 : -1; }
long long allocationCount() { return g_count.load(std::memory_order_relaxed); }
long long liveBytes() { return g_liveBytes.load(std::memory_order_relaxed); }
void failCountedAllocation(long long nth) {
    g_failAt.store(nth > 0 ? g_count.load(std::memory_order_relaxed) + nth : 0, std::memory_order_relaxed);
}
bool allocationsCanFail() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}
}  // namespace refhost

#if defined(__SANITIZE_ADDRESS__)
namespace {
void onAllocate(const volatile void*, size_t) { count(); }
void onFree(const volatile void*) {}
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onAllocate, &onFree);
}  // namespace
#else
namespace {
inline void* track(void* p) {
    if (p != nullptr) g_liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
inline void untrack(void* p) {
    if (p != nullptr) g_liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) { return count() ? track(__libc_malloc(n)) : nullptr; }
void* calloc(size_t a, size_t b) { return count() ? track(__libc_calloc(a, b)) : nullptr; }
void* realloc(void* p, size_t n) {
    if (!count()) return nullptr;  // p stays as it was
    const long long old = p != nullptr ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q != nullptr || n == 0) {
        g_liveBytes.fetch_sub(old, std::memory_order_relaxed);
        track(q);
    }
    return q;
}
void free(void* p) {
    untrack(p);
    __libc_free(p);
}
void* memalign(size_t a, size_t n) { return count() ? track(__libc_memalign(a, n)) : nullptr; }
void* aligned_alloc(size_t a, size_t n) { return count() ? track(__libc_memalign(a, n)) : nullptr; }
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = count() ? track(__libc_memalign(a, n)) : nullptr;
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif
