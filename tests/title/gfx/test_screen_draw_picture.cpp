// Screen-space drawing end to end: the graphics stand-ins, the push-buffer
// executor and the CPU rasteriser turn a coloured screen triangle and a
// textured screen rectangle into pixels of a 32 x 32 target.
#include "tests/title/sdk/test_d3d_fixture.h"
#include "title/gfx/screen_draw.h"
#include "title/gfx/vec_kernels.h"

namespace {

enum : uint32_t {
    BLACK = 0xFF000000,
    RED = 0xFFFF0000,
    TEXEL_A = 0xFF2040C0,
    TEXEL_B = 0xFF80FF10,
    WHITE = 0xFFFFFFFF,
};

class GfxScreenPicture : public D3dTest {
protected:
    void SetUp() override
    {
        D3dTest::SetUp();
        const GuestFunctionList lists[] = {title_sdk_d3d_functions, title_sdk_d3dx_functions,
                                           title_gfx_screen_draw_functions};
        ASSERT_EQ(dispatch_table_build(lists, 3), DISPATCH_OK);
        guest_stf32(GFX_KERNEL_K2, 1.0f);
        guest_stf32(GFX_SCREEN_SHIFT, 0.5f);
        guest_st32(GFX_BRACKET_W2_VALUE, 0);
    }
    // A 32 x 32 linear target cleared black; returns its pixels' address.
    guest_addr target()
    {
        create();
        const guest_addr t = guest_call_stdcall(gfn::sdk_d3d_create_texture, {32, 32, 1, 1, 0, 0x1E, 3});
        const guest_addr s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {t, 0});
        guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, 0});
        guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF0, BLACK, d3d_u(1.0f), 0});
        return d3d_resource(t)->va;
    }
    static uint32_t px(guest_addr surface, uint32_t x, uint32_t y) { return guest_ld32(surface + 128 * y + 4 * x); }
};

} // namespace

TEST_F(GfxScreenPicture, coloured_triangle_lands_on_its_pixels)
{
    const guest_addr surface = target();
    // (4, 4), (4, 28), (28, 4) at depth -K2 (mapped to 0), red at every corner.
    const guest_addr t = 0x00586000;
    const float v[3][4] = {{4, 4, -1, 1}, {4, 28, -1, 1}, {28, 4, -1, 1}};
    for (uint32_t i = 0; i < 3; i++)
        for (uint32_t k = 0; k < 4; k++)
            guest_stf32(t + 16 * i + 4 * k, v[i][k]);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(t + 48 + 4 * i, RED);
    guest_call_cdecl(gfx_vertices_draw_a, {t});
    ASSERT_TRUE(drain());
    static const struct {
        uint32_t x, y, want;
    } cases[] = {{6, 6, RED}, {5, 20, RED}, {20, 5, RED}, {24, 24, BLACK}, {2, 2, BLACK}, {30, 30, BLACK}};
    for (const auto& c : cases)
        EXPECT_EQ(px(surface, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(GfxScreenPicture, textured_rectangle_samples_its_texture)
{
    const guest_addr surface = target();
    // A 2 x 1 linear texture: left texel A, right texel B, point-sampled.
    const guest_addr tex = guest_call_stdcall(gfn::sdk_d3d_create_texture, {2, 1, 1, 1, 0, 0x1E, 3});
    const guest_addr texels = d3d_resource(tex)->va;
    guest_st32(texels, TEXEL_A);
    guest_st32(texels + 4, TEXEL_B);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, tex});
    const guest_addr r = 0x00586100;
    const uint32_t rect[13] = {
        d3d_u(8), d3d_u(8), d3d_u(-1), d3d_u(1), d3d_u(24), d3d_u(24), 0,
        0,        WHITE,    d3d_u(0),  d3d_u(0), d3d_u(2),  d3d_u(1)}; // texel units: linear texture
    for (uint32_t i = 0; i < 13; i++)
        guest_st32(r + 4 * i, rect[i]);
    guest_call_cdecl(gfn::gfx_vertices_draw_d, {r});
    ASSERT_TRUE(drain());
    EXPECT_EQ(px(surface, 10, 12), TEXEL_A);
    EXPECT_EQ(px(surface, 21, 20), TEXEL_B);
    EXPECT_EQ(px(surface, 4, 4), BLACK);
    EXPECT_EQ(px(surface, 26, 12), BLACK);
}
