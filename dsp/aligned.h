// Class-level 16-byte alignment for records that hold float4 members: plain new only
// guarantees 8 bytes on i686. `new T` throws std::bad_alloc when memory runs out,
// `new (std::nothrow) T` gives null.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "float4.h"

namespace tq {

// 16-byte aligned allocation; null when memory runs out.
inline void* alignedAlloc(std::size_t bytes) {
#if defined(_WIN32)
    return _aligned_malloc(bytes, 16);
#else
    void* p = nullptr;
    return posix_memalign(&p, 16, bytes) == 0 ? p : nullptr;
#endif
}
inline void alignedFree(void* p) {
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

struct Aligned16 {
    static void* operator new(std::size_t bytes) {
        void* p = alignedAlloc(bytes);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return alignedAlloc(bytes); }
    static void operator delete(void* p) noexcept { alignedFree(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { alignedFree(p); }
};

}  // namespace tq
