#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/title/gfx/xgmath_fakes.h"
#include "tests/kit/test_guest.h"
#include "title/gfx/matrix_stack.h"
#include "title/gfx/vec_kernels.h"

namespace {

constexpr double PI = 3.14159265358979323846;

uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

void build_table()
{
    const GuestFunctionList lists[] = {title_gfx_matrix_stack_functions, title_gfx_kernel_functions};
    ASSERT_EQ(dispatch_table_build(lists, 2), DISPATCH_OK);
}

std::vector<float> read(guest_addr a, int n = 16)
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

// A stack of 64 entries, slot 0 current and filled with its number marker.
struct Stack {
    TestGuest g;
    guest_addr base = 0;
    explicit Stack(uint32_t capacity = 64)
    {
        build_table();
        base = g.alloc(64 * capacity);
        g.call_cdecl(gfx_matrix_stack_init, {base, capacity});
        g.call_cdecl(gfx_matrix_slot_select, {0});
        g.writef32(GFX_KERNEL_Z1, 1000.0f);
        g.writef32(GFX_KERNEL_Z2, 0.0f);
        g.writef32(GFX_KERNEL_K2, 1.0f);
        guest_st64(GFX_RADIANS_PER_UNIT, std::bit_cast<uint64_t>(2 * PI / 65536));
    }
    void set_current(float first)
    {
        for (uint32_t i = 0; i < 16; i++)
            g.writef32(MATRIX_SLOTS + 4 * i, first + (float)i);
    }
    int32_t depth() { return (int32_t)guest_ld32(MATRIX_STACK_DEPTH); }
};

} // namespace

TEST(title_gfx_matrix_stack, push_until_full_keeps_the_latest_attempt)
{
    Stack s;
    for (int i = 0; i < 63; i++) {
        s.set_current((float)(100 * i));
        EXPECT_EQ(s.g.call_cdecl(gfn::gfx_matrix_push, {0}), 1u) << i;
    }
    s.set_current(9000);
    EXPECT_EQ(s.g.call_cdecl(gfn::gfx_matrix_push, {0}), 0u);
    EXPECT_EQ(s.depth(), 63);
    EXPECT_EQ(guest_ldf32(s.base + 64 * 63), 9000.0f);
    EXPECT_EQ(guest_ldf32(s.base + 64 * 62), 6200.0f);
}

TEST(title_gfx_matrix_stack, pops_and_loads)
{
    static const struct {
        const char* what;
        int32_t count;
        uint32_t result;
        int32_t depth_after;
        float current_after; // first element of the current matrix
    } pops[] = {
        {"underflow", 2, 0, 0, 500}, // depth 1 - 2: depth 0, current untouched
        {"one", 1, 1, 0, 100},       // restores entry 0
        {"zero reloads the top", 0, 1, 1, 900},
        {"negative refused", -1, 0, 1, 500},
    };
    for (const auto& c : pops) {
        Stack s;
        s.set_current(100);
        s.g.call_cdecl(gfn::gfx_matrix_push, {0});
        guest_stf32(s.base + 64, 900); // entry 1, the top
        s.set_current(500);
        EXPECT_EQ(s.g.call_cdecl(gfn::gfx_matrix_pop, {(uint32_t)c.count}), c.result) << c.what;
        EXPECT_EQ(s.depth(), c.depth_after) << c.what;
        EXPECT_EQ(guest_ldf32(MATRIX_SLOTS), c.current_after) << c.what;
    }

    // store_top then load(0) gives the current matrix back; a destination gets it too.
    Stack s;
    s.set_current(40);
    const guest_addr dest = s.g.alloc(64);
    s.g.call_cdecl(gfx_matrix_store_top, {dest});
    EXPECT_EQ(s.depth(), 0);
    expect_near(read(dest), read(MATRIX_SLOTS), "store_top destination");
    s.set_current(77);
    s.g.call_cdecl(gfn::gfx_matrix_load, {0});
    EXPECT_EQ(guest_ldf32(MATRIX_SLOTS + 4), 41.0f);
    // load(source): current and top both become the source.
    guest_stf32(dest, 1234);
    s.g.call_cdecl(gfn::gfx_matrix_load, {dest});
    EXPECT_EQ(guest_ldf32(MATRIX_SLOTS), 1234.0f);
    EXPECT_EQ(guest_ldf32(s.base), 1234.0f);
}

TEST(title_gfx_matrix_stack, slot_and_transform_numbers_out_of_range_are_refused)
{
    Stack s;
    EXPECT_EQ(s.g.call_cdecl(gfx_matrix_slot_select, {3}), 3u);
    EXPECT_EQ(s.g.call_cdecl(gfx_matrix_slot_select, {4}), 3u);
    EXPECT_EQ(guest_ld32(MATRIX_SLOT_INDEX), 3u);
    EXPECT_EQ(gfx_current_matrix(), (guest_addr)MATRIX_SLOTS + 3 * 64);

    const guest_addr dest = s.g.alloc(64);
    guest_stf32(GFX_TRANSFORM_SLOTS + 64 * 34, 3.5f);
    guest_stf32(GFX_TRANSFORM_SLOTS + 64 * 35, 7.5f);
    s.g.call_cdecl(gfx_transform_get, {dest, 35});
    EXPECT_EQ(guest_ldf32(dest), 0.0f);
    s.g.call_cdecl(gfx_transform_get, {dest, 34});
    EXPECT_EQ(guest_ldf32(dest), 3.5f);
}

TEST(title_gfx_matrix_stack, placement_on_the_current_matrix)
{
    Stack s;
    SdkFakes sdk(SDK_LIB_XGMATH);
    xgmath_fakes_compute(sdk);
    // Translation on identity; then on a scaled matrix it is added unscaled.
    s.g.call_cdecl(gfn::gfx_matrix_identity_current);
    s.g.call_cdecl(gfx_matrix_translate_current, {fbits(1), fbits(2), fbits(3)});
    expect_near(read(MATRIX_SLOTS), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, "translate");
    s.g.call_cdecl(gfn::gfx_matrix_identity_current);
    const guest_addr v = s.g.alloc(16);
    s.g.write_tablef32(v, {2, 2, 2});
    s.g.call_cdecl(gfx_matrix_scale_current, {v});
    s.g.call_cdecl(gfx_matrix_translate_current_v, {v});
    expect_near(read(MATRIX_SLOTS), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 2, 2, 1}, "scale then translate");

    // 0x14000 turns as 0x4000: a quarter turn about z.
    for (uint32_t a : {0x4000u, 0x14000u}) {
        s.g.call_cdecl(gfn::gfx_matrix_identity_current);
        s.g.call_cdecl(gfn::gfx_matrix_rotate_current_z, {a});
        expect_near(read(MATRIX_SLOTS, 6), {0, 1, 0, 0, -1, 0}, "rotate z");
    }

    // multiply(m, m, m) squares m.
    const guest_addr m = s.g.alloc(64);
    s.g.write_tablef32(m, {1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(s.g.call_cdecl(gfn::gfx_matrix_multiply, {m, m, m}), m);
    expect_near(read(m), {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "square");

    // The point through the current matrix.
    s.g.call_cdecl(gfn::gfx_matrix_identity_current);
    s.g.call_cdecl(gfx_matrix_translate_current, {fbits(10), fbits(20), fbits(30)});
    const guest_addr p = s.g.alloc(16), out = s.g.alloc(16);
    s.g.write_tablef32(p, {1, 2, 3});
    s.g.write_tablef32(out, {0, 0, 0, 99});
    s.g.call_cdecl(gfn::gfx_matrix_project_point_current, {p, out});
    expect_near(read(out, 4), {11, 22, 33, 99}, "project current");
}

TEST(title_gfx_matrix_stack, kernel_entry_points_forward)
{
    Stack s;
    const guest_addr m = s.g.alloc(64), c = s.g.alloc(64);
    s.g.call_cdecl(gfn::gfx_matrix_identity_fwd, {m});
    s.g.call_cdecl(gfn::gfx_matrix_scale_fwd, {m, fbits(3), fbits(1), fbits(1)});
    EXPECT_EQ(s.g.call_cdecl(gfn::gfx_matrix_set_translation_fwd, {m, fbits(4), fbits(5), fbits(6)}), m);
    s.g.call_cdecl(gfn::gfx_matrix_rotate_z_fwd, {m, fbits((float)(PI / 2))});
    s.g.call_cdecl(gfn::gfx_matrix_copy_fwd, {c, m});
    expect_near(read(c), {0, 3, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}, "forwarded");
}

TEST(title_gfx_matrix_stack, transform_flag_marks_only_a_different_value)
{
    static const struct {
        float f;
        uint32_t marker;
    } cases[] = {{0.0f, 0}, {1.0f, 1}, {NAN, 1}};
    for (const auto& c : cases) {
        Stack s;
        s.g.writef32(GFX_FLAG_CONSTANT, 0.0f);
        s.g.call_cdecl(gfx_transform_flag_set, {0, fbits(c.f)});
        EXPECT_EQ(guest_ld32(MATRIX_MARKER), c.marker) << c.f;
    }
}
