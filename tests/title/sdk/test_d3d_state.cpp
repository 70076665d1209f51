// Render state through the stand-ins: the combiner programme built from the
// stage words (evaluated by the runtime's combiners), immediate vertices,
// viewport constants and the screen offset, the states set by call, and the
// title's own resource images.
#include "runtime/gpu/nv2a_comb.h"
#include "runtime/gpu/nv2a_vp.h"
#include "tests/title/sdk/test_d3d_fixture.h"

namespace {

enum : uint32_t {
    OP_DISABLE = 1,
    OP_ARG1 = 2,
    OP_MODULATE = 4,
    OP_ADD = 7,
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2
};

void stage_words(uint32_t s, uint32_t op, uint32_t a1, uint32_t a2)
{
    const guest_addr w = D3D_STAGE_WORDS + D3D_STAGE_STRIDE * s;
    guest_st32(w + 4 * D3D_TSS_COLOUR_OP, op);
    guest_st32(w + 4 * D3D_TSS_COLOUR_ARG1, a1);
    guest_st32(w + 4 * D3D_TSS_COLOUR_ARG2, a2);
    guest_st32(w + 4 * D3D_TSS_ALPHA_OP, op);
    guest_st32(w + 4 * D3D_TSS_ALPHA_ARG1, a1);
    guest_st32(w + 4 * D3D_TSS_ALPHA_ARG2, a2);
}

void clear_black() { guest_call_stdcall(gfn::sdk_d3d_clear, {0, 0, 0xF0, 0xFF000000, d3d_u(1.0f), 0}); }

} // namespace

TEST_F(D3dTest, combiner_programme_from_the_stage_words)
{
    create();
    static const struct {
        const char* name;
        uint32_t op0, a01, a02, op1, a11, a12;
        float want[4];
    } cases[] = {
        {"texture", OP_ARG1, TA_TEXTURE, TA_CURRENT, OP_DISABLE, 0, 0, {0.5f, 0.25f, 1.0f, 0.5f}},
        {"texture x diffuse", OP_MODULATE, TA_TEXTURE, TA_DIFFUSE, OP_DISABLE, 0, 0, {0.1f, 0.1f, 0.2f, 0.4f}},
        {"texture + diffuse", OP_ADD, TA_TEXTURE, TA_DIFFUSE, OP_DISABLE, 0, 0, {0.7f, 0.65f, 1.0f, 1.0f}},
        {"stage 1 modulates",
         OP_ARG1,
         TA_TEXTURE,
         TA_CURRENT,
         OP_MODULATE,
         TA_TEXTURE,
         TA_CURRENT,
         {0.25f, 0.0f, 0.5f, 0.5f}},
        {"nothing enabled", OP_DISABLE, 0, 0, OP_DISABLE, 0, 0, {0.2f, 0.4f, 0.2f, 0.8f}},
    };
    const float diffuse[4] = {0.2f, 0.4f, 0.2f, 0.8f}, zero[4] = {};
    const float tex[4][4] = {{0.5f, 0.25f, 1.0f, 0.5f}, {0.5f, 0.0f, 0.5f, 1.0f}, {}, {}};
    // Textures on stages 0 and 1 (the combiners see their texels as given below).
    const guest_addr t0 = guest_call_stdcall(gfn::sdk_d3d_create_texture, {4, 4, 1, 1, 0, 6, 3});
    const guest_addr t1 = guest_call_stdcall(gfn::sdk_d3d_create_texture, {4, 4, 1, 1, 0, 6, 3});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, t0});
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {1, t1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage_words(0, c.op0, c.a01, c.a02);
        stage_words(1, c.op1, c.a11, c.a12);
        stage_words(2, OP_DISABLE, 0, 0);
        guest_st32(D3D_DIRTY, D3D_DIRTY_COMBINERS);
        clear_black(); // the flush runs before every clear and draw
        ASSERT_TRUE(drain());
        EXPECT_EQ(guest_ld32(D3D_DIRTY), 0u);
        float out[4];
        nv2a_combiners_evaluate(&nv2a_pgraph()->combiners, diffuse, zero, zero, tex, out);
        for (int k = 0; k < 4; k++)
            EXPECT_NEAR(out[k], c.want[k], 1e-5) << "component " << k;
    }
    // Without a texture on stage 0 its texture argument reads as the
    // current colour: the diffuse passes through.
    stage_words(0, OP_ARG1, TA_TEXTURE, TA_CURRENT);
    stage_words(1, OP_DISABLE, 0, 0);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});
    EXPECT_NE(guest_ld32(D3D_DIRTY) & D3D_DIRTY_COMBINERS, 0u);
    clear_black();
    ASSERT_TRUE(drain());
    float out[4];
    nv2a_combiners_evaluate(&nv2a_pgraph()->combiners, diffuse, zero, zero, tex, out);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(out[k], diffuse[k], 1e-5) << "component " << k;
}

TEST_F(D3dTest, immediate_vertices_draw_with_the_current_colour)
{
    create();
    const guest_addr t = guest_call_stdcall(gfn::sdk_d3d_create_texture, {32, 32, 1, 1, 0, 0x1E, 3});
    const guest_addr s = guest_call_stdcall(gfn::sdk_d3d_get_surface, {t, 0});
    guest_call_stdcall(gfn::sdk_d3d_set_target_surfaces, {s, 0});
    clear_black();
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {0x44});
    guest_call_stdcall(gfn::sdk_d3d_begin, {6});
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_data_color, {3, 0xFFFF8000});
    const float corners[4][2] = {{4, 4}, {28, 4}, {4, 28}, {28, 28}};
    for (const auto& c : corners)
        guest_call_stdcall(gfn::sdk_d3d_set_vertex_data_4f, {0xFFFFFFFF, d3d_u(c[0]), d3d_u(c[1]), 0, d3d_u(1.0f)});
    guest_call_stdcall(gfn::sdk_d3d_end, {});
    ASSERT_TRUE(drain());
    const guest_addr bits = d3d_resource(t)->va;
    EXPECT_EQ(guest_ld32(bits + 128 * 16 + 4 * 16), 0xFFFF8000u);
    EXPECT_EQ(guest_ld32(bits + 128 * 1 + 4 * 1), 0xFF000000u);
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x1518), 4u);
}

TEST_F(D3dTest, viewport_constants_and_screen_offset)
{
    create();
    guest_stf32(D3D_SCREEN_OFFSET_BASE, 0.5f);
    guest_call_stdcall(gfn::sdk_d3d_set_screen_offset, {d3d_u(-0.5f), d3d_u(1.5f)});
    const guest_addr vp = 0x00589000, back = 0x00589100;
    guest_write(vp, std::vector<uint32_t>{10, 20, 100, 50, d3d_u(0.0f), d3d_u(0.5f)}.data(), 24);
    guest_call_stdcall(gfn::sdk_d3d_set_viewport, {vp});
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_get_viewport, {back}), 0u);
    for (uint32_t i = 0; i < 6; i++)
        EXPECT_EQ(guest_ld32(back + 4 * i), guest_ld32(vp + 4 * i));
    // An XYZRHW vertex gets the offset and the 24-bit depth scale.
    const guest_addr v = 0x00589200;
    const float quad[4][6] = {
        {8, 8, 0.5f, 1, 0, 0}, {24, 8, 0.5f, 1, 1, 0}, {8, 24, 0.5f, 1, 0, 1}, {24, 24, 0.5f, 1, 1, 1}};
    guest_write(v, quad, sizeof quad);
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {0x104});
    const uint32_t at = d3d_device()->write;
    guest_call_stdcall(gfn::sdk_d3d_draw_vertices_up, {6, 4, v, 24});
    ASSERT_TRUE(drain());
    const float* scale = nv2a_vsh_constant(58);
    const float* offset = nv2a_vsh_constant(59);
    EXPECT_FLOAT_EQ(scale[0], 50.0f);
    EXPECT_FLOAT_EQ(scale[1], -25.0f);
    EXPECT_FLOAT_EQ(scale[2], 0.5f * 16777215.0f);
    EXPECT_FLOAT_EQ(offset[0], 10 + 50 + 0.0f);
    EXPECT_FLOAT_EQ(offset[1], 20 + 25 + 2.0f);
    // The inline array's first vertex as written to the ring.
    guest_addr p = d3d_device()->ring_va + at;
    while ((guest_ld32(p) & 0x1FFC) != 0x1818)
        p += 4 * (1 + ((guest_ld32(p) >> 18) & 0x7FF));
    EXPECT_EQ(guest_ld32(p) & 0x40000000, 0x40000000u) << "non-increasing";
    EXPECT_FLOAT_EQ(d3d_f(guest_ld32(p + 4)), 8.0f);
    EXPECT_FLOAT_EQ(d3d_f(guest_ld32(p + 8)), 10.0f);
    EXPECT_FLOAT_EQ(d3d_f(guest_ld32(p + 12)), 0.5f * 16777215.0f);
    // A stride that does not match the format draws nothing.
    const uint32_t batches = nv2a_pb_inventory_count(0, 0x1818);
    guest_call_stdcall(gfn::sdk_d3d_draw_vertices_up, {6, 4, v, 20});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_pb_inventory_count(0, 0x1818), batches);
}

TEST_F(D3dTest, states_set_by_call)
{
    create();
    guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {0x900});
    guest_call_stdcall(gfn::sdk_d3d_set_zenable, {0});
    guest_call_stdcall(gfn::sdk_d3d_set_fog_colour, {0xFF102030});
    guest_st32(D3D_FOG_ENABLE, 1);
    guest_st32(D3D_FOG_MODE, 3);
    guest_stf32(D3D_FOG_BIAS, -2.0f);
    guest_stf32(D3D_FOG_SCALE, 0.25f);
    guest_st32(D3D_DIRTY, D3D_DIRTY_FOG | 0x1000);
    clear_black();
    ASSERT_TRUE(drain());
    const uint32_t* sh = nv2a_pgraph()->shadow;
    EXPECT_EQ(guest_ld32(D3D_CULL_MODE), 0x900u);
    EXPECT_EQ(sh[0x308 >> 2], 1u);
    EXPECT_EQ(sh[0x3A0 >> 2], 0x900u);
    EXPECT_EQ(sh[0x30C >> 2], 0u);
    EXPECT_EQ(sh[0x2A8 >> 2], 0xFF302010u) << "R, G, B, A from the low byte";
    EXPECT_EQ(sh[0x2A4 >> 2], 1u);
    EXPECT_EQ(sh[0x29C >> 2], 0x2601u);
    EXPECT_FLOAT_EQ(d3d_f(sh[0x9C0 >> 2]), -2.0f);
    EXPECT_FLOAT_EQ(d3d_f(sh[0x9C4 >> 2]), 0.25f);
    EXPECT_EQ(guest_ld32(D3D_DIRTY), 0u);
    guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {0});
    ASSERT_TRUE(drain());
    EXPECT_EQ(sh[0x308 >> 2], 0u);
    // Transforms are kept; the pointer names the stored copy.
    const guest_addr m = 0x0058A000;
    for (uint32_t i = 0; i < 16; i++)
        guest_stf32(m + 4 * i, (float)i);
    guest_call_stdcall(gfn::sdk_d3d_set_transform, {1, m});
    const guest_addr got = guest_call_stdcall(gfn::sdk_d3d_get_transform, {1});
    ASSERT_NE(got, 0u);
    EXPECT_FLOAT_EQ(guest_ldf32(got + 4 * 15), 15.0f);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_get_transform, {2}), 0u);
}

TEST_F(D3dTest, registered_resource_images_and_contiguous_blocks)
{
    create();
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_alloc_contiguous, {0, 0x80}), 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_alloc_contiguous, {0x7FFFFFFF, 0x80}), 0u);
    const guest_addr base = guest_call_stdcall(gfn::sdk_d3d_alloc_contiguous, {0x1000, 0x80});
    ASSERT_NE(base, 0u);
    EXPECT_EQ(base & 0x8000007F, 0x80000000u);
    // A texture header of the title's image: 8 x 8 swizzled A8R8G8B8 at +0x100.
    const guest_addr hdr = 0x0058B000;
    guest_st32(hdr + D3D_RES_COMMON, D3D_TYPE_TEXTURE);
    guest_st32(hdr + D3D_RES_DATA, 0x100);
    guest_st32(hdr + D3D_RES_FORMAT, 1 | 2 << 4 | 6 << 8 | 1 << 16 | 3 << 20 | 3 << 24);
    guest_call_stdcall(gfn::sdk_d3d_register_resource, {hdr, base});
    EXPECT_EQ(guest_ld32(hdr + D3D_RES_DATA), (base & 0x0FFFFFFF) + 0x100);
    const D3dResource* r = d3d_resource(hdr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 8u);
    EXPECT_EQ(r->height, 8u);
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, hdr});
    ASSERT_TRUE(drain());
    EXPECT_EQ(nv2a_pgraph()->stages[0].address, base + 0x100);
    EXPECT_EQ(nv2a_pgraph()->stages[0].valid, 1u);
    // Its release forgets it but frees neither the title's header nor its image.
    guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, 0});
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_d3d_resource_release, {hdr}), 0u);
    EXPECT_EQ(d3d_resource(hdr), nullptr);
    EXPECT_EQ(guest_ld32(hdr + D3D_RES_COMMON) & D3D_TYPE_MASK, D3D_TYPE_TEXTURE);
    const guest_addr again = guest_call_stdcall(gfn::sdk_d3d_alloc_contiguous, {0x1000, 0x80});
    EXPECT_NE(again, base) << "the image block is still the title's";
}
