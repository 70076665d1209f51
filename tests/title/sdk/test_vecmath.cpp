// The vector-maths routines against a reference table (double-precision
// references, compared at single precision), a singular inverse included.
#include <cmath>
#include <cstring>

#include "tests/kit/title/title_kit.h"
#include "title/sdk/sdk_plan.h"
#include "title/sdk/vecmath.h"

namespace {

uint32_t bits(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

void put(guest_addr a, std::initializer_list<float> v)
{
    uint32_t i = 0;
    for (float f : v)
        guest_stf32(a + 4 * i++, f);
}

void expect_near(guest_addr a, std::initializer_list<double> want, double tol = 1e-5)
{
    uint32_t i = 0;
    for (double w : want) {
        EXPECT_NEAR(guest_ldf32(a + 4 * i), w, tol * (1 + std::fabs(w))) << "element " << i;
        i++;
    }
}

const std::initializer_list<float> M_A = {1, 2, 0, 0, 0, 1, 0, 0, 3, 0, 2, 0, 4, 5, 6, 1};
const std::initializer_list<float> M_B = {2, 0, 0, 0, 1, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(VecMath, products_transpose_and_transforms)
{
    TitleGuest g;
    const guest_addr a = g.alloc(64), b = g.alloc(64), out = g.alloc(64), v = g.alloc(16);
    put(a, M_A);
    put(b, M_B);
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_matrix_multiply, {out, a, b}), out);
    expect_near(out, {4, 6, 0, 0, 1, 3, 0, 0, 6, 0, 2, 0, 13, 15, 6, 1});
    // In place: out = out x b.
    put(out, M_A);
    g.call_stdcall(gfn::sdk_xgmath_matrix_multiply, {out, out, b});
    expect_near(out, {4, 6, 0, 0, 1, 3, 0, 0, 6, 0, 2, 0, 13, 15, 6, 1});
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_matrix_transpose, {out, a}), out);
    expect_near(out, {1, 0, 3, 4, 2, 1, 0, 5, 0, 0, 2, 6, 0, 0, 0, 1});
    // Row vector times matrix: translation counts for the 4-vector only.
    put(v, {1, 1, 1, 1});
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_vec4_transform, {out, v, a}), out);
    expect_near(out, {8, 8, 8, 1});
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_vec3_transform_normal, {out, v, a}), out);
    expect_near(out, {4, 3, 2});
    put(v, {3, 0, 4});
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_normalize, {v, v}), v);
    expect_near(v, {0.6, 0, 0.8});
    put(v, {0, 0, 0});
    g.call_stdcall(gfn::sdk_xgmath_normalize, {out, v});
    expect_near(out, {0, 0, 0});
}

TEST(VecMath, inverse_and_the_singular_case)
{
    TitleGuest g;
    const guest_addr m = g.alloc(64), out = g.alloc(64), det = g.alloc(4), check = g.alloc(64);
    put(m, M_A);
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_matrix_inverse, {out, det, m}), out);
    EXPECT_NEAR(guest_ldf32(det), 2.0, 1e-6);
    g.call_stdcall(gfn::sdk_xgmath_matrix_multiply, {check, m, out});
    expect_near(check, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A null determinant pointer is allowed.
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_matrix_inverse, {out, 0, m}), out);
    // Singular (two equal rows) and a scale so small that 1/det overflows:
    // 0 and nothing written.
    static const std::initializer_list<float> singular[] = {
        {1, 2, 3, 0, 1, 2, 3, 0, 0, 0, 1, 0, 0, 0, 0, 1},
        {1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1e-13f, 0, 0, 0, 0, 1},
    };
    for (const auto& s : singular) {
        put(m, s);
        for (uint32_t i = 0; i < 16; i++)
            guest_st32(out + 4 * i, 0x7F7F7F7F);
        guest_st32(det, 0x7F7F7F7F);
        EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_matrix_inverse, {out, det, m}), 0u);
        EXPECT_EQ(guest_ld32(out), 0x7F7F7F7Fu);
        EXPECT_EQ(guest_ld32(out + 60), 0x7F7F7F7Fu);
        EXPECT_EQ(guest_ld32(det), 0x7F7F7F7Fu);
    }
}

TEST(VecMath, look_at_and_perspective_are_left_handed)
{
    TitleGuest g;
    const guest_addr out = g.alloc(64), eye = g.alloc(12), at = g.alloc(12), up = g.alloc(12), p = g.alloc(16),
                     r = g.alloc(16);
    put(eye, {0, 0, -10});
    put(at, {0, 0, 0});
    put(up, {0, 1, 0});
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_look_at, {out, eye, at, up}), out);
    expect_near(out, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1});
    // From the side: the target lies straight ahead (+z) at distance 5.
    put(eye, {5, 0, 0});
    g.call_stdcall(gfn::sdk_xgmath_look_at, {out, eye, at, up});
    put(p, {0, 0, 0, 1});
    g.call_stdcall(gfn::sdk_xgmath_vec4_transform, {r, p, out});
    expect_near(r, {0, 0, 5, 1});
    const float fov = 1.5707964f;
    EXPECT_EQ(g.call_stdcall(gfn::sdk_xgmath_perspective, {out, bits(fov), bits(2.0f), bits(1.0f), bits(101.0f)}), out);
    expect_near(out, {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01, 1, 0, 0, -1.01, 0});
}
