// Host helpers for the guest instructions that translated code does not
// carry out inline: locked read-modify-writes, the x87 operations whose
// console results differ from plain host double arithmetic, the SSE
// float-to-integer conversion, the parity flag and a few MMX lane operations.
//
// Each helper takes host values (guest register contents) and returns a host
// value; translated code stores the result where the guest instruction puts
// it. Only the locked helpers touch guest memory and only
// x87_trig_range_check touches the calling thread's register record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/core/guest_mem.h"

// ---- Locked read-modify-write ----------------------------------------------
//
// Below this guest address a locked helper is one atomic operation towards
// every host thread. At and above it (GPU register window, device windows,
// flash) it is a plain load and a plain store of the operand's width: device
// registers are trapped and decoded, and are never touched with locked host
// instructions; the device models serialise their registers themselves.
enum : guest_addr {
    GUEST_LOCK_PLAIN_FROM = 0xFD000000u
};

// Each returns the previous value of the guest operand, zero-extended; the
// new value is previous OP operand (add wraps at the operand width).
//
// The operand is naturally aligned in every locked access the guest makes.
// An unaligned one still works: the host pointer goes to the compiler's
// atomic builtins, which on x86-64 become lock-prefixed instructions, and
// those are atomic on any alignment (a split across cache lines is slow).
uint32_t guest_lock_add8(guest_addr a, uint8_t v);
uint32_t guest_lock_add16(guest_addr a, uint16_t v);
uint32_t guest_lock_add32(guest_addr a, uint32_t v);
uint32_t guest_lock_and8(guest_addr a, uint8_t v);
uint32_t guest_lock_and16(guest_addr a, uint16_t v);
uint32_t guest_lock_and32(guest_addr a, uint32_t v);
uint32_t guest_lock_or8(guest_addr a, uint8_t v);
uint32_t guest_lock_or16(guest_addr a, uint16_t v);
uint32_t guest_lock_or32(guest_addr a, uint32_t v);
uint32_t guest_lock_xor8(guest_addr a, uint8_t v);
uint32_t guest_lock_xor16(guest_addr a, uint16_t v);
uint32_t guest_lock_xor32(guest_addr a, uint32_t v);

// ---- x87 -------------------------------------------------------------------

// Bit patterns of the smallest normal float (2^-126) and the largest float,
// as doubles. Positive doubles order like their bit patterns.
enum : uint64_t {
    X87_FLT_NORMAL_MIN_BITS = 0x3810000000000000ull,
    X87_FLT_MAX_BITS = 0x47EFFFFFE0000000ull,
};
static_assert(std::bit_cast<double>(X87_FLT_NORMAL_MIN_BITS) == 1.1754943508222875e-38);
static_assert(std::bit_cast<double>(X87_FLT_MAX_BITS) == 3.4028234663852886e38);

// The rare half of x87_round_to_float: zero, NaN, infinity and magnitudes
// outside the normal float range.
double x87_round_to_float_outside(double x);

// Rounds an x87 result to single precision, as the x87's precision control
// does when the guest control word selects it. Inside the normal float range
// this is the float round trip. Outside it only the significand is rounded:
// the x87 register keeps its wide exponent, so the value neither flushes to
// a float denormal or zero nor overflows to infinity.
// Inline because close to four thousand translated functions call it after
// each arithmetic step; the common path is one unsigned range test.
inline double x87_round_to_float(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7FFFFFFFFFFFFFFFull;
    if (bits - X87_FLT_NORMAL_MIN_BITS <= X87_FLT_MAX_BITS - X87_FLT_NORMAL_MIN_BITS)
        return (double)(float)x;
    return x87_round_to_float_outside(x);
}

// Operand test of translated fsin, fcos, fsincos and fptan. A finite operand
// of magnitude 2^63 or more cannot be reduced: sets C2 in the guest x87
// status word and returns 0 (the instruction leaves its operand unchanged).
// Otherwise clears C2 and returns 1.
int x87_trig_range_check(double x);

// Sine and cosine as the console's x87 computes them for |x| > pi/4: its
// internal pi makes them those of x + x * 1.2874146789751208e-21.
void x87_sincos_reduced(double x, double* sine, double* cosine);
double x87_fsin(double x);
double x87_fcos(double x);
// Same result as x87_fsin; one translated function calls it by this name.
double x87_sine(double x);

// An 80-bit extended value (64-bit mantissa with explicit integer bit; sign
// and 15-bit exponent) as a double.
double x87_load_extended(uint64_t mantissa, uint16_t sign_exponent);

// frndint under the rounding field (bits 10-11) of the x87 control word.
double x87_round_to_integer(double x, uint16_t control_word);

// fscale: x * 2^trunc(s), with the x87's infinity and NaN cases.
double x87_scale(double x, double s);

// fxam: class bits (C0 0x100 NaN, C0|C2 0x500 infinity, C3 0x4000 zero,
// C2 0x400 any other value) OR C1 0x200 when the sign bit is set.
uint16_t x87_examine(double x);

// ---- SSE, flags, MMX -------------------------------------------------------

// cvtsd2si / cvttsd2si and the single-precision forms: rounds by the MXCSR
// rounding field (bits 13-14), or toward zero when truncate is non-zero.
// NaN and values out of range give the integer indefinite 0x80000000.
int32_t sse_convert_to_int32(double x, uint32_t mxcsr, int truncate);

// x86 parity flag of a result: 1 when its low byte has an even bit count.
uint32_t guest_parity_flag(uint32_t v);

// MMX on four 16-bit lanes, lane 0 in bits 0-15.
uint64_t mmx_packssdw(uint64_t a, uint64_t b);
uint64_t mmx_paddw(uint64_t a, uint64_t b);
uint64_t mmx_pmaddwd(uint64_t a, uint64_t b);
uint64_t mmx_pmullw(uint64_t a, uint64_t b);
uint64_t mmx_psrlw(uint64_t a, uint64_t count);
uint64_t mmx_psubw(uint64_t a, uint64_t b);
