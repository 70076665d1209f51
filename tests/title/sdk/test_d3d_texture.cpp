// Textures, palettes and draws through the stand-ins into the CPU rasteriser:
// a textured quad compared with a stored image, a lock that must wait for the
// draw that read the texture, deferred frees, and the present sequence's
// methods as the executor saw them.
#include <string>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/title/sdk/test_d3d_fixture.h"

size_t d3d_deferred_count(void);

namespace {

enum : uint32_t {
    FMT_A8R8G8B8 = 6,
    FMT_LINEAR_X8R8G8B8 = 0x1E,
    FMT_P8 = 0x0B
};

// The stored image of the quad: 32 x 32, '.' black, 'R' red, 'B' blue.
const char* const QUAD_IMAGE[32] = {
    "................................", "................................", "................................",
    "................................", "................................", "................................",
    "................................", "................................", "........RRRRBBBBRRRRBBBB........",
    "........RRRRBBBBRRRRBBBB........", "........RRRRBBBBRRRRBBBB........", "........RRRRBBBBRRRRBBBB........",
    "........BBBBRRRRBBBBRRRR........", "........BBBBRRRRBBBBRRRR........", "........BBBBRRRRBBBBRRRR........",
    "........BBBBRRRRBBBBRRRR........", "........RRRRBBBBRRRRBBBB........", "........RRRRBBBBRRRRBBBB........",
    "........RRRRBBBBRRRRBBBB........", "........RRRRBBBBRRRRBBBB........", "........BBBBRRRRBBBBRRRR........",
    "........BBBBRRRRBBBBRRRR........", "........BBBBRRRRBBBBRRRR........", "........BBBBRRRRBBBBRRRR........",
    "................................", "................................", "................................",
    "................................", "................................", "................................",
    "................................", "................................",
};

} // namespace

class D3dTexture : public D3dTest {
protected:
    guest_addr texture(uint32_t w, uint32_t h, uint32_t fmt)
    {
        return guest_call_stdcall(gfn::sdk_d3d_create_texture, {w, h, 1, 1, 0, fmt, 3});
    }
    // {pitch, bits} of level 0.
    std::pair<uint32_t, guest_addr> lock(guest_addr tex)
    {
        const guest_addr out = 0x00581000;
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_texture_lock_rect, {tex, 0, out, 0, 0}), 0u);
        return {guest_ld32(out), guest_ld32(out + 4)};
    }
    // A 4 x 4 swizzled checker of red and blue.
    guest_addr checker()
    {
        const guest_addr tex = texture(4, 4, FMT_A8R8G8B8);
        const guest_addr bits = lock(tex).second;
        uint32_t xm, ym;
        nv2a_swizzle_masks(4, 4, &xm, &ym);
        for (uint32_t y = 0; y < 4; y++)
            for (uint32_t x = 0; x < 4; x++)
                guest_st32(bits + 4 * nv2a_swizzle_index(x, y, xm, ym), (x + y) & 1 ? 0xFF0000FF : 0xFFFF0000);
        return tex;
    }
    // A screen-space strip covering (x0, y0)-(x1, y1), uv 0..1.
    void quad(float x0, float y0, float x1, float y1)
    {
        const guest_addr v = 0x00582000;
        const float words[4][6] = {
            {x0, y0, 0, 1, 0, 0}, {x1, y0, 0, 1, 1, 0}, {x0, y1, 0, 1, 0, 1}, {x1, y1, 0, 1, 1, 1}};
        guest_write(v, words, sizeof words);
        guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {0x104});
        guest_call_stdcall(gfn::sdk_d3d_draw_vertices_up, {6, 4, v, 24});
    }
    // Stage 0 selects the texture, point filters, clamped.
    static void stage0_copy()
    {
        guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) | 0x801);
        const uint32_t words[][2] = {{0, 3},  {1, 3},  {12, 2}, {14, 2}, {15, 1},
                                     {16, 2}, {18, 2}, {19, 1}, {3, 1},  {4, 1}};
        for (const auto& w : words)
            guest_st32(D3D_STAGE_WORDS + 4 * w[0], w[1]);
    }
};

TEST_F(D3dTexture, textured_quad_through_the_cpu_rasteriser_matches_the_stored_image)
{
    create();
    const guest_addr target = texture(32, 32, FMT_LINEAR_X8R8G8B8);
    const guest_addr surface = guest_call_stdcall(gfn::sdk_d3d_get_surface, {target, 0});
    ASSERT_NE(surface, 0u);
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {surface, 0});
    guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF0, 0xFF000000, d3d_u(1.0f), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, checker()});
    stage0_copy();
    quad(8, 8, 24, 24);
    ASSERT_TRUE(drain());
    const auto [pitch, bits] = lock(target);
    ASSERT_EQ(pitch, 128u);
    std::string got, want;
    for (uint32_t y = 0; y < 32; y++) {
        for (uint32_t x = 0; x < 32; x++) {
            const uint32_t p = guest_ld32(bits + y * pitch + 4 * x) & 0xFFFFFF;
            got += p == 0 ? '.' : p == 0xFF0000 ? 'R' : p == 0x0000FF ? 'B' : '?';
        }
        got += '\n';
        want += std::string(QUAD_IMAGE[y]) + '\n';
    }
    EXPECT_EQ(got, want);
}

TEST_F(D3dTexture, lock_after_a_draw_waits_for_that_draws_fence)
{
    create();
    const guest_addr tex = checker();
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, tex});
    stage0_copy();
    const uint32_t before = d3d_device()->fence;
    quad(0, 0, 64, 64);
    const uint32_t draw_fence = d3d_resource(tex)->fence;
    EXPECT_EQ(draw_fence, before + 1) << "the draw carries the next kick's fence";
    EXPECT_LT((int32_t)(d3d_fence_done() - draw_fence), 0) << "nothing kicked yet";
    lock(tex);
    EXPECT_GE((int32_t)(d3d_fence_done() - draw_fence), 0) << "the lock returned before the processor read the texture";
    EXPECT_GE(nv2a_pb_inventory_count(0, 0x1818), 1u);
    // The palette lock waits the same way.
    const guest_addr pal = guest_call_stdcall(gfn::sdk_d3d_create_palette, {0});
    ASSERT_NE(pal, 0u);
    guest_call_stdcall(gfn::sdk_d3d_set_palette, {0, pal});
    quad(0, 0, 64, 64);
    const uint32_t pal_fence = d3d_resource(pal)->fence;
    EXPECT_NE(guest_call_stdcall(gfn::sdk_d3d_palette_lock, {pal, 0}), 0u);
    EXPECT_GE((int32_t)(d3d_fence_done() - pal_fence), 0);
}

TEST_F(D3dTexture, release_frees_memory_only_after_the_last_draws_fence)
{
    create();
    const guest_addr tex = checker();
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, tex});
    quad(0, 0, 64, 64);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_resource_release, {tex}), 0u);
    EXPECT_EQ(d3d_deferred_count(), 1u) << "the draw was not executed yet";
    ASSERT_TRUE(drain());
    // The next release sweeps the block whose fence has passed.
    const guest_addr other = texture(4, 4, FMT_A8R8G8B8);
    guest_call_stdcall(gfn::sdk_d3d_resource_release, {other});
    EXPECT_EQ(d3d_deferred_count(), 0u);
}

TEST_F(D3dTexture, creation_formats_sizes_and_description)
{
    create();
    static const struct {
        uint32_t w, h, fmt;
        uint32_t want_w, want_h, pitch; // 0: refused
    } cases[] = {
        {4, 4, FMT_A8R8G8B8, 4, 4, 16},
        {100, 30, FMT_A8R8G8B8, 128, 32, 512}, // swizzled sides round up to powers of two
        {640, 480, FMT_LINEAR_X8R8G8B8, 640, 480, 2560},
        {16, 16, FMT_P8, 16, 16, 16},
        {0, 16, FMT_A8R8G8B8, 0, 0, 0},
        {8192, 16, FMT_A8R8G8B8, 0, 0, 0},
        {16, 16, 0x0C, 0, 0, 0}, // compressed: not created here
    };
    for (const auto& c : cases) {
        const guest_addr t = texture(c.w, c.h, c.fmt);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " format " << c.fmt);
        if (!c.pitch) {
            EXPECT_EQ(t, 0u);
            continue;
        }
        ASSERT_NE(t, 0u);
        const guest_addr desc = 0x00583000;
        ASSERT_EQ(guest_call_stdcall(gfn::sdk_d3d_texture_get_level_desc, {t, 0, desc}), 0u);
        EXPECT_EQ(guest_ld32(desc), c.fmt);
        EXPECT_EQ(guest_ld32(desc + 12), c.pitch * c.want_h);
        EXPECT_EQ(guest_ld32(desc + 20), c.want_w);
        EXPECT_EQ(guest_ld32(desc + 24), c.want_h);
        EXPECT_EQ(lock(t).first, c.pitch);
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_texture_get_level_desc, {t, 1, desc}), 0x8876086Cu);
    }
}

// The call sequence of the title's present, as the executor sees it.
TEST_F(D3dTexture, present_sequence_reaches_the_executor_in_order)
{
    create();
    const guest_addr offscreen = texture(640, 480, FMT_LINEAR_X8R8G8B8);
    const guest_addr back = guest_call_stdcall(gfn::sdk_d3d_get_back_buffer, {0});
    const guest_addr depth = guest_call_stdcall(gfn::sdk_d3d_get_depth_surface, {});
    ASSERT_TRUE(drain());
    const guest_addr saved = 0x00584000, full = 0x00584100;
    guest_call_stdcall(gfn::sdk_d3d_get_viewport, {saved});
    guest_write(full, std::vector<uint32_t>{0, 0, 640, 480, d3d_u(0.0f), d3d_u(1.0f)}.data(), 24);
    guest_call_stdcall(gfn::sdk_d3d_set_viewport, {full});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {back, depth});
    guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF3, 0, d3d_u(1.0f), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, offscreen});
    stage0_copy();
    guest_call_stdcall(gfn::sdk_d3d_push_method, {0x40350, 0x8006});
    guest_call_stdcall(gfn::sdk_d3d_push_method, {0x40344, 1});
    guest_call_stdcall(gfn::sdk_d3d_push_method, {0x40348, 0});
    guest_call_stdcall(gfn::sdk_d3d_set_pixel_shader, {0});
    quad(0, 0, 640, 480);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});
    guest_call_stdcall(gfn::sdk_d3d_swap_buffers, {0});
    const guest_addr s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {offscreen, 0});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, depth});
    guest_call_stdcall(gfn::sdk_d3d_resource_release, {s});
    guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF3, 0x00406080, d3d_u(1.0f), 0});
    guest_call_stdcall(gfn::sdk_d3d_set_viewport, {saved});
    ASSERT_TRUE(drain());
    static const struct {
        uint32_t method, count;
    } seen[] = {
        {0x1D94, 2}, {0x1D90, 2}, {0x0130, 1}, {0x012C, 1}, {0x17FC, 2}, {0x0350, 1}, {0x0344, 1},
        {0x0348, 1}, {0x1B00, 1}, {0x1B08, 2}, {0x1B14, 2}, {0x0288, 3}, {0x1E60, 3}, {0x0AF0, 2},
    };
    // Stage words go out at set_texture and again when the title's dirty
    // bit for stage 0 is flushed before the draw. The combiner programme goes
    // out at creation, before the quad and before the last clear (stage 0
    // lost its texture).
    for (const auto& m : seen)
        EXPECT_EQ(nv2a_pb_inventory_count(0, m.method), m.count) << std::hex << m.method;
    const PgraphState* g = nv2a_pgraph();
    EXPECT_EQ(g->colour_clear, 0x00406080u);
    EXPECT_EQ(nv2a_gpu_to_guest_address(g->colour_offset), d3d_resource(offscreen)->va);
    EXPECT_EQ(g->combiners.shader_program, 0u) << "stage 0 off after set_texture(0, 0)";
    EXPECT_EQ(guest_ld32(D3D_DIRTY) & 0x801, 0u) << "the dirty groups were sent and cleared";
    EXPECT_EQ(g->blend_equation, 0x8006u);
    EXPECT_EQ(nv2a_pgraph()->flips, 1u);
}
