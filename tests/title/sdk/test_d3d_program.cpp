// The programmable path through the stand-ins: a vertex program with its
// declaration, vertex constants, vertex and index buffers, and an indexed
// strip drawn through the program by the CPU rasteriser; the vertex-buffer
// lock by address waits for the draw; shader handle 0 draws nothing.
#include "runtime/gpu/nv2a_vp.h"
#include "tests/gpu/vsh_builder.h"
#include "tests/title/sdk/test_d3d_fixture.h"

namespace {

enum : uint32_t {
    DECL_STREAM0 = 0x20000000,
    DECL_END = 0xFFFFFFFF,
    TYPE_FLOAT4 = 0x42,
    TYPE_D3DCOLOR = 0x40,
    GREEN = 0xFF00FF00,
    STRIDE = 20, // x, y, z, w, colour
};

uint32_t decl_reg(uint32_t type, uint32_t reg) { return 0x40000000u | (type << 16) | reg; }

// mov o[out] = v[in]
VshIns mov_out(uint32_t in, uint32_t out, bool final = false)
{
    VshIns i;
    i.mac = 1;
    i.input = in;
    i.out_mask = 0xF;
    i.out_address = out;
    i.final = final ? 1 : 0;
    return i;
}

} // namespace

class D3dProgram : public D3dTest {
protected:
    // A pass-through program (position and colour) and its declaration.
    uint32_t shader()
    {
        const guest_addr decl = 0x00585000, prog = 0x00585100, out = 0x00585400;
        const uint32_t tokens[] = {DECL_STREAM0, decl_reg(TYPE_FLOAT4, 0), decl_reg(TYPE_D3DCOLOR, 3), DECL_END};
        guest_write(decl, tokens, sizeof tokens);
        const VshIns ins[] = {mov_out(0, 0), mov_out(3, 3, true)};
        guest_st16(prog, 0x2078);
        guest_st16(prog + 2, 2);
        for (uint32_t i = 0; i < 2; i++) {
            uint32_t w[4];
            ins[i].encode(w);
            guest_write(prog + 4 + 16 * i, w, 16);
        }
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_create_vertex_shader, {decl, prog, out, 0}), 0u);
        return guest_ld32(out);
    }
    // A 32 x 32 target cleared black.
    guest_addr target()
    {
        const guest_addr t = guest_call_stdcall(gfn::sdk_d3d_create_texture, {32, 32, 1, 1, 0, 0x1E, 3});
        const guest_addr s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {t, 0});
        guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, 0});
        guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF0, 0xFF000000, d3d_u(1.0f), 0});
        return d3d_resource(t)->va;
    }
    // Five vertices of a strip, written through the lock at the library's address.
    guest_addr vertices()
    {
        const guest_addr vb = guest_call_stdcall(gfn::sdk_d3d_create_vertex_buffer, {5 * STRIDE});
        const guest_addr data = guest_call_stdcall(GuestEntry{0x2831F0}, {vb, 0});
        EXPECT_NE(data, 0u);
        const float xy[5][2] = {{8, 8}, {8, 24}, {16, 8}, {16, 24}, {24, 8}};
        for (uint32_t i = 0; i < 5; i++) {
            const guest_addr v = data + STRIDE * i;
            guest_stf32(v, xy[i][0]);
            guest_stf32(v + 4, xy[i][1]);
            guest_stf32(v + 8, 0.5f);
            guest_stf32(v + 12, 1.0f);
            guest_st32(v + 16, GREEN);
        }
        return vb;
    }
    // Index data 0..4; returns the CPU address the title reads back.
    guest_addr indices()
    {
        const guest_addr ib = guest_call_stdcall(gfn::sdk_d3d_create_index_buffer, {10});
        const guest_addr data = guest_ld32(ib + D3D_RES_DATA);
        for (uint16_t i = 0; i < 5; i++)
            guest_st16(data + 2 * i, i);
        guest_call_stdcall(gfn::sdk_d3d_set_indices, {ib, 0});
        return guest_ld32(D3D_INDEX_DATA);
    }
};

TEST_F(D3dProgram, indexed_strip_through_a_vertex_program_lands_on_the_expected_pixels)
{
    create();
    const guest_addr surface = target();
    const uint32_t vs = shader();
    ASSERT_EQ(vs & 1, 1u) << "program handles are odd";
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {vs});
    guest_call_stdcall(gfn::sdk_d3d_set_stream_source, {0, vertices(), STRIDE});
    const guest_addr idx = indices();
    ASSERT_NE(idx, 0u);
    guest_call_stdcall(gfn::sdk_d3d_draw_begin_end, {6, 5, idx});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x1808), 1u) << "the odd last index";
    auto px = [&](uint32_t x, uint32_t y) { return guest_ld32(surface + 128 * y + 4 * x); };
    static const struct {
        uint32_t x, y, want;
    } cases[] = {
        {12, 16, GREEN},      // the first two triangles: the square 8..16
        {9, 9, GREEN},        //
        {15, 23, GREEN},      //
        {18, 10, GREEN},      // the third triangle (16,8) (16,24) (24,8)
        {22, 20, 0xFF000000}, // beside it
        {4, 4, 0xFF000000},   // outside
        {12, 28, 0xFF000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(px(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(D3dProgram, vertex_buffer_lock_by_address_waits_for_the_draw)
{
    create();
    target();
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {shader()});
    const guest_addr vb = vertices();
    guest_call_stdcall(gfn::sdk_d3d_set_stream_source, {0, vb, STRIDE});
    guest_call_stdcall(gfn::sdk_d3d_draw_begin_end, {6, 5, indices()});
    const uint32_t fence = d3d_resource(vb)->fence;
    EXPECT_LT((int32_t)(d3d_fence_done() - fence), 0);
    // The title locks every frame and never unlocks.
    const guest_addr data = guest_call_stdcall(GuestEntry{0x2831F0}, {vb, 0});
    EXPECT_EQ(data, d3d_resource(vb)->va);
    EXPECT_GE((int32_t)(d3d_fence_done() - fence), 0);
    EXPECT_EQ(guest_call_stdcall(GuestEntry{0x2831F0}, {0x00586000, 0}), 0u) << "not a buffer";
}

TEST_F(D3dProgram, shader_handle_zero_draws_nothing)
{
    create();
    const guest_addr surface = target();
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {0});
    guest_call_stdcall(gfn::sdk_d3d_set_stream_source, {0, vertices(), STRIDE});
    guest_call_stdcall(gfn::sdk_d3d_draw_begin_end, {6, 5, indices()});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x17FC), 0u);
    EXPECT_EQ(guest_ld32(surface + 128 * 16 + 4 * 12), 0xFF000000u);
}

// A pixel shader is only ever created, never drawn with: each creation gets
// its own non-zero handle; a missing definition or result pointer is refused
// and nothing is written.
TEST_F(D3dProgram, pixel_shader_creation_hands_out_distinct_handles)
{
    create();
    const guest_addr def = 0x00585800, out = 0x00585900;
    guest_st32(out, 0xDEADBEEF);
    guest_st32(out + 4, 0xDEADBEEF);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_create_pixel_shader, {def, out}), 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_create_pixel_shader, {def, out + 4}), 0u);
    EXPECT_NE(guest_ld32(out), 0u);
    EXPECT_NE(guest_ld32(out), 0xDEADBEEFu);
    EXPECT_NE(guest_ld32(out + 4), guest_ld32(out));
    guest_st32(out, 0xDEADBEEF);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_create_pixel_shader, {0, out}), 0x8876086Cu);
    EXPECT_EQ(guest_ld32(out), 0xDEADBEEFu);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_create_pixel_shader, {def, 0}), 0x8876086Cu);
}

TEST_F(D3dProgram, constants_and_program_reach_the_executor)
{
    create();
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {shader()});
    const guest_addr src = 0x00587000;
    for (uint32_t i = 0; i < 16; i++)
        guest_stf32(src + 4 * i, (float)(i + 1));
    GuestCpuState* c = guest_cpu();
    c->ecx = 100;
    c->edx = src;
    guest_call(gfn::sdk_d3d_set_vertex_constants_b, GUEST_CONV_FASTCALL, {});
    c->ecx = 120;
    c->edx = src;
    guest_call(gfn::sdk_d3d_set_vertex_constants_c, GUEST_CONV_FASTCALL, {});
    c->ecx = 190; // four slots from 190 would pass the last one
    c->edx = src;
    guest_call(gfn::sdk_d3d_set_vertex_constants_c, GUEST_CONV_FASTCALL, {});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_vsh_constant(100)[0], 1.0f);
    EXPECT_EQ(nv2a_vsh_constant(100)[3], 4.0f);
    EXPECT_EQ(nv2a_vsh_constant(123)[3], 16.0f);
    EXPECT_EQ(nv2a_vsh_constant(190)[0], 0.0f);
    EXPECT_EQ(nv2a_pgraph()->transform_mode, 2u);
    // Bad programs and declarations are refused.
    const guest_addr decl = 0x00588000, prog = 0x00588100, out = 0x00588400;
    guest_st32(decl, decl_reg(TYPE_FLOAT4, 0));
    guest_st32(decl + 4, DECL_END);
    guest_st16(prog + 2, 0);
    EXPECT_NE(guest_call_stdcall(gfn::sdk_d3d_create_vertex_shader, {decl, prog, out, 0}), 0u) << "no instructions";
    guest_st16(prog + 2, 137);
    EXPECT_NE(guest_call_stdcall(gfn::sdk_d3d_create_vertex_shader, {decl, prog, out, 0}), 0u) << "too long";
    guest_st16(prog + 2, 1);
    guest_st32(decl, decl_reg(TYPE_FLOAT4, 17));
    EXPECT_NE(guest_call_stdcall(gfn::sdk_d3d_create_vertex_shader, {decl, prog, out, 0}), 0u) << "register 17";
}
