#include "title/gfx/angles.h"

#include <cmath>
#include <cstring>

#include "runtime/core/insn_helpers.h"
#include "title/core/guest_locals.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

namespace {

double fr(double v) { return x87_round_to_float(v); }

// Every index the lookups form lies in 0 .. 0x4000.
float table(uint32_t i) { return guest_ldf32(GFX_SINE_TABLE + 4 * (i & 0x7FFF)); }

// Negation by the sign bit, so a negated 0.0 is -0.0.
float neg(float v) { return -v; }

// The angle of a radian value: scaled, biased, truncated by the C library's
// ftol and cut to the angle's width.
uint32_t angle_of(double t, double scale, uint32_t mask)
{
    t = fr(t * scale);
    t = fr(t * guest_ldf64(GFX_ANGLE_S));
    t = fr(t + guest_ldf64(GFX_ANGLE_B));
    guest_fpush(t);
    const uint32_t v = guest_call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER, {});
    return v & mask;
}

// fsin / fcos / fptan: an operand of magnitude 2^63 or more comes back as it is.
double x87_sin(double x) { return x87_trig_range_check(x) ? x87_fsin(x) : x; }
double x87_cos(double x) { return x87_trig_range_check(x) ? x87_fcos(x) : x; }
double x87_tan(double x)
{
    // TODO: with an unreducible operand the title's wrapper drops the operand
    // itself (fptan pushed no 1.0); the caller then finds what lay below it.
    // Returning the operand keeps the x87 stack balanced.
    if (!x87_trig_range_check(x))
        return x;
    return fr(x87_fsin(x) / x87_fcos(x));
}

} // namespace

float gfx_table_sin(uint32_t a)
{
    a &= 0xFFFF;
    switch (a & 0xC000) {
    case 0x0000:
        return table(a);
    case 0x4000:
        return table(0x8000 - a);
    case 0x8000:
        return neg(table(a & 0x3FFF));
    default:
        return neg(table(0x10000 - a));
    }
}

float gfx_table_cos(uint32_t a)
{
    a &= 0xFFFF;
    switch (a & 0xC000) {
    case 0x0000:
        return table(0x4000 - a);
    case 0x4000:
        return neg(table(a & 0x3FFF));
    case 0x8000:
        return neg(table(0xC000 - a));
    default:
        return table(a & 0x3FFF);
    }
}

GUEST_FUNCTION(gfx_angle_sin) { guest_fpush(gfx_table_sin(guest_arg32(0))); }
GUEST_FUNCTION(gfx_angle_cos) { guest_fpush(gfx_table_cos(guest_arg32(0))); }

GUEST_FUNCTION(gfx_angle_tan)
{
    const uint32_t a = guest_arg32(0) & 0xFFFF;
    const float radians = (float)fr((double)a * guest_ldf64(GFX_RADIANS_PER_UNIT));
    guest_fpush(x87_tan(radians));
}

GUEST_FUNCTION(gfx_angle_from_slope)
{
    const float x = guest_argf32(0);
    guest_cpu()->eax = angle_of(fr(std::atan((double)x)), guest_ldf64(GFX_ANGLE_A1), 0xFFFF);
}

GUEST_FUNCTION(gfx_angle_from_xy)
{
    const float y = guest_argf32(0), x = guest_argf32(1);
    guest_cpu()->eax = angle_of(fr(std::atan2((double)y, (double)x)), guest_ldf64(GFX_ANGLE_A1), 0xFFFF);
}

GUEST_FUNCTION(gfx_angle8_from_xy)
{
    const float y = guest_argf32(0), x = guest_argf32(1);
    guest_cpu()->eax = angle_of(fr(std::atan2((double)y, (double)x)), guest_ldf32(GFX_ANGLE_A8), 0xFF);
}

GUEST_FUNCTION(gfx_atanf) { guest_fpush(fr(std::atan2((double)guest_argf32(0), 1.0))); }

GUEST_FUNCTION(gfx_atan2f)
{
    const float y = guest_argf32(0), x = guest_argf32(1);
    guest_fpush(fr(std::atan2((double)y, (double)x)));
}

GUEST_FUNCTION(gfx_sinf) { guest_fpush(x87_sin(guest_argf32(0))); }
GUEST_FUNCTION(gfx_cosf) { guest_fpush(x87_cos(guest_argf32(0))); }
GUEST_FUNCTION(gfx_tanf) { guest_fpush(x87_tan(guest_argf32(0))); }
GUEST_FUNCTION(gfx_sqrtf) { guest_fpush(fr(std::sqrt((double)guest_argf32(0)))); }

GUEST_FUNCTION(gfx_floorf)
{
    const double x = guest_argf32(0);
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The library routine leaves its result on the x87 stack for our caller.
    guest_call_cdecl(gfn::guest_crt_floor, {(uint32_t)bits, (uint32_t)(bits >> 32)});
}

static void powf_body()
{
    const float a = guest_argf32(0), b = guest_argf32(1);
    guest_fpush(a);
    guest_fpush(b);
    // Takes both operands from the x87 stack and leaves the power there.
    guest_call(gfn::guest_crt_pow, GUEST_CONV_REGISTER, {});
}

GUEST_FUNCTION(gfx_powf) { powf_body(); }
GUEST_FUNCTION(gfx_powf_fwd) { powf_body(); }

GUEST_FUNCTION(gfx_vec3_normalize_length)
{
    const guest_addr v = guest_arg32(0);
    GuestLocals locals(16);
    const guest_addr a = locals.at(0);
    const double x = guest_ldf32(v), y = guest_ldf32(v + 4), z = guest_ldf32(v + 8);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(a + 4 * i, guest_ld32(v + 4 * i));
    guest_call_cdecl(gfx_vec3_normalize, {a});
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(v + 4 * i, guest_ld32(a + 4 * i));
    // z and y first, then x, as the title adds them.
    guest_fpush(fr(std::sqrt(fr(fr(x * x) + fr(fr(y * y) + fr(z * z))))));
}

GUEST_FUNCTION(rng_rand_int) { guest_cpu()->eax = guest_call_cdecl(gfn::guest_crt_rand); }

GUEST_FUNCTION(gfx_srand)
{
    const uint32_t seed = guest_arg32(0);
    guest_call_cdecl(gfn::guest_crt_srand, {seed});
}

GUEST_FUNCTION(gfx_rand_float)
{
    const uint32_t r = guest_call_cdecl(gfn::guest_crt_rand);
    guest_fpush(fr((double)(int32_t)r * guest_ldf32(GFX_RANDOM_SCALE)));
}

GUEST_MODULE_LIST(title_gfx_angle_functions, "title/gfx/angles", TITLE_GFX_ANGLE_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_angles_planned_functions, "title/gfx/angles", TITLE_GFX_ANGLE_PLANNED_FUNCTIONS);
