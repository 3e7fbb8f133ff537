// The shared toolbox: lane moves, the transpose, the finite check, bit copies, the per-rate table
// registry, the delay line and aligned allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "aligned.h"
#include "delay_line.h"
#include "float4.h"
#include "float_bits.h"
#include "rate_table_registry.h"

namespace {

using tq::float4;

struct Lanes {
    float v[4];
};

// Copies the four lanes into a plain array, lane 0 first, so tests can compare them one at a time.
Lanes lanesOf(float4 x) {
    Lanes l;
    x.storeu(l.v);
    return l;
}

void expectLanes(float4 x, float a, float b, float c, float d) {
    const Lanes l = lanesOf(x);
    EXPECT_EQ(l.v[0], a);
    EXPECT_EQ(l.v[1], b);
    EXPECT_EQ(l.v[2], c);
    EXPECT_EQ(l.v[3], d);
}

// With a = 1..4 and b = 5..8, each move's expected lanes show which inputs it takes, e.g.
// keepUpper keeps lanes 0 and 1 of a and lanes 2 and 3 of b, and shuffle<2,3,0,1> puts lanes 2 and
// 3 first.
TEST(LaneMoves, EachTakesTheLanesItNames) {
    const float4 a(1.0f, 2.0f, 3.0f, 4.0f), b(5.0f, 6.0f, 7.0f, 8.0f);
    struct Case {
        const char* name;
        float4 got;
        float want[4];
    };
    const Case cases[] = {
        {"lowHalves", tq::lowHalves(a, b), {1, 2, 5, 6}},
        {"highHalves", tq::highHalves(a, b), {3, 4, 7, 8}},
        {"keepUpper", tq::keepUpper(a, b), {1, 2, 7, 8}},
        {"upperThenLower", tq::upperThenLower(a, b), {3, 4, 5, 6}},
        {"interleaveLow", tq::interleaveLow(a, b), {1, 5, 2, 6}},
        {"swapPairs", tq::shuffle<2, 3, 0, 1>(a), {3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectLanes(c.got, c.want[0], c.want[1], c.want[2], c.want[3]);
    }
}

TEST(LaneMoves, MovesKeepEveryBitOfTheLanes) {
    // NaN payloads, signed zero and subnormals pass unchanged: the moves never do arithmetic.
    const std::uint32_t patterns[4] = {0x7FC01234u, 0x80000000u, 0x00000001u, 0xFF800000u};
    float f[4];
    for (int i = 0; i < 4; ++i) f[i] = tq::bitsFloat(patterns[i]);
    const float4 a = float4::loadu(f);
    // lowHalves(a, a) gives a0 a1 a0 a1 and highHalves(a, a) gives a2 a3 a2 a3, and upperThenLower
    // of the two gives a0 a1 a2 a3; the chain rebuilds a, so any bit change comes from a move
    // itself.
    const Lanes l = lanesOf(tq::upperThenLower(tq::lowHalves(a, a), tq::highHalves(a, a)));
    const std::uint32_t want[4] = {patterns[0], patterns[1], patterns[2], patterns[3]};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tq::floatBits(l.v[i]), want[i]) << "lane " << i;
}

// Row i starts as 10i + lane, so after the transpose row i lane j must be 10j + i, e.g. r1 becomes
// 1, 11, 21, 31; a second transpose restores r2 to 20..23.
TEST(Transpose, RowsBecomeColumnsAndTwiceIsIdentity) {
    float4 r0(0, 1, 2, 3), r1(10, 11, 12, 13), r2(20, 21, 22, 23), r3(30, 31, 32, 33);
    tq::transpose(r0, r1, r2, r3);
    const float4 rows[4] = {r0, r1, r2, r3};
    for (int i = 0; i < 4; ++i) {
        const Lanes l = lanesOf(rows[i]);
        for (int j = 0; j < 4; ++j) EXPECT_EQ(l.v[j], 10.0f * j + i) << "row " << i << " lane " << j;
    }
    tq::transpose(r0, r1, r2, r3);
    expectLanes(r2, 20, 21, 22, 23);
}

// The finite values include both signs of zero and of the largest float, the smallest normal and
// subnormal floats, and a tiny normal value.
const float kFiniteValues[] = {0.0f, -0.0f, 1.0f, -3.5f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, 1e-30f};
const float kNonFiniteValues[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};

// Each value goes in through all four add forms: one float4, two float4s, two floats and one
// float; a check with nothing added counts as finite.
TEST(FiniteCheck, FiniteValuesInEveryLanePass) {
    tq::FiniteCheck check;
    EXPECT_TRUE(check.allFinite());
    for (float v : kFiniteValues) {
        check.add(float4(v, -v, v, 1.0f));
        check.add(float4(v), float4(-v));
        check.add(v, -v);
        check.add(v);
    }
    // FLT_MAX - FLT_MAX is 0: the differences never overflow.
    EXPECT_TRUE(check.allFinite());
}

// Each non-finite value is tried in each lane and through each add form, with FLT_MAX added before
// and -FLT_MAX and 5 after, so a later finite add must not clear the failure; forms 2 and 3 pass
// only f[lane], as floats.
TEST(FiniteCheck, OneNonFiniteValueAnywhereFails) {
    for (float bad : kNonFiniteValues) {
        for (int lane = 0; lane < 4; ++lane) {
            for (int form = 0; form < 4; ++form) {
                float f[4] = {1.0f, FLT_MAX, -2.0f, 0.0f};
                f[lane] = bad;
                const float4 x = float4::loadu(f);
                tq::FiniteCheck check;
                check.add(float4(FLT_MAX));
                if (form == 0) check.add(x);
                if (form == 1) check.add(float4(1.0f), x);
                if (form == 2) check.add(float4::zero(), float4::zero()), check.add(0.5f, f[lane]);
                if (form == 3) check.add(f[lane]);
                check.add(float4(-FLT_MAX), float4(5.0f));
                EXPECT_FALSE(check.allFinite()) << "value " << bad << " lane " << lane << " form " << form;
            }
        }
    }
}

// Each pair is checked both ways: value to bits, and bits to float and back to the same bits.
TEST(FloatBits, KnownPatternsBothWays) {
    struct Case {
        float value;
        std::uint32_t bits;
    };
    const Case cases[] = {{1.0f, 0x3F800000u},    {2.0f, 0x40000000u},
                          {-0.0f, 0x80000000u},   {FLT_TRUE_MIN, 0x00000001u},
                          {FLT_MAX, 0x7F7FFFFFu}, {std::numeric_limits<float>::infinity(), 0x7F800000u}};
    for (const Case& c : cases) {
        EXPECT_EQ(tq::floatBits(c.value), c.bits) << c.value;
        EXPECT_EQ(tq::floatBits(tq::bitsFloat(c.bits)), c.bits);
    }
    // A NaN keeps its payload through the round trip.
    EXPECT_EQ(tq::floatBits(tq::bitsFloat(0x7FC0ABCDu)), 0x7FC0ABCDu);
    EXPECT_TRUE(std::isnan(tq::bitsFloat(0xFFC00001u)));
}

// serial records the order in which tables were made, starting at 1, so a test can tell whether
// find returned an old table or made a new one.
struct Table {
    float rate;
    int serial;
};

// The first pass makes serials 1 to 5 in order; the reversed second pass must return the same
// pointers with made still 5, so a NaN rate finds its own table again and -0 and 0 each keep their
// own.
TEST(RateTableRegistry, OneTablePerRateMadeOnce) {
    tq::RateTableRegistry<Table> registry;
    int made = 0;
    auto maker = [&made](float rate) {
        return [&made, rate] { return std::unique_ptr<Table>(new Table{rate, ++made}); };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float rates[] = {88200.0f, 96000.0f, nan, -0.0f, 0.0f};
    const Table* first[5];
    for (int i = 0; i < 5; ++i) {
        first[i] = registry.find(rates[i], maker(rates[i]));
        ASSERT_NE(first[i], nullptr);
        EXPECT_EQ(first[i]->serial, i + 1);
    }
    // Asked again, in another order: the same tables, none made anew (0 and -0 are two keys).
    for (int i = 4; i >= 0; --i) EXPECT_EQ(registry.find(rates[i], maker(rates[i])), first[i]) << i;
    EXPECT_EQ(made, 5);
}

// A maker that returns null makes find return null and stores nothing; the next find makes serial
// 7, and a later null maker is not used because that table already exists.
TEST(RateTableRegistry, FailedMakeGivesNullAndALaterRequestTriesAgain) {
    tq::RateTableRegistry<Table> registry;
    EXPECT_EQ(registry.find(44100.0f, [] { return std::unique_ptr<Table>(); }), nullptr);
    const Table* t = registry.find(44100.0f, [] { return std::unique_ptr<Table>(new Table{44100.0f, 7}); });
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->serial, 7);
    EXPECT_EQ(registry.find(44100.0f, [] { return std::unique_ptr<Table>(); }), t);
}

// All eight threads spin on go so their first find calls overlap; the maker must run once and
// every thread must get the same table.
TEST(RateTableRegistry, ConcurrentFirstRequestsShareOneTable) {
    tq::RateTableRegistry<Table> registry;
    constexpr int kThreads = 8;
    std::atomic<int> made{0};
    std::atomic<bool> go{false};
    std::vector<const Table*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            got[i] = registry.find(48000.0f, [&made] { return std::unique_ptr<Table>(new Table{48000.0f, ++made}); });
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(made.load(), 1);
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(got[i], got[0]) << i;
    ASSERT_NE(got[0], nullptr);
    EXPECT_EQ(got[0]->serial, 1);
}

// Asking for 0 or fewer samples still gives a length of 1; allocate zeroes the samples and sets
// the position to 0, and the 3.0 left in the last sample checks that the next allocate zeroes
// again.
TEST(DelayLine, AllocateClearRelease) {
    tq::DelayLine line;
    EXPECT_EQ(line.length(), 0);
    EXPECT_EQ(line.data(), nullptr);
    struct Case {
        int asked, length;
    };
    for (const Case c : {Case{7, 7}, Case{1, 1}, Case{0, 1}, Case{-5, 1}, Case{1000, 1000}}) {
        SCOPED_TRACE(c.asked);
        ASSERT_TRUE(line.allocate(c.asked));
        ASSERT_EQ(line.length(), c.length);
        EXPECT_EQ(line.position(), 0);
        for (int i = 0; i < c.length; ++i) ASSERT_EQ(line.data()[i], 0.0f) << i;
        for (int i = 0; i < c.length; ++i) line.data()[i] = static_cast<float>(i + 1);
        line.setPosition(c.length - 1);
        line.clear();  // the samples only: the head stays
        ASSERT_EQ(line.length(), c.length);
        EXPECT_EQ(line.position(), c.length - 1);
        for (int i = 0; i < c.length; ++i) ASSERT_EQ(line.data()[i], 0.0f) << i;
        line.data()[c.length - 1] = 3.0f;  // a reallocation starts from zeros again
    }
    line.release();
    EXPECT_EQ(line.length(), 0);
    EXPECT_EQ(line.position(), 0);
    EXPECT_EQ(line.data(), nullptr);
    line.clear();  // an empty line clears nothing
}

// Held needs 16-byte alignment for its float4, and new (std::nothrow) Held goes through whatever
// allocation Aligned16 supplies.
struct alignas(16) Held : tq::Aligned16 {
    float4 v;
    char pad;
};

// The sizes include odd sizes and sizes just below, at and above 16; alignedFree takes nullptr,
// and each of 16 Held objects must land on a 16-byte boundary.
TEST(AlignedAlloc, SixteenByteAlignedForEverySize) {
    for (std::size_t bytes : {1u, 4u, 15u, 16u, 17u, 100u, 4096u}) {
        void* p = tq::alignedAlloc(bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << bytes;
        tq::alignedFree(p);
    }
    tq::alignedFree(nullptr);
    std::vector<std::unique_ptr<Held>> held;
    for (int i = 0; i < 16; ++i) {
        held.emplace_back(new (std::nothrow) Held);
        ASSERT_NE(held.back(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held.back().get()) % 16, 0u);
    }
}

}  // namespace
