// Conversions, maths and the random generator of the title's C runtime.
#include <cmath>
#include <cstdint>

#include "title/sdk/crt.h"

uint64_t crt_ftol(double x)
{
    // The runtime switches the x87 to truncation for one integer store and
    // puts the caller's control word back, so the rounding mode never shows.
    static constexpr double TWO_63 = 9223372036854775808.0;
    if (!(std::fabs(x) < TWO_63)) return CRT_FTOL_INDEFINITE; // NaN fails the compare too
    return (uint64_t)(int64_t)std::trunc(x);
}

int64_t crt_alldiv(int64_t dividend, int64_t divisor)
{
    if (divisor == 0) return 0;
    if (divisor == -1) return (int64_t)(0 - (uint64_t)dividend); // INT64_MIN stays itself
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
