// Vertex programs: instruction decoding, the translated text (compiled),
// binding with constants and falling back when a program cannot compile.
#include "tests/d3d8/test_shadergen_util.h"
#include "tests/kit/test_guest.h"

namespace {

// One 128-bit instruction; bit n is bit n % 32 of word n / 32.
struct Insn {
    uint32_t w[4] = {};
    Insn& put(int lo, int hi, uint32_t v)
    {
        for (int n = lo; n <= hi; ++n) {
            const uint32_t bit = (v >> (n - lo)) & 1;
            w[n / 32] = (w[n / 32] & ~(1u << (n % 32))) | (bit << (n % 32));
        }
        return *this;
    }
    static uint32_t swz(const char* s) // "xyzw" letters -> selectors x, y, z, w
    {
        auto sel = [](char c) { return c == 'x' ? 0u : c == 'y' ? 1u : c == 'z' ? 2u : 3u; };
        return sel(s[0]) | sel(s[1]) << 2 | sel(s[2]) << 4 | sel(s[3]) << 6;
    }
    // Operand selectors: 0 temporary, 1 input, 2 constant, 3 temporary 0.
    Insn& a(uint32_t sel, uint32_t reg = 0, const char* s = "xyzw", bool neg = false)
    {
        const uint32_t z = swz(s);
        return put(8, 8, neg)
            .put(6, 7, sel)
            .put(2, 5, reg)
            .put(38, 39, z & 3)
            .put(36, 37, z >> 2 & 3)
            .put(34, 35, z >> 4 & 3)
            .put(32, 33, z >> 6);
    }
    Insn& b(uint32_t sel, uint32_t reg = 0, const char* s = "xyzw")
    {
        const uint32_t z = swz(s);
        return put(53, 54, sel)
            .put(49, 52, reg)
            .put(47, 48, z & 3)
            .put(45, 46, z >> 2 & 3)
            .put(43, 44, z >> 4 & 3)
            .put(41, 42, z >> 6);
    }
    Insn& c(uint32_t sel, uint32_t reg = 0, const char* s = "xyzw")
    {
        const uint32_t z = swz(s);
        return put(66, 67, sel)
            .put(62, 65, reg)
            .put(60, 61, z & 3)
            .put(58, 59, z >> 2 & 3)
            .put(56, 57, z >> 4 & 3)
            .put(68, 69, z >> 6);
    }
    Insn& input(uint32_t v) { return put(9, 12, v); }
    Insn& constant(uint32_t k) { return put(13, 20, k); }
    // MAC: the output field shares its high bits with the mask's low bits;
    // `out_low` picks the rest (mask z and w both set, out_low 1: none).
    Insn& mac(uint32_t op, uint32_t temp, uint32_t mask, uint32_t out_low = 1)
    {
        return put(21, 24, op).put(76, 79, temp).put(72, 75, mask).put(70, 71, out_low);
    }
    // ILU: the output's low bit is the final flag.
    Insn& ilu(uint32_t op, uint32_t temp, uint32_t mask, uint32_t out)
    {
        return put(25, 28, op).put(108, 111, temp).put(104, 107, mask).put(96, 99, out);
    }
    Insn& final() { return put(96, 96, 1); }
};

std::string vp_text(std::initializer_list<Insn> prog, uint32_t count = 0)
{
    std::vector<uint32_t> words;
    for (const Insn& i : prog)
        words.insert(words.end(), i.w, i.w + 4);
    static char text[16384];
    const int n = d3d8_vsh_hlsl(words.data(), count ? count : (uint32_t)prog.size(), text, sizeof(text));
    EXPECT_GT(n, 0);
    return text;
}

} // namespace

TEST(vp_text, mac_operations)
{
    // A = v0 (input 0), B = c[1], C = R2.
    static const struct {
        uint32_t op;
        const char* expr;
    } cases[] = {
        {1, "v0"},
        {2, "(v0 * c[1])"},
        {3, "(v0 + R2)"},
        {4, "(v0 * c[1] + R2)"},
        {5, "dot(v0.xyz, c[1].xyz).xxxx"},
        {6, "dot(float4(v0.xyz, 1.0), c[1]).xxxx"},
        {7, "dot(v0, c[1]).xxxx"},
        {8, "float4(1.0, v0.y * c[1].y, v0.z, c[1].w)"},
        {9, "min(v0, c[1])"},
        {10, "max(v0, c[1])"},
        {11, "(1.0 - step(c[1], v0))"},
        {12, "step(c[1], v0)"},
    };
    for (const auto& c : cases) {
        Insn i;
        i.input(0).constant(1).a(1).b(2).c(0, 2).mac(c.op, 1, 15).final();
        const std::string s = vp_text({i});
        EXPECT_NE(s.find(std::string("    R1 = (") + c.expr + ");\n"), std::string::npos) << c.op << "\n" << s;
        EXPECT_EQ(sg_compile_error(s.c_str(), "vs_5_0"), "") << c.op;
    }
    Insn arl;
    arl.input(3).a(1, 0, "yyyy").mac(13, 1, 15).final();
    const std::string s = vp_text({arl});
    EXPECT_NE(s.find("    a0 = (int)floor(v3.yyyy.x);\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("    R1 ="), std::string::npos);
    EXPECT_EQ(sg_compile_error(s.c_str(), "vs_5_0"), "");
}

TEST(vp_text, ilu_operations)
{
    // C = c[4] with swizzle .zyxw: the scalar operations read its x selector (z).
    static const struct {
        uint32_t op;
        const char* expr;
    } cases[] = {
        {1, "c[4].zyxw"},
        {2, "(1.0 / c[4].z).xxxx"},
        {3, "clamp(1.0 / c[4].z, 5.42101e-36, 1.884467e+19).xxxx"},
        {4, "rsqrt(abs(c[4].z)).xxxx"},
        {5, "exp2(c[4].z).xxxx"},
        {6, "log2(max(abs(c[4].z), 1.175494e-38)).xxxx"},
        {7, "float4(1.0, max(c[4].zyxw.x, 0.0), (c[4].zyxw.x > 0.0) ? exp2(clamp(c[4].zyxw.w, -128.0, 128.0) * "
            "log2(max(c[4].zyxw.y, 0.0) + 1e-30)) : 0.0, 1.0)"},
    };
    for (const auto& c : cases) {
        Insn i;
        i.constant(4).c(2, 0, "zyxw").ilu(c.op, 4, 15, 3); // R4 (keeps bit 109 clear), oD0, final
        const std::string s = vp_text({i});
        EXPECT_NE(s.find(std::string("    R4 = (") + c.expr + ");\n    oD0 = (" + c.expr + ");\n"), std::string::npos)
            << c.op << "\n"
            << s;
        EXPECT_EQ(sg_compile_error(s.c_str(), "vs_5_0"), "") << c.op;
    }
}

TEST(vp_text, decoding_rules)
{
    Insn move_r1;
    move_r1.input(2).a(1).mac(1, 1, 15);
    Insn move_r1_xy;
    move_r1_xy.input(2).a(1).mac(1, 1, 12);
    Insn to_r12;
    to_r12.input(0).a(1, 0, "xyzw", true).mac(1, 12, 15);
    Insn relative;
    relative.constant(5).a(2, 0, "wzyx").mac(1, 4, 15).put(109, 109, 1);
    Insn high_const;
    high_const.constant(200).a(2).mac(1, 4, 15);
    Insn last = Insn().input(7).a(3).mac(1, 6, 15).final();
    static char text[16384];

    // Count 3, no final bit: three instructions.
    std::string s = vp_text({move_r1, move_r1_xy, to_r12});
    EXPECT_NE(s.find("(3 instructions)"), std::string::npos);
    EXPECT_NE(s.find("    R1 = (v2);\n"), std::string::npos) << s;
    EXPECT_NE(s.find("    R1.xy = (v2).xy;\n"), std::string::npos);
    EXPECT_NE(s.find("    R12 = ((-v0));\n"), std::string::npos);
    EXPECT_NE(s.find("    float4 v2 : ATTR2;\n"), std::string::npos);
    EXPECT_EQ(s.find("ATTR1"), std::string::npos);
    EXPECT_EQ(sg_compile_error(s.c_str(), "vs_5_0"), "");

    // The final bit of the first instruction ends the program there.
    s = vp_text({Insn(move_r1).final(), move_r1_xy});
    EXPECT_NE(s.find("(1 instructions)"), std::string::npos);
    EXPECT_EQ(s.find("R1.xy"), std::string::npos);

    s = vp_text({relative, high_const, last});
    EXPECT_NE(s.find("    R4 = (c[a0 + 5].wzyx);\n"), std::string::npos) << s;
    EXPECT_NE(s.find("    R4 = (c[0]);\n"), std::string::npos); // 200 reads as 0
    EXPECT_NE(s.find("    R6 = (R0);\n"), std::string::npos);   // selector 3: temporary 0
    EXPECT_EQ(s.find("v7"), std::string::npos);                 // input index unused
    EXPECT_EQ(sg_compile_error(s.c_str(), "vs_5_0"), "");

    // More than 136 words' worth: at most 136 instructions.
    std::vector<uint32_t> many(140 * 4, 0);
    for (int i = 0; i < 140; ++i)
        std::memcpy(&many[i * 4], move_r1.w, 16);
    ASSERT_GT(d3d8_vsh_hlsl(many.data(), 140, text, sizeof(text)), 0);
    EXPECT_NE(std::string(text).find("(136 instructions)"), std::string::npos);
    EXPECT_EQ(d3d8_vsh_hlsl(many.data(), 140, text, 64), 0);
}

namespace {

class VpDraw : public ShaderGenDevice {
protected:
    void SetUp() override
    {
        ShaderGenDevice::SetUp();
        StderrCapture quiet;
        ASSERT_EQ(d3d8_ffp_init(dev), S_OK) << quiet.take();
        ASSERT_EQ(d3d8_vsh_init(dev), S_OK) << quiet.take();
        ts[0][1] = 3; // select current (the program's colour)
        ts[0][4] = 3;
    }
    // Stores `prog` at slot 5 and draws a full-target quad through it.
    int draw(std::initializer_list<Insn> prog, uint32_t handle = 0x10005)
    {
        std::vector<uint32_t> words;
        for (const Insn& i : prog)
            words.insert(words.end(), i.w, i.w + 4);
        EXPECT_EQ(d3d8_vsh_program_store(5, words.data(), (uint32_t)prog.size()), 0);
        const float v[4][3] = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, 0.5f}};
        clear(0, 0, 0, 0);
        ctx->VSSetShader(nullptr, nullptr, 0);
        d3d8_ffp_apply(&st, handle);
        ID3D11VertexShader* vs = nullptr;
        ctx->VSGetShader(&vs, nullptr, nullptr);
        const int bound = vs != nullptr;
        if (vs)
            vs->Release();
        draw_strip(v, sizeof(v[0]));
        return bound;
    }
};

} // namespace

TEST_F(VpDraw, program_position_and_colour_from_constants)
{
    // oPos = v0 (through R12); oD0 = c[191]. Registers 190-195 are given:
    // only 190 and 191 exist.
    const Insn pos = Insn().input(0).a(1).mac(1, 12, 15);
    const Insn col = Insn().constant(191).c(2).ilu(1, 0, 15, 3);
    const float data[6][4] = {{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    d3d8_vsh_set_constants(190, &data[0][0], 6);
    StderrCapture err;
    EXPECT_EQ(draw({pos, col}), 1);
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(255, 0, 0, 255)) << std::hex << pixel(8, 8);
    EXPECT_EQ(count_occurrences(err.take(), "D3D8 VSH: Compiled shader"), 1);
    // A constant change is uploaded at the next bind; the program is cached.
    d3d8_vsh_set_constants(191, &data[2][0], 1);
    EXPECT_EQ(draw({pos, col}), 1);
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(0, 0, 255, 255));
    EXPECT_EQ(count_occurrences(err.take(), "D3D8 VSH: Compiled shader"), 0);
    // Ignored: missing data, a negative first register.
    d3d8_vsh_set_constants(-1, &data[0][0], 4);
    d3d8_vsh_set_constants(191, nullptr, 1);
    EXPECT_EQ(draw({pos, col}), 1);
    EXPECT_PRED2(sg_near, pixel(8, 8), sg_rgba(0, 0, 255, 255));
}

TEST_F(VpDraw, declined_values_use_the_fixed_path)
{
    const Insn pos = Insn().input(0).a(1).mac(1, 12, 15);
    const Insn col = Insn().constant(0).c(2).ilu(1, 0, 15, 3);
    const Insn bad_temp = Insn().input(0).a(1).mac(1, 13, 15).final();
    const uint32_t base = d3d8_shadergen_stats().vsh_compiles;
    StderrCapture err;
    static const struct {
        const char* name;
        bool bad;
        uint32_t handle;
    } cases[] = {
        {"0xFFFF", false, 0xFFFF},
        {"a vertex format", false, 0x142},
        {"slot 128", false, 0x10000 + 128},
        {"an empty slot", false, 0x10006},
        {"temporary 13 does not compile", true, 0x10005},
    };
    for (const auto& c : cases) {
        // The fixed vertex shader binds instead, so a shader is bound either
        // way; the program's compile count tells them apart.
        draw(c.bad ? std::initializer_list<Insn>{bad_temp} : std::initializer_list<Insn>{pos, col}, c.handle);
        EXPECT_EQ(d3d8_vsh_apply(&st, c.handle), 0) << c.name;
    }
    EXPECT_EQ(d3d8_shadergen_stats().vsh_compiles, base);
    EXPECT_GE(count_occurrences(err.take(), "D3D8 VSH: Compile failed"), 2); // retried, not cached
    EXPECT_EQ(d3d8_vsh_program_store(128, pos.w, 1), -1);
    EXPECT_EQ(d3d8_vsh_program_store(0, pos.w, 0), -1);
    EXPECT_EQ(d3d8_vsh_program_store(0, pos.w, 137), -1);
}

TEST_F(VpDraw, layouts_per_format_and_the_seventeenth)
{
    // The program reads register 8 (texture set 0); each format's upper half
    // is a new key. Sixteen are kept; the seventeenth gets the first layout.
    const Insn pos = Insn().input(8).a(1).mac(1, 12, 15);
    const Insn col = Insn().constant(0).c(2).ilu(1, 0, 15, 3);
    uint32_t words[8];
    std::memcpy(words, pos.w, 16);
    std::memcpy(words + 4, col.w, 16);
    ASSERT_EQ(d3d8_vsh_program_store(7, words, 2), 0);
    std::vector<ID3D11InputLayout*> got;
    for (uint32_t k = 0; k < 17; ++k) {
        st.stream0_fvf = k << 24 | 0x104;
        ctx->IASetInputLayout(nullptr);
        ASSERT_EQ(d3d8_vsh_apply(&st, 0x10007), 1) << k;
        ID3D11InputLayout* l = nullptr;
        ctx->IAGetInputLayout(&l);
        ASSERT_NE(l, nullptr) << k;
        got.push_back(l);
        l->Release(); // the cache keeps its own reference
    }
    for (uint32_t k = 1; k < 16; ++k)
        EXPECT_NE(got[k], got[k - 1]) << k;
    EXPECT_EQ(got[16], got[0]);
    // A known format again finds its own layout.
    st.stream0_fvf = 5u << 24 | 0x104;
    ASSERT_EQ(d3d8_vsh_apply(&st, 0x10007), 1);
    ID3D11InputLayout* l = nullptr;
    ctx->IAGetInputLayout(&l);
    EXPECT_EQ(l, got[5]);
    if (l)
        l->Release();
}
