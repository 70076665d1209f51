// The rasteriser's eight-pixel path against its per-pixel loop: the same
// scenes under a table of draw states must give the same pixels, depth
// values and statistics bit for bit.
#include <vector>

#include "runtime/gpu/nv2a_tex.h"
#include "tests/gpu/raster_test_util.h"

using RasterWide = RasterWindow;

enum : uint32_t {
    RW_W = 72, // not a multiple of eight: rows end inside a group
    RW_H = 40,
    RW_TEXTURE = 0x80400000,
};

struct RwCase {
    const char* name;
    uint32_t blend, src, dst, equation;
    uint32_t depth_func; // 0: no depth test
    uint32_t depth_write, alpha_func, colour_mask, pixel_count;
    uint32_t texture_format; // 0: untextured
    uint32_t address_mode;
    bool clip_change; // the clip narrows after half the triangles are queued
};

struct RwResult {
    std::vector<uint32_t> pixels;
    std::vector<float> depth;
    uint64_t depth_failures, colour_writes, pixels_written;
    uint32_t brightest, pixel_count;
};

class RwScene : public RasterWide {
protected:
    RwResult draw(const RwCase& c, int32_t threads = 1, int triangles = 120)
    {
        nv2a_raster_reset_for_test();
        nv2a_raster_threads_set_for_test(threads);
        surface(RW_W, RW_H, 4, false, 0x80402010);
        uint32_t seed = 4242;
        auto rnd = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto rf = [&rnd](float lo, float hi) { return lo + (hi - lo) * (float)(rnd() & 0xFFFF) / 65535.0f; };
        for (uint32_t y = 0; y < RW_H; ++y)
            for (uint32_t x = 0; x < RW_W; ++x)
                guest_st32(RT_SURFACE + (y * RW_W + x) * 4, rnd() * 2654435761u);
        m(0x17C8, 0); // pixel count back to 0
        m(0x0214, 0x00600000);
        const bool greater = c.depth_func == 0x204 || c.depth_func == 0x206;
        m(0x1D8C, greater ? 0 : 0xFFFFFF00); // depth cleared to the far side of the test
        m(0x1D94, 0x01);
        m(0x0304, c.blend);
        m(0x0344, c.src);
        m(0x0348, c.dst);
        m(0x0350, c.equation);
        m(0x034C, 0x60A0C040);
        m(0x030C, c.depth_func != 0);
        m(0x0354, c.depth_func);
        m(0x035C, c.depth_write);
        m(0x0300, c.alpha_func != 0);
        m(0x033C, c.alpha_func);
        m(0x0340, 0x50);
        m(0x0358, c.colour_mask);
        m(0x17CC, c.pixel_count);
        if (c.texture_format) {
            uint32_t xm, ym;
            nv2a_swizzle_masks(16, 8, &xm, &ym);
            for (uint32_t i = 0; i < 16 * 8; ++i)
                guest_st32(RW_TEXTURE + 4 * i, rnd() * 2246822519u);
            m(0x1B00, RW_TEXTURE);
            m(0x1B04, c.texture_format << 8 | 1u << 16 | 4u << 20 | 3u << 24);
            m(0x1B08, c.address_mode | c.address_mode << 8);
        }
        for (int i = 0; i < triangles; ++i) {
            if (c.clip_change && i == triangles / 2) {
                m(0x0200, 9u | 50u << 16); // x 9 .. 58
                m(0x0204, 3u | 30u << 16); // y 3 .. 32
            }
            const float cx = rf(-6, RW_W + 6), cy = rf(-6, RW_H + 6), r = rf(3, 22);
            // Few colours, alpha per vertex: the brightest colour ties often,
            // so the first one found must win on both paths.
            static const uint32_t rgb[4] = {0x102030, 0xF0E0D0, 0x808080, 0xFFFFFF};
            const uint32_t colour = rgb[rnd() & 3];
            TransformedVertex v[3];
            for (int k = 0; k < 3; ++k) {
                const uint32_t argb = colour | (rnd() & 0xFF) << 24;
                const float w = rf(0.5f, 2.0f);
                v[k] = vtx(cx + r * std::cos((float)k * 2.1f + rf(0, 0.6f)),
                           cy + r * std::sin((float)k * 2.1f + rf(0, 0.6f)), rf(0, 1), argb, w);
                v[k].tex[0][0] = rf(-1.5f, 2.5f);
                v[k].tex[0][1] = rf(-1.5f, 2.5f);
                v[k].tex[0][3] = 1.0f;
            }
            tri(v[0], v[1], v[2]);
        }
        flush();
        RwResult r;
        for (uint32_t i = 0; i < RW_W * RW_H; ++i)
            r.pixels.push_back(guest_ld32(RT_SURFACE + i * 4));
        const float* depth = nv2a_depth_buffer(0);
        for (uint32_t y = 0; depth && y < RW_H; ++y)
            for (uint32_t x = 0; x < RW_W; ++x)
                r.depth.push_back(depth[y * NV2A_RASTER_W + x]);
        const RasterCounters* k = nv2a_raster_counters();
        r.depth_failures = k->depth_failures;
        r.colour_writes = k->colour_writes;
        r.pixels_written = k->pixels_written;
        r.brightest = k->brightest;
        r.pixel_count = g_pixel_count();
        EXPECT_TRUE(guards_intact()) << c.name;
        return r;
    }
    static uint32_t g_pixel_count() { return nv2a_pgraph()->pixel_count; }
};

TEST(raster_wide, byte_units_equal_the_table)
{
    float units[256];
    if (!nv2a_raster_wide_units_for_test(units))
        GTEST_SKIP() << "no AVX2 on this processor";
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(units[i], NV2A_BYTE_UNIT[i]) << i;
}

TEST_F(RwScene, wide_path_equals_the_per_pixel_loop)
{
    if (!nv2a_raster_wide_available())
        GTEST_SKIP() << "no AVX2 on this processor: only the per-pixel loop runs";
    static const RwCase cases[] = {
        {"alpha blend, wrapped texture", 1, 0x302, 0x303, 0x8006, 0, 0, 0, 0x01010101, 0, 0x06, 1, false},
        {"depth less-equal and write", 0, 1, 0, 0x8006, 0x203, 1, 0, 0x01010101, 1, 0, 1, false},
        {"depth not-equal, test only", 1, 0x304, 0x305, 0x8006, 0x205, 0, 0, 0x01010101, 0, 0x07, 3, false},
        {"depth always and write", 0, 1, 0, 0x8006, 0x207, 1, 0, 0x01010101, 1, 0, 1, false},
        {"depth greater-equal", 1, 0x306, 0x307, 0x800A, 0x206, 1, 0, 0x01010101, 0, 0x06, 3, false},
        {"alpha test, subtract, clamped", 1, 0x300, 0x301, 0x800A, 0, 0, 0x204, 0x01010101, 1, 0x07, 3, false},
        {"reverse subtract, constant", 1, 0x8001, 0x8004, 0x800B, 0x201, 1, 0x206, 0x01010101, 0, 0x06, 1, false},
        {"min, saturate, partial mask", 1, 0x308, 0x8002, 0x8007, 0, 0, 0, 0x01000100, 0, 0x06, 1, false},
        {"max, constant alpha", 1, 0x8003, 0, 0x8008, 0x204, 1, 0, 0x00010001, 1, 0, 1, false},
        {"mask only, no blend", 0, 1, 0, 0x8006, 0, 0, 0, 0x00000101, 0, 0x07, 1, false},
        {"clip narrows in the queue", 1, 0x302, 0x303, 0x8006, 0x203, 1, 0, 0x01010101, 1, 0x06, 1, true},
    };
    for (const auto& c : cases) {
        nv2a_raster_wide_set_for_test(0);
        const RwResult want = draw(c);
        nv2a_raster_wide_set_for_test(-1);
        const RwResult got = draw(c);
        EXPECT_EQ(got.pixels, want.pixels) << c.name;
        EXPECT_TRUE(got.depth == want.depth) << c.name;
        EXPECT_EQ(got.depth_failures, want.depth_failures) << c.name;
        EXPECT_EQ(got.colour_writes, want.colour_writes) << c.name;
        EXPECT_EQ(got.pixels_written, want.pixels_written) << c.name;
        EXPECT_EQ(got.brightest, want.brightest) << c.name;
        EXPECT_EQ(got.pixel_count, want.pixel_count) << c.name;
        EXPECT_GT(want.colour_writes, 0u) << c.name;
    }
    nv2a_raster_wide_set_for_test(-1);
    nv2a_raster_threads_reset_for_test();
}

// A flush big enough to go to the workers in chunks while the set-up still
// fills the queue gives the serial flush's pixels, depth and counts.
TEST_F(RwScene, chunked_parallel_flush_equals_serial)
{
    const RwCase c = {"chunks", 1, 0x302, 0x303, 0x8006, 0x203, 1, 0, 0x01010101, 1, 0x06, 1, false};
    const RwResult want = draw(c, 1, 1500);
    for (int32_t threads : {4, 16}) {
        const uint32_t chunks = nv2a_raster_chunks_for_test();
        const RwResult got = draw(c, threads, 1500);
        EXPECT_GT(nv2a_raster_chunks_for_test(), chunks) << threads;
        EXPECT_EQ(got.pixels, want.pixels) << threads;
        EXPECT_TRUE(got.depth == want.depth) << threads;
        EXPECT_EQ(got.depth_failures, want.depth_failures) << threads;
        EXPECT_EQ(got.colour_writes, want.colour_writes) << threads;
        EXPECT_EQ(got.pixels_written, want.pixels_written) << threads;
        EXPECT_EQ(got.pixel_count, want.pixel_count) << threads;
        EXPECT_EQ(got.brightest & 0xFFFFFF, want.brightest & 0xFFFFFF) << threads;
    }
    nv2a_raster_threads_reset_for_test();
}
