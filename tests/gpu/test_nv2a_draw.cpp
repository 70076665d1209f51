// Vertex fetch in every attribute type, the attribute pickers, immediate
// vertices, INLINE_ARRAY packing, batch counters, the submission to a back
// end and the presented-surface choice.
#include <cmath>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/gpu/draw_test_util.h"
#include "tests/gpu/vsh_builder.h"

// A vertex program that passes position, diffuse and texture 0 through.
static void pass_through_program()
{
    VshIns pos;
    pos.mac = 1;
    pos.out_mask = 0xF;
    VshIns dif = pos;
    dif.input = 3;
    dif.out_address = 3;
    VshIns tex = pos;
    tex.input = 9;
    tex.out_address = 9;
    tex.final = 1;
    vsh_load({pos, dif, tex});
    nv2a_method_dispatch(0, 0x1E94, 2); // vertex-program mode
}

TEST_F(DrawPath, fetch_each_attribute_type)
{
    static const struct {
        uint32_t type, size;
        uint8_t bytes[16];
        float want[4];
        int ok;
    } rows[] = {
        {0, 1, {0x10, 0x20, 0x30, 0x40}, {0x30 / 255.f, 0x20 / 255.f, 0x10 / 255.f, 0x40 / 255.f}, 1},
        {1, 2, {0xFF, 0x7F, 0x01, 0x80}, {1.0f, -1.0f, 0, 1}, 1},
        {2, 3, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}, {1, 2, 3, 1}, 1},
        {4, 4, {0, 51, 102, 255}, {0, 0.2f, 0.4f, 1}, 1},
        {5, 4, {0x10, 0, 0xF0, 0xFF, 0, 0x80, 0xFF, 0x7F}, {16, -16, -32768, 32767}, 1},
        // 0x3FF in bits 0-10, all ones in 11-21, 0x1FF in 22-31.
        {6, 1, {0xFF, 0xFB, 0xFF, 0x7F}, {1.0f, -1 / 1023.f, 1.0f, 1}, 1},
        {3, 4, {1, 2, 3, 4}, {0, 0, 0, 1}, 0},
        {7, 4, {1, 2, 3, 4}, {0, 0, 0, 1}, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        guest_write(DRAW_VERTS + 32, r.bytes, sizeof r.bytes);
        attr(2, DRAW_VERTS, r.type, r.size, 32);
        float v[4];
        EXPECT_EQ(nv2a_vertex_fetch(2, 1, v), r.ok);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], r.want[i], 1e-6) << i;
    }
}

TEST_F(DrawPath, fetch_refuses_what_lies_outside_guest_memory)
{
    float v[4];
    const guest_addr ram_end = guest_ram_end_probe();
    const struct {
        guest_addr offset;
        uint32_t stride, index;
    } rows[] = {
        {0, 16, 0},                    // offset 0 outside inline mode
        {ram_end - 8, 16, 0},          // 12 bytes from 8 before the end of RAM
        {0x83FFFFF8, 16, 0},           // the same at the end of the window
        {0x90000000, 16, 0},           // neither window
        {DRAW_VERTS, 255, 0xFFFFFFFF}, // index x stride beyond 32 bits
        {DRAW_VERTS, 0, 0},            // stride 0
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.offset);
        g()->attrs[0] = VertexAttributeSlot{r.offset, 2, 3, r.stride};
        EXPECT_EQ(nv2a_vertex_fetch(0, r.index, v), 0);
        EXPECT_EQ(v[3], 1.0f);
    }
    g()->attrs[0] = VertexAttributeSlot{ram_end - 12, 2, 3, 16};
    EXPECT_EQ(nv2a_vertex_fetch(0, 0, v), 1); // ends exactly at the end of RAM
}

TEST_F(DrawPath, pickers_and_derived_fetches)
{
    // No slot 9: the first float pair is the texture coordinate.
    const float uv[2] = {0.5f, 0.25f};
    guest_write(DRAW_VERTS, uv, sizeof uv);
    attr(11, DRAW_VERTS, 2, 2, 8);
    EXPECT_EQ(nv2a_texcoord_attribute(), 11u);
    // A normalised 64 x 32 texture: coordinates come back in texels.
    g()->stages[0].format = 0x06;
    g()->stages[0].width = 64;
    g()->stages[0].height = 32;
    float t[2];
    ASSERT_EQ(nv2a_texcoord_fetch(0, t), 1);
    EXPECT_EQ(t[0], 32.0f);
    EXPECT_EQ(t[1], 8.0f);
    attr(9, DRAW_VERTS, 2, 2, 8);
    EXPECT_EQ(nv2a_texcoord_attribute(), 9u);

    EXPECT_EQ(nv2a_diffuse_attribute(), 3u);
    EXPECT_EQ(nv2a_diffuse_fetch(0), 0xFFFFFFFFu); // nothing to fetch
    guest_st32(DRAW_VERTS + 0x100, 0x80402010);
    attr(7, DRAW_VERTS + 0x100, 0, 4, 4);
    EXPECT_EQ(nv2a_diffuse_attribute(), 7u);
    EXPECT_EQ(nv2a_diffuse_fetch(0), 0x80402010u);
    // Floats outside [0, 1] (and NaN) are clamped before packing.
    const float wild[4] = {2.0f, NAN, -1.0f, 0.5f};
    guest_write(DRAW_VERTS + 0x200, wild, sizeof wild);
    attr(3, DRAW_VERTS + 0x200, 2, 4, 16);
    EXPECT_EQ(nv2a_diffuse_fetch(0), 0x7FFF0000u);
}

TEST_F(DrawPath, empty_pairs_and_index_methods)
{
    m(0x17FC, 5);
    m(0x17FC, 0);
    EXPECT_EQ(nv2a_draw_counters()->dpn, 1u);
    EXPECT_EQ(nv2a_draw_counters()->dp, 0u);
    m(0x17FC, 5);
    m(0x1800, 0x00050004);
    m(0x1810, 2u << 24 | 16);
    EXPECT_EQ(g()->index_count, 5u);
    EXPECT_EQ(g()->indices[0], 4u);
    EXPECT_EQ(g()->indices[1], 5u);
    EXPECT_EQ(g()->indices[4], 18u);
    m(0x17FC, 0);
    EXPECT_EQ(nv2a_draw_counters()->dp, 1u);
    EXPECT_EQ(nv2a_draw_counters()->indices, 5u);
}

TEST_F(DrawPath, immediate_vertices_carry_the_colour_before_each)
{
    pass_through_program();
    m(0x17FC, 5);
    static const float pos[3][2] = {{0, 0}, {32, 0}, {0, 32}};
    static const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    for (int v = 0; v < 2; ++v) {
        m(0x1940 + 4 * 3, colours[v]); // slot 3 as four bytes: R, G, B, A
        mf(0x1518, pos[v][0]);
        mf(0x151C, pos[v][1]);
        mf(0x1520, 0.5f);
        mf(0x1524, 1.0f);
    }
    EXPECT_EQ(g()->immediate_vertices, 2u);
    m(0x17FC, 0); // two vertices draw nothing
    EXPECT_TRUE(captured_batches().empty());

    m(0x17FC, 5);
    for (int v = 0; v < 3; ++v) {
        m(0x1940 + 4 * 3, colours[v]);
        mf(0x1518, pos[v][0]);
        mf(0x151C, pos[v][1]);
        mf(0x1520, 0.5f);
        mf(0x1524, 1.0f);
    }
    m(0x17FC, 0);
    ASSERT_EQ(captured_batches().size(), 1u);
    const auto& b = captured_batches()[0];
    ASSERT_EQ(b.vertices.size(), 3u);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(b.vertices[v].x, pos[v][0]);
        EXPECT_EQ(b.vertices[v].y, pos[v][1]);
        // Bytes R, G, B, A in component order become 0xAARRGGBB.
        const uint32_t c = colours[v];
        EXPECT_EQ(b.vertices[v].colour, (c & 0xFF000000) | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    }
    // The attribute table is restored after the inline batch.
    EXPECT_EQ(g()->attrs[0].stride, 0u);
}

TEST_F(DrawPath, immediate_methods_fill_components)
{
    float(*cur)[4] = g()->current_attr;
    m(0x17FC, 5);
    mf(0x1500, 3.0f);
    mf(0x1504, 4.0f);
    cur[0][3] = 9.0f;
    mf(0x1508, 5.0f); // z sets w = 1 and appends
    EXPECT_EQ(cur[0][3], 1.0f);
    EXPECT_EQ(g()->immediate_vertices, 1u);
    mf(0x1880 + 8 * 9, 0.25f);
    mf(0x1884 + 8 * 9, 0.75f); // y of slot 9: z = 0, w = 1, no vertex
    EXPECT_EQ(cur[9][1], 0.75f);
    EXPECT_EQ(cur[9][3], 1.0f);
    EXPECT_EQ(g()->immediate_vertices, 1u);
    m(0x1900 + 4 * 2, 0xFFFE0003); // shorts 3, -2
    EXPECT_EQ(cur[2][0], 3.0f);
    EXPECT_EQ(cur[2][1], -2.0f);
    m(0x1980 + 8 * 4, 0x00020001);
    m(0x1984 + 8 * 4, 0xFFFF0004);
    EXPECT_EQ(cur[4][2], 4.0f);
    EXPECT_EQ(cur[4][3], -1.0f);
    mf(0x1A00 + 16 * 0 + 12, 1.0f); // component 3 of slot 0 appends
    EXPECT_EQ(g()->immediate_vertices, 2u);
    EXPECT_EQ(nv2a_immediate_method(0x1B00, 0), 0);
    m(0x17FC, 0);
}

TEST_F(DrawPath, inline_array_packs_enabled_slots_in_order)
{
    pass_through_program();
    attr(0, 0, 2, 3, 0);
    attr(3, 0, 0, 4, 0);
    m(0x17FC, 5);
    for (uint32_t v = 0; v < 9; ++v) { // 16-byte vertices: position at 0, colour at 12
        mf(0x1818, (float)v);
        mf(0x1818, v % 3 == 1 ? 5.0f : 0.0f);
        mf(0x1818, 0.5f);
        m(0x1818, 0xFF000000 | v);
    }
    m(0x17FC, 0);
    ASSERT_EQ(captured_batches().size(), 1u);
    const auto& b = captured_batches()[0].vertices;
    ASSERT_EQ(b.size(), 9u);
    EXPECT_EQ(b[0].x, 0.0f);
    EXPECT_EQ(b[1].x, 1.0f);
    EXPECT_EQ(b[1].y, 5.0f);
    EXPECT_EQ(b[8].x, 8.0f);
    EXPECT_EQ(b[1].colour, 0xFF000001u);

    // Eight words make fewer than three vertices.
    m(0x17FC, 5);
    for (uint32_t i = 0; i < 8; ++i)
        m(0x1818, 0);
    m(0x17FC, 0);
    EXPECT_EQ(nv2a_draw_counters()->ilf, 1u);
    EXPECT_EQ(captured_batches().size(), 1u);
}

// The 16-bit types take two bytes a component in an inline vertex.
TEST_F(DrawPath, inline_array_sixteen_bit_attributes)
{
    pass_through_program();
    attr(0, 0, 5, 4, 0); // four shorts: 8 bytes
    attr(3, 0, 0, 4, 0); // colour: 4 bytes
    m(0x17FC, 5);
    static const int16_t xy[3][2] = {{0, 0}, {20, 0}, {0, 30}};
    for (int v = 0; v < 3; ++v) {
        m(0x1818, (uint32_t)(uint16_t)xy[v][0] | (uint32_t)(uint16_t)xy[v][1] << 16);
        m(0x1818, 1u << 16); // z 0, w 1
        m(0x1818, 0xFF102030);
    }
    m(0x17FC, 0);
    ASSERT_EQ(captured_batches().size(), 1u);
    const auto& b = captured_batches()[0].vertices;
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[1].x, 20.0f);
    EXPECT_EQ(b[2].y, 30.0f);
    EXPECT_EQ(b[2].colour, 0xFF102030u);
}

TEST_F(DrawPath, submission_target_state_and_texture)
{
    pass_through_program();
    const float verts[3][4] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 0, 1}};
    guest_write(DRAW_VERTS, verts, sizeof verts);
    attr(0, DRAW_VERTS, 2, 4, 16);
    const float uv[3][2] = {{0, 0}, {1, 0}, {0, 0.5f}};
    guest_write(DRAW_VERTS + 0x100, uv, sizeof uv);
    attr(9, DRAW_VERTS + 0x100, 2, 2, 8);
    m(0x1B00, 0x80600000);                              // texture 0 address
    m(0x1B04, 0x0600 | 5u << 20 | 4u << 24 | 3u << 16); // swizzled 32-bit, 32 x 16, 3 levels
    m(0x0304, 1);
    m(0x0344, 0x302);
    m(0x0348, 0x303);
    m(0x0308, 1);
    m(0x039C, 0x405);
    m(0x0214, 0x80700000);
    mf(0x0398, 1.0f);
    m(0x036C, 0x7F);
    m(0x17FC, 5);
    m(0x1810, 2u << 24);
    m(0x17FC, 0);
    ASSERT_EQ(captured_batches().size(), 1u);
    const CapturedBatch& b = captured_batches()[0];
    EXPECT_EQ(b.target.address, DRAW_SURFACE);
    EXPECT_EQ(b.target.width, 64u);
    EXPECT_EQ(b.target.pitch, 256u);
    EXPECT_EQ(b.target.bytes_per_pixel, 4u);
    EXPECT_EQ(b.target.x_factor, 1u);
    EXPECT_EQ(b.state.blend_enable, 1u);
    EXPECT_EQ(b.state.blend_src, 0x302u);
    EXPECT_EQ(b.state.blend_dst, 0x303u);
    EXPECT_EQ(b.state.cull_enable, 1u);
    EXPECT_EQ(b.state.cull_face, 0x405u);
    EXPECT_EQ(b.state.zeta_address, 0x80700000u);
    EXPECT_EQ(b.state.depth_clip_max, 1.0f);
    EXPECT_EQ(b.state.stencil_func_mask, 0x7Fu);
    EXPECT_EQ(b.state.stencil_write_mask, 0xFFu); // first-use default
    ASSERT_TRUE(b.textured);
    EXPECT_EQ(b.texture.address, 0x80600000u);
    EXPECT_EQ(b.texture.width, 32u);
    EXPECT_EQ(b.texture.height, 16u);
    EXPECT_EQ(b.texture.mip_levels, 3u); // pitch 0: the stage's level count
    EXPECT_EQ(b.texture.use_mask, 3u);   // combiners not set up: both used
    // Normalised coordinates become texels.
    EXPECT_EQ(b.vertices[1].u, 32.0f);
    EXPECT_EQ(b.vertices[2].v, 8.0f);
    EXPECT_EQ(nv2a_backend_vertex_count(), 0u);
}

TEST_F(DrawPath, presented_surface_prefers_the_first_large_surface)
{
    PresentedSurface* p = nv2a_presented_surface();
    p->new_frame = 1;
    auto draw_into = [](guest_addr offset, uint32_t w, uint32_t h) {
        m(0x0210, offset);
        m(0x0200, w << 16);
        m(0x0204, h << 16);
        nv2a_display_surface_track();
    };
    draw_into(0x80400000, 640, 480);
    draw_into(0x80800000, 256, 256);
    EXPECT_EQ(p->offset, 0x80400000u);
    EXPECT_EQ(p->width, 640u);
    EXPECT_EQ(p->new_frame, 0u);
    draw_into(0x80C00000, 640, 480);
    EXPECT_EQ(p->offset, 0x80C00000u);
    p->new_frame = 1; // the next frame starts a new choice
    draw_into(0x80800000, 256, 256);
    EXPECT_EQ(p->offset, 0x80800000u);
}

TEST_F(DrawPath, unhandled_method_inventory)
{
    nv2a_unhandled_method_note(0x1234, 1);
    nv2a_unhandled_method_note(0x0ABC, 2);
    nv2a_unhandled_method_note(0x1234, 3);
    uint32_t rows, total;
    const UnhandledMethodRow* r = nv2a_unhandled_rows(&rows, &total);
    EXPECT_EQ(total, 3u);
    ASSERT_EQ(rows, 2u);
    EXPECT_EQ(r[0].method, 0x1234u);
    EXPECT_EQ(r[0].count, 2u);
    EXPECT_EQ(r[0].last_parameter, 3u);
    EXPECT_EQ(r[1].method, 0x0ABCu);
}

// The verbose dump of the first batches: attribute lines, and guest bytes only
// where the attribute lies in guest memory.
TEST_F(DrawPath, verbose_dump_reads_only_guest_memory)
{
    gpu_setenv("RECOMP_PB_EXEC_VERBOSE", "1");
    const float verts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    guest_write(DRAW_VERTS, verts, sizeof verts);
    attr(0, DRAW_VERTS, 2, 3, 12);
    attr(3, 0x90000000, 0, 4, 4); // outside guest memory
    StderrCapture err;
    m(0x17FC, 5);
    m(0x1810, 2u << 24);
    m(0x17FC, 0);
    const std::string log = err.take();
    gpu_setenv("RECOMP_PB_EXEC_VERBOSE", nullptr);
    EXPECT_NE(log.find("  [GPU] prim 5, 3 indices, pos attr: off 0x80500000 type 2 size 3 stride 12\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [GPU]   attr3  off 0x90000000 type 0 size 4 stride 4    0/64 bytes set\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("  [GPU]   bytes @0x80500000: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  [GPU]   v[1] = 1.000 0.000 0.000 1.000\n"), std::string::npos) << log;
}
