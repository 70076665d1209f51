// Register-combiner shaders: generated text, drawn pixels and the cache's
// least-recently-bound eviction.
#include "tests/d3d8/test_shadergen_util.h"
#include "tests/kit/test_guest.h"

namespace {

// One stage, texture 0 absent, all combiner words zero.
const char GOLDEN_0301[] = "Texture2D    tex1 : register(t1);\n"
                           "SamplerState samp1 : register(s1);\n"
                           "Texture2D    tex2 : register(t2);\n"
                           "SamplerState samp2 : register(s2);\n"
                           "Texture2D    tex3 : register(t3);\n"
                           "SamplerState samp3 : register(s3);\n"
                           "\n"
                           "cbuffer CombinerCB : register(b0) {\n"
                           "    float4 c0[8];\n"
                           "    float4 c1[8];\n"
                           "    float4 fc0;\n"
                           "    float4 fc1;\n"
                           "    float4 fog_color;\n"
                           "    float  alpha_ref;\n"
                           "    uint   alpha_func;\n"
                           "    uint   alpha_test_enable;\n"
                           "    uint   fog_enable;\n"
                           "    uint4  alpha_only;\n"
                           "};\n"
                           "\n"
                           "struct PS_IN {\n"
                           "    float4 pos     : SV_POSITION;\n"
                           "    float4 color0  : COLOR0;\n"
                           "    float4 color1  : COLOR1;\n"
                           "    float3 tc0     : TEXCOORD0;\n"
                           "    float3 tc1     : TEXCOORD1;\n"
                           "    float3 tc2     : TEXCOORD2;\n"
                           "    float3 tc3     : TEXCOORD3;\n"
                           "};\n"
                           "\n"
                           "float4 main(PS_IN input) : SV_TARGET {\n"
                           "    /* Register file initialization */\n"
                           "    float4 r_zero = float4(0, 0, 0, 0);\n"
                           "    float4 r_c0   = c0[0];\n"
                           "    float4 r_c1   = c1[0];\n"
                           "    float4 r_fog  = fog_color;\n"
                           "    float4 r_v0   = input.color0;\n"
                           "    float4 r_v1   = input.color1;\n"
                           "    float4 r_t0 = float4(0, 0, 0, 0);\n"
                           "    float4 r_t1 = tex1.Sample(samp1, input.tc1.xy);\n"
                           "    if (alpha_only[1]) r_t1.rgb = 1.0;\n"
                           "    float4 r_t2 = tex2.Sample(samp2, input.tc2.xy);\n"
                           "    if (alpha_only[2]) r_t2.rgb = 1.0;\n"
                           "    float4 r_t3 = tex3.Sample(samp3, input.tc3.xy);\n"
                           "    if (alpha_only[3]) r_t3.rgb = 1.0;\n"
                           "    float4 r_r0 = r_t0;\n"
                           "    float4 r_r1 = float4(0, 0, 0, 0);\n"
                           "\n"
                           "    /* ---- Stage 0 ---- */\n"
                           "    r_c0 = c0[0];\n"
                           "    r_c1 = c1[0];\n"
                           "    {\n"
                           "        float3 a_rgb = max(r_zero.rgb, 0.0);\n"
                           "        float3 b_rgb = max(r_zero.rgb, 0.0);\n"
                           "        float3 ab_rgb = a_rgb * b_rgb;\n"
                           "        float3 c_rgb = max(r_zero.rgb, 0.0);\n"
                           "        float3 d_rgb = max(r_zero.rgb, 0.0);\n"
                           "        float3 cd_rgb = c_rgb * d_rgb;\n"
                           "        float3 sum_rgb = ab_rgb + cd_rgb;\n"
                           "    }\n"
                           "    {\n"
                           "        float a_a = max(r_zero.a, 0.0);\n"
                           "        float b_a = max(r_zero.a, 0.0);\n"
                           "        float ab_a = a_a * b_a;\n"
                           "        float c_a = max(r_zero.a, 0.0);\n"
                           "        float d_a = max(r_zero.a, 0.0);\n"
                           "        float cd_a = c_a * d_a;\n"
                           "        float sum_a = ab_a + cd_a;\n"
                           "    }\n"
                           "\n"
                           "    /* ---- Final Combiner ---- */\n"
                           "    float4 r_ef = float4(0, 0, 0, 0);\n"
                           "    float4 r_v1r0sum = float4(0, 0, 0, 0);\n"
                           "    {\n"
                           "        float4 e_val = float4(max(r_zero.rgb, 0.0), max(r_zero.a, 0.0));\n"
                           "        float4 f_val = float4(max(r_zero.rgb, 0.0), max(r_zero.a, 0.0));\n"
                           "        r_ef = e_val * f_val;\n"
                           "    }\n"
                           "    r_v1r0sum = saturate(r_v1 + r_r0);\n"
                           "\n"
                           "    float4 result;\n"
                           "    {\n"
                           "        float3 fc_a = max(r_zero.rgb, 0.0);\n"
                           "        float3 fc_b = max(r_zero.rgb, 0.0);\n"
                           "        float3 fc_c = max(r_zero.rgb, 0.0);\n"
                           "        float3 fc_d = max(r_zero.rgb, 0.0);\n"
                           "        result.rgb = saturate(fc_d + fc_a * fc_b + (1.0 - fc_a) * fc_c);\n"
                           "        result.a = max(r_zero.a, 0.0);\n"
                           "    }\n"
                           "\n"
                           "    /* Fog application */\n"
                           "    if (fog_enable) {\n"
                           "        result.rgb = lerp(fog_color.rgb, result.rgb, r_fog.a);\n"
                           "    }\n"
                           "\n"
                           "    /* Alpha test */\n"
                           "    if (alpha_test_enable) {\n"
                           "        bool alpha_pass = true;\n"
                           "        if      (alpha_func == 1u) alpha_pass = false;\n"
                           "        else if (alpha_func == 2u) alpha_pass = (result.a <  alpha_ref);\n"
                           "        else if (alpha_func == 3u) alpha_pass = (result.a == alpha_ref);\n"
                           "        else if (alpha_func == 4u) alpha_pass = (result.a <= alpha_ref);\n"
                           "        else if (alpha_func == 5u) alpha_pass = (result.a >  alpha_ref);\n"
                           "        else if (alpha_func == 6u) alpha_pass = (result.a != alpha_ref);\n"
                           "        else if (alpha_func == 7u) alpha_pass = (result.a >= alpha_ref);\n"
                           "        if (!alpha_pass) discard;\n"
                           "    }\n"
                           "\n"
                           "    return result;\n"
                           "}\n";

std::string comb_text(uint32_t value, const uint32_t* rs)
{
    D3D8CombinerDesc d;
    d3d8_combiner_build_desc(&d, value, rs);
    static char text[16384];
    EXPECT_GT(d3d8_combiner_hlsl(&d, text, sizeof(text)), 0);
    return text;
}

struct TlVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

class CombinerDraw : public ShaderGenDevice {
protected:
    void SetUp() override
    {
        ShaderGenDevice::SetUp();
        StderrCapture quiet;
        ASSERT_EQ(d3d8_ffp_init(dev), S_OK) << quiet.take();
        ASSERT_EQ(d3d8_combiner_init(dev), S_OK) << quiet.take();
        ts[0][1] = 1; // the fixed-function stages draw plain diffuse
    }
    // A full-target quad; the combiner's result (or 0 when it declined).
    int draw(uint32_t value, uint32_t argb = 0xFF102030)
    {
        const TlVertex v[4] = {{0, 0, 0, 1, argb, 0, 0},
                               {SG_SIZE, 0, 0, 1, argb, 1, 0},
                               {0, SG_SIZE, 0, 1, argb, 0, 1},
                               {SG_SIZE, SG_SIZE, 0, 1, argb, 1, 1}};
        clear(0, 0, 1, 1);
        d3d8_combiner_set_shader(value);
        d3d8_combiner_mark_dirty();
        d3d8_ffp_apply(&st, 0x144);
        const int bound = d3d8_combiner_apply(&st);
        draw_strip(v, sizeof(TlVertex));
        return bound;
    }
};

} // namespace

TEST(combiner_text, golden_one_stage_without_texture0)
{
    const uint32_t rs[D3D8GEN_RENDER_STATES] = {};
    const std::string s = comb_text(0x00000301, rs);
    EXPECT_EQ(s, GOLDEN_0301);
    EXPECT_EQ(sg_compile_error(s.c_str(), "ps_5_0"), "");
}

TEST(combiner_text, inputs_constants_and_destinations)
{
    static const struct {
        const char* name;
        uint32_t value;
        int state; // render state set to `word`
        uint32_t word;
        const char* want;   // text that must appear
        const char* absent; // text the general stages must not hold (or null)
    } cases[] = {
        {"alpha-replicated texture 0 in a colour slot", 0x1, 210, 0x18, "float3 a_rgb = max(r_t0.aaa, 0.0);\n",
         nullptr},
        {"the same byte in an alpha slot", 0x1, 200, 0x18, "float a_a = max(r_t0.a, 0.0);\n", nullptr},
        {"constant 0 in stage 3", 0x4, 213, 0x01, "        float3 a_rgb = max(c0[3].rgb, 0.0);\n", nullptr},
        {"final combiner of two stages reads the last stage's constant", 0x2, 208, 0x01000000,
         "float3 fc_d = max(c0[1].rgb, 0.0);", nullptr},
        {"mapping 7 negates", 0x1, 210, 0xE5, "float3 a_rgb = (-r_v1.rgb);", nullptr},
        {"mapping 3 signed inverse", 0x1, 210, 0x64, "(1.0 - 2.0 * max(r_v0.rgb, 0.0))", nullptr},
        {"no destinations: no assignment", 0x1, 218, 0x0000, "float3 sum_rgb = ab_rgb + cd_rgb;", ".rgb ="},
        {"sum to r1 scaled by 4", 0x1, 218, 0x0D00 | 4u << 15, "        r_r1.rgb = (sum_rgb * 4.0);\n", nullptr},
        {"AB dot product, mux", 0x1, 218, 0x200C | 0x4000, "float3 sum_rgb = (r_r0.a >= 0.5) ? ab_rgb : cd_rgb;",
         nullptr},
        {"constant destination is the local", 0x1, 226, 0x0001 | 3u << 15, "        r_c0.a = ((ab_a - 0.5) * 2.0);\n",
         nullptr},
        {"volume and cube textures", 0x00021301, 0, 0,
         "Texture3D    tex1 : register(t1);\nSamplerState samp1 : register(s1);\nTextureCube  tex2", nullptr},
        {"no texture 0", 0x00021301, 0, 0,
         "    float4 r_t0 = float4(0, 0, 0, 0);\n    float4 r_t1 = tex1.Sample(samp1, input.tc1);\n", nullptr},
    };
    for (const auto& c : cases) {
        uint32_t rs[D3D8GEN_RENDER_STATES] = {};
        rs[c.state] = c.word;
        const std::string s = comb_text(c.value, rs);
        EXPECT_NE(s.find(c.want), std::string::npos) << c.name << "\n" << s;
        const size_t from = s.find("/* ---- Stage 0"), to = s.find("/* ---- Final");
        ASSERT_LT(from, to) << c.name;
        if (c.absent)
            EXPECT_EQ(s.substr(from, to - from).find(c.absent), std::string::npos) << c.name;
        EXPECT_EQ(sg_compile_error(s.c_str(), "ps_5_0"), "") << c.name;
    }
    // The description is rebuilt from bytes only: equal setups, equal bytes.
    uint32_t rs[D3D8GEN_RENDER_STATES] = {};
    D3D8CombinerDesc a, b;
    std::memset(&a, 0xAB, sizeof(a));
    std::memset(&b, 0xCD, sizeof(b));
    d3d8_combiner_build_desc(&a, 0x0F0003, rs);
    d3d8_combiner_build_desc(&b, 0x0F0003, rs);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(a.stages, 3u);
    d3d8_combiner_build_desc(&a, 0x0000000C, rs);
    EXPECT_EQ(a.stages, 8u);
    char small[100];
    EXPECT_EQ(d3d8_combiner_hlsl(&a, small, sizeof(small)), -1);
}

TEST_F(CombinerDraw, drawn_results)
{
    const uint32_t diffuse = sg_rgba(0x10, 0x20, 0x30, 0xFF);
    static const struct {
        const char* name;
        uint32_t value;
        uint32_t states[4][2]; // {render state, word}
        uint32_t want;
    } cases[] = {
        {"final D = v0", 0x301, {{208, 0x04000000}, {209, 0x00040000}}, sg_rgba(0x10, 0x20, 0x30, 0xFF)},
        {"two stages: final reads constant 1 of stage 1",
         0x302,
         {{208, 0x01000000}, {209, 0x00010000}, {235, 0xFF00FF00}, {236, 0x80FF0000}},
         sg_rgba(0xFF, 0, 0, 0x80)},
        {"stage 0: r0 = v0 x 1, scaled by 2",
         0x301,
         {{210, 0x00002004}, {218, 0x000C | 2u << 15}, {208, 0x0C000000}, {209, 0x00040000}},
         sg_rgba(0x20, 0x40, 0x60, 0xFF)},
        {"alpha test never", 0x301, {{208, 0x04000000}, {15, 1}, {25, 1}}, sg_rgba(0, 0, 0xFF, 0xFF)},
    };
    for (const auto& c : cases) {
        std::memset(rs, 0, sizeof(rs));
        ts[0][1] = 1;
        for (const auto& s : c.states)
            rs[s[0]] = s[1];
        EXPECT_EQ(draw(c.value), 1) << c.name;
        EXPECT_PRED2(sg_near, pixel(8, 8), c.want) << c.name << " got " << std::hex << pixel(8, 8);
    }
    // No pixel-shader value: the fixed-function shader stays.
    std::memset(rs, 0, sizeof(rs));
    rs[208] = 0x01000000;
    EXPECT_EQ(draw(0), 0);
    EXPECT_PRED2(sg_near, pixel(8, 8), diffuse);
}

TEST_F(CombinerDraw, a_failing_setup_falls_back_each_time)
{
    // Temporary r_ef read in a general stage is not declared yet.
    rs[210] = 0x0E;
    StderrCapture err;
    EXPECT_EQ(draw(0x301), 0);
    EXPECT_EQ(draw(0x301), 0);
    const std::string text = err.take();
    EXPECT_EQ(count_occurrences(text, "NV2A combiners: Failed to get shader, falling back to FFP"), 2) << text;
    EXPECT_EQ(count_occurrences(text, "NV2A combiners: HLSL compile failed"), 2);
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(0x10, 0x20, 0x30, 0xFF));
}

TEST_F(CombinerDraw, cache_evicts_the_least_recently_bound)
{
    // Setups differ by stage 0's constant 0; each binds once (stamps 0-127).
    auto bind = [&](uint32_t k) {
        rs[235] = k;
        d3d8_combiner_mark_dirty();
        return d3d8_combiner_apply(&st);
    };
    d3d8_combiner_set_shader(0x301);
    const uint32_t base = d3d8_shadergen_stats().combiner_compiles;
    for (uint32_t k = 0; k < 128; ++k)
        ASSERT_EQ(bind(k), 1) << k;
    ASSERT_EQ(d3d8_shadergen_stats().combiner_compiles, base + 128);
    ASSERT_EQ(bind(0), 1); // hit: setup 0 is now the most recent
    EXPECT_EQ(d3d8_shadergen_stats().combiner_compiles, base + 128);
    ASSERT_EQ(bind(128), 1); // full: setup 1 (least recent) gives way
    EXPECT_EQ(d3d8_shadergen_stats().combiner_compiles, base + 129);
    ASSERT_EQ(bind(0), 1);
    ASSERT_EQ(bind(2), 1);
    EXPECT_EQ(d3d8_shadergen_stats().combiner_compiles, base + 129);
    ASSERT_EQ(bind(1), 1); // evicted earlier: compiled anew
    EXPECT_EQ(d3d8_shadergen_stats().combiner_compiles, base + 130);
}
