#include "runtime/core/insn_helpers.h"

#include <cmath>
#include <limits>

#include "runtime/core/guest_cpu.h"

// ---- Locked read-modify-write ----------------------------------------------

enum InsnRmwOp {
    INSN_RMW_ADD,
    INSN_RMW_AND,
    INSN_RMW_OR,
    INSN_RMW_XOR
};

template <InsnRmwOp OP, typename T> static inline T insn_rmw_apply(T old, T v)
{
    switch (OP) {
    case INSN_RMW_ADD:
        return (T)(old + v);
    case INSN_RMW_AND:
        return (T)(old & v);
    case INSN_RMW_OR:
        return (T)(old | v);
    case INSN_RMW_XOR:
        return (T)(old ^ v);
    }
    return old;
}

// The fetch builtins return the value they replaced. For and, or and xor
// whose result is used the compiler emits a load and a lock cmpxchg loop
// that retries with the value the failed exchange returned; add is one
// lock xadd.
template <InsnRmwOp OP, typename T> static inline uint32_t insn_lock_rmw(guest_addr a, T v)
{
    T* p = reinterpret_cast<T*>(guest_ptr(a));
    if (a < GUEST_LOCK_PLAIN_FROM) {
        switch (OP) {
        case INSN_RMW_ADD:
            return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
        case INSN_RMW_AND:
            return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
        case INSN_RMW_OR:
            return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
        case INSN_RMW_XOR:
            return __atomic_fetch_xor(p, v, __ATOMIC_SEQ_CST);
        }
    }
    // Device registers: exactly one plain load and one plain store of the
    // operand's width, never a memory-operand read-modify-write, so the
    // trapped-access decoder sees two simple moves.
    volatile T* vp = p;
    const T old = *vp;
    *vp = insn_rmw_apply<OP>(old, v);
    return old;
}

uint32_t guest_lock_add8(guest_addr a, uint8_t v) { return insn_lock_rmw<INSN_RMW_ADD>(a, v); }
uint32_t guest_lock_add16(guest_addr a, uint16_t v) { return insn_lock_rmw<INSN_RMW_ADD>(a, v); }
uint32_t guest_lock_add32(guest_addr a, uint32_t v) { return insn_lock_rmw<INSN_RMW_ADD>(a, v); }
uint32_t guest_lock_and8(guest_addr a, uint8_t v) { return insn_lock_rmw<INSN_RMW_AND>(a, v); }
uint32_t guest_lock_and16(guest_addr a, uint16_t v) { return insn_lock_rmw<INSN_RMW_AND>(a, v); }
uint32_t guest_lock_and32(guest_addr a, uint32_t v) { return insn_lock_rmw<INSN_RMW_AND>(a, v); }
uint32_t guest_lock_or8(guest_addr a, uint8_t v) { return insn_lock_rmw<INSN_RMW_OR>(a, v); }
uint32_t guest_lock_or16(guest_addr a, uint16_t v) { return insn_lock_rmw<INSN_RMW_OR>(a, v); }
uint32_t guest_lock_or32(guest_addr a, uint32_t v) { return insn_lock_rmw<INSN_RMW_OR>(a, v); }
uint32_t guest_lock_xor8(guest_addr a, uint8_t v) { return insn_lock_rmw<INSN_RMW_XOR>(a, v); }
uint32_t guest_lock_xor16(guest_addr a, uint16_t v) { return insn_lock_rmw<INSN_RMW_XOR>(a, v); }
uint32_t guest_lock_xor32(guest_addr a, uint32_t v) { return insn_lock_rmw<INSN_RMW_XOR>(a, v); }

// ---- x87 -------------------------------------------------------------------

// The x87's default NaN (real indefinite) has the sign bit set.
static const double INSN_X87_INDEFINITE = -std::numeric_limits<double>::quiet_NaN();

double x87_round_to_float_outside(double x)
{
    if (x == 0.0 || !std::isfinite(x))
        return (double)(float)x;
    int e = 0;
    const double m = std::frexp(x, &e);
    return std::ldexp((double)(float)m, e);
}

int x87_trig_range_check(double x)
{
    GuestCpuState* c = guest_cpu();
    if (std::isfinite(x) && std::fabs(x) >= 9223372036854775808.0) {
        c->x87_status |= X87_SW_C2;
        return 0;
    }
    c->x87_status &= ~(uint32_t)X87_SW_C2;
    return 1;
}

// Relative error of the x87's internal pi, as seen in its reduced results.
static const double INSN_X87_PI_ERROR = 1.2874146789751208e-21;
static const double INSN_PI_4 = 0.7853981633974483;

void x87_sincos_reduced(double x, double* sine, double* cosine)
{
    const double s = std::sin(x);
    const double c = std::cos(x);
    const double d = x * INSN_X87_PI_ERROR;
    double sin_d = d;
    double one_minus_cos_d = 0.0;
    // Below 2^-26, sin d = d and cos d = 1 exactly in double.
    if (std::fabs(d) >= 1.4901161193847656e-8) {
        sin_d = std::sin(d);
        const double h = std::sin(d / 2);
        one_minus_cos_d = 2 * h * h;
    }
    *sine = s + c * sin_d - s * one_minus_cos_d;
    *cosine = c - (c * one_minus_cos_d + s * sin_d);
}

static bool insn_x87_needs_reduction(double x) { return std::isfinite(x) && std::fabs(x) > INSN_PI_4; }

double x87_fsin(double x)
{
    if (!insn_x87_needs_reduction(x))
        return std::sin(x);
    double s, c;
    x87_sincos_reduced(x, &s, &c);
    return s;
}

double x87_fcos(double x)
{
    if (!insn_x87_needs_reduction(x))
        return std::cos(x);
    double s, c;
    x87_sincos_reduced(x, &s, &c);
    return c;
}

double x87_sine(double x) { return x87_fsin(x); }

double x87_load_extended(uint64_t mantissa, uint16_t sign_exponent)
{
    const int exponent = sign_exponent & 0x7FFF;
    double v;
    if (exponent == 0x7FFF) {
        // Bit 63 is the explicit integer bit; any fraction bit makes a NaN.
        v = (mantissa & 0x7FFFFFFFFFFFFFFFull) ? std::numeric_limits<double>::quiet_NaN()
                                               : std::numeric_limits<double>::infinity();
    } else {
        // Bias 16383 plus the 63 fraction bits of the mantissa.
        v = std::ldexp((double)mantissa, exponent - 16446);
    }
    return (sign_exponent & 0x8000) ? -v : v;
}

// Rounds finite x to an integral value: 0 nearest-even, 1 down, 2 up, 3
// toward zero (the x87 control word's and the MXCSR's encoding). Done by
// hand so the host's own rounding mode never matters.
static double insn_round_by_mode(double x, uint32_t mode)
{
    double r;
    switch (mode & 3) {
    case 1:
        r = std::floor(x);
        break;
    case 2:
        r = std::ceil(x);
        break;
    case 3:
        r = std::trunc(x);
        break;
    default: {
        r = std::floor(x);
        const double frac = x - r;
        if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0))
            r += 1.0;
        break;
    }
    }
    return r == 0.0 ? std::copysign(0.0, x) : r;
}

double x87_round_to_integer(double x, uint16_t control_word)
{
    if (!std::isfinite(x))
        return x;
    return insn_round_by_mode(x, (uint32_t)control_word >> 10);
}

double x87_scale(double x, double s)
{
    if (std::isnan(x) || std::isnan(s))
        return x + s;
    if (std::isinf(s)) {
        if (s > 0)
            return x == 0.0 ? INSN_X87_INDEFINITE : std::copysign(std::numeric_limits<double>::infinity(), x);
        return std::isinf(x) ? INSN_X87_INDEFINITE : std::copysign(0.0, x);
    }
    // Any shift beyond 4096 already leaves the double range, and the clamp
    // keeps the conversion to int defined.
    int n;
    if (s > 4096.0)
        n = 4096;
    else if (s < -4096.0)
        n = -4096;
    else
        n = (int)s;
    return std::ldexp(x, n);
}

uint16_t x87_examine(double x)
{
    uint16_t cc;
    if (std::isnan(x))
        cc = 0x100;
    else if (std::isinf(x))
        cc = 0x500;
    else if (x == 0.0)
        cc = 0x4000;
    else
        cc = 0x400; // a double denormal is a normal extended value
    if (std::signbit(x))
        cc |= 0x200;
    return cc;
}

// ---- SSE, flags, MMX -------------------------------------------------------

int32_t sse_convert_to_int32(double x, uint32_t mxcsr, int truncate)
{
    if (!std::isfinite(x))
        return INT32_MIN;
    const double r = truncate ? std::trunc(x) : insn_round_by_mode(x, mxcsr >> 13);
    if (r >= -2147483648.0 && r <= 2147483647.0)
        return (int32_t)r;
    return INT32_MIN; // the x86 integer indefinite
}

uint32_t guest_parity_flag(uint32_t v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return ~v & 1u;
}

static inline int32_t insn_lane16s(uint64_t v, int i) { return (int16_t)(uint16_t)(v >> (16 * i)); }
static inline uint32_t insn_lane16(uint64_t v, int i) { return (uint16_t)(v >> (16 * i)); }
static inline uint64_t insn_put16(uint32_t lane, int i) { return (uint64_t)(uint16_t)lane << (16 * i); }

static inline uint32_t insn_saturate16(int32_t v)
{
    if (v > 32767)
        return 0x7FFF;
    if (v < -32768)
        return 0x8000;
    return (uint16_t)v;
}

uint64_t mmx_packssdw(uint64_t a, uint64_t b)
{
    return insn_put16(insn_saturate16((int32_t)(uint32_t)a), 0) |
           insn_put16(insn_saturate16((int32_t)(uint32_t)(a >> 32)), 1) |
           insn_put16(insn_saturate16((int32_t)(uint32_t)b), 2) |
           insn_put16(insn_saturate16((int32_t)(uint32_t)(b >> 32)), 3);
}

uint64_t mmx_paddw(uint64_t a, uint64_t b)
{
    uint64_t r = 0;
    for (int i = 0; i < 4; i++)
        r |= insn_put16(insn_lane16(a, i) + insn_lane16(b, i), i);
    return r;
}

uint64_t mmx_psubw(uint64_t a, uint64_t b)
{
    uint64_t r = 0;
    for (int i = 0; i < 4; i++)
        r |= insn_put16(insn_lane16(a, i) - insn_lane16(b, i), i);
    return r;
}

uint64_t mmx_pmullw(uint64_t a, uint64_t b)
{
    uint64_t r = 0;
    for (int i = 0; i < 4; i++)
        r |= insn_put16(insn_lane16(a, i) * insn_lane16(b, i), i);
    return r;
}

// Each pair sum wraps: two products of -32768 * -32768 give 0x80000000.
uint64_t mmx_pmaddwd(uint64_t a, uint64_t b)
{
    const uint32_t lo =
        (uint32_t)(insn_lane16s(a, 0) * insn_lane16s(b, 0)) + (uint32_t)(insn_lane16s(a, 1) * insn_lane16s(b, 1));
    const uint32_t hi =
        (uint32_t)(insn_lane16s(a, 2) * insn_lane16s(b, 2)) + (uint32_t)(insn_lane16s(a, 3) * insn_lane16s(b, 3));
    return ((uint64_t)hi << 32) | lo;
}

uint64_t mmx_psrlw(uint64_t a, uint64_t count)
{
    if (count > 15)
        return 0;
    uint64_t r = 0;
    for (int i = 0; i < 4; i++)
        r |= insn_put16(insn_lane16(a, i) >> count, i);
    return r;
}
