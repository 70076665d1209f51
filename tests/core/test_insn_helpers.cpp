#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/insn_helpers.h"

static const double INF = std::numeric_limits<double>::infinity();
static const double NAN_ = std::numeric_limits<double>::quiet_NaN();

// ---- Locked read-modify-write ----------------------------------------------

// A 4 GB guest window of its own: reserved whole, with one page committed
// below the device window and one at its start.
struct guest_lock : testing::Test {
    static constexpr guest_addr LOW = 0x1000;
    static constexpr guest_addr DEVICE = GUEST_LOCK_PLAIN_FROM;
    uint8_t* window = nullptr;
    uint8_t* saved_base = nullptr;

    void SetUp() override
    {
        window = (uint8_t*)VirtualAlloc(nullptr, 0x100000000ull, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(VirtualAlloc(window + LOW, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
        ASSERT_NE(VirtualAlloc(window + DEVICE, 0x1000, MEM_COMMIT, PAGE_READWRITE), nullptr);
        saved_base = guest_base;
        guest_base = window;
    }

    void TearDown() override
    {
        guest_base = saved_base;
        if (window)
            VirtualFree(window, 0, MEM_RELEASE);
    }
};

typedef uint32_t (*LockFn)(guest_addr, uint32_t);

struct LockCase {
    const char* name;
    LockFn fn;
    int width; // bytes
    uint32_t before, operand, after;
};

static const LockCase LOCK_CASES[] = {
    {"add8", [](guest_addr a, uint32_t v) { return guest_lock_add8(a, (uint8_t)v); }, 1, 0xFF, 1, 0},
    {"add16", [](guest_addr a, uint32_t v) { return guest_lock_add16(a, (uint16_t)v); }, 2, 0xFFFF, 2, 1},
    {"add32", [](guest_addr a, uint32_t v) { return guest_lock_add32(a, v); }, 4, 0xFFFFFFFF, 1, 0},
    {"add32 minus one", [](guest_addr a, uint32_t v) { return guest_lock_add32(a, v); }, 4, 5, 0xFFFFFFFF, 4},
    {"and8", [](guest_addr a, uint32_t v) { return guest_lock_and8(a, (uint8_t)v); }, 1, 0xF0, 0x3C, 0x30},
    {"and16", [](guest_addr a, uint32_t v) { return guest_lock_and16(a, (uint16_t)v); }, 2, 0xFFFF, 0x8001, 0x8001},
    {"and32", [](guest_addr a, uint32_t v) { return guest_lock_and32(a, v); }, 4, 0x12345678, 0xFFFF, 0x5678},
    {"or8", [](guest_addr a, uint32_t v) { return guest_lock_or8(a, (uint8_t)v); }, 1, 0x01, 0x80, 0x81},
    {"or16", [](guest_addr a, uint32_t v) { return guest_lock_or16(a, (uint16_t)v); }, 2, 0x8000, 0x0101, 0x8101},
    {"or32", [](guest_addr a, uint32_t v) { return guest_lock_or32(a, v); }, 4, 0x80000000, 1, 0x80000001},
    {"xor8", [](guest_addr a, uint32_t v) { return guest_lock_xor8(a, (uint8_t)v); }, 1, 0xFF, 0x0F, 0xF0},
    {"xor16", [](guest_addr a, uint32_t v) { return guest_lock_xor16(a, (uint16_t)v); }, 2, 0xAAAA, 0xFFFF, 0x5555},
    {"xor32", [](guest_addr a, uint32_t v) { return guest_lock_xor32(a, v); }, 4, 0xDEADBEEF, 0xFFFFFFFF, 0x21524110},
};

static uint32_t load_width(guest_addr a, int width)
{
    return width == 1 ? guest_ld8(a) : width == 2 ? guest_ld16(a) : guest_ld32(a);
}

static void store_width(guest_addr a, int width, uint32_t v)
{
    if (width == 1)
        guest_st8(a, (uint8_t)v);
    else if (width == 2)
        guest_st16(a, (uint16_t)v);
    else
        guest_st32(a, v);
}

// Same result on both sides of the device window, at aligned and unaligned
// offsets; the bytes around the operand stay untouched.
TEST_F(guest_lock, returns_previous_and_stores_new_value)
{
    for (const guest_addr page : {LOW, DEVICE}) {
        for (const guest_addr offset : {0x100u, 0x201u}) {
            for (const LockCase& c : LOCK_CASES) {
                SCOPED_TRACE(testing::Message() << c.name << " at 0x" << std::hex << page + offset);
                const guest_addr a = page + offset;
                guest_fill(a - 4, 0xA5, 12);
                store_width(a, c.width, c.before);
                EXPECT_EQ(c.fn(a, c.operand), c.before);
                EXPECT_EQ(load_width(a, c.width), c.after);
                EXPECT_EQ(guest_ld32(a - 4), 0xA5A5A5A5u);
                EXPECT_EQ(guest_ld8(a + (guest_addr)c.width), 0xA5);
            }
        }
    }
}

// Four host threads hammer shared guest words of every width. Lost updates
// would show as a wrong total, or as a thread finding its own bit changed by
// another thread's read-modify-write.
TEST_F(guest_lock, concurrent_updates_are_atomic)
{
    const int THREADS = 4, ROUNDS = 100000;
    const guest_addr W32 = LOW + 0x100, W16 = LOW + 0x104, W8 = LOW + 0x106, BITS = LOW + 0x108;
    guest_fill(LOW + 0x100, 0, 16);
    std::vector<int> lost(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            const uint32_t own = 1u << t, toggled = 0x100u << t;
            for (int i = 0; i < ROUNDS; i++) {
                guest_lock_add32(W32, 1);
                guest_lock_add16(W16, 1);
                guest_lock_add8(W8, 1);
                lost[t] += (guest_lock_or32(BITS, own) & own) != 0;
                lost[t] += (guest_lock_xor32(BITS, toggled) & toggled) != 0;
                lost[t] += (guest_lock_and32(BITS, ~own) & own) == 0;
                lost[t] += (guest_lock_xor32(BITS, toggled) & toggled) == 0;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    const uint32_t total = (uint32_t)THREADS * ROUNDS;
    EXPECT_EQ(guest_ld32(W32), total);
    EXPECT_EQ(guest_ld16(W16), (uint16_t)total);
    EXPECT_EQ(guest_ld8(W8), (uint8_t)total);
    EXPECT_EQ(guest_ld32(BITS), 0u);
    for (int t = 0; t < THREADS; t++)
        EXPECT_EQ(lost[t], 0) << "thread " << t;
}

// Which host instructions touch a page: the page starts inaccessible, each
// fault is logged (read or write, lock prefix or not) and the page is opened
// just enough for that access to go through when execution continues.
struct InsnTrapLog {
    uint8_t* page;
    int count;
    bool write[8];
    bool locked[8];
};
static InsnTrapLog insn_trap;

static LONG CALLBACK insn_trap_handler(EXCEPTION_POINTERS* ep)
{
    const EXCEPTION_RECORD* er = ep->ExceptionRecord;
    if (er->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || er->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const uintptr_t at = er->ExceptionInformation[1];
    if (at < (uintptr_t)insn_trap.page || at >= (uintptr_t)insn_trap.page + 0x1000 || insn_trap.count >= 8)
        return EXCEPTION_CONTINUE_SEARCH;
    const bool write = er->ExceptionInformation[0] == 1;
    bool locked = false;
    const uint8_t* ip = (const uint8_t*)er->ExceptionAddress;
    for (int i = 0; i < 15; i++) {
        const uint8_t b = ip[i];
        if (b == 0xF0)
            locked = true;
        else if (!(b == 0x66 || b == 0x67 || b == 0xF2 || b == 0xF3 || (b >= 0x40 && b <= 0x4F)))
            break;
    }
    insn_trap.write[insn_trap.count] = write;
    insn_trap.locked[insn_trap.count] = locked;
    insn_trap.count++;
    DWORD old;
    VirtualProtect(insn_trap.page, 0x1000, write ? PAGE_READWRITE : PAGE_READONLY, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// Device registers are trapped and decoded, so at and above the window the
// helper must use one plain load and one plain store; below it, a locked
// host instruction.
TEST_F(guest_lock, device_window_gets_plain_load_and_store)
{
    static const struct {
        guest_addr page;
        bool device;
    } cases[] = {{0x10000, false}, {GUEST_LOCK_PLAIN_FROM + 0x10000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page 0x" << std::hex << c.page);
        uint8_t* page = (uint8_t*)VirtualAlloc(guest_ptr(c.page), 0x1000, MEM_COMMIT, PAGE_READWRITE);
        ASSERT_NE(page, nullptr);
        guest_st32(c.page + 0x40, 0x10);
        DWORD old;
        ASSERT_TRUE(VirtualProtect(page, 0x1000, PAGE_NOACCESS, &old));
        insn_trap = {};
        insn_trap.page = page;
        void* handler = AddVectoredExceptionHandler(1, insn_trap_handler);
        ASSERT_NE(handler, nullptr);
        const uint32_t prev = guest_lock_or32(c.page + 0x40, 0x3);
        RemoveVectoredExceptionHandler(handler);
        EXPECT_EQ(prev, 0x10u);
        EXPECT_EQ(guest_ld32(c.page + 0x40), 0x13u);
        bool any_locked = false;
        for (int i = 0; i < insn_trap.count; i++)
            any_locked |= insn_trap.locked[i];
        if (c.device) {
            ASSERT_EQ(insn_trap.count, 2);
            EXPECT_FALSE(insn_trap.write[0]);
            EXPECT_TRUE(insn_trap.write[1]);
            EXPECT_FALSE(any_locked);
        } else {
            EXPECT_TRUE(any_locked);
        }
    }
}

// ---- x87 rounding to single precision --------------------------------------

TEST(x87_round_to_float, rounds_significand_and_keeps_exponent)
{
    static const struct {
        double x, expected;
    } cases[] = {
        {0.1, 0.10000000149011612},
        {1.0, 1.0},
        {1.0000000596046448, 1.0},                        // tie, to even
        {3.4028234663852886e38, 3.4028234663852886e38},   // largest float
        {1.1754943508222875e-38, 1.1754943508222875e-38}, // smallest normal float
        // Outside the float range: 24 significant bits, wide exponent.
        {1e39, 1.000000028875798e39},
        {-1e39, -1.000000028875798e39},
        {3.4028235677973366e38, 3.402823669209385e38}, // would be infinity as a float
        {1e-40, 9.999999744571597e-41},                // would be a float denormal
        {1.1754943508222874e-38, 1.1754943508222875e-38},
        {1e-310, 1.00000004889535e-310},
        {INF, INF},
        {-INF, -INF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x);
        EXPECT_EQ(x87_round_to_float(c.x), c.expected);
    }
    EXPECT_NE(x87_round_to_float(1e-40), (double)(float)1e-40);
    EXPECT_TRUE(std::isnan(x87_round_to_float(NAN_)));
    EXPECT_EQ(x87_round_to_float(0.0), 0.0);
    EXPECT_FALSE(std::signbit(x87_round_to_float(0.0)));
    EXPECT_TRUE(std::signbit(x87_round_to_float(-0.0)));
}

// ---- x87 trigonometry ------------------------------------------------------

TEST(x87_trig, range_check_sets_and_clears_c2)
{
    static const struct {
        double x;
        int result;
    } cases[] = {
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, 0},
        {1e300, 0},
        {9223372036854774784.0, 1},
        {INF, 1},
        {-INF, 1},
        {NAN_, 1},
        {1.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x);
        for (const uint32_t before : {0x4100u, 0x4500u}) {
            guest_cpu()->x87_status = before;
            EXPECT_EQ(x87_trig_range_check(c.x), c.result);
            EXPECT_EQ(guest_cpu()->x87_status, c.result ? 0x4100u : 0x4500u);
        }
    }
    guest_cpu()->x87_status = X87_SW_C3;
}

TEST(x87_trig, small_arguments_use_host_functions)
{
    for (const double x : {0.0, 0.5, -0.5, 0.7853981633974483, -0.7853981633974483}) {
        EXPECT_EQ(x87_fsin(x), std::sin(x)) << x;
        EXPECT_EQ(x87_sine(x), std::sin(x)) << x;
        EXPECT_EQ(x87_fcos(x), std::cos(x)) << x;
    }
    EXPECT_TRUE(std::isnan(x87_fsin(INF)));
    EXPECT_TRUE(std::isnan(x87_fcos(NAN_)));
}

// The correction for the x87's pi is below double resolution near 1 and
// visible for large arguments: results are those of sin and cos of x + d.
TEST(x87_trig, large_arguments_follow_the_x87_pi)
{
    EXPECT_EQ(x87_fsin(1.0), std::sin(1.0));
    EXPECT_EQ(x87_fcos(1.0), std::cos(1.0));
    for (const double x : {1e15, -1e15, 1e10, 12345.678}) {
        SCOPED_TRACE(testing::Message() << x);
        const double d = x * 1.2874146789751208e-21;
        const double s = std::sin(x) * std::cos(d) + std::cos(x) * std::sin(d);
        const double c = std::cos(x) * std::cos(d) - std::sin(x) * std::sin(d);
        EXPECT_NEAR(x87_fsin(x), s, 1e-15);
        EXPECT_NEAR(x87_fcos(x), c, 1e-15);
        EXPECT_EQ(x87_sine(x), x87_fsin(x));
        double rs = 0, rc = 0;
        x87_sincos_reduced(x, &rs, &rc);
        EXPECT_EQ(rs, x87_fsin(x));
        EXPECT_EQ(rc, x87_fcos(x));
    }
    EXPECT_GT(std::fabs(x87_fsin(1e15) - std::sin(1e15)), 1e-7);
    EXPECT_GT(std::fabs(x87_fcos(1e15) - std::cos(1e15)), 1e-7);
    EXPECT_GT(std::fabs(x87_fsin(1e10) - std::sin(1e10)), 1e-12);
    EXPECT_EQ(x87_fsin(-1e15), -x87_fsin(1e15));
    EXPECT_EQ(x87_fcos(-1e15), x87_fcos(1e15));
}

// ---- x87 loads, rounding, scaling, examination -----------------------------

TEST(x87_load_extended, converts_80_bit_values)
{
    static const struct {
        uint64_t mantissa;
        uint16_t se;
        double expected;
    } cases[] = {
        {0x8000000000000000ull, 0x3FFF, 1.0},
        {0x8000000000000000ull, 0xBFFF, -1.0},
        {0xC000000000000000ull, 0x4000, 3.0},
        {0xC90FDAA22168C235ull, 0x4000, 3.141592653589793},
        {0x8000000000000000ull, 0x3FFF - 1022, 2.2250738585072014e-308},
        {0x8000000000000000ull, 0x7FFE, INF}, // beyond the double range
        {0x8000000000000000ull, 0x0001, 0.0},
        {0x8000000000000000ull, 0x7FFF, INF},
        {0x8000000000000000ull, 0xFFFF, -INF},
        {0x0000000000000000ull, 0x7FFF, INF},
        {0, 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mantissa << " " << c.se);
        EXPECT_EQ(x87_load_extended(c.mantissa, c.se), c.expected);
    }
    EXPECT_TRUE(std::signbit(x87_load_extended(0, 0x8000)));
    EXPECT_TRUE(std::isnan(x87_load_extended(0xC000000000000000ull, 0x7FFF)));
    EXPECT_TRUE(std::isnan(x87_load_extended(0x8000000000000001ull, 0x7FFF)));
    EXPECT_TRUE(std::isnan(x87_load_extended(0x4000000000000000ull, 0xFFFF)));
}

TEST(x87_round_to_integer, follows_the_rounding_field)
{
    const uint16_t NEAREST = 0x037F, DOWN = 0x077F, UP = 0x0B7F, ZERO = 0x0F7F;
    static const struct {
        double x;
        uint16_t cw;
        double expected;
    } cases[] = {
        {2.5, NEAREST, 2.0},   {3.5, NEAREST, 4.0},   {-2.5, NEAREST, -2.0},
        {-3.5, NEAREST, -4.0}, {0.5, NEAREST, 0.0},   {2.6, NEAREST, 3.0},
        {2.4, NEAREST, 2.0},   {-2.6, NEAREST, -3.0}, {2.7, DOWN, 2.0},
        {-2.3, DOWN, -3.0},    {2.1, UP, 3.0},        {-2.9, UP, -2.0},
        {2.7, ZERO, 2.0},      {-2.7, ZERO, -2.0},    {4503599627370497.0, NEAREST, 4503599627370497.0},
        {INF, NEAREST, INF},   {-INF, DOWN, -INF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " cw " << std::hex << c.cw);
        EXPECT_EQ(x87_round_to_integer(c.x, c.cw), c.expected);
    }
    // A zero result keeps the sign of the operand.
    const struct {
        double x;
        uint16_t cw;
    } negative_zero[] = {{-0.4, NEAREST}, {-0.5, NEAREST}, {-0.5, UP}, {-0.7, ZERO}, {-0.0, DOWN}};
    for (const auto& z : negative_zero) {
        const double r = x87_round_to_integer(z.x, z.cw);
        EXPECT_EQ(r, 0.0) << z.x;
        EXPECT_TRUE(std::signbit(r)) << z.x;
    }
    EXPECT_FALSE(std::signbit(x87_round_to_integer(0.4, NEAREST)));
    EXPECT_TRUE(std::isnan(x87_round_to_integer(NAN_, NEAREST)));
}

TEST(x87_scale, scales_by_truncated_power_of_two)
{
    static const struct {
        double x, s, expected;
    } cases[] = {
        {1.0, 10000.0, INF}, // 2^4096
        {-1.0, 1e300, -INF}, {1.0, -10000.0, 0.0}, {1.5, 2.9, 6.0},
        {1.5, -1.9, 0.75},   {3.0, 0.0, 3.0},      {1.0, 1023.0, 8.98846567431158e307},
        {1.0, INF, INF},     {-2.0, INF, -INF},    {INF, 5.0, INF},
        {3.0, -INF, 0.0},    {0.0, -INF, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " by " << c.s);
        EXPECT_EQ(x87_scale(c.x, c.s), c.expected);
    }
    EXPECT_TRUE(std::signbit(x87_scale(-3.0, -INF)));
    EXPECT_TRUE(std::isnan(x87_scale(0.0, INF)));
    EXPECT_TRUE(std::isnan(x87_scale(-0.0, INF)));
    EXPECT_TRUE(std::isnan(x87_scale(INF, -INF)));
    EXPECT_TRUE(std::isnan(x87_scale(NAN_, 1.0)));
    EXPECT_TRUE(std::isnan(x87_scale(1.0, NAN_)));
}

TEST(x87_examine, classifies_with_sign)
{
    static const struct {
        double x;
        uint16_t expected;
    } cases[] = {
        {0.0, 0x4000},    {-0.0, 0x4200}, {1.0, 0x400},  {-1.0, 0x600}, {5e-324, 0x400},
        {-5e-324, 0x600}, {INF, 0x500},   {-INF, 0x700}, {NAN_, 0x100}, {-NAN_, 0x300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x87_examine(c.x), c.expected) << c.x;
}

// ---- SSE conversion --------------------------------------------------------

TEST(sse_convert_to_int32, rounds_by_mxcsr_and_saturates_to_indefinite)
{
    const uint32_t NEAREST = 0x1F80, DOWN = 0x3F80, UP = 0x5F80, ZERO = 0x7F80;
    const int32_t INDEFINITE = INT32_MIN;
    static const struct {
        double x;
        uint32_t mxcsr;
        int truncate;
        int32_t expected;
    } cases[] = {
        {-2.5, NEAREST, 0, -2},
        {2.5, NEAREST, 0, 2},
        {3.5, NEAREST, 0, 4},
        {2.5, DOWN, 0, 2},
        {-2.5, DOWN, 0, -3},
        {2.1, UP, 0, 3},
        {-2.9, ZERO, 0, -2},
        {-2.7, NEAREST, 1, -2},
        {2.7, UP, 1, 2},
        {2147483647.0, NEAREST, 0, INT32_MAX},
        {2147483647.4, NEAREST, 0, INT32_MAX},
        {2147483647.5, NEAREST, 0, INDEFINITE}, // rounds to 2^31
        {2147483647.9, NEAREST, 1, INT32_MAX},
        {2147483648.0, NEAREST, 0, INDEFINITE},
        {-2147483648.0, NEAREST, 0, INT32_MIN},
        {-2147483648.9, NEAREST, 1, INT32_MIN},
        {-2147483649.0, NEAREST, 0, INDEFINITE},
        {NAN_, NEAREST, 0, INDEFINITE},
        {NAN_, NEAREST, 1, INDEFINITE},
        {INF, NEAREST, 0, INDEFINITE},
        {-INF, ZERO, 1, INDEFINITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " mxcsr " << std::hex << c.mxcsr << " trunc " << c.truncate);
        EXPECT_EQ(sse_convert_to_int32(c.x, c.mxcsr, c.truncate), c.expected);
    }
}

// ---- Parity ----------------------------------------------------------------

TEST(guest_parity_flag, even_bit_count_of_low_byte)
{
    static const struct {
        uint32_t v, pf;
    } cases[] = {{0, 1}, {1, 0}, {3, 1}, {0x7F, 0}, {0xFF, 1}, {0x100, 1}, {0xFFFFFF01, 0}, {0x80000003, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(guest_parity_flag(c.v), c.pf) << std::hex << c.v;
    for (uint32_t v = 0; v < 256; v++)
        ASSERT_EQ(guest_parity_flag(v), (uint32_t)(__builtin_popcount(v) % 2 == 0)) << v;
}

// ---- MMX -------------------------------------------------------------------

static uint64_t lanes(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3)
{
    return (uint64_t)l0 | (uint64_t)l1 << 16 | (uint64_t)l2 << 32 | (uint64_t)l3 << 48;
}

static uint64_t dwords(int32_t lo, int32_t hi) { return (uint32_t)lo | (uint64_t)(uint32_t)hi << 32; }

TEST(mmx, lane_operations)
{
    static const struct {
        const char* name;
        uint64_t (*fn)(uint64_t, uint64_t);
        uint64_t a, b, expected;
    } cases[] = {
        // Wrap-around stays inside each lane.
        {"paddw", mmx_paddw, lanes(0x7FFF, 0xFFFF, 1, 0x8000), lanes(1, 1, 2, 0x8000), lanes(0x8000, 0, 3, 0)},
        {"psubw", mmx_psubw, lanes(0, 5, 0x8000, 1), lanes(1, 5, 1, 2), lanes(0xFFFF, 0, 0x7FFF, 0xFFFF)},
        {"pmullw", mmx_pmullw, lanes(0xFFFF, 300, 0x8000, 7), lanes(0xFFFF, 300, 2, 0xFFFD),
         lanes(1, 0x5F90, 0, 0xFFEB)},
        {"pmaddwd", mmx_pmaddwd, lanes(1, 2, 3, 4), lanes(5, 6, 7, 8), dwords(17, 53)},
        {"pmaddwd signed", mmx_pmaddwd, lanes(0xFFFF, 2, 0x8000, 0x7FFF), lanes(3, 0xFFFC, 1, 1), dwords(-11, -1)},
        {"pmaddwd wraps", mmx_pmaddwd, lanes(0x8000, 0x8000, 0, 0), lanes(0x8000, 0x8000, 0, 0), dwords(INT32_MIN, 0)},
        {"packssdw", mmx_packssdw, dwords(70000, -70000), dwords(5, -5), lanes(0x7FFF, 0x8000, 5, 0xFFFB)},
        {"packssdw bounds", mmx_packssdw, dwords(32767, -32768), dwords(32768, -32769),
         lanes(0x7FFF, 0x8000, 0x7FFF, 0x8000)},
        {"psrlw 0", mmx_psrlw, lanes(0x8001, 2, 3, 4), 0, lanes(0x8001, 2, 3, 4)},
        {"psrlw 1", mmx_psrlw, lanes(0x8001, 0xFFFF, 3, 1), 1, lanes(0x4000, 0x7FFF, 1, 0)},
        {"psrlw 15", mmx_psrlw, lanes(0x8000, 0x7FFF, 0xFFFF, 0), 15, lanes(1, 0, 1, 0)},
        {"psrlw 16", mmx_psrlw, lanes(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 16, 0},
        {"psrlw huge", mmx_psrlw, lanes(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), 0x100000000ull, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.a, c.b), c.expected) << c.name << std::hex << " got " << c.fn(c.a, c.b);
}
