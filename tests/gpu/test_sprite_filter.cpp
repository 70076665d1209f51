// The sprite filters on a small synthetic frame: one sprite (a two-colour
// diamond in a 128 x 128 palettised texture, drawn at the title's scale) over
// a cleared 640 x 480 target, each filter's picture compared with its stored
// image. A picture that differs is written beside the build as a PNG, with
// its run-length text for the stored table.
#include <cstdio>
#include <string>

#include "runtime/gpu/gpu_d3d11_sprite.h"
#include "tests/gpu/d3d11_test_util.h"
#include "tests/gpu/test_sprite_filter_images.h"
#include "tests/gpu/test_texpack_folder.h"
#include "tests/gpu/test_texpack_wic.h"

namespace {

enum : uint32_t {
    SF_SURFACE = 0x80400000,
    SF_TEXTURE = 0x80300000,
    SF_PALETTE = 0x80310000,
    SF_W = 640,
    SF_H = 480,
    SF_BACK = 0xFF304050,
    // The crop compared: the sprite's 16 x 16 texels and a margin.
    SF_X0 = 92,
    SF_Y0 = 98,
    SF_CROP = 48,
};
// Per-channel difference allowed against the stored image (rounding of other
// rasterisers and filtering units).
const int SF_TOLERANCE = 6;

// The sprite's top-left corner: one sprite texel is 5/3 x 15/7 guest pixels,
// one pixel of the 384 x 224 layer.
const float SF_SX = 100.0f, SF_SY = 105.0f;

class SpriteFilter : public D3d11Test {
protected:
    void SetUp() override
    {
        D3d11Test::SetUp();
        guest_fill(SF_SURFACE, 0xEE, SF_W * SF_H * 4);
        const uint32_t palette[3] = {0x00000000, 0xFFE03020, 0xFFF0E040};
        guest_fill(SF_PALETTE, 0, 1024);
        for (uint32_t i = 0; i < 3; ++i)
            guest_st32(SF_PALETTE + 4 * i, palette[i]);
        uint32_t xm, ym;
        nv2a_swizzle_masks(128, 128, &xm, &ym);
        for (uint32_t y = 0; y < 128; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                const float d = std::abs((float)x - 7.5f) + std::abs((float)y - 7.5f);
                const uint8_t index = x < 16 && y < 16 ? (d <= 3.0f ? 2 : d <= 7.0f ? 1 : 0) : 0;
                guest_st8(SF_TEXTURE + nv2a_swizzle_index(x, y, xm, ym), index);
            }
        }
    }
    void TearDown() override
    {
        sprite_filter_force_failure(-1);
        D3d11Test::TearDown();
    }
    static GpuTarget frame() { return GpuTarget{SF_SURFACE, SF_W, SF_H, SF_W * 4, 4, 1, 1}; }
    static GpuTextureDesc sprite_texture()
    {
        GpuTextureDesc t = {};
        t.address = SF_TEXTURE;
        t.palette = SF_PALETTE;
        t.width = t.height = 128;
        t.format = 0x0B;
        t.address_u = t.address_v = 3;
        t.mip_levels = 1;
        t.use_mask = 3;
        t.filter = 0x02020000; // linear: the layer samples nearest whatever the title asked
        return t;
    }
    static std::vector<GpuVertex> sprite_quad()
    {
        const float w = 128.0f * 5.0f / 3.0f, h = 128.0f * 15.0f / 7.0f, x = SF_SX, y = SF_SY;
        const uint32_t c = 0xFFFFFFFF;
        return {{x, y, 0, 1, c, 0, 0}, {x + w, y, 0, 1, c, 128, 0},       {x + w, y + h, 0, 1, c, 128, 128},
                {x, y, 0, 1, c, 0, 0}, {x + w, y + h, 0, 1, c, 128, 128}, {x, y + h, 0, 1, c, 0, 128}};
    }
    static GpuRenderState sprite_state()
    {
        GpuRenderState s = opaque();
        s.blend_enable = 1;
        s.blend_src = 0x302;
        s.blend_dst = 0x303;
        s.blend_equation = 0x8006;
        return s;
    }
    // Clear, one sprite and two frame ends with the filter values in force.
    std::vector<uint32_t> picture(int filter, int smoothing, int sharpen, int scale = 1)
    {
        gpu_set_video_options(scale, 1, filter, smoothing, sharpen);
        start();
        gpu_frame_end(nullptr); // the options take effect here
        const GpuTarget t = frame();
        GpuRenderState clear = opaque();
        gpu_clear(&t, &clear, 0xF0, SF_BACK, 0);
        const GpuTextureDesc tex = sprite_texture();
        draw(t, sprite_quad(), sprite_state(), &tex);
        flip2();
        std::vector<uint32_t> crop;
        for (uint32_t y = 0; y < SF_CROP; ++y)
            for (uint32_t x = 0; x < SF_CROP; ++x)
                crop.push_back(guest_ld32(SF_SURFACE + ((SF_Y0 + y) * SF_W + SF_X0 + x) * 4));
        return crop;
    }
    // Largest per-channel difference; on a mismatch the picture and its
    // run-length text are left beside the build.
    static int compare(const char* name, const std::vector<uint32_t>& got, const uint32_t* rle, size_t words)
    {
        std::vector<uint32_t> want;
        for (size_t i = 0; i + 1 < words; i += 2)
            want.insert(want.end(), rle[i], rle[i + 1]);
        int worst = want.size() == got.size() ? 0 : 256;
        for (size_t i = 0; i < got.size() && i < want.size(); ++i)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs((int)(got[i] >> 8 * c & 0xFF) - (int)(want[i] >> 8 * c & 0xFF)));
        if (worst > SF_TOLERANCE) {
            wchar_t path[128];
            std::swprintf(path, 128, L"sprite_%hs.png", name);
            test_png_write(path, got.data(), SF_CROP, SF_CROP);
            const std::string text_name = std::string("sprite_") + name + ".txt";
            if (FILE* f = std::fopen(text_name.c_str(), "w")) {
                std::fprintf(f, "static const uint32_t SPRITE_%s[] = {", name);
                for (size_t i = 0; i < got.size();) {
                    size_t n = 1;
                    while (i + n < got.size() && got[i + n] == got[i])
                        ++n;
                    std::fprintf(f, "%s%zu, 0x%08X", i ? ", " : "", n, got[i]);
                    i += n;
                }
                std::fprintf(f, "};\n");
                std::fclose(f);
            }
        }
        return worst;
    }
};

#define STORED(name) #name, SPRITE_##name, sizeof SPRITE_##name / sizeof SPRITE_##name[0]

struct FilterCase {
    const char* name;
    const uint32_t* rle;
    size_t words;
    int filter, smoothing, sharpen, scale;
};

class SpriteFilterImages : public SpriteFilter, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(SpriteFilterImages, MatchesStoredImage)
{
    const FilterCase& c = GetParam();
    const std::vector<uint32_t> got = picture(c.filter, c.smoothing, c.sharpen, c.scale);
    EXPECT_LE(compare(c.name, got, c.rle, c.words), SF_TOLERANCE)
        << c.name << ": picture left beside the build as sprite_" << c.name << ".png";
}

INSTANTIATE_TEST_SUITE_P(Filters, SpriteFilterImages,
                         ::testing::Values(FilterCase{STORED(plain), 0, 0, 0, 1},
                                           // Without a filter smoothing and sharpening change nothing.
                                           FilterCase{STORED(plain), 0, 2, 2, 1}, FilterCase{STORED(xbr), 1, 0, 0, 1},
                                           FilterCase{STORED(omniscale), 2, 0, 0, 1},
                                           FilterCase{STORED(scalefx), 3, 0, 0, 1},
                                           FilterCase{STORED(xbr_smooth_high), 1, 2, 0, 1},
                                           FilterCase{STORED(omniscale_sharpen_high), 2, 0, 2, 1},
                                           // At render scale 2 the result is composited at 1280 x 960 and
                                           // read back at guest size.
                                           FilterCase{STORED(xbr_scale2), 1, 0, 0, 2}),
                         [](const ::testing::TestParamInfo<FilterCase>& i) {
                             return std::string(i.param.name) + "_" + std::to_string(i.param.smoothing) +
                                    std::to_string(i.param.sharpen) + "_x" + std::to_string(i.param.scale);
                         });

// A shader that does not compile keeps sprites on the normal path: the same
// picture as without a filter, and one report for any number of sprites.
TEST_F(SpriteFilter, ShaderFailureLeavesSpritesDrawn)
{
    for (int pass : {1, 2, 10}) {
        gpu_d3d11_reset();
        sprite_filter_force_failure(pass);
        StderrCapture err;
        const std::vector<uint32_t> got = picture(1, 0, 0);
        draw(frame(), sprite_quad(), sprite_state(), nullptr);
        const std::string log = err.take();
        EXPECT_LE(compare("shader_failure", got, SPRITE_plain, sizeof SPRITE_plain / sizeof SPRITE_plain[0]),
                  SF_TOLERANCE)
            << "pass " << pass;
        size_t lines = 0;
        for (size_t at = log.find("[SPRITEFILTER] shader "); at != std::string::npos;
             at = log.find("[SPRITEFILTER] shader ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_NE(log.find("[SPRITEFILTER] shader " + std::to_string(pass) + ": "), std::string::npos) << log;
    }
}

// A clear between two sprite draws composites the first sprite before it
// clears, so the clear covers it; the second sprite shows over the clear.
TEST_F(SpriteFilter, ClearBetweenSpritesKeepsTheOrder)
{
    gpu_set_video_options(1, 1, 2, 0, 0);
    start();
    gpu_frame_end(nullptr);
    const GpuTarget t = frame();
    GpuRenderState clear = opaque();
    gpu_clear(&t, &clear, 0xF0, SF_BACK, 0);
    const GpuTextureDesc tex = sprite_texture();
    draw(t, sprite_quad(), sprite_state(), &tex);
    gpu_clear(&t, &clear, 0xF0, 0xFF0000FF, 0);
    std::vector<GpuVertex> second = sprite_quad();
    for (auto& v : second)
        v.x += 200.0f; // 120 layer pixels to the right
    draw(t, second, sprite_state(), &tex);
    flip2();
    const uint32_t centre_x = 100 + 13, centre_y = 105 + 17; // the diamond's yellow middle
    EXPECT_EQ(guest_ld32(SF_SURFACE + (centre_y * SF_W + centre_x) * 4), 0xFF0000FFu) << "the first sprite stayed";
    EXPECT_EQ(guest_ld32(SF_SURFACE + (centre_y * SF_W + centre_x + 200) * 4), 0xFFF0E040u)
        << "the second sprite is missing";
}

// A sprite whose texture the pack replaced is drawn normally: the same picture
// with and without a filter.
TEST_F(SpriteFilter, PackReplacedSpriteIsNotFiltered)
{
    TestPackFolder pack;
    std::vector<uint32_t> texels(128 * 128);
    const GpuTextureDesc tex = sprite_texture();
    ASSERT_EQ(nv2a_texture_decode(&tex, texels.data()), 1);
    uint64_t k1, k2;
    gpu_texture_pack_keys(texels.data(), 128, 128, &k1, &k2);
    ASSERT_TRUE(
        test_png_write((pack.pack() + L"\\" + test_pack_name(k1, k2, L".png")).c_str(), texels.data(), 128, 128));
    StderrCapture quiet;
    const std::vector<uint32_t> off = picture(0, 0, 0);
    gpu_d3d11_reset();
    const std::vector<uint32_t> on = picture(1, 0, 0);
    int worst = 0;
    for (size_t i = 0; i < off.size(); ++i)
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs((int)(off[i] >> 8 * c & 0xFF) - (int)(on[i] >> 8 * c & 0xFF)));
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(gpu_texture_view_replaced(gpu_texture_cache_lookup(&tex)), 1);
}

// The texel-to-pixel ratios that make a batch a sprite.
TEST(SpriteRatios, Table)
{
    struct Case {
        float sx, sy; // pixels per texel across and down
        float du, dv; // texel extent of the quad
        int sprite;
    };
    const Case cases[] = {
        {5.0f / 3.0f, 15.0f / 7.0f, 128, 128, 1}, // the title's sprite scale
        {1.6f, 2.07f, 64, 64, 1},                 // the ends of both ranges
        {1.73f, 2.21f, 64, 64, 1},
        {1.59f, 2.14f, 64, 64, 0},     // across just outside
        {1.67f, 2.22f, 64, 64, 0},     // down just outside
        {2.0f, 2.0f, 64, 64, 0},       // plain 2x
        {1.67f, 9.0f, 64, 0.5f, 1},    // one texel high: only the ratio across counts
        {1.67f, 2.14f, 0.5f, 0.5f, 0}, // no pair far enough apart: nothing decides
    };
    for (const Case& c : cases) {
        const float x = 10, y = 20, w = c.du * c.sx, h = c.dv * c.sy;
        const GpuVertex v[6] = {
            {x, y, 0, 1, 0, 0, 0}, {x + w, y, 0, 1, 0, c.du, 0},        {x + w, y + h, 0, 1, 0, c.du, c.dv},
            {x, y, 0, 1, 0, 0, 0}, {x + w, y + h, 0, 1, 0, c.du, c.dv}, {x, y + h, 0, 1, 0, 0, c.dv}};
        EXPECT_EQ(gpu_sprite_ratios(v, 6), c.sprite) << c.sx << " x " << c.sy << " over " << c.du << " x " << c.dv;
    }
}

} // namespace
