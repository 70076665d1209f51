#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/gfx/vec_kernels.h"

namespace {

constexpr float PI_2 = 1.57079632679489662f;

void build_table() { ASSERT_EQ(dispatch_table_build(&title_gfx_kernel_functions, 1), DISPATCH_OK); }

uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The title's constants: no shortcut angle in reach, zero guard 0, numerator 1.
void write_constants(TestGuest& g, float z1 = 1000.0f, float k1 = 1.0f)
{
    g.writef32(GFX_KERNEL_Z1, z1);
    g.writef32(GFX_KERNEL_K1, k1);
    g.writef32(GFX_KERNEL_Z2, 0.0f);
    g.writef32(GFX_KERNEL_K2, 1.0f);
}

guest_addr matrix(TestGuest& g, std::initializer_list<float> e)
{
    const guest_addr m = g.alloc(64);
    g.write_tablef32(m, e);
    return m;
}

std::vector<float> read(guest_addr a, int n)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; i++)
        v[i] = guest_ldf32(a + 4 * i);
    return v;
}

void expect_near(const std::vector<float>& got, const std::vector<float>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " element " << i;
}

const std::initializer_list<float> IDENTITY = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST(title_gfx_kernels, rotations_follow_the_left_handed_row_convention)
{
    TestGuest g;
    build_table();
    write_constants(g);
    static const struct {
        guest_host_fn fn;
        std::vector<float> rows; // rows 0-2 of the 3 x 3 part after a quarter turn of identity
    } cases[] = {
        {gfx_matrix_rotate_x, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {gfx_matrix_rotate_y, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {gfx_matrix_rotate_z, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        // Column 3 and the translation row hold markers that must stay.
        const guest_addr m = matrix(g, {1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 10, 11, 12, 13});
        g.call_cdecl(c.fn, {m, fbits(PI_2)});
        const std::vector<float> e = read(m, 16);
        expect_near({e[0], e[1], e[2], e[4], e[5], e[6], e[8], e[9], e[10]}, c.rows, "rotation");
        expect_near({e[3], e[7], e[11], e[12], e[13], e[14], e[15]}, {7, 8, 9, 10, 11, 12, 13}, "untouched");
    }
    // rotate_xyz from identity equals set_rotation_xyz.
    const guest_addr a = matrix(g, IDENTITY), b = matrix(g, IDENTITY);
    g.call_cdecl(gfx_matrix_rotate_xyz, {a, fbits(0.3f), fbits(-1.1f), fbits(2.0f)});
    EXPECT_EQ(g.call_cdecl(gfx_matrix_set_rotation_xyz, {b, fbits(0.3f), fbits(-1.1f), fbits(2.0f)}), b);
    expect_near(read(b, 16), read(a, 16), "set_rotation_xyz");
}

TEST(title_gfx_kernels, vector_rotation_shortcut_takes_no_sine)
{
    TestGuest g;
    build_table();
    write_constants(g, 0.5f, 3.0f);
    const guest_addr v = g.alloc(16);
    g.write_tablef32(v, {1, 2, 4});
    g.call_cdecl(gfx_vec3_rotate_z, {v, fbits(0.5f)}); // the shortcut angle: x and y times K1
    expect_near(read(v, 3), {3, 6, 4}, "shortcut");
    g.call_cdecl(gfx_vec3_rotate_x, {v, fbits(PI_2)}); // (x, -z, y)
    expect_near(read(v, 3), {3, -4, 6}, "rotate x");
}

TEST(title_gfx_kernels, products_scale_and_translation)
{
    TestGuest g;
    build_table();
    write_constants(g);
    // a.b applies a first: translate then scale doubles the translation.
    const guest_addr t = matrix(g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    const guest_addr s = matrix(g, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    const guest_addr out = g.alloc(64);
    g.call_cdecl(gfx_matrix_mul4, {out, t, s});
    expect_near(read(out, 16), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}, "mul4");

    // mul3_inplace and scale leave column 3 and row 3 alone.
    const guest_addr m = matrix(g, {1, 2, 3, 91, 4, 5, 6, 92, 7, 8, 9, 93, 94, 95, 96, 97});
    g.call_cdecl(gfx_matrix_scale_kernel, {m, fbits(2), fbits(1), fbits(1)});
    expect_near(read(m, 16), {2, 2, 3, 91, 8, 5, 6, 92, 14, 8, 9, 93, 94, 95, 96, 97}, "scale");

    // The vector 4 transform adds the translation row.
    const guest_addr v = g.alloc(16), r = g.alloc(16);
    g.write_tablef32(v, {1, 1, 1, 1});
    g.call_cdecl(gfx_vec4_transform, {r, v, t});
    expect_near(read(r, 4), {2, 3, 4, 1}, "vec4");

    const guest_addr id = g.alloc(64);
    g.write_tablef32(id, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    g.call_cdecl(gfx_matrix_identity_translate, {id, fbits(5), fbits(6), fbits(7)});
    expect_near(read(id, 16), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, "identity_translate");
    EXPECT_EQ(g.call_cdecl(gfx_matrix_set_translation, {id, fbits(-1), fbits(-2), fbits(-3)}), id);
    expect_near(read(id, 16), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, "set_translation");
}

TEST(title_gfx_kernels, inverse_affine_undoes_scaled_rows)
{
    TestGuest g;
    build_table();
    write_constants(g);
    const guest_addr m = matrix(g, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 0, 0, 1});
    const guest_addr out = g.alloc(64);
    EXPECT_EQ(g.call_cdecl(gfx_matrix_inverse_affine, {out, m}), out);
    expect_near(read(out, 16), {0.5f, 0, 0, 0, 0, 1 / 3.0f, 0, 0, 0, 0, 0.25f, 0, -5, 0, 0, 1}, "inverse");
}

TEST(title_gfx_kernels, zero_guards_of_normalise_and_project)
{
    TestGuest g;
    build_table();
    write_constants(g);
    static const struct {
        std::vector<float> v;
        uint32_t result;
        std::vector<float> after;
    } norm[] = {
        {{3, 4, 0}, 1, {0.6f, 0.8f, 0}},
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{0, -2, 0}, 1, {0, -1, 0}},
    };
    for (const auto& c : norm) {
        const guest_addr v = g.alloc(16);
        g.write_tablef32(v, {c.v[0], c.v[1], c.v[2]});
        EXPECT_EQ(g.call_cdecl(gfx_vec3_normalize, {v}), c.result);
        expect_near(read(v, 3), c.after, "normalise");
    }
    // W = 2 divides x, y, z and keeps W; a matrix giving W = 0 zeroes all four.
    const guest_addr p = g.alloc(16), out = g.alloc(16);
    g.write_tablef32(p, {2, 4, 6});
    const guest_addr w2 = matrix(g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    EXPECT_EQ(g.call_cdecl(gfx_point_project_kernel, {out, p, w2}), 1u);
    expect_near(read(out, 4), {1, 2, 3, 2}, "project");
    const guest_addr w0 = matrix(g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(g.call_cdecl(gfx_point_project_kernel, {out, p, w0}), 0u);
    expect_near(read(out, 4), {0, 0, 0, 0}, "project w 0");
}
