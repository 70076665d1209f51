// The CPU rasteriser: bounding boxes, the shared-edge rule, depth, colour
// mask, blending, fog, alpha test, swizzled targets, and hostile surfaces
// and positions that must write nothing outside the surface.
#include <cmath>
#include <limits>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/gpu/raster_test_util.h"

using Raster = RasterWindow;

TEST_F(Raster, bounding_box_floor_and_ceiling)
{
    surface(64, 64);
    tri(vtx(10.2f, 1.0f), vtx(20.7f, 9.0f), vtx(15.0f, 30.0f));
    uint32_t n;
    uint64_t area;
    const RasterJob* jobs = nv2a_raster_queue(&n, &area);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(jobs[0].setup.x_min, 10);
    EXPECT_EQ(jobs[0].setup.x_max, 21); // columns 10-20
    EXPECT_EQ(jobs[0].setup.y_min, 1);
    EXPECT_EQ(jobs[0].setup.y_max, 30);
    EXPECT_EQ(area, 11u * 29u);
    flush();
    EXPECT_GT(nv2a_raster_counters()->colour_writes, 0u);
    EXPECT_TRUE(guards_intact());
}

TEST_F(Raster, shared_edge_pixels_get_both_triangles)
{
    surface(64, 64);
    m(0x0304, 1);      // blend
    m(0x0344, 1);      // one
    m(0x0348, 1);      // one
    m(0x0350, 0x8006); // add
    const uint32_t grey = 0xFF404040;
    tri(vtx(0, 0, 0.5f, grey), vtx(8, 0, 0.5f, grey), vtx(8, 8, 0.5f, grey));
    tri(vtx(0, 0, 0.5f, grey), vtx(8, 8, 0.5f, grey), vtx(0, 8, 0.5f, grey));
    flush();
    // Pixel centres on the diagonal lie on both triangles' shared edge.
    EXPECT_EQ(count(0xFF808080), 8u);
    EXPECT_EQ(count(0xFF404040), 56u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(pixel(i, i), 0xFF808080u);
}

TEST_F(Raster, depth_functions)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        uint32_t func;
        float z;
        bool pass;
    } cases[] = {
        {0x202, 5.0f, true},  {0x202, nan, false},  {0x205, nan, true},  {0x205, 5.0f, false},
        {0x201, 4.0f, true},  {0x201, 5.0f, false}, {0x203, 5.0f, true}, {0x204, 6.0f, true},
        {0x206, 4.0f, false}, {0x200, 5.0f, false}, {0x207, nan, true},
    };
    surface(16, 16);
    for (const auto& c : cases) {
        m(0x1D8C, 5u << 8); // depth clear value 5.0
        m(0x1D94, 0x01);
        m(0x030C, 1);
        m(0x0354, c.func);
        const uint64_t before = nv2a_raster_counters()->colour_writes;
        tri(vtx(0, 0, c.z), vtx(16, 0, c.z), vtx(0, 16, c.z));
        flush();
        EXPECT_EQ(nv2a_raster_counters()->colour_writes > before, c.pass) << std::hex << c.func << " z " << c.z;
    }
}

TEST_F(Raster, depth_write_without_test_and_colour_masks)
{
    surface(16, 16, 4, false, 0x11223344);
    m(0x1D8C, 9u << 8);
    m(0x1D94, 0x01);
    m(0x035C, 1); // depth mask on, test off
    m(0x17CC, 1); // pixel counting
    m(0x0358, 0x01000000);
    tri(vtx(0, 0, 2.0f, 0xAABBCCDD), vtx(16, 0, 2.0f, 0xAABBCCDD), vtx(0, 16, 2.0f, 0xAABBCCDD));
    flush();
    EXPECT_EQ(pixel(1, 1), 0xAA223344u); // only alpha changes
    const float* depth = nv2a_depth_buffer(0);
    ASSERT_NE(depth, nullptr);
    EXPECT_FLOAT_EQ(depth[1 * PGRAPH_DEPTH_W + 1], 2.0f);
    EXPECT_FLOAT_EQ(depth[15 * PGRAPH_DEPTH_W + 15], 9.0f);

    // Mask 0: no colour write counted, but depth and the pixel count go on.
    m(0x0358, 0);
    const uint64_t writes = nv2a_raster_counters()->colour_writes;
    const uint32_t counted = nv2a_pgraph()->pixel_count;
    tri(vtx(0, 0, 3.0f), vtx(16, 0, 3.0f), vtx(0, 16, 3.0f));
    flush();
    EXPECT_EQ(nv2a_raster_counters()->colour_writes, writes);
    EXPECT_GT(nv2a_pgraph()->pixel_count, counted);
    EXPECT_FLOAT_EQ(depth[1 * PGRAPH_DEPTH_W + 1], 3.0f);
    EXPECT_EQ(pixel(1, 1), 0xAA223344u);
}

TEST_F(Raster, blend_over_r5g6b5_reads_destination_opaque)
{
    surface(16, 16, 2, false, 0xF800); // red
    m(0x0304, 1);
    m(0x0344, 0x302);
    m(0x0348, 0x303);
    m(0x0350, 0x8006);
    // Blue at alpha 0.5 over red: (0.5 red, 0, 0.5 blue).
    tri(vtx(0, 0, 0.5f, 0x800000FF), vtx(16, 0, 0.5f, 0x800000FF), vtx(0, 16, 0.5f, 0x800000FF));
    flush();
    // Red 0xF8 * 0.498 + 0 and blue 0xFF * 0.502: 0x7B and 0x80 -> 5-6-5.
    EXPECT_EQ(pixel(1, 1), (0x7Bu >> 3) << 11 | (0x80u >> 3));
}

TEST_F(Raster, fog_through_the_combiners)
{
    surface(16, 16);
    m(0x1E60, 0);          // combiners written, no general stage
    m(0x028C, 0x13u << 8); // final alpha = fog register alpha
    m(0x02A4, 1);          // fog on
    m(0x029C, 0x800);      // exponential
    mf(0x09C0, 1.2f);      // p0
    mf(0x09C4, 0.0f);      // p1: L = 1 + p0 - 1.5
    tri(vtx(0, 0), vtx(16, 0), vtx(0, 16));
    flush();
    EXPECT_NEAR((double)(pixel(1, 1) >> 24), 179.0, 1.0);
}

TEST_F(Raster, alpha_test_functions)
{
    static const struct {
        uint32_t func, ref;
        float alpha;
        int pass;
    } cases[] = {
        {0x200, 0, 1.0f, 0},
        {0x201, 0x80, 0.4f, 1},
        {0x201, 0x80, 0.6f, 0},
        {0x202, 0x80, 128.0f / 255, 1},
        {0x203, 0x80, 128.0f / 255, 1},
        {0x204, 0x80, 0.6f, 1},
        {0x205, 0x80, 0.6f, 1},
        {0x206, 0x80, 0.4f, 0},
        {0x207, 0x80, 0.0f, 1},
        {0x201, 0x180, 0.4f, 1}, // only the low byte of the reference
    };
    surface(4, 4);
    for (const auto& c : cases) {
        m(0x033C, c.func);
        m(0x0340, c.ref);
        EXPECT_EQ(nv2a_alpha_test(c.alpha), c.pass) << std::hex << c.func;
    }
}

TEST_F(Raster, blend_factors_and_packing)
{
    surface(4, 4);
    m(0x034C, 0x80402010);
    const float s[4] = {0.2f, 0.4f, 0.6f, 0.25f}, d[4] = {0.1f, 0.3f, 0.5f, 0.9f};
    static const struct {
        uint32_t code;
        float r, a;
    } cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {0x300, 0.2f, 0.25f},
        {0x301, 0.8f, 0.75f},
        {0x302, 0.25f, 0.25f},
        {0x303, 0.75f, 0.75f},
        {0x304, 0.9f, 0.9f},
        {0x305, 0.1f, 0.1f},
        {0x306, 0.1f, 0.9f},
        {0x307, 0.9f, 0.1f},
        {0x308, 0.1f, 1.0f},
        {0x8001, 0x40 / 255.0f, 0x80 / 255.0f},
        {0x8002, 1 - 0x40 / 255.0f, 1 - 0x80 / 255.0f},
        {0x8003, 0x80 / 255.0f, 0x80 / 255.0f},
        {0x8004, 1 - 0x80 / 255.0f, 1 - 0x80 / 255.0f},
        {0x1234, 1, 1},
    };
    for (const auto& c : cases) {
        float out[4];
        nv2a_blend_factor(c.code, s, d, out);
        EXPECT_NEAR(out[0], c.r, 1e-6f) << std::hex << c.code;
        EXPECT_NEAR(out[3], c.a, 1e-6f) << std::hex << c.code;
    }
    EXPECT_EQ(nv2a_pack_argb(1.5f, -1.0f, 0.5f, 1.0f), 0xFFFF0080u);
    EXPECT_EQ(nv2a_pack_argb(std::nanf(""), 0, 0, 0), 0u);
}

TEST_F(Raster, swizzled_target_addresses)
{
    // 8 x 2 swizzled: x mask 0b1101, y mask 0b0010; (3, 1) is index 7.
    surface(8, 2, 4, true);
    uint32_t xm = 0, ym = 0;
    EXPECT_EQ(nv2a_swizzled_target_update(&xm, &ym), 1);
    EXPECT_EQ(xm, 0xDu);
    EXPECT_EQ(ym, 0x2u);
    ASSERT_EQ(nv2a_colour_surface_resolve(), 1);
    RasterStats st = {};
    nv2a_pixel_write(4, 3, 1, 0x12345678, &st);
    EXPECT_EQ(guest_ld32(RT_SURFACE + 7 * 4), 0x12345678u);
    EXPECT_EQ(st.pixels_written, 1u);
    // RECOMP_SWIZZLED_RT=0: the same surface is written as a linear one.
    gpu_setenv("RECOMP_SWIZZLED_RT", "0");
    nv2a_raster_reset_for_test();
    EXPECT_EQ(nv2a_swizzled_target_update(&xm, &ym), 0);
    gpu_setenv("RECOMP_SWIZZLED_RT", nullptr);
    nv2a_raster_reset_for_test();
}

// Hostile surfaces and positions: nothing is written outside the surface and
// nothing crashes.
TEST_F(Raster, hostile_values_write_nothing_outside)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        const char* name;
        float x0, y0, x1, y1, x2, y2, w;
    } cases[] = {
        {"NaN position", nan, 0, 30, 0, 0, 30, 1},
        {"1e30 positions", -1e30f, -1e30f, 1e30f, 0, 0, 1e30f, 1},
        {"inf position", std::numeric_limits<float>::infinity(), 0, 30, 0, 0, 30, 1},
        {"NaN w", 0, 0, 30, 0, 0, 30, nan},
        {"w below zero", 0, 0, 30, 0, 0, 30, -1},
    };
    for (const auto& c : cases) {
        surface(32, 32);
        tri(vtx(c.x0, c.y0, 0.5f, 0xFFFFFFFF, c.w), vtx(c.x1, c.y1, 0.5f, 0xFFFFFFFF, c.w),
            vtx(c.x2, c.y2, 0.5f, 0xFFFFFFFF, c.w));
        flush();
        const float p0[4] = {c.x0, c.y0, 0, 1}, p1[4] = {c.x1, c.y1, 0, 1}, p2[4] = {c.x2, c.y2, 0, 1};
        nv2a_flat_triangle_raster(p0, p1, p2, 0xFFFFFFFF, nullptr);
        EXPECT_TRUE(guards_intact()) << c.name;
    }
}

TEST_F(Raster, hostile_surfaces_are_refused)
{
    static const struct {
        const char* name;
        uint32_t offset, format, pitch, clip_w, clip_h;
    } cases[] = {
        // Swizzled 2048 x 2048 x 4 with pitch 0, ending past the contiguous window.
        {"swizzled pitch 0 past the window", 0x83F00000, 0x208 | 11u << 16 | 11u << 24, 0, 64, 64},
        {"linear past the window", 0x83FFF000, 0x108, 4096, 64, 64},
        {"linear pitch 0 past the window", 0x83FFFF00, 0x108, 0, 256, 4},
        {"past 64 MB outside the window", 0x03FFF000, 0x108, 4096, 64, 64},
        {"unmapped window", 0x90000000, 0x108, 256, 64, 64},
    };
    for (const auto& c : cases) {
        nv2a_raster_reset_for_test();
        m(0x0208, c.format);
        m(0x0200, c.clip_w << 16);
        m(0x0204, c.clip_h << 16);
        m(0x020C, c.pitch);
        m(0x0210, c.offset);
        EXPECT_EQ(nv2a_colour_surface_resolve(), 0) << c.name;
        tri(vtx(0, 0), vtx(60, 0), vtx(0, 60));
        flush();
        const float p0[4] = {0, 0, 0, 1}, p1[4] = {60, 0, 0, 1}, p2[4] = {0, 60, 0, 1};
        nv2a_flat_triangle_raster(p0, p1, p2, 0xFFFFFFFF, nullptr);
        EXPECT_EQ(nv2a_raster_counters()->pixels_written, 0u) << c.name;
    }
}

TEST_F(Raster, framebuffer_dump_writes_a_bitmap)
{
    surface(8, 4, 2, false, 0xF800); // red R5G6B5
    gpu_setenv("RECOMP_FB_DUMP", "fbdump_test_");
    StderrCapture err;
    nv2a_framebuffer_dump();
    gpu_setenv("RECOMP_FB_DUMP", nullptr);
    EXPECT_NE(err.take().find("framebuffer dump: fbdump_test_00000.bmp (8x4 from 0x80200000 2bpp)"), std::string::npos);
    FILE* f = std::fopen("fbdump_test_00000.bmp", "rb");
    ASSERT_NE(f, nullptr);
    uint8_t data[54 + 24 * 4] = {};
    EXPECT_EQ(std::fread(data, 1, sizeof data, f), sizeof data);
    std::fclose(f);
    std::remove("fbdump_test_00000.bmp");
    EXPECT_EQ(data[0], 'B');
    EXPECT_EQ(data[18], 8);
    EXPECT_EQ(data[22], 4);
    EXPECT_EQ(data[28], 24);
    EXPECT_EQ(data[54], 0x00);     // blue
    EXPECT_EQ(data[54 + 2], 0xF8); // red = value >> 11 << 3
}

// The fast stage-0 fetch gives the texel the general fetch gives, for every
// format, size and address mode it takes.
TEST_F(Raster, fast_texel_fetch_matches_the_general_fetch)
{
    static const struct {
        uint32_t format, log2_w, log2_h, mode_u, mode_v;
    } cases[] = {
        {0x06, 3, 1, 1, 1}, {0x07, 3, 1, 3, 3}, {0x06, 4, 6, 1, 3}, {0x07, 6, 4, 0, 1}, {0x06, 0, 0, 1, 1},
    };
    uint32_t seed = 99;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (const auto& c : cases) {
        const guest_addr tex = 0x80400000;
        for (uint32_t i = 0; i < (1u << (c.log2_w + c.log2_h)); ++i)
            guest_st32(tex + 4 * i, rnd());
        nv2a_raster_reset_for_test();
        m(0x1B00, tex);
        m(0x1B04, c.format << 8 | 1u << 16 | c.log2_w << 20 | c.log2_h << 24);
        m(0x1B08, c.mode_u | c.mode_v << 8);
        ASSERT_EQ(nv2a_raster_tex_prepare(), 1) << std::hex << c.format;
        for (int k = 0; k < 500; ++k) {
            const int32_t x = (int32_t)(rnd() % 200) - 100, y = (int32_t)(rnd() % 200) - 100;
            uint32_t want = 0;
            ASSERT_EQ(nv2a_texel_fetch(0, 0, x, y, &want), 1);
            EXPECT_EQ(nv2a_raster_tex_fetch(x, y), want) << std::hex << c.format << " " << std::dec << x << "," << y;
        }
    }
    // Mirror mode, the border colour and other formats take the general fetch.
    m(0x1B08, 2 | 2 << 8);
    EXPECT_EQ(nv2a_raster_tex_prepare(), 0);
    m(0x1B08, 1 | 1 << 8);
    m(0x1B04, 0x05u << 8 | 1u << 16 | 3u << 20 | 3u << 24);
    EXPECT_EQ(nv2a_raster_tex_prepare(), 0);
    // An image that ends past the contiguous window is never read fast.
    m(0x1B00, 0x83FFFF00);
    m(0x1B04, 0x06u << 8 | 1u << 16 | 6u << 20 | 6u << 24);
    EXPECT_EQ(nv2a_raster_tex_prepare(), 0);
}
