// Four-lane single-precision vector: the one SIMD wrapper every engine uses.
// SSE and SSE2 only, so it compiles alike for i686 and x86-64. Lane 0 is the lowest float.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tq {

struct float4 {
    __m128 v;

    float4() : v(_mm_setzero_ps()) {}
    float4(__m128 x) : v(x) {}  // NOLINT: implicit on purpose, intrinsics results flow in
    explicit float4(float x) : v(_mm_set1_ps(x)) {}
    // Lanes in memory order: a is lane 0.
    float4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}

    static float4 zero() { return _mm_setzero_ps(); }
    static float4 load(const float* p) { return _mm_load_ps(p); }    // p 16-byte aligned
    static float4 loadu(const float* p) { return _mm_loadu_ps(p); }
    void store(float* p) const { _mm_store_ps(p, v); }                // p 16-byte aligned
    void storeu(float* p) const { _mm_storeu_ps(p, v); }

    float lane(int i) const {
        alignas(16) float t[4];
        _mm_store_ps(t, v);
        return t[i & 3];
    }
    float first() const { return _mm_cvtss_f32(v); }

    operator __m128() const { return v; }  // NOLINT
};

inline float4 operator+(float4 a, float4 b) { return _mm_add_ps(a, b); }
inline float4 operator-(float4 a, float4 b) { return _mm_sub_ps(a, b); }
inline float4 operator*(float4 a, float4 b) { return _mm_mul_ps(a, b); }
inline float4 operator/(float4 a, float4 b) { return _mm_div_ps(a, b); }
inline float4 operator-(float4 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
inline float4& operator+=(float4& a, float4 b) { return a = a + b; }
inline float4& operator-=(float4& a, float4 b) { return a = a - b; }
inline float4& operator*=(float4& a, float4 b) { return a = a * b; }

inline float4 min(float4 a, float4 b) { return _mm_min_ps(a, b); }
inline float4 max(float4 a, float4 b) { return _mm_max_ps(a, b); }
inline float4 abs(float4 a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
inline float4 sqrt(float4 a) { return _mm_sqrt_ps(a); }
// The processor's approximations (relative error below 1.5 * 2^-12), as the engines specify.
inline float4 rcpApprox(float4 a) { return _mm_rcp_ps(a); }
inline float4 rsqrtApprox(float4 a) { return _mm_rsqrt_ps(a); }

// Bitwise operations and lane masks (all ones where a comparison holds).
inline float4 operator&(float4 a, float4 b) { return _mm_and_ps(a, b); }
inline float4 operator|(float4 a, float4 b) { return _mm_or_ps(a, b); }
inline float4 operator^(float4 a, float4 b) { return _mm_xor_ps(a, b); }
inline float4 andNot(float4 mask, float4 b) { return _mm_andnot_ps(mask, b); }  // ~mask & b
inline float4 cmpLt(float4 a, float4 b) { return _mm_cmplt_ps(a, b); }
inline float4 cmpLe(float4 a, float4 b) { return _mm_cmple_ps(a, b); }
inline float4 cmpGt(float4 a, float4 b) { return _mm_cmpgt_ps(a, b); }
inline float4 cmpGe(float4 a, float4 b) { return _mm_cmpge_ps(a, b); }
inline float4 cmpEq(float4 a, float4 b) { return _mm_cmpeq_ps(a, b); }
inline float4 select(float4 mask, float4 a, float4 b) { return (mask & a) | andNot(mask, b); }
inline int moveMask(float4 a) { return _mm_movemask_ps(a); }

// Lane shuffles: lane i of the result is lane Ii of a.
template <int I0, int I1, int I2, int I3>
inline float4 shuffle(float4 a) {
    return _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(I3, I2, I1, I0));
}

// 16-byte aligned allocation for state records that hold float4 members.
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

}  // namespace tq
