// Vertex programs: program and constant loading, every MAC and ILU
// operation, the hardware's odd corners (shared C temporary bits, the ILU
// write to R1, arl rounding, out-of-range constants) and the decoded
// interpreter against the reference on random programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "runtime/gpu/nv2a_vp.h"
#include "tests/gpu/vsh_builder.h"

class Vsh : public ::testing::Test {
protected:
    void SetUp() override
    {
        nv2a_vsh_reset_for_test();
        std::memset(in_, 0, sizeof in_);
    }
    // Runs with both interpreters, checks they agree, returns the decoded one.
    int run(TransformedVertex* out)
    {
        TransformedVertex ref;
        const int rd = nv2a_vsh_run_decoded(in_, out);
        const int rr = nv2a_vsh_run_reference(in_, &ref);
        EXPECT_EQ(rd, rr);
        if (rd && rr)
            EXPECT_EQ(std::memcmp(out, &ref, sizeof ref), 0);
        return rd;
    }
    float in_[16][4];
};

// The operation rows: A = v0, B = R1 (from c[1]), C = R2 (from c[2]); the
// result goes to o[0] (not clamped).
TEST_F(Vsh, operation_table)
{
    const float inf = INFINITY;
    static const struct {
        uint32_t mac, ilu;
        float a[4], b[4], c[4], want[4];
    } rows[] = {
        {1, 0, {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}},
        {2, 0, {1, 2, 3, 4}, {2, 3, 4, 5}, {}, {2, 6, 12, 20}},
        {3, 0, {1, 2, 3, 4}, {9, 9, 9, 9}, {1, 1, 1, 1}, {2, 3, 4, 5}},
        {4, 0, {1, 2, 3, 4}, {2, 2, 2, 2}, {1, 0, -1, 0}, {3, 4, 5, 8}},
        {5, 0, {1, 2, 3, 4}, {1, 1, 1, 10}, {}, {6, 6, 6, 6}},
        {6, 0, {1, 2, 3, 4}, {1, 1, 1, 10}, {}, {16, 16, 16, 16}},
        {7, 0, {1, 2, 3, 4}, {1, 1, 1, 10}, {}, {46, 46, 46, 46}},
        {8, 0, {7, 2, 3, 4}, {5, 6, 7, 8}, {}, {1, 12, 3, 8}},
        {9, 0, {1, 5, 3, -4}, {2, 2, 2, 2}, {}, {1, 2, 2, -4}},
        {10, 0, {1, 5, 3, -4}, {2, 2, 2, 2}, {}, {2, 5, 3, 2}},
        {11, 0, {1, 2, 3, 4}, {2, 2, 2, 2}, {}, {1, 0, 0, 0}},
        {12, 0, {1, 2, 3, 4}, {2, 2, 2, 2}, {}, {0, 1, 1, 1}},
        {14, 0, {1, 2, 3, 4}, {}, {}, {1, 2, 3, 4}},
        {0, 1, {}, {}, {5, 6, 7, 8}, {5, 6, 7, 8}},
        {0, 2, {}, {}, {4, 0, 0, 0}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {0, 2, {}, {}, {0, 0, 0, 0}, {inf, inf, inf, inf}},
        {0, 2, {}, {}, {-0.0f, 0, 0, 0}, {inf, inf, inf, inf}},
        {0, 3, {}, {}, {0, 0, 0, 0}, {1.884467e19f, 1.884467e19f, 1.884467e19f, 1.884467e19f}},
        {0, 3, {}, {}, {-1e30f, 0, 0, 0}, {-5.42101e-20f, -5.42101e-20f, -5.42101e-20f, -5.42101e-20f}},
        {0, 4, {}, {}, {-4, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {0, 5, {}, {}, {2.5f, 0, 0, 0}, {4, 0.5f, std::exp2(2.5f), 1}},
        {0, 6, {}, {}, {-12, 0, 0, 0}, {3, 1.5f, std::log2(12.0f), 1}},
        {0, 6, {}, {}, {0, 0, 0, 0}, {-inf, 1, -inf, 1}},
        {0, 7, {}, {}, {0.5f, 4, 0, 2}, {1, 0.5f, 16, 1}},
        {0, 7, {}, {}, {-0.5f, 4, 0, 2}, {1, 0, 0, 1}},
        {0, 7, {}, {}, {1, 2, 0, 500}, {1, 1, std::pow(2.0f, 127.9961f), 1}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mac " << r.mac << " ilu " << r.ilu << " c.x " << r.c[0]);
        nv2a_vsh_reset_for_test();
        vsh_constant(1, r.b[0], r.b[1], r.b[2], r.b[3]);
        vsh_constant(2, r.c[0], r.c[1], r.c[2], r.c[3]);
        std::memcpy(in_[0], r.a, sizeof r.a);
        VshIns op;
        op.mac = r.mac;
        op.ilu = r.ilu;
        op.b.source = op.c.source = VSRC_TEMP;
        op.b.temp = 1;
        op.c.temp = 2;
        op.out_mask = 0xF;
        op.out_ilu = r.ilu ? 1 : 0;
        op.final = 1;
        vsh_load({vsh_mov_const_to_temp(1, 1), vsh_mov_const_to_temp(2, 2), op});
        TransformedVertex out;
        ASSERT_EQ(run(&out), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out.pos[i], r.want[i]) << "component " << i;
    }
}

TEST_F(Vsh, c_temporary_index_spans_words_two_and_three)
{
    // mad o0 = v0 * v0 + R5; R5 = c[3]. Index 5 = 0b01 (word 2) : 0b01 (word 3).
    vsh_constant(3, 10, 20, 30, 40);
    in_[0][0] = in_[0][1] = in_[0][2] = in_[0][3] = 2;
    VshIns mad;
    mad.mac = 4;
    mad.c.source = VSRC_TEMP;
    mad.c.temp = 5;
    mad.out_mask = 0xF;
    mad.final = 1;
    uint32_t w[4];
    mad.encode(w);
    EXPECT_EQ(w[2] & 3, 1u);
    EXPECT_EQ(w[3] >> 30, 1u);
    vsh_load({vsh_mov_const_to_temp(3, 5), mad});
    TransformedVertex out;
    ASSERT_EQ(run(&out), 1);
    EXPECT_EQ(out.pos[0], 14.0f);
    EXPECT_EQ(out.pos[3], 44.0f);
}

TEST_F(Vsh, mac_and_ilu_together_split_between_temp_and_r1)
{
    vsh_constant(0, 4, 0, 0, 0);
    in_[0][0] = 3;
    VshIns both;
    both.mac = 1; // R5 = v0
    both.ilu = 2; // R1 = 1 / c.x
    both.c.source = VSRC_CONST;
    both.mac_mask = both.ilu_mask = 0xF;
    both.temp = 5;
    VshIns out5; // o0 = R5 ; o3 = R1 (diffuse) in the next two
    out5.mac = 1;
    out5.a.source = VSRC_TEMP;
    out5.a.temp = 5;
    out5.out_mask = 0xF;
    VshIns out1 = out5;
    out1.a.temp = 1;
    out1.out_address = 3;
    out1.final = 1;
    vsh_load({both, out5, out1});
    TransformedVertex out;
    ASSERT_EQ(run(&out), 1);
    EXPECT_EQ(out.pos[0], 3.0f);
    EXPECT_EQ(out.diffuse[0], 0.25f);
}

// arl rounds x + 0.001 down; relative reads beyond the constants read c[0];
// NaN and huge values never reach the integer conversion.
TEST_F(Vsh, arl_and_relative_constants)
{
    static const struct {
        float x;
        uint32_t base;
        float want;
    } rows[] = {
        {2.9995f, 7, 10.0f},  // a0 = 3 -> c[10]
        {2.9995f, 190, 1.0f}, // c[193] -> c[0]
        {-2.0f, 1, 1.0f},     // c[-1] -> c[0]
        {NAN, 5, 1.0f},       {1e30f, 5, 1.0f}, {-INFINITY, 5, 1.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        nv2a_vsh_reset_for_test();
        vsh_constant(0, 1, 1, 1, 1);
        vsh_constant(10, 10, 10, 10, 10);
        vsh_constant(5, 5, 5, 5, 5);
        in_[0][0] = r.x;
        VshIns arl;
        arl.mac = 13;
        VshIns rd;
        rd.mac = 1;
        rd.a.source = VSRC_CONST;
        rd.constant = r.base;
        rd.relative = 1;
        rd.out_mask = 0xF;
        rd.final = 1;
        vsh_load({arl, rd});
        TransformedVertex out;
        ASSERT_EQ(run(&out), 1);
        EXPECT_EQ(out.pos[0], r.want);
    }
}

TEST_F(Vsh, outputs_colours_clamped_and_register_corners)
{
    in_[0][0] = 1.7f;
    in_[0][1] = -2.0f;
    in_[0][2] = 0.5f;
    in_[0][3] = 3.0f;
    VshIns pos; // o0 = v0
    pos.mac = 1;
    pos.out_mask = 0xF;
    VshIns dif = pos; // o3 = v0
    dif.out_address = 3;
    VshIns t13 = pos; // R13 = v0 writes nothing; R14 reads R0 (zero)
    t13.out_mask = 0;
    t13.mac_mask = 0xF;
    t13.temp = 13;
    VshIns o9 = pos; // o9 = R14 -> R0
    o9.a.source = VSRC_TEMP;
    o9.a.temp = 14;
    o9.out_address = 9;
    VshIns high = pos; // output address 13 ignored
    high.out_address = 13;
    high.final = 1;
    vsh_load({pos, dif, t13, o9, high});
    TransformedVertex out;
    ASSERT_EQ(run(&out), 1);
    EXPECT_EQ(out.pos[0], 1.7f);
    EXPECT_EQ(out.pos[1], -2.0f);
    EXPECT_EQ(out.diffuse[0], 1.0f);
    EXPECT_EQ(out.diffuse[1], 0.0f);
    EXPECT_EQ(out.diffuse[2], 0.5f);
    EXPECT_EQ(out.diffuse[3], 1.0f);
    EXPECT_EQ(out.tex[0][0], 0.0f);
    EXPECT_EQ(out.tex[1][3], 1.0f); // untouched texture outputs keep w = 1
    EXPECT_EQ(out.specular[3], 1.0f);
}

TEST_F(Vsh, program_and_constant_loading_limits)
{
    // From the fifth word after PROGRAM_LOAD(135) on, words would go to slot
    // 136: dropped, so no FINAL bit lands anywhere.
    nv2a_vsh_program_load(135);
    for (uint32_t i = 0; i < 4; ++i)
        nv2a_vsh_program_word(0);
    for (uint32_t i = 0; i < 4; ++i)
        nv2a_vsh_program_word(0xFFFFFFFFu);
    TransformedVertex out;
    nv2a_vsh_program_start(0);
    EXPECT_EQ(nv2a_vsh_run_decoded(in_, &out), 0);
    EXPECT_EQ(nv2a_vsh_run_reference(in_, &out), 0);
    nv2a_vsh_program_start(136);
    EXPECT_EQ(nv2a_vsh_run_decoded(in_, &out), 0);
    EXPECT_EQ(nv2a_vsh_run_reference(in_, &out), 0);

    nv2a_vsh_constant_load(191);
    for (uint32_t i = 0; i < 8; ++i)
        nv2a_vsh_constant_word(0x3F800000u); // 1.0f; the second four are dropped
    EXPECT_EQ(nv2a_vsh_constant(191)[3], 1.0f);
    EXPECT_EQ(nv2a_vsh_constant(192), nv2a_vsh_constant(0));
    EXPECT_EQ(nv2a_vsh_constant(0)[0], 0.0f);
    nv2a_vsh_set_constant(59, 4, 0x3F800000u); // component out of range
    EXPECT_EQ(nv2a_vsh_constant(59)[0], 0.0f);
}

TEST_F(Vsh, constant_writes_need_the_enable)
{
    in_[0][0] = 7;
    VshIns w;
    w.mac = 1;
    w.out_reg = 0;
    w.out_address = 20;
    w.out_mask = 0x8;
    w.final = 1;
    vsh_load({w});
    TransformedVertex out;
    ASSERT_EQ(nv2a_vsh_run(in_, &out), 1);
    EXPECT_EQ(nv2a_vsh_constant(20)[0], 0.0f);
    nv2a_vsh_set_constant_write(1);
    ASSERT_EQ(nv2a_vsh_run(in_, &out), 1);
    EXPECT_EQ(nv2a_vsh_constant(20)[0], 7.0f);
}

TEST_F(Vsh, decoded_form_follows_program_changes)
{
    in_[0][0] = 2;
    VshIns a;
    a.mac = 1;
    a.out_mask = 0xF;
    a.final = 1;
    vsh_load({a});
    TransformedVertex out;
    ASSERT_EQ(nv2a_vsh_run_decoded(in_, &out), 1);
    EXPECT_EQ(out.pos[0], 2.0f);
    a.a.negate = 1;
    vsh_load({a});
    ASSERT_EQ(nv2a_vsh_run_decoded(in_, &out), 1);
    EXPECT_EQ(out.pos[0], -2.0f);
}

// Random valid programs: the decoded interpreter gives the reference's
// results bit for bit.
TEST_F(Vsh, decoded_matches_reference_on_random_programs)
{
    std::mt19937 rng(1234);
    auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
    std::uniform_real_distribution<float> val(-4.0f, 4.0f);
    for (int round = 0; round < 300; ++round) {
        nv2a_vsh_reset_for_test();
        for (uint32_t c = 0; c < NV2A_VSH_CONSTANTS; ++c)
            vsh_constant(c, val(rng), val(rng), val(rng), val(rng));
        for (auto& v : in_)
            for (float& f : v)
                f = val(rng);
        std::vector<VshIns> prog(1 + pick(20));
        for (VshIns& i : prog) {
            i.mac = pick(16);
            i.ilu = pick(8);
            i.constant = pick(256);
            i.input = pick(16);
            for (VshOp* o : {&i.a, &i.b, &i.c}) {
                o->source = pick(4);
                o->temp = pick(16);
                o->negate = pick(2);
                for (uint32_t& s : o->swizzle)
                    s = pick(4);
            }
            i.mac_mask = pick(16);
            i.temp = pick(16);
            i.ilu_mask = pick(16);
            i.out_mask = pick(16);
            i.out_reg = pick(2);
            i.out_address = pick(256);
            i.out_ilu = pick(2);
            i.relative = pick(2);
        }
        prog.back().final = 1;
        vsh_load(prog, pick(100));
        TransformedVertex dec, ref;
        const int rd = nv2a_vsh_run_decoded(in_, &dec);
        const int rr = nv2a_vsh_run_reference(in_, &ref);
        ASSERT_EQ(rd, 1);
        ASSERT_EQ(rr, 1);
        ASSERT_EQ(std::memcmp(&dec, &ref, sizeof dec), 0) << "round " << round;
    }
}
