// Class-level allocation on 16-byte boundaries for records that hold tq::float4 members:
// plain new only guarantees 8 on i686.
#pragma once

#include <cstddef>
#include <new>

#include "float4.h"

namespace tq {

struct Aligned16 {
    static void* operator new(std::size_t bytes) {
        void* p = alignedAlloc(bytes);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept { alignedFree(p); }
};

}  // namespace tq
