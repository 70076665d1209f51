// Texture formats: classification, swizzle addressing, one texel per
// supported format, DXT blocks, address modes, filtering, the stage modes
// with the cube map, the whole-texture decoder and the dumps.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pgraph.h"
#include "tests/gpu/draw_test_util.h"

static const guest_addr TEX = 0x80200000, PAL = 0x80300000;

class Tex : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        nv2a_pgraph_reset_for_test();
        nv2a_tex_reset_for_test();
        guest_fill(TEX, 0, 0x10000);
        guest_fill(PAL, 0, 0x400);
    }
    static TextureStage& stage(uint32_t s = 0) { return nv2a_pgraph()->stages[s]; }
    // Stage 0 as a valid texture of the given format.
    static void set(uint32_t format, uint32_t w, uint32_t h, uint32_t pitch = 0)
    {
        TextureStage& t = stage();
        t = TextureStage{};
        t.address = TEX;
        t.format = format;
        t.width = w;
        t.height = h;
        t.pitch = pitch;
        t.palette = PAL;
        t.address_u = t.address_v = 3;
        t.valid = 1;
    }
    static uint32_t fetch(int32_t x, int32_t y, int* ok = nullptr)
    {
        uint32_t c = 0xDEADBEEF;
        const int r = nv2a_texel_fetch(0, 0, x, y, &c);
        if (ok)
            *ok = r;
        return c;
    }
    // A swizzled 32-bit texture whose texel (x, y) holds x << 16 | y.
    static void fill_swizzled32(uint32_t w, uint32_t h)
    {
        uint32_t xm, ym;
        nv2a_swizzle_masks(w, h, &xm, &ym);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                guest_st32(TEX + 4 * nv2a_swizzle_index(x, y, xm, ym), x << 16 | y);
        set(0x06, w, h);
    }
};

TEST_F(Tex, format_classification)
{
    static const struct {
        uint32_t code;
        int swizzled, normalized;
    } rows[] = {
        {0x00, 1, 1}, {0x0B, 1, 1}, {0x0C, 0, 1}, {0x0D, 1, 1}, {0x0E, 0, 1}, {0x0F, 0, 1}, {0x12, 0, 0}, {0x18, 0, 0},
        {0x19, 1, 1}, {0x1A, 1, 1}, {0x1B, 0, 0}, {0x20, 0, 0}, {0x21, 1, 1}, {0x24, 0, 0}, {0x26, 1, 1}, {0x2A, 0, 0},
        {0x31, 0, 0}, {0x32, 1, 1}, {0x37, 0, 0}, {0x38, 1, 1}, {0x3D, 0, 0}, {0x41, 0, 0}, {0x42, 1, 1}, {0x54, 0, 0},
        {0x63, 0, 0}, {0x64, 1, 1}, {0x65, 0, 0}, {0x7A, 0, 0}, {0x7B, 1, 1}, {0xFF, 1, 1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(nv2a_texture_format_is_swizzled(r.code), r.swizzled) << std::hex << r.code;
        EXPECT_EQ(nv2a_texture_format_is_normalized(r.code), r.normalized) << std::hex << r.code;
    }
}

TEST_F(Tex, swizzle_masks_and_round_trip)
{
    uint32_t xm, ym;
    nv2a_swizzle_masks(8, 2, &xm, &ym);
    EXPECT_EQ(xm, 0b1101u);
    EXPECT_EQ(ym, 0b0010u);
    EXPECT_EQ(nv2a_swizzle_index(3, 1, xm, ym), 7u);
    // Every texel lands on its own index, and the fetch (which addresses
    // without masks) reads back what the mask deposit wrote.
    static const uint32_t sizes[][2] = {{1, 1}, {8, 2}, {2, 8}, {16, 16}, {64, 4}, {4, 32}, {128, 1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        nv2a_swizzle_masks(s[0], s[1], &xm, &ym);
        std::vector<uint8_t> seen(s[0] * s[1]);
        for (uint32_t y = 0; y < s[1]; ++y)
            for (uint32_t x = 0; x < s[0]; ++x) {
                const uint32_t i = nv2a_swizzle_index(x, y, xm, ym);
                ASSERT_LT(i, s[0] * s[1]);
                EXPECT_EQ(seen[i]++, 0);
            }
        fill_swizzled32(s[0], s[1]);
        for (uint32_t y = 0; y < s[1]; ++y)
            for (uint32_t x = 0; x < s[0]; ++x)
                ASSERT_EQ(fetch((int32_t)x, (int32_t)y), x << 16 | y);
    }
}

// One texel per format, at (1, 0) of a 2 x 1 image so the texel size counts.
TEST_F(Tex, one_texel_per_format)
{
    static const struct {
        uint32_t code;
        uint8_t bytes[8];
        uint32_t want;
    } rows[] = {
        {0x13, {0x00, 0x80}, 0xFF808080},
        {0x00, {0x00, 0x40}, 0xFF404040},
        {0x1F, {0x00, 0x40}, 0x40FFFFFF},
        {0x19, {0x00, 0x40}, 0x40FFFFFF},
        {0x10, {0, 0, 0xFF, 0x7F}, 0x00FFFFFF},
        {0x10, {0, 0, 0x00, 0xFC}, 0xFFFF0000},
        {0x02, {0, 0, 0x00, 0xFC}, 0xFFFF0000},
        {0x1C, {0, 0, 0x1F, 0x00}, 0xFF0000FF},
        {0x03, {0, 0, 0xE0, 0x03}, 0xFF00FF00},
        {0x11, {0, 0, 0x00, 0xF8}, 0xFFFF0000},
        {0x11, {0, 0, 0xE0, 0x07}, 0xFF00FF00},
        {0x05, {0, 0, 0x1F, 0x00}, 0xFF0000FF},
        {0x1D, {0, 0, 0x21, 0x43}, 0x44332211},
        {0x04, {0, 0, 0x21, 0x43}, 0x44332211},
        {0x12, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {0x06, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {0x1E, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0xFF223344},
        {0x07, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0xFF223344},
        {0x3F, {0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}, 0x44112233}, // R G B A
        {0x40, {0, 0, 0, 0, 0x44, 0x11, 0x22, 0x33}, 0x44112233}, // A R G B
        {0x41, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}, 0x44112233}, // A B G R
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.code);
        guest_write(TEX, r.bytes, sizeof r.bytes);
        set(r.code, 2, 1, 8);
        int ok;
        EXPECT_EQ(fetch(1, 0, &ok), r.want);
        EXPECT_EQ(ok, 1);
    }
}

TEST_F(Tex, palette_yuv_and_failures)
{
    guest_st8(TEX + 1, 7);
    guest_st32(PAL + 7 * 4, 0x80112233);
    set(0x0B, 2, 1);
    EXPECT_EQ(fetch(1, 0), 0x80112233u);
    int ok;
    stage().palette = 0;
    fetch(1, 0, &ok);
    EXPECT_EQ(ok, 0);

    // Y0 Cb Y1 Cr; white-ish and black-ish luma with neutral chroma.
    const uint8_t yuy2[4] = {235, 128, 16, 128};
    guest_write(TEX, yuy2, 4);
    set(0x24, 2, 1, 4);
    EXPECT_EQ(fetch(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(fetch(1, 0), 0xFF000000u);
    const uint8_t uyvy[4] = {128, 235, 128, 16};
    guest_write(TEX, uyvy, 4);
    set(0x25, 2, 1, 4);
    EXPECT_EQ(fetch(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(fetch(1, 0), 0xFF000000u);
    // Pure red in studio range: Y 81, Cb 90, Cr 240.
    const uint8_t red[4] = {81, 90, 81, 240};
    guest_write(TEX, red, 4);
    set(0x24, 2, 1, 4);
    EXPECT_EQ(fetch(0, 0), 0xFFFF0000u);

    set(0x01, 2, 1); // not decodable
    fetch(0, 0, &ok);
    EXPECT_EQ(ok, 0);
    set(0x12, 2, 1, 8);
    stage().valid = 0;
    fetch(0, 0, &ok);
    EXPECT_EQ(ok, 0);
}

static void dxt1_block(uint8_t b[8], uint16_t c0, uint16_t c1, uint32_t indices)
{
    std::memcpy(b, &c0, 2);
    std::memcpy(b + 2, &c1, 2);
    std::memcpy(b + 4, &indices, 4);
}

TEST_F(Tex, dxt_blocks)
{
    uint8_t b[16];
    uint32_t c;
    // Four-colour DXT1: red and blue; texel 1 index 2 = 2/3 red + 1/3 blue.
    dxt1_block(b, 0xF800, 0x001F, 0b11100100);
    ASSERT_EQ(nv2a_dxt_texel(b, 0x0C, 0, 0, &c), 1);
    EXPECT_EQ(c, 0xFFFF0000u);
    nv2a_dxt_texel(b, 0x0C, 2, 0, &c);
    EXPECT_EQ(c, 0xFFAA0055u);
    nv2a_dxt_texel(b, 0x0C, 3, 0, &c);
    EXPECT_EQ(c, 0xFF5500AAu);
    // Three-colour mode (c0 <= c1): index 2 the average, index 3 transparent black.
    dxt1_block(b, 0x001F, 0xF800, 0b11100100);
    nv2a_dxt_texel(b, 0x0C, 2, 0, &c);
    EXPECT_EQ(c, 0xFF7F007Fu);
    nv2a_dxt_texel(b, 0x0C, 3, 0, &c);
    EXPECT_EQ(c, 0x00000000u);
    dxt1_block(b, 0x1234, 0x1234, 0xFFFFFFFF);
    nv2a_dxt_texel(b, 0x0C, 1, 2, &c);
    EXPECT_EQ(c, 0u);
    // DXT3: alpha nibbles, high nibble for odd x; colour always four-colour.
    std::memset(b, 0, 16);
    b[0] = 0xA5;
    dxt1_block(b + 8, 0x001F, 0xF800, 0);
    nv2a_dxt_texel(b, 0x0E, 0, 0, &c);
    EXPECT_EQ(c, 0x550000FFu);
    nv2a_dxt_texel(b, 0x0E, 1, 0, &c);
    EXPECT_EQ(c >> 24, 0xAAu);
    // DXT5 with a0 > a1: value 2 = 6 * 255 / 7 = 218.
    std::memset(b, 0, 16);
    b[0] = 255;
    b[1] = 0;
    b[2] = 2; // texel 0: index 2
    nv2a_dxt_texel(b, 0x0F, 0, 0, &c);
    EXPECT_EQ(c >> 24, 218u);
    // a0 <= a1: index 2 = (4 a0 + a1) / 5, 6 = 0, 7 = 255.
    b[0] = 10;
    b[1] = 60;
    b[2] = 2 | 6 << 3 | (7 & 3) << 6; // texels 0, 1, 2 (texel 2 spills into byte 3)
    b[3] = 7 >> 2;
    nv2a_dxt_texel(b, 0x0F, 0, 0, &c);
    EXPECT_EQ(c >> 24, 20u);
    nv2a_dxt_texel(b, 0x0F, 1, 0, &c);
    EXPECT_EQ(c >> 24, 0u);
    nv2a_dxt_texel(b, 0x0F, 2, 0, &c);
    EXPECT_EQ(c >> 24, 255u);
    EXPECT_EQ(nv2a_dxt_texel(b, 0x12, 0, 0, &c), 0);
}

// An 8 x 8 DXT1 image: block (1, 1) is the fourth; a changed block is not
// served from the cache.
TEST_F(Tex, dxt_fetch_addresses_blocks_and_sees_changes)
{
    uint8_t b[8];
    dxt1_block(b, 0x07E0, 0x07E0, 0); // green
    guest_write(TEX + 3 * 8, b, 8);
    set(0x0C, 8, 8);
    EXPECT_EQ(fetch(5, 6), 0xFF00FF00u);
    EXPECT_EQ(fetch(1, 1), 0xFF000000u);
    dxt1_block(b, 0xF800, 0xF800, 0); // red now
    guest_write(TEX + 3 * 8, b, 8);
    EXPECT_EQ(fetch(5, 6), 0xFFFF0000u);
}

TEST_F(Tex, address_modes_and_border)
{
    fill_swizzled32(4, 4);
    static const struct {
        uint32_t mode;
        int32_t x;
        uint32_t want_x;
    } rows[] = {
        {2, 4, 3}, {2, 5, 2}, {2, -1, 0}, {2, -5, 3}, {1, 5, 1}, {1, -1, 3}, {3, 9, 3}, {3, -9, 0}, {0, 7, 3},
    };
    for (const auto& r : rows) {
        stage().address_u = r.mode;
        EXPECT_EQ(fetch(r.x, 0) >> 16, r.want_x) << "mode " << r.mode << " x " << r.x;
    }
    stage().address_u = 4;
    stage().border_source = 1;
    stage().border_colour = 0x12345678;
    EXPECT_EQ(fetch(4, 0), 0x12345678u);
    EXPECT_EQ(fetch(3, 0) >> 16, 3u);
    stage().border_source = 0; // without the border source: clamp
    EXPECT_EQ(fetch(4, 0) >> 16, 3u);
}

TEST_F(Tex, point_and_bilinear_filtering)
{
    // 2 x 2 linear A8R8G8B8: red channel 0, 40, 80, 120.
    const uint32_t texels[4] = {0xFF000000, 0xFF280000, 0xFF500000, 0xFF780000};
    guest_write(TEX, texels, sizeof texels);
    set(0x12, 2, 2, 8);
    stage().address_u = stage().address_v = 1; // wrap
    float o[4];
    nv2a_texture_filter(0, 0, 1.7f, 0.2f, o);
    EXPECT_FLOAT_EQ(o[0], 40 / 255.0f);
    stage().filter = 2u << 24;
    nv2a_texture_filter(0, 0, 0.5f, 0.5f, o);
    EXPECT_FLOAT_EQ(o[0], 0.0f);
    // At (0, 0) the four wrapped neighbours weigh a quarter each.
    nv2a_texture_filter(0, 0, 0.0f, 0.0f, o);
    EXPECT_NEAR(o[0], 60 / 255.0f, 1e-6);
    stage().filter = 4u << 16;
    nv2a_texture_filter(0, 0, 1.0f, 0.5f, o);
    EXPECT_NEAR(o[0], 20 / 255.0f, 1e-6);
    // Failed fetches count as white.
    stage().valid = 0;
    nv2a_texture_filter(0, 0, 0.5f, 0.5f, o);
    EXPECT_EQ(o[3], 1.0f);
    // NaN and huge coordinates are clamped before any conversion.
    stage().valid = 1;
    for (float v : {NAN, 1e30f, -1e30f, INFINITY}) {
        nv2a_texture_filter(0, 0, v, v, o);
        EXPECT_GE(o[3], 0.0f);
    }
}

TEST_F(Tex, stage_modes_and_cube_map)
{
    fill_swizzled32(8, 8);
    // Face 1 follows face 0 at 8 * 8 * 4 bytes; mark it.
    for (uint32_t i = 0; i < 64; ++i)
        guest_st32(TEX + 256 + 4 * i, 0xFF0000FF);
    PgraphState* g = nv2a_pgraph();
    stage().cube_map = 1;
    stage().mip_levels = 1;
    g->combiners.shader_program = 3;
    float o[4];
    const float toward_s[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    ASSERT_EQ(nv2a_texture_stage_sample(0, toward_s, o), 1);
    // Face 0 at (0.375, 0.25) of 8 x 8: texel (3, 2), red = x, blue = y.
    EXPECT_FLOAT_EQ(o[0], 3 / 255.0f);
    EXPECT_FLOAT_EQ(o[2], 2 / 255.0f);
    const float away_s[4] = {-1.0f, 0.0f, 0.0f, 1.0f};
    nv2a_texture_stage_sample(0, away_s, o);
    EXPECT_FLOAT_EQ(o[2], 1.0f);

    g->combiners.shader_program = 1; // projective 2D: divides by q
    const float proj[4] = {0.75f, 0.5f, 0.0f, 2.0f};
    nv2a_texture_stage_sample(0, proj, o);
    EXPECT_FLOAT_EQ(o[0], 3 / 255.0f);
    g->combiners.shader_program = 0;
    nv2a_texture_stage_sample(0, proj, o);
    EXPECT_EQ(o[3], 1.0f);
    EXPECT_EQ(o[0], 0.0f);
    g->combiners.shader_program = 4; // pass-through, clamped
    const float pass[4] = {-1.0f, 0.5f, 2.0f, 1.0f};
    nv2a_texture_stage_sample(0, pass, o);
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_EQ(o[1], 0.5f);
    EXPECT_EQ(o[2], 1.0f);
    g->combiners.shader_program = 5 << 5; // clip plane on stage 1
    g->clip_plane_mode = 1u << 4;         // stage 1, coordinate 0: discard when >= 0
    const float pos[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const float neg[4] = {-0.5f, 0.5f, 0.5f, 0.5f};
    EXPECT_EQ(nv2a_texture_stage_sample(1, pos, o), 0);
    EXPECT_EQ(nv2a_texture_stage_sample(1, neg, o), 1);
    g->clip_plane_mode = 0; // clear bits discard when < 0
    EXPECT_EQ(nv2a_texture_stage_sample(1, neg, o), 0);
}

// Every decoder path gives what the texel fetch gives, texel for texel.
TEST_F(Tex, whole_texture_decode_matches_texel_fetch)
{
    for (uint32_t i = 0; i < 0x4000; ++i)
        guest_st8(TEX + i, (uint8_t)(i * 2654435761u >> 24));
    for (uint32_t i = 0; i < 256; ++i)
        guest_st32(PAL + 4 * i, 0x01000000u * i + i * 3);
    static const struct {
        uint32_t code, w, h, pitch;
    } rows[] = {
        {0x06, 16, 8, 0}, {0x07, 16, 8, 0}, {0x0B, 16, 8, 0}, {0x06, 2, 2, 0},   {0x06, 64, 4, 0}, {0x0B, 12, 8, 0},
        {0x0C, 12, 8, 0}, {0x0E, 8, 8, 0},  {0x0F, 6, 5, 0},  {0x12, 16, 8, 64}, {0x00, 8, 4, 0},  {0x24, 6, 3, 12},
    };
    const TextureStage before = stage();
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.code << std::dec << " " << r.w << "x" << r.h);
        GpuTextureDesc d = {TEX, r.w, r.h, r.pitch, r.code, 1, 1, 1, 0, PAL, 3};
        std::vector<uint32_t> out(r.w * r.h), ref(r.w * r.h);
        ASSERT_EQ(nv2a_texture_decode(&d, out.data()), 1);
        set(r.code, r.w, r.h, r.pitch);
        for (uint32_t y = 0; y < r.h; ++y)
            for (uint32_t x = 0; x < r.w; ++x)
                ASSERT_TRUE(nv2a_texel_fetch(0, 0, (int32_t)x, (int32_t)y, &ref[y * r.w + x]));
        EXPECT_EQ(out, ref);
        stage() = before;
    }
    // Stage 0 is restored after a decode.
    GpuTextureDesc d = {TEX, 16, 8, 0, 0x06, 1, 1, 1, 0, 0, 3};
    std::vector<uint32_t> out(16 * 8);
    stage().address = 0x1234;
    nv2a_texture_decode(&d, out.data());
    EXPECT_EQ(stage().address, 0x1234u);
}

// Title values that point outside guest memory: nothing is read there.
TEST_F(Tex, hostile_addresses_fail_cleanly)
{
    const guest_addr ram_end = guest_ram_end_probe();
    const struct {
        guest_addr address;
        uint32_t format, w, h, pitch;
    } rows[] = {
        {ram_end - 0x10, 0x06, 16, 16, 0},     // swizzled, runs past RAM
        {ram_end - 0x10, 0x12, 16, 16, 0x100}, // linear, later rows past RAM
        {0x83FFFF00, 0x0C, 64, 64, 0},         // DXT past the contiguous window
        {0x90000000, 0x0B, 8, 8, 0},           // neither window
        {0x80200000, 0x12, 4, 4, 0xFFFF0000},  // huge pitch
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        GpuTextureDesc d = {r.address, r.w, r.h, r.pitch, r.format, 3, 3, 1, 0, PAL, 3};
        std::vector<uint32_t> out(r.w * r.h);
        EXPECT_EQ(nv2a_texture_decode(&d, out.data()), 0);
        set(r.format, r.w, r.h, r.pitch);
        stage().address = r.address;
        int ok;
        fetch((int32_t)r.w - 1, (int32_t)r.h - 1, &ok);
        EXPECT_EQ(ok, 0);
    }
    // The largest image the size method allows: its far texels lie past every
    // window; its first ones are fine.
    set(0x06, 65535, 65535);
    int ok;
    fetch(65534, 65534, &ok);
    EXPECT_EQ(ok, 0);
    fetch(1, 1, &ok);
    EXPECT_EQ(ok, 1);
}

TEST_F(Tex, use_table_and_bitmap_dump)
{
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string prefix = std::string(dir) + "zeph_texdump_";
    gpu_setenv("RECOMP_TEX_DUMP", prefix.c_str());
    const uint32_t texels[3] = {0xFFFF0000, 0x00FFFFFF, 0x80000000};
    guest_write(TEX, texels, sizeof texels);
    set(0x12, 3, 1, 12);
    nv2a_texture_use_note();
    nv2a_texture_use_note();
    gpu_setenv("RECOMP_TEX_DUMP", nullptr);
    uint32_t rows;
    const TextureUseRow* r = nv2a_texture_use_rows(&rows);
    ASSERT_EQ(rows, 1u);
    EXPECT_EQ(r[0].uses, 2u);
    char name[64];
    std::snprintf(name, sizeof name, "00_%08X_fmt12.bmp", TEX);
    const std::string path = prefix + name;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t bmp[128] = {};
    const size_t n = std::fread(bmp, 1, sizeof bmp, f);
    std::fclose(f);
    std::remove(path.c_str());
    ASSERT_EQ(n, 54u + 12u); // one row: 9 bytes and 3 of padding
    uint32_t size;
    std::memcpy(&size, bmp + 2, 4);
    EXPECT_EQ(size, 66u);
    // Red over grey at full alpha, transparent white gives grey, half-alpha black.
    const uint8_t want[12] = {0, 0, 255, 128, 128, 128, 63, 63, 63, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bmp + 54, want, 12), 0);
}
