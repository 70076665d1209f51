#include "title/core/x87_math.h"

#include <cmath>
#include <limits>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/insn_helpers.h"

double title_x87_round(double x) { return (guest_cpu()->x87_control & 0x300) == 0 ? x87_round_to_float(x) : x; }

int32_t title_x87_trunc32(double x) { return sse_convert_to_int32(x, 0x1F80, 1); }

int16_t title_x87_trunc16(double x)
{
    if (!(x > -32769.0 && x < 32768.0))
        return INT16_MIN;
    return (int16_t)x;
}

float title_x87_to_f32(double x)
{
    // Halfway between the largest float and the next power of two rounds up.
    constexpr double OVERFLOW_AT = 0x1.ffffffp127;
    if (std::fabs(x) >= OVERFLOW_AT)
        return std::copysign(std::numeric_limits<float>::infinity(), (float)(x > 0 ? 1 : -1));
    return (float)x;
}

double title_x87_div(double a, double b)
{
    if (b != 0 || std::isnan(b))
        return a / b;
    if (a == 0 || std::isnan(a))
        return std::numeric_limits<double>::quiet_NaN();
    const bool negative = std::signbit(a) != std::signbit(b);
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}
