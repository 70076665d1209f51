// Fixed-function shaders: generated text, compilation, drawn pixels, the
// pixel-shader and input-layout caches and the matrix helpers.
#include <cmath>

#include "tests/d3d8/test_shadergen_util.h"
#include "tests/kit/test_guest.h"

namespace {

struct TlVertex { // pre-transformed position, diffuse, one texture pair (format 0x144)
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(TlVertex) == 28, "format 0x144 stride");

enum : uint32_t {
    FVF_TL_DIFFUSE_TEX1 = 0x144,
    FVF_XYZ_NORMAL = 0x12
};

class FfpDraw : public ShaderGenDevice {
protected:
    void SetUp() override
    {
        ShaderGenDevice::SetUp();
        StderrCapture quiet;
        ASSERT_EQ(d3d8_ffp_init(dev), S_OK) << quiet.take();
    }
    // A quad over pixels [x0, x1) x [y0, y1) of one colour.
    void quad(uint32_t argb, float x0 = 0, float y0 = 0, float x1 = SG_SIZE, float y1 = SG_SIZE)
    {
        const TlVertex v[4] = {{x0, y0, 0, 1, argb, 0, 0},
                               {x1, y0, 0, 1, argb, 1, 0},
                               {x0, y1, 0, 1, argb, 0, 1},
                               {x1, y1, 0, 1, argb, 1, 1}};
        d3d8_ffp_apply(&st, FVF_TL_DIFFUSE_TEX1);
        draw_strip(v, sizeof(TlVertex));
    }
};

} // namespace

TEST(ffp_text, cube_stage_signature)
{
    // A cube texture at stage 1: signature 0x04, sampled with three
    // coordinates; the other stages stay two-dimensional.
    char text[16384];
    ASSERT_GT(d3d8_ffp_ps_source(0x04, text, sizeof(text)), 0);
    const std::string s(text);
    const char* const want[] = {
        "Texture2D tex0 : register(t0);\nSamplerState samp0 : register(s0);\n"
        "TextureCube tex1 : register(t1);\nSamplerState samp1 : register(s1);\n"
        "Texture2D tex2 : register(t2);\nSamplerState samp2 : register(s2);\n"
        "Texture2D tex3 : register(t3);\nSamplerState samp3 : register(s3);\n",
        "    texels[0] = tex0.Sample(samp0, input.tex0.xy);\n    if (AlphaOnly[0]) texels[0].rgb = 1.0;\n"
        "    texels[1] = tex1.Sample(samp1, input.tex1.xyz);\n    if (AlphaOnly[1]) texels[1].rgb = 1.0;\n"
        "    texels[2] = tex2.Sample(samp2, input.tex2.xy);\n    if (AlphaOnly[2]) texels[2].rgb = 1.0;\n"
        "    texels[3] = tex3.Sample(samp3, input.tex3.xy);\n    if (AlphaOnly[3]) texels[3].rgb = 1.0;\n",
    };
    EXPECT_EQ(s.rfind(want[0], 0), 0u) << s.substr(0, 400);
    EXPECT_NE(s.find(want[1]), std::string::npos);
    EXPECT_EQ(sg_compile_error(text, "ps_5_0"), "");
}

TEST(ffp_text, every_texture_kind_compiles_and_small_buffers_fail)
{
    // 2-D, cube and volume at every stage position.
    for (uint32_t sig : {0x00u, 0x55u, 0xAAu, 0x24u, 0x91u}) {
        char text[16384];
        ASSERT_GT(d3d8_ffp_ps_source(sig, text, sizeof(text)), 0) << sig;
        const std::string s(text);
        for (int i = 0; i < 4; ++i) {
            const uint32_t kind = (sig >> (2 * i)) & 3;
            const std::string decl = std::string(kind == 1   ? "TextureCube"
                                                 : kind == 2 ? "Texture3D"
                                                             : "Texture2D") +
                                     " tex" + std::to_string(i) + " :";
            EXPECT_NE(s.find(decl), std::string::npos) << sig << " " << decl;
        }
        EXPECT_EQ(sg_compile_error(text, "ps_5_0"), "") << sig;
    }
    char small[200];
    EXPECT_EQ(d3d8_ffp_ps_source(0, small, sizeof(small)), -1);
    EXPECT_EQ(sg_compile_error(d3d8_ffp_vs_source(), "vs_5_0"), "");
}

TEST(ffp_matrix, multiply_and_inverse)
{
    const float shear[16] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 3, -2, 5, 1};
    const float scale[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    const float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 0, 1};
    float ab[16];
    d3d8_matrix_multiply(ab, shear, scale);
    // Row 1 of shear x scale = (1, 1, 0, 0) x scale = (2, 4, 0, 0); row 3 = (6, -8, 2.5, 1).
    const float want_ab[16] = {2, 0, 0, 0, 2, 4, 0, 0, 0, 0, 0.5f, 0, 6, -8, 2.5f, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(ab[i], want_ab[i]) << i;
    for (const float* m : {shear, scale, (const float*)ab}) {
        float inv[16], id[16];
        d3d8_matrix_inverse(inv, m);
        d3d8_matrix_multiply(id, m, inv);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(id[i], (i % 5) == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    }
    float t[16];
    d3d8_matrix_inverse(t, singular);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t[r * 4 + c], singular[c * 4 + r]);
}

TEST_F(FfpDraw, stage_and_test_states)
{
    enum {
        NO_TEX,
        A8_TEX,
        RGBA_TEX
    };
    const uint32_t diffuse = 0xFF102030; // ARGB word: r 0x10, g 0x20, b 0x30
    const uint32_t clear_px = sg_rgba(0, 0, 255, 255);
    static const struct {
        const char* name;
        uint32_t colorop, colorarg1, alphaop, alphaarg1;
        uint32_t alpha_test, alpha_func, alpha_ref;
        uint32_t tfactor;
        uint32_t fog_mode; // table fog mode; linear fog ending before the eye fogs everything
        int texture;
        uint32_t format; // the layer's format code of the stage's texture
        uint32_t want;
    } cases[] = {
        {"disabled stage: diffuse in RGBA order", 1, 0, 0, 0, 0, 0, 0, 0, 0, NO_TEX, 0,
         sg_rgba(0x10, 0x20, 0x30, 0xFF)},
        {"select current; default alpha takes the (absent) texel", 3, 0, 0, 0, 0, 0, 0, 0, 0, NO_TEX, 0,
         sg_rgba(0x10, 0x20, 0x30, 0x00)},
        {"texture factor", 2, 3, 2, 3, 0, 0, 0, 0x80FF4000, 0, NO_TEX, 0, sg_rgba(0xFF, 0x40, 0x00, 0x80)},
        {"complemented factor", 2, 0x13, 2, 0x13, 0, 0, 0, 0x80FF4000, 0, NO_TEX, 0, sg_rgba(0x00, 0xBF, 0xFF, 0x7F)},
        {"alpha replicate", 2, 0x23, 2, 3, 0, 0, 0, 0x40FF0000, 0, NO_TEX, 0, sg_rgba(0x40, 0x40, 0x40, 0x40)},
        {"modulate texel", 4, 2, 2, 2, 0, 0, 0, 0, 0, RGBA_TEX, 0x06, sg_rgba(0x08, 0x10, 0x18, 0x80)},
        {"alpha-only format reads white", 2, 2, 2, 2, 0, 0, 0, 0, 0, A8_TEX, 0x19, sg_rgba(0xFF, 0xFF, 0xFF, 0x80)},
        {"other alpha-only code", 2, 2, 2, 2, 0, 0, 0, 0, 0, A8_TEX, 0x1F, sg_rgba(0xFF, 0xFF, 0xFF, 0x80)},
        {"A8 under another code stays black", 2, 2, 2, 2, 0, 0, 0, 0, 0, A8_TEX, 0x06, sg_rgba(0, 0, 0, 0x80)},
        {"alpha test never", 1, 0, 0, 0, 1, 1, 0, 0, 0, NO_TEX, 0, clear_px},
        {"alpha test always", 1, 0, 0, 0, 1, 8, 0, 0, 0, NO_TEX, 0, sg_rgba(0x10, 0x20, 0x30, 0xFF)},
        {"alpha test less fails", 1, 0, 0, 0, 1, 2, 0x80, 0, 0, NO_TEX, 0, clear_px},
        {"alpha test greater passes", 1, 0, 0, 0, 1, 5, 0x80, 0, 0, NO_TEX, 0, sg_rgba(0x10, 0x20, 0x30, 0xFF)},
        {"linear table fog", 1, 0, 0, 0, 0, 0, 0, 0, 3, NO_TEX, 0, sg_rgba(0xFF, 0x00, 0xFF, 0xFF)},
        {"exponential table fog at distance 0", 1, 0, 0, 0, 0, 0, 0, 0, 1, NO_TEX, 0, sg_rgba(0x10, 0x20, 0x30, 0xFF)},
    };
    for (const auto& c : cases) {
        std::memset(rs, 0, sizeof(rs));
        std::memset(ts, 0, sizeof(ts));
        ts[0][1] = c.colorop;
        ts[0][2] = c.colorarg1;
        ts[0][4] = c.alphaop;
        ts[0][5] = c.alphaarg1;
        ts[1][1] = 1;
        rs[15] = c.alpha_test;
        rs[25] = c.alpha_func;
        rs[24] = c.alpha_ref;
        rs[60] = c.tfactor;
        if (c.fog_mode) {
            const float start = -2.0f, end = -1.0f, density = 1.0f;
            rs[28] = 1;
            rs[34] = 0x00FF00FF;
            rs[35] = c.fog_mode;
            std::memcpy(&rs[36], &start, 4);
            std::memcpy(&rs[37], &end, 4);
            std::memcpy(&rs[38], &density, 4);
        }
        st.texture_type[0] = c.texture == NO_TEX ? 0 : D3D8GEN_TEX_2D;
        st.texture_format[0] = c.format;
        ctx->PSSetShaderResources(0, 1, std::initializer_list<ID3D11ShaderResourceView*>{nullptr}.begin());
        if (c.texture == A8_TEX) {
            const uint8_t a = 0x80;
            bind_texel(0, DXGI_FORMAT_A8_UNORM, &a, 1);
        } else if (c.texture == RGBA_TEX) {
            const uint32_t px = sg_rgba(0x80, 0x80, 0x80, 0x80);
            bind_texel(0, DXGI_FORMAT_R8G8B8A8_UNORM, &px, 4);
        }
        clear(0, 0, 1, 1);
        quad(diffuse);
        EXPECT_PRED2(sg_near, pixel(8, 8), c.want) << c.name << " got " << std::hex << pixel(8, 8);
    }
}

TEST_F(FfpDraw, pretransformed_corners_map_to_screen_corners)
{
    // Pixels (0, 0)-(8, 8) are the top-left quarter: y grows downward.
    ts[0][1] = 1;
    clear(0, 0, 0, 0);
    quad(0xFFFF0000, 0, 0, 8, 8);
    EXPECT_EQ(pixel(1, 1), sg_rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(7, 7), sg_rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(9, 1), 0u);
    EXPECT_EQ(pixel(1, 9), 0u);
    EXPECT_EQ(pixel(12, 12), 0u);
}

TEST_F(FfpDraw, lit_normals_use_the_inverse_transpose)
{
    // A sheared world (y adds into x). The normal (0, 1, 0) stays (0, 1, 0)
    // under the inverse transpose; the inverse itself would tilt it to
    // (-1, 1, 0) / sqrt 2 and dim a light from straight above to 0.71.
    const float world[16] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    D3D8GenLight light = {};
    light.type = 3;
    light.direction[1] = -1;
    for (int i = 0; i < 4; ++i)
        light.diffuse[i] = 1;
    const uint8_t on = 1;
    D3D8GenMaterial mat = {};
    for (int i = 0; i < 4; ++i)
        mat.diffuse[i] = 1;
    st.world = world;
    st.lights = &light;
    st.light_enabled = &on;
    st.light_count = 1;
    st.material = &mat;
    rs[137] = 1;
    ts[0][1] = 1;
    struct V {
        float x, y, z, nx, ny, nz;
    };
    const V v[4] = {{-1, -1, 0.5f, 0, 1, 0}, {1, -1, 0.5f, 0, 1, 0}, {-1, 1, 0.5f, 0, 1, 0}, {1, 1, 0.5f, 0, 1, 0}};
    clear(0, 0, 0, 0);
    d3d8_ffp_apply(&st, FVF_XYZ_NORMAL);
    draw_strip(v, sizeof(V));
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(255, 255, 255, 255)) << std::hex << pixel(8, 8);
    // Lighting off: the vertex colour (white without a diffuse part) passes.
    rs[137] = 0;
    light.diffuse[0] = 0;
    clear(0, 0, 0, 0);
    d3d8_ffp_apply(&st, FVF_XYZ_NORMAL);
    draw_strip(v, sizeof(V));
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(255, 255, 255, 255));
    // Lighting on with a red-less light: the red channel goes dark.
    rs[137] = 1;
    clear(0, 0, 0, 0);
    d3d8_ffp_apply(&st, FVF_XYZ_NORMAL);
    draw_strip(v, sizeof(V));
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(0, 255, 255, 255));
}

TEST_F(FfpDraw, pixel_shader_cache_is_first_in_first_out)
{
    // Init built signature 0; sixteen more distinct signatures push it out.
    uint32_t held[32];
    ASSERT_EQ(d3d8_ffp_ps_cached(held, 32), 1);
    EXPECT_EQ(held[0], 0u);
    const uint32_t before = d3d8_shadergen_stats().ffp_ps_compiles;
    for (uint32_t k = 1; k <= 16; ++k)
        ASSERT_NE(d3d8_ffp_ps_get(k), nullptr) << k; // 1-16: the first stages' kinds vary
    EXPECT_EQ(d3d8_shadergen_stats().ffp_ps_compiles, before + 16);
    ASSERT_EQ(d3d8_ffp_ps_cached(held, 32), 16);
    EXPECT_EQ(held[0], 1u);
    EXPECT_EQ(held[15], 16u);
    // A hit compiles nothing and keeps the order.
    ASSERT_NE(d3d8_ffp_ps_get(5), nullptr);
    EXPECT_EQ(d3d8_shadergen_stats().ffp_ps_compiles, before + 16);
    // The evicted first signature compiles anew and evicts the oldest.
    ASSERT_NE(d3d8_ffp_ps_get(0), nullptr);
    EXPECT_EQ(d3d8_shadergen_stats().ffp_ps_compiles, before + 17);
    ASSERT_EQ(d3d8_ffp_ps_cached(held, 32), 16);
    EXPECT_EQ(held[0], 2u);
    EXPECT_EQ(held[15], 0u);
}

TEST_F(FfpDraw, input_layout_cache_is_bounded)
{
    // 33 formats (pre-transformed, 0-8 texture sets of varying sizes... kept
    // simple: diffuse/specular/normal and set-count variants).
    std::vector<uint32_t> formats;
    for (uint32_t sets = 0; sets <= 4 && formats.size() < 33; ++sets)
        for (uint32_t parts = 0; parts < 8 && formats.size() < 33; ++parts)
            formats.push_back(0x2 | (parts & 1 ? 0x10 : 0) | (parts & 2 ? 0x40 : 0) | (parts & 4 ? 0x80 : 0) |
                              sets << 8);
    formats.push_back(0x104);
    ASSERT_EQ(formats.size(), 34u);
    const uint32_t base = d3d8_shadergen_stats().ffp_layouts;
    for (size_t i = 0; i < 33; ++i)
        ASSERT_NE(d3d8_ffp_input_layout(formats[i]), nullptr) << std::hex << formats[i];
    EXPECT_EQ(d3d8_shadergen_stats().ffp_layouts, base + 33);
    // The newest are kept; the oldest gave way and is made again.
    EXPECT_NE(d3d8_ffp_input_layout(formats[32]), nullptr);
    EXPECT_NE(d3d8_ffp_input_layout(formats[1]), nullptr);
    EXPECT_EQ(d3d8_shadergen_stats().ffp_layouts, base + 33);
    EXPECT_NE(d3d8_ffp_input_layout(formats[0]), nullptr);
    EXPECT_EQ(d3d8_shadergen_stats().ffp_layouts, base + 34);
}
