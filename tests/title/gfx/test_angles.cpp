#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "tests/kit/test_guest.h"
#include "title/gfx/angles.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/crt.h"

extern const GuestFunctionList title_sdk_crt_math_functions;

namespace {

constexpr double PI = 3.14159265358979323846;

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The C library's stand-ins run for real: ftol, rand and srand.
void build_table()
{
    const GuestFunctionList lists[] = {title_gfx_angle_functions, title_gfx_kernel_functions,
                                       title_sdk_crt_math_functions};
    ASSERT_EQ(dispatch_table_build(lists, 3), DISPATCH_OK);
}

// The quarter-wave table and the title's conversion constants.
void write_title_data(TestGuest& g)
{
    for (uint32_t i = 0; i < GFX_SINE_ENTRIES; i++)
        g.writef32(GFX_SINE_TABLE + 4 * i, (float)std::sin(2 * PI * i / 65536));
    guest_st64(GFX_ANGLE_A1, std::bit_cast<uint64_t>(1.0));
    guest_st64(GFX_ANGLE_S, std::bit_cast<uint64_t>(65536 / (2 * PI)));
    guest_st64(GFX_ANGLE_B, std::bit_cast<uint64_t>(0.25));
    g.writef32(GFX_ANGLE_A8, 1.0f / 256);
    guest_st64(GFX_RADIANS_PER_UNIT, std::bit_cast<uint64_t>(2 * PI / 65536));
    g.writef32(GFX_RANDOM_SCALE, 0.5f);
    g.writef32(GFX_KERNEL_Z2, 0.0f);
    g.writef32(GFX_KERNEL_K2, 1.0f);
}

double st0_call(TestGuest& g, GuestEntry f, std::initializer_list<uint32_t> args)
{
    g.call_cdecl(f, args);
    return guest_fpop();
}

double st0_call(TestGuest& g, guest_host_fn f, std::initializer_list<uint32_t> args)
{
    g.call_cdecl(f, args);
    return guest_fpop();
}

} // namespace

TEST(title_gfx_angles, table_sine_and_cosine_by_quadrant)
{
    TestGuest g;
    build_table();
    write_title_data(g);
    static const struct {
        uint32_t angle;
        double sin, cos;
        bool sin_negative_zero, cos_negative_zero;
    } cases[] = {
        {0x0000, 0.0, 1.0, false, false},
        {0x4000, 1.0, -0.0, false, true},
        {0x8000, -0.0, -1.0, true, false},
        {0xC000, -1.0, 0.0, false, false},
        {0x12000, std::sqrt(0.5), std::sqrt(0.5), false, false},
        {0x2000, std::sqrt(0.5), std::sqrt(0.5), false, false},
    };
    for (const auto& c : cases) {
        const double s = st0_call(g, gfn::gfx_angle_sin, {c.angle});
        const double k = st0_call(g, gfn::gfx_angle_cos, {c.angle});
        EXPECT_NEAR(s, c.sin, 1e-6) << std::hex << c.angle;
        EXPECT_NEAR(k, c.cos, 1e-6) << std::hex << c.angle;
        EXPECT_EQ(std::signbit(s), c.sin_negative_zero || c.sin < 0) << std::hex << c.angle;
        EXPECT_EQ(std::signbit(k), c.cos_negative_zero || c.cos < 0) << std::hex << c.angle;
    }
    // Mirrored indices: exact equality, every angle of the turn.
    for (uint32_t k = 1; k < 0x4000; k++) {
        ASSERT_EQ(gfx_table_sin(0x4000 - k), gfx_table_sin(0x4000 + k)) << k;
        ASSERT_EQ(gfx_table_sin(0x10000 - k), -gfx_table_sin(k)) << k;
        ASSERT_EQ(gfx_table_cos(k), gfx_table_sin(0x4000 + k)) << k;
    }
}

TEST(title_gfx_angles, angles_from_directions)
{
    TestGuest g;
    build_table();
    write_title_data(g);
    // The bias 0.25 keeps exact quarter turns clear of the truncation edge.
    static const struct {
        float y, x;
        uint32_t a16, a8;
    } cases[] = {
        {0, 1, 0, 0},         {1, 0, 0x4000, 0x40},
        {1, 1, 0x2000, 0x20}, {-1, 0, 0xC001, 0xC1}, // -16383.75 truncates toward zero to -16383, kept as its low bits
        {-1e-6f, 1, 0, 0},    {0, -1, 0x8000, 0x80},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.call_cdecl(gfn::gfx_angle_from_xy, {fbits(c.y), fbits(c.x)}), c.a16) << c.y << "," << c.x;
        EXPECT_EQ(g.call_cdecl(gfn::gfx_angle8_from_xy, {fbits(c.y), fbits(c.x)}), c.a8) << c.y << "," << c.x;
    }
    EXPECT_EQ(g.call_cdecl(gfx_angle_from_slope, {fbits(1)}), 0x2000u);
    guest_st64(GFX_ANGLE_B, std::bit_cast<uint64_t>(-1.5)); // -1.5 truncates to -1
    EXPECT_EQ(g.call_cdecl(gfn::gfx_angle_from_xy, {fbits(0), fbits(1)}), 0xFFFFu);
    EXPECT_EQ(g.call_cdecl(gfn::gfx_angle8_from_xy, {fbits(0), fbits(1)}), 0xFFu);
}
TEST(title_gfx_angles, x87_wrappers_and_normalise_length)
{
    TestGuest g;
    build_table();
    write_title_data(g);
    const uint32_t top = guest_cpu()->x87_top;
    EXPECT_NEAR(st0_call(g, gfn::gfx_sinf, {fbits(0.5f)}), std::sin(0.5), 1e-7);
    EXPECT_NEAR(st0_call(g, gfx_cosf, {fbits(0.5f)}), std::cos(0.5), 1e-7);
    EXPECT_NEAR(st0_call(g, gfx_tanf, {fbits(0.5f)}), std::tan(0.5), 1e-6);
    EXPECT_NEAR(st0_call(g, gfn::gfx_atanf, {fbits(1.0f)}), PI / 4, 1e-7);
    EXPECT_NEAR(st0_call(g, gfx_atan2f, {fbits(1.0f), fbits(-1.0f)}), 3 * PI / 4, 1e-7);
    EXPECT_EQ(st0_call(g, gfx_sqrtf, {fbits(2.25f)}), 1.5);
    EXPECT_NEAR(st0_call(g, gfx_angle_tan, {0x12000}), 1.0, 1e-6);
    // Beyond the x87's reduction range the operand comes back unchanged.
    const float huge = 1e19f;
    EXPECT_EQ(st0_call(g, gfn::gfx_sinf, {fbits(huge)}), (double)huge);
    EXPECT_EQ(st0_call(g, gfx_cosf, {fbits(-huge)}), -(double)huge);

    const guest_addr v = g.alloc(16);
    g.write_tablef32(v, {3, 4, 0});
    EXPECT_EQ(st0_call(g, gfn::gfx_vec3_normalize_length, {v}), 5.0);
    EXPECT_NEAR(guest_ldf32(v), 0.6f, 1e-7);
    EXPECT_NEAR(guest_ldf32(v + 4), 0.8f, 1e-7);
    g.write_tablef32(v, {NAN, 0, 0});
    EXPECT_TRUE(std::isnan(st0_call(g, gfn::gfx_vec3_normalize_length, {v})));
    EXPECT_EQ(guest_cpu()->x87_top, top) << "every wrapper leaves exactly one value";
}

TEST(title_gfx_angles, random_numbers_through_the_c_library)
{
    TestGuest g;
    build_table();
    write_title_data(g);
    g.call_cdecl(gfx_srand, {1});
    EXPECT_EQ(g.call_cdecl(gfn::rng_rand_int), 41u);
    EXPECT_EQ(st0_call(g, gfn::gfx_rand_float, {}), 18467 * 0.5);
    g.call_cdecl(gfx_srand, {1});
    EXPECT_EQ(g.call_cdecl(gfn::rng_rand_int), 41u);
}
