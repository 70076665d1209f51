#include <gtest/gtest.h>

#include <bit>
#include <utility>
#include <string>
#include <vector>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/test_guest.h"
#include "title/gfx/render_states.h"
#include "title/gfx/state_values.h"

namespace {

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The title's jump tables as its image holds them; the state numbers that
// reach each case are this test's own choice (the image decides them).
enum : uint32_t {
    S_VALUE = 0, // -> gfx_state_value_set
    S_CULL = 1,
    S_BLEND_89 = 3,
    S_LIGHTING = 4,
    S_BLEND_OP = 6,
    S_BLEND_FACTORS = 7,
    S_TOP_BYTE = 11,
    S_ALPHA = 14,
    S_DEPTH_WRITE_NOW = 15,
    S_MIP = 17,
    S_BLEND_OFF = 18,
    S_NONE = 19,
};

// Reader cases in the order of the image's table; states 0-24 read cases
// 0-24 and states 92-103 cases 25-36.
const guest_addr GET_CASES[37] = {0x1EE13C, 0x1EE143, 0x1EE14A, 0x1EE151, 0x1EE158, 0x1EE15F, 0x1EE166, 0x1EE16D,
                                  0x1EE174, 0x1EE17B, 0x1EE182, 0x1EE18E, 0x1EE19A, 0x1EE1A5, 0x1EE1AC, 0x1EE1B3,
                                  0x1EE1BA, 0x1EE1C1, 0x1EE1C8, 0x1EE1D2, 0x1EE1EA, 0x1EE1F6, 0x1EE230, 0x1EE23A,
                                  0x1EE246, 0x1EE259, 0x1EE1DE, 0x1EE200, 0x1EE20C, 0x1EE218, 0x1EE224, 0x1EE299,
                                  0x1EE26C, 0x1EE28C, 0x1EE279, 0x1EE2A5, 0x1EE2B8};

const guest_addr SET_CASES[20] = {0x1EDD71, 0x1EDD8E, 0x1EDDA7, 0x1EDDC3, 0x1EDDE8, 0x1EDE29, 0x1EDE61,
                                  0x1EDE70, 0x1EDE84, 0x1EDE93, 0x1EDEA2, 0x1EDED6, 0x1EDEEB, 0x1EDF1B,
                                  0x1EDF4B, 0x1EDF5A, 0x1EDFA5, 0x1EDFB4, 0x1EDFC0, 0x1EDFDA};
const guest_addr SRC_FACTORS[10] = {0x1ED430, 0x1ED44E, 0x1ED469, 0x1ED487, 0x1ED4A5,
                                    0x1ED4C3, 0x1ED4DE, 0x1ED4F9, 0x1ED514, 0x1ED52F};
const guest_addr DST_FACTORS[11] = {0x1ED571, 0x1ED58F, 0x1ED5AA, 0x1ED5C8, 0x1ED5E6, 0x1ED604,
                                    0x1ED61F, 0x1ED63A, 0x1ED655, 0x1ED670, 0x1ED689};
const guest_addr ALPHA[8] = {0x1ED7D5, 0x1ED807, 0x1ED839, 0x1ED86B, 0x1ED89D, 0x1ED8CF, 0x1ED8FE, 0x1ED92D};
const guest_addr DEPTH[8] = {0x1ED97D, 0x1ED99B, 0x1ED9B9, 0x1ED9D7, 0x1ED9F2, 0x1EDA0D, 0x1EDA28, 0x1EDA43};
const guest_addr VALUE_CASES[18] = {0x1ECB29, 0x1ECB71, 0x1ECBD4, 0x1ECC04, 0x1ECC1E, 0x1ECC54,
                                    0x1ECC8A, 0x1ECCE6, 0x1ECCFB, 0x1ECD3D, 0x1ECD64, 0x1ECD8B,
                                    0x1ECE6A, 0x1ECEF5, 0x1ED19F, 0x1ED1CC, 0x1ED21B, 0x1ED25E};

void write_words(guest_addr a, const guest_addr* w, int n)
{
    for (int i = 0; i < n; i++)
        guest_st32(a + 4 * i, w[i]);
}

struct Fixture {
    TestGuest g;
    SdkFakes* sdk = nullptr;
    Fixture()
    {
        EXPECT_EQ(dispatch_table_build(&title_gfx_render_state_functions, 1), DISPATCH_OK);
        sdk = new SdkFakes();
        // The test guest's memory starts filled; the globals start at 0 here.
        for (const auto& r :
             {std::pair<guest_addr, guest_addr>{0x292C00, 0x293100}, {0x34A300, 0x37DD40}, {0x38ED00, 0x38ED70}})
            for (guest_addr a = r.first; a < r.second; a += 4)
                guest_st32(a, 0);
        for (uint32_t s = 0; s <= GFX_STATE_LAST; s++)
            g.write8(GFX_GET_INDEX + s, s < 25 ? s : s >= 92 && s <= 103 ? s - 92 + 25 : 36);
        write_words(GFX_GET_HANDLERS, GET_CASES, 37);
        // Setter: state s < 20 reaches case s; every other state the empty case.
        for (uint32_t s = 0; s <= GFX_STATE_LAST; s++)
            g.write8(GFX_SET_INDEX + s, s < 20 ? s : 19);
        write_words(GFX_SET_HANDLERS, SET_CASES, 20);
        write_words(GFX_SRC_FACTOR_TABLE, SRC_FACTORS, 10);
        write_words(GFX_DST_FACTOR_TABLE, DST_FACTORS, 11);
        for (uint32_t d = 0; d <= 0x90; d++)
            g.write8(GFX_DST_FACTOR_INDEX + d, d % 16 == 0 ? d / 16 : 10);
        write_words(GFX_ALPHA_COMPARE_TABLE, ALPHA, 8);
        write_words(GFX_DEPTH_COMPARE_TABLE, DEPTH, 8);
        // Values: states 4-7 and 8-11 reach the stage cases, 12-27 cases 2-17.
        for (uint32_t i = 0; i <= 98; i++) {
            const uint32_t state = i + 4;
            const uint32_t c = state <= 7 ? 0 : state <= 11 ? 1 : state <= 27 ? state - 10 : 17;
            g.write8(GFX_VALUE_INDEX + i, (uint8_t)c);
        }
        write_words(GFX_VALUE_HANDLERS, VALUE_CASES, 18);
        write_words(GFX_VALUE_SRC_FACTORS, SRC_FACTORS, 10); // the same values as the word's tables
        for (uint32_t d = 0; d <= 0x90; d++)
            g.write8(GFX_VALUE_DST_INDEX + d, d % 16 == 0 ? d / 16 : 10);
        write_words(GFX_VALUE_DST_FACTORS, DST_FACTORS, 11);
        // The start words of the graphics start-up, taken as applied.
        g.write32(GFX_RASTER_WORD, 0x102);
        g.write32(GFX_RASTER_APPLIED, 0x102);
        g.write32(GFX_BLEND_WORD, 0x38B032);
        g.write32(GFX_BLEND_APPLIED, 0x38B032);
    }
    ~Fixture() { delete sdk; }
    uint32_t set(uint32_t state, uint32_t value) { return g.call_cdecl(gfn::gfx_render_state_set, {state, value}); }
    // The library calls since the last look, as "name(args)".
    std::vector<std::string> calls()
    {
        std::vector<std::string> out;
        for (const SdkCall& c : sdk->calls()) {
            std::string s = std::string(c.name()) + "(";
            for (size_t i = 0; i < c.args.size(); i++)
                s += (i ? "," : "") + hex(c.args[i]);
            out.push_back(s + ")");
        }
        sdk->clear();
        return out;
    }
    static std::string hex(uint32_t v)
    {
        char b[16];
        snprintf(b, sizeof b, "%X", v);
        return b;
    }
};

using Calls = std::vector<std::string>;

} // namespace

TEST(title_gfx_render_states, transform_material_and_light_slots)
{
    Fixture f;
    const guest_addr m = f.g.alloc(64);
    for (uint32_t i = 0; i < 16; i++)
        f.g.writef32(m + 4 * i, (float)i);
    EXPECT_EQ(f.set(26, m), 1u);
    EXPECT_EQ(guest_ld32(GFX_TRANSFORM_MASK), 2u);
    EXPECT_EQ(guest_ldf32(GFX_TRANSFORM_SLOT_BASE + 64 + 60), 15.0f);
    f.set(26, 0); // clears the bit, keeps the matrix
    EXPECT_EQ(guest_ld32(GFX_TRANSFORM_MASK), 0u);
    EXPECT_EQ(guest_ldf32(GFX_TRANSFORM_SLOT_BASE + 64 + 60), 15.0f);
    EXPECT_EQ(f.g.call_cdecl(gfx_render_state_get, {26}), (uint32_t)GFX_TRANSFORM_SLOT_BASE + 64);
    EXPECT_EQ(f.g.call_cdecl(gfx_render_state_get, {88}), (uint32_t)GFX_MATERIAL_SLOTS + 76 * 31);
    EXPECT_EQ(f.g.call_cdecl(gfx_render_state_get, {109}), 0u);

    const guest_addr desc = f.g.alloc(GFX_LIGHT_DESC_BYTES);
    for (uint32_t i = 0; i < GFX_LIGHT_DESC_BYTES; i += 4)
        f.g.write32(desc + i, 0x1000 + i);
    EXPECT_EQ(f.g.call_cdecl(gfx_light_set, {3, desc}), 0u);
    EXPECT_EQ(guest_ld32((guest_addr)GFX_LIGHT_DESCS + 3 * 100u), 0u) << "no fourth light";
    EXPECT_TRUE(f.calls().empty());
    EXPECT_EQ(f.set(90, desc), 1u); // light 1
    const guest_addr rec = (guest_addr)GFX_LIGHT_RECORDS + GFX_LIGHT_RECORD_BYTES;
    EXPECT_EQ(guest_ld32((guest_addr)GFX_LIGHT_DESCS + GFX_LIGHT_DESC_BYTES + 0x60), 0x1060u);
    EXPECT_EQ(guest_ld32(rec + LIGHT_TYPE), 3u);
    EXPECT_EQ(guest_ld32(rec + 0x24), 0x1024u);                // ambient
    EXPECT_EQ(guest_ld32(rec + LIGHT_POSITION), 0x1040u);      // from description +0x40
    EXPECT_EQ(guest_ld32(rec + LIGHT_DIRECTION + 8), 0x103Cu); // from description +0x34
    EXPECT_EQ(guest_ld32(rec + 0x4C), 0u);
    const std::string dir = Fixture::hex(rec + LIGHT_DIRECTION);
    EXPECT_EQ(f.calls(), (Calls{"sdk_xgmath_normalize(" + dir + "," + dir + ")"}));
}

TEST(title_gfx_render_states, raster_fields_send_only_what_changed)
{
    static const struct {
        const char* what;
        uint32_t state, value;
        uint32_t raster_after;
        Calls calls;
    } cases[] = {
        {"same cull", S_CULL, 0x00, 0x102, {}},
        {"cull cw", S_CULL, 0x10, 0x112, {"sdk_d3d_set_render_state_cull(900)"}},
        {"cull 0x30 sends nothing", S_CULL, 0x30, 0x132, {}},
        {"lighting mode 1",
         S_LIGHTING,
         2,
         0x082,
         {"sdk_d3d_light_enable(0,1)", "sdk_d3d_light_enable(1,0)", "sdk_d3d_light_enable(2,0)"}},
        {"lighting off",
         S_LIGHTING,
         7,
         0x002,
         {"sdk_d3d_light_enable(0,0)", "sdk_d3d_light_enable(1,0)", "sdk_d3d_light_enable(2,0)"}},
        {"top byte", S_TOP_BYTE, 0xAB000000, 0xAB000102, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        guest_st32(D3DLIB_DIRTY, 0);
        EXPECT_EQ(f.set(c.state, c.value), 1u);
        EXPECT_EQ(guest_ld32(GFX_RASTER_APPLIED), c.raster_after) << c.what;
        EXPECT_EQ(f.calls(), c.calls) << c.what;
        if (c.state == S_LIGHTING) {
            EXPECT_EQ(guest_ld32(D3DLIB_RS_LIGHTING), c.value == 2 ? 1u : 0u) << c.what;
            EXPECT_EQ(guest_ld32(D3DLIB_DIRTY) & 0x1200, 0x1200u) << c.what;
        }
    }
    // Bit 10 alone: nothing is sent, yet a field was handled.
    Fixture f;
    EXPECT_EQ(f.g.call_cdecl(gfx_raster_word_apply, {0x400, 0x502}), 1u);
    EXPECT_EQ(f.g.call_cdecl(gfx_raster_word_apply, {0x40, 0x542}), 0u);
    EXPECT_TRUE(f.calls().empty());
    // Mode 2 types all three lights directional; field 14 and field 15-16 words.
    f.g.call_cdecl(gfx_raster_word_commit, {0x200 | 0x4000 | 0x8000 | 2});
    EXPECT_EQ(guest_ld32((guest_addr)GFX_LIGHT_RECORDS + 2 * GFX_LIGHT_RECORD_BYTES), 1u); // mode 4: point lights
    EXPECT_EQ(guest_ld32(D3DLIB_RS_SWITCH_14), 2u);
    EXPECT_EQ(guest_ld32(D3DLIB_RS_SWITCH_15), 1u);
    EXPECT_EQ(guest_ld32(GFX_RASTER_APPLIED), 0xC202u);
    // Readers of the applied words.
    static const struct {
        uint32_t state, value;
    } reads[] = {
        {19, 0x8000}, {20, 0x200}, {22, 2},  {24, 1},                      // raster 0xC202
        {95, 0x32},   {99, 7},     {100, 3}, {101, 1}, {102, 1}, {103, 0}, // blend 0x38B032
    };
    f.g.write32(GFX_BLEND_APPLIED, 0x38B032);
    for (const auto& r : reads)
        EXPECT_EQ(f.g.call_cdecl(gfx_render_state_get, {r.state}), r.value) << r.state;
}

TEST(title_gfx_render_states, blend_word_fields)
{
    static const struct {
        const char* what;
        uint32_t state, value;
        uint32_t blend_after;
        Calls calls;
    } cases[] = {
        {"same op", S_BLEND_OP, 0, 0x38B032, {}},
        {"op subtract", S_BLEND_OP, 0x400, 0x38B432, {"sdk_d3d_push_method(40350,800A)"}},
        {"op 0xC00 sends nothing", S_BLEND_OP, 0xC00, 0x38BC32, {}},
        {"factors",
         S_BLEND_FACTORS,
         0x15,
         0x38B015,
         {"sdk_d3d_push_method(40344,305)", "sdk_d3d_push_method(40348,0)"}},
        {"source selector 10", S_BLEND_FACTORS, 0x3A, 0x38B03A, {}},
        {"destination field 0xA0", S_BLEND_FACTORS, 0xA2, 0x38B0A2, {}},
        {"alpha selector 3", S_ALPHA, 3, 0x18B032, {"sdk_d3d_push_method(40300,1)", "sdk_d3d_push_method(4033C,203)"}},
        {"mip linear and blending off", S_MIP, 0x800000, 0xB8B032, {"sdk_d3d_push_method(40304,0)"}},
        {"blend off switch", S_BLEND_OFF, 0x800000, 0xB8B032, {"sdk_d3d_push_method(40304,0)"}},
        {"immediate depth writes", S_DEPTH_WRITE_NOW, 0, 0x38B032, {"sdk_d3d_push_method(4035C,0)"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        EXPECT_EQ(f.set(c.state, c.value), 1u);
        EXPECT_EQ(guest_ld32(GFX_BLEND_APPLIED), c.blend_after) << c.what;
        EXPECT_EQ(guest_ld32(GFX_BLEND_WORD), c.blend_after) << c.what;
        EXPECT_EQ(f.calls(), c.calls) << c.what;
    }
    // Alpha selector 7 switches the test off with compare "always".
    Fixture f;
    f.g.call_cdecl(gfx_blend_word_apply, {0, 7u << 19});
    EXPECT_EQ(guest_ld32(D3DLIB_RS_ALPHA_TEST), 0u);
    EXPECT_EQ(guest_ld32(D3DLIB_RS_ALPHA_FUNC), 0x207u);
    // Bit 23 set changes the mip field and the blend switch together.
    guest_st32(D3DLIB_STAGE_MIP_FILTER, 9);
    f.g.call_cdecl(gfx_blend_word_apply, {0, 0x800000});
    EXPECT_EQ(guest_ld32(D3DLIB_STAGE_MIP_FILTER), 2u);
    EXPECT_EQ(guest_ld32(D3DLIB_RS_BLEND_ENABLE), 0u);
    // The readers' field of bits 8-9: value 1 then 2 leave both set.
    f.calls();
    f.set(S_BLEND_89, 1);
    f.set(S_BLEND_89, 2);
    EXPECT_EQ(guest_ld32(GFX_BLEND_APPLIED) & 0x300, 0x300u);
    EXPECT_TRUE(f.calls().empty());
}

TEST(title_gfx_render_states, value_states)
{
    Fixture f;
    guest_st32(GFX_TEXTURE_OBJECTS + 212 * 7, 0x7000);
    guest_st32(GFX_PALETTE_OBJECTS + 76 * 2, 0x2200);
    EXPECT_EQ(f.set(S_VALUE, 0), 1u); // state 0 goes to the value handler: below 4, nothing
    EXPECT_EQ(f.g.call_cdecl(gfx_state_value_set, {5, 0x00020007}), 1u);
    EXPECT_EQ(f.calls(), (Calls{"sdk_d3d_set_texture(1,7000)", "sdk_d3d_set_palette(0,2200)"}));
    EXPECT_EQ(guest_ld32(GFX_LAST_TEXTURE), 7u);
    f.g.call_cdecl(gfx_state_value_set, {4, 0x300});
    f.g.call_cdecl(gfx_state_value_set, {4, 0x02000007}); // palette slot 512: refused
    EXPECT_EQ(f.calls(), (Calls{"sdk_d3d_set_texture(0,7000)"}));
    EXPECT_EQ(guest_ld32(GFX_STAGE_BINDINGS), 0x02000007u);

    f.g.call_cdecl(gfx_state_value_set, {9, 2});
    EXPECT_EQ(guest_ld32(0x292D10), 7u);
    EXPECT_EQ(guest_ld32(0x292D18), 2u);
    EXPECT_EQ(guest_ld32(0x292D1C), 1u);
    EXPECT_EQ(f.g.call_cdecl(gfx_render_state_get, {1}), 2u); // the mode cache of stage 1

    // Viewport {0, -10, 640, 480, 0, 1}: sent with y 0, mapped with y -10.
    f.g.writef32(GFX_VIEWPORT_SCALE, 0.5f);
    const guest_addr vp = f.g.alloc(24);
    f.g.write_table32(vp, {0, (uint32_t)-10, 640, 480, fbits(0.0f), fbits(1.0f)});
    f.sdk->on_call(gfn::sdk_d3d_set_viewport, [](const SdkCall& c, SdkResult&) {
        EXPECT_EQ(guest_ld32(c.args[0] + 4), 0u);
        EXPECT_EQ(guest_ld32(c.args[0] + 8), 640u);
    });
    f.g.call_cdecl(gfx_state_value_set, {21, vp}); // case 11: the viewport
    EXPECT_EQ(f.sdk->count(gfn::sdk_d3d_set_viewport), 1u);
    EXPECT_EQ(guest_ld32(GFX_VIEWPORT_RECORD + 4), (uint32_t)-10);
    const float want[16] = {320, 0, 0, 0, 0, -240, 0, 0, 0, 0, 1, 0, 320, 230, 0, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(guest_ldf32(GFX_VIEWPORT_MATRIX + 4 * i), want[i]) << i;

    // Render target: a texture index without a texture binds nothing.
    f.calls();
    f.g.call_cdecl(gfx_state_value_set, {26, 8});
    f.g.call_cdecl(gfx_state_value_set, {26, 800});
    EXPECT_TRUE(f.calls().empty());
    f.sdk->returns(gfn::sdk_d3d_get_surface, 0x5500);
    f.g.call_cdecl(gfx_state_value_set, {26, 7});
    EXPECT_EQ(f.calls(), (Calls{"sdk_d3d_get_surface(7000,0)", "sdk_d3d_set_target_surfaces(5500,0)",
                                "sdk_d3d_resource_release(5500)"}));
}

TEST(title_gfx_render_states, colour_pack_and_unpack)
{
    Fixture f;
    f.g.writef32(GFX_COLOUR_UNIT, 1.0f / 255);
    f.g.writef32(GFX_COLOUR_ONE, 1.0f);
    f.g.writef32(GFX_COLOUR_ZERO, 0.0f);
    f.g.writef32(GFX_COLOUR_SCALE, 255.0f);
    f.g.writef32(GFX_VIEWPORT_SCALE, 0.5f);
    const guest_addr rec = f.g.alloc(16);
    EXPECT_EQ(f.g.call_thiscall(gfx_colour_unpack, rec, {0x80FF4000}), rec);
    EXPECT_NEAR(guest_ldf32(rec), 1.0f, 1e-6);            // red
    EXPECT_NEAR(guest_ldf32(rec + 4), 64 / 255.0f, 1e-6); // green
    EXPECT_EQ(guest_ldf32(rec + 8), 0.0f);                // blue
    EXPECT_NEAR(guest_ldf32(rec + 12), 128 / 255.0f, 1e-6);
    f.g.write_tablef32(rec, {2.0f, -1.0f, 0.5f, 1.0f});
    EXPECT_EQ(f.g.call_thiscall(gfx_colour_pack, rec), 0xFFFF0080u);
    EXPECT_EQ(guest_ldf32(rec), 2.0f) << "the record is read only";
}
