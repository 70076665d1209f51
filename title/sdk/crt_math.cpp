// Conversions, maths and the random generator of the title's C runtime.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "title/sdk/crt.h"

uint64_t crt_ftol(double x)
{
    // The runtime switches the x87 to truncation for one integer store and
    // puts the caller's control word back, so the rounding mode never shows.
    static constexpr double TWO_63 = 9223372036854775808.0;
    if (!(std::fabs(x) < TWO_63))
        return CRT_FTOL_INDEFINITE; // NaN fails the compare too
    return (uint64_t)(int64_t)std::trunc(x);
}

int64_t crt_alldiv(int64_t dividend, int64_t divisor)
{
    if (divisor == 0)
        return 0;
    if (divisor == -1)
        return (int64_t)(0 - (uint64_t)dividend); // INT64_MIN stays itself
    return dividend / divisor;
}

double crt_floor(double x) { return std::floor(x); }

double crt_pow(double base, double exponent) { return std::pow(base, exponent); }

static thread_local uint32_t crt_rand_state = 1;

void crt_srand(uint32_t seed) { crt_rand_state = seed; }

uint32_t crt_rand()
{
    crt_rand_state = crt_rand_state * CRT_RAND_MULTIPLIER + CRT_RAND_INCREMENT;
    return (crt_rand_state >> 16) & CRT_RAND_MAX;
}

// ---- Guest entries ----------------------------------------------------------------------

#define TITLE_SDK_CRT_MATH_FUNCTIONS(FN) \
    FN(guest_crt_ftol, REGISTER, 0)      \
    FN(guest_crt_alldiv, STDCALL, 4)     \
    FN(guest_crt_floor, CDECL, 2)        \
    FN(guest_crt_math_c, CDECL, 2)       \
    FN(guest_crt_pow, REGISTER, 0)       \
    FN(guest_crt_pow_pair, REGISTER, 0)  \
    FN(guest_crt_rand, CDECL, 0)         \
    FN(guest_crt_srand, CDECL, 1)

static double crt_arg_double(int i)
{
    const uint64_t bits = (uint64_t)guest_arg32(i) | (uint64_t)guest_arg32(i + 1) << 32;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

GUEST_FUNCTION(guest_crt_ftol)
{
    const uint64_t r = crt_ftol(guest_fpop());
    GuestCpuState* c = guest_cpu();
    c->eax = (uint32_t)r;
    c->edx = (uint32_t)(r >> 32);
}

GUEST_FUNCTION(guest_crt_alldiv)
{
    const int64_t dividend = (int64_t)((uint64_t)guest_arg32(0) | (uint64_t)guest_arg32(1) << 32);
    const int64_t divisor = (int64_t)((uint64_t)guest_arg32(2) | (uint64_t)guest_arg32(3) << 32);
    const uint64_t q = (uint64_t)crt_alldiv(dividend, divisor);
    GuestCpuState* c = guest_cpu();
    c->eax = (uint32_t)q;
    c->edx = (uint32_t)(q >> 32);
}

GUEST_FUNCTION(guest_crt_floor)
{
    const double x = crt_arg_double(0);
    guest_fpush(crt_floor(x));
}

// The object display transform snaps positions to whole units through this
// routine and truncates the result; floor is the runtime's one double-to-
// double routine besides pow. TODO: confirm against its call site in the image.
GUEST_FUNCTION(guest_crt_math_c)
{
    const double x = crt_arg_double(0);
    guest_fpush(crt_floor(x));
}

static void crt_pow_on_x87()
{
    const double exponent = guest_fpop();
    const double base = guest_fpop();
    guest_fpush(crt_pow(base, exponent));
}

GUEST_FUNCTION(guest_crt_pow) { crt_pow_on_x87(); }

GUEST_FUNCTION(guest_crt_pow_pair) { crt_pow_on_x87(); }

GUEST_FUNCTION(guest_crt_rand) { guest_cpu()->eax = crt_rand(); }

GUEST_FUNCTION(guest_crt_srand)
{
    const uint32_t seed = guest_arg32(0);
    crt_srand(seed);
}

GUEST_MODULE_LIST(title_sdk_crt_math_functions, "title/sdk/crt_math", TITLE_SDK_CRT_MATH_FUNCTIONS);
