// glibc lets a program replace malloc and friends; every library it loads, the plug-ins and
// their C++ runtime included, then allocates through these, so the validator can see an
// allocation made inside a process call.
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's hook interface (its header is not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                          void (*onFree)(const volatile void*));
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}
#endif

namespace {
std::atomic<long long> g_count{0};
thread_local bool t_watching = false;
thread_local int t_hostDepth = 0;  // inside the host's own callback code
inline void count() {
    if (t_watching && t_hostDepth == 0) g_count.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace tqtool {
void watchAllocations(bool on) { t_watching = on; }
void hostCodeRuns(bool inside) { t_hostDepth += inside ? 1 : -1; }
long long allocationCount() { return g_count.load(std::memory_order_relaxed); }
}  // namespace tqtool

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer owns malloc; it reports every allocation to a hook instead.
namespace {
void onAllocate(const volatile void*, size_t) { count(); }
void onFree(const volatile void*) {}
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onAllocate, &onFree);
}  // namespace
#else
extern "C" {
void* malloc(size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
    count();
    return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
    count();
    return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    count();
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    count();
    void* p = __libc_memalign(a, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif
