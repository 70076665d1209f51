// Register combiners: input mappings, output operations, the multiplexer,
// blue-to-alpha and the final combiner, on a register file built per case.
#include <gtest/gtest.h>

#include "runtime/gpu/nv2a_comb.h"

static const float WHITE[4] = {1, 1, 1, 1}, ZERO4[4] = {0, 0, 0, 0};

static void eval(const CombinerState& s, const float tex0[4], float out[4], const float* diffuse = WHITE)
{
    float textures[4][4] = {};
    for (int k = 0; k < 4; ++k)
        textures[0][k] = tex0[k];
    nv2a_combiners_evaluate(&s, diffuse, ZERO4, ZERO4, textures, out);
}

TEST(combiners, input_mappings)
{
    static const struct {
        uint32_t mapping;
        float x, want;
    } cases[] = {
        {0, -0.3f, 0.0f}, {0, 0.4f, 0.4f},    {1, 0.25f, 0.75f}, {1, 2.0f, 0.0f},   {2, 0.25f, -0.5f},
        {3, 0.25f, 0.5f}, {4, 0.25f, -0.25f}, {5, 0.25f, 0.25f}, {6, -0.3f, -0.3f}, {7, -0.3f, 0.3f},
    };
    for (const auto& c : cases) {
        float reg[16][4] = {};
        reg[4][0] = reg[4][1] = reg[4][2] = c.x;
        reg[4][3] = 0.9f;
        float rgb[3];
        nv2a_combiner_input_rgb(reg, 4 | c.mapping << 5, rgb);
        EXPECT_FLOAT_EQ(rgb[1], c.want) << "mapping " << c.mapping;
        // Bit 4: alpha for a colour input; blue for an alpha input without it.
        nv2a_combiner_input_rgb(reg, 4 | 0x10, rgb);
        EXPECT_FLOAT_EQ(rgb[0], 0.9f);
        EXPECT_FLOAT_EQ(nv2a_combiner_input_alpha(reg, 4 | c.mapping << 5), c.want);
    }
}

TEST(combiners, no_stages_no_final_gives_spare0)
{
    CombinerState s = {};
    const float tex0[4] = {0.2f, 0.3f, 0.4f, 0.6f};
    float out[4];
    eval(s, tex0, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f); // stage 0 has no texture mode
    s.shader_program = 1;
    eval(s, tex0, out);
    EXPECT_FLOAT_EQ(out[3], 0.6f);
}

// One stage: A = texture 0, B = 1 (register 0 mapped by 1), AB into spare 0.
static CombinerState copy_texture_stage(uint32_t colour_out_extra = 0)
{
    CombinerState s = {};
    s.control = 1;
    s.colour_in[0] = 0x08u << 24 | 0x20u << 16;
    s.colour_out[0] = 0xC0 | colour_out_extra;
    return s;
}

TEST(combiners, stage_copies_texture_into_spare0)
{
    const CombinerState s = copy_texture_stage();
    const float tex0[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    float out[4];
    eval(s, tex0, out);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.75f);
}

TEST(combiners, output_operations_and_clamp)
{
    static const struct {
        uint32_t op;
        float x, want;
    } cases[] = {{0, 0.9f, 0.9f}, {1, 0.9f, 0.4f}, {2, 0.3f, 0.6f}, {3, 0.9f, 0.8f},
                 {4, 0.3f, 1.0f}, {6, 0.8f, 0.4f}, {5, 0.3f, 0.3f}, {7, 0.3f, 0.3f}};
    for (const auto& c : cases) {
        const CombinerState s = copy_texture_stage(c.op << 15);
        const float tex0[4] = {c.x, c.x, c.x, 1.0f};
        float out[4];
        eval(s, tex0, out);
        EXPECT_NEAR(out[0], c.want, 1e-6f) << "operation " << c.op;
    }
}

TEST(combiners, dot_product_and_blue_to_alpha)
{
    CombinerState s = copy_texture_stage(0x2000 | 0x80000); // AB as a dot product, blue into alpha
    s.colour_in[0] = 0x08u << 24 | 0x04u << 16;             // texture 0 . diffuse
    const float tex0[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float diffuse[4] = {1.0f, 0.5f, 1.0f, 1.0f};
    float out[4];
    eval(s, tex0, out, diffuse);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f); // 0.1 + 0.1 + 0.3
    EXPECT_NEAR(out[3], 0.5f, 1e-6f);
    // Blue-to-alpha without the dot product: AB = (0.1, 0.2, 0.7) writes 0.7.
    s = copy_texture_stage(0x80000);
    const float t2[4] = {0.1f, 0.2f, 0.7f, 1.0f};
    eval(s, t2, out);
    EXPECT_NEAR(out[3], 0.7f, 1e-6f);
}

TEST(combiners, multiplexer_test_bit)
{
    // AB = texture 0, CD = diffuse; sum as a multiplexer into spare 0.
    CombinerState s = {};
    s.control = 1;
    s.colour_in[0] = 0x08u << 24 | 0x20u << 16 | 0x04u << 8 | 0x20u;
    s.colour_out[0] = 0x4000 | 0xC00;
    s.shader_program = 1; // spare 0 alpha starts as texture 0's alpha
    const float diffuse[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    static const struct {
        float alpha;
        uint32_t threshold_bit;
        float want;
    } cases[] = {
        {0.5f, 0, 0.9f},     // 127: bit 0 set, CD
        {0.5f, 0x100, 0.9f}, // >= 0.5, CD
        {0.4f, 0x100, 0.2f}, // AB
        {2.0f / 255, 0, 0.2f},
    };
    for (const auto& c : cases) {
        s.control = 1 | c.threshold_bit;
        const float tex0[4] = {0.2f, 0.2f, 0.2f, c.alpha};
        float out[4];
        eval(s, tex0, out, diffuse);
        EXPECT_NEAR(out[0], c.want, 1e-6f) << c.alpha << " " << c.threshold_bit;
    }
}

TEST(combiners, constants_per_stage_or_stage0)
{
    // Two stages, each AB = constant 0 x 1 into spare 0.
    CombinerState s = {};
    s.const0[0] = 0xFF404040;
    s.const0[1] = 0xFF808080;
    for (int i = 0; i < 2; ++i) {
        s.colour_in[i] = 0x01u << 24 | 0x20u << 16;
        s.colour_out[i] = 0xC0;
    }
    const float tex0[4] = {};
    float out[4];
    s.control = 2;
    eval(s, tex0, out);
    EXPECT_NEAR(out[0], 0x40 / 255.0f, 1e-6f);
    s.control = 2 | 0x1000;
    eval(s, tex0, out);
    EXPECT_NEAR(out[0], 0x80 / 255.0f, 1e-6f);
}

TEST(combiners, final_combiner)
{
    CombinerState s = {};
    // out = A.B + (1 - A).C + D with A = spare0+specular sum (register 14),
    // B = 1, C = 0, D = 0; G = texture 0 alpha.
    s.final0 = 0x0Eu << 24 | 0x20u << 16;
    s.final1 = 0x18u << 8 | 0x20 | 0x40; // invert spare 0 and specular, no clamp
    const float tex0[4] = {0.0f, 0.0f, 0.0f, 0.25f};
    float out[4];
    eval(s, tex0, out);
    // (1 - 0) + (1 - 0) = 2 before the final clamp.
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[3], 0.25f);
    // E x F in register 15: texture 0 x diffuse, used as D.
    s.final0 = 0x0F;
    s.final1 = 0x08u << 24 | 0x04u << 16;
    const float t2[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float diffuse[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    eval(s, t2, out, diffuse);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    EXPECT_FLOAT_EQ(out[2], 0.0f);
}
