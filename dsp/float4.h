// Four-lane single-precision vector: the one SIMD wrapper every engine uses.
// SSE and SSE2 only, so it compiles alike for i686 and x86-64. Lane 0 is the lowest float.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// For the inner steps of vector kernels: on i686 a step left out of line takes its vectors and
// the loop's running state through memory on every call.
#define TQ_ALWAYS_INLINE inline __attribute__((always_inline))

namespace tq {

struct float4 {
    __m128 v;

    float4() : v(_mm_setzero_ps()) {}
    float4(__m128 x) : v(x) {}  // NOLINT: implicit on purpose, intrinsics results flow in
    explicit float4(float x) : v(_mm_set1_ps(x)) {}
    // Lanes in memory order: a is lane 0.
    float4(float a, float b, float c, float d) : v(_mm_setr_ps(a, b, c, d)) {}

    static float4 zero() { return _mm_setzero_ps(); }
    static float4 load(const float* p) { return _mm_load_ps(p); }  // p 16-byte aligned
    static float4 loadu(const float* p) { return _mm_loadu_ps(p); }
    void store(float* p) const { _mm_store_ps(p, v); }  // p 16-byte aligned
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

// A vector constant read from memory by the instruction that uses it. In a loop short of
// registers (i686 has eight) a float4 built from a float is rebuilt at each use with a load and
// a shuffle; this is one operand. Declare it extern and give its value in a source file: a
// value the compiler can see is folded back into a built vector.
struct alignas(16) MemoryConstant {
    float lanes[4];
    float4 operator()() const { return float4::load(lanes); }
    // x in every lane.
    static constexpr MemoryConstant splat(float x) { return {{x, x, x, x}}; }
};

// Lane shuffles: lane i of the result is lane Ii of a.
template <int I0, int I1, int I2, int I3>
inline float4 shuffle(float4 a) {
    return _mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(I3, I2, I1, I0));
}

// Half moves: (a0, a1, b0, b1) and (a2, a3, b2, b3).
inline float4 lowHalves(float4 a, float4 b) { return _mm_movelh_ps(a, b); }
inline float4 highHalves(float4 a, float4 b) { return _mm_movehl_ps(b, a); }
// (a0, a1, b2, b3): the low half of a over b's upper half.
inline float4 keepUpper(float4 a, float4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)); }
// (a2, a3, b0, b1).
inline float4 upperThenLower(float4 a, float4 b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2)); }
// (a0, b0, a1, b1).
inline float4 interleaveLow(float4 a, float4 b) { return _mm_unpacklo_ps(a, b); }

// Rows a, b, c, d become the columns: afterwards a holds the old lanes 0, b the lanes 1 and so on.
inline void transpose(float4& a, float4& b, float4& c, float4& d) {
    const float4 ab01 = _mm_unpacklo_ps(a, b);
    const float4 cd01 = _mm_unpacklo_ps(c, d);
    const float4 ab23 = _mm_unpackhi_ps(a, b);
    const float4 cd23 = _mm_unpackhi_ps(c, d);
    a = lowHalves(ab01, cd01);
    b = highHalves(ab01, cd01);
    c = lowHalves(ab23, cd23);
    d = highHalves(ab23, cd23);
}

// Whether every lane of every value added is finite. x - x is +0 for a finite x and NaN for an
// infinity or a NaN; the lanes' bits are or-ed together, and a NaN's all-ones exponent and
// nonzero mantissa survive any or. A subtract and an or per vector, no branch, so it can ride
// along a sample loop and be asked once at the end; the or's one-cycle latency keeps it off the
// loop's critical path (an add there would chain three cycles per vector).
class FiniteCheck {
public:
    void add(float4 a) { sum_ = _mm_or_ps(sum_, a - a); }
    void add(float4 a, float4 b) { sum_ = _mm_or_ps(sum_, _mm_or_ps(a - a, b - b)); }
    void add(float a) { tail_ += a - a; }
    void add(float a, float b) { tail_ += (a - a) + (b - b); }
    bool allFinite() const { return moveMask(cmpEq(sum_, sum_)) == 0xF && tail_ == tail_; }

private:
    float4 sum_;
    float tail_ = 0.0f;
};

}  // namespace tq
