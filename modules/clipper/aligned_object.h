// Construction and destruction of objects in 16-byte aligned storage: the engine's
// records hold float4 members and must never land on an 8-byte boundary (32-bit heaps).
#pragma once

#include <new>
#include <utility>

#include "float4.h"

namespace tq {
namespace clipper {

template <class T, class... Args>
T* newAligned(Args&&... args) {
    void* p = alignedAlloc(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void deleteAligned(T* p) {
    if (p) {
        p->~T();
        alignedFree(p);
    }
}

}  // namespace clipper
}  // namespace tq
