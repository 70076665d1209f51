#include <gtest/gtest.h>

#include "tests/title/gfx/model_fixture.h"

namespace {

std::vector<uint32_t> first_args(const std::vector<SdkCall>& calls, size_t arg)
{
    std::vector<uint32_t> v;
    for (const SdkCall& c : calls)
        v.push_back(c.args.at(arg));
    return v;
}

} // namespace

TEST(title_model_materials, strips_draw_consecutive_index_ranges)
{
    {
        ModelFixture f;
        ModelFixture::material(MATERIAL_SLOTS, 0.0f, 0x00030007); // palette 3, texture 7
        const guest_addr m = f.model(MDL_FORMAT_TEXTURED, {10, 6, 4}, 3);
        f.mesh_draw(m);

        const std::vector<SdkCall> d = f.draws();
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(first_args(d, 1), (std::vector<uint32_t>{8 + 2, 4 + 2, 2 + 2})); // primitives x 1 + 2
        EXPECT_EQ(first_args(d, 2), (std::vector<uint32_t>{FIX_INDEX_DATA, FIX_INDEX_DATA + 20, FIX_INDEX_DATA + 32}));
        EXPECT_EQ(d[0].args[0], (uint32_t)FIX_PRIM_STRIP);
        // One material selection, before the first strip.
        EXPECT_EQ(first_args(f.sdk.calls_to(gfn::sdk_d3d_set_texture), 1), (std::vector<uint32_t>{0x7E07}));
        EXPECT_EQ(first_args(f.sdk.calls_to(gfn::sdk_d3d_set_palette), 1), (std::vector<uint32_t>{0xBA03}));
        EXPECT_EQ(guest_ld16(MDL_MATERIAL_CACHE), 0u);
        const SdkCall src = f.sdk.calls_to(gfn::sdk_d3d_set_stream_source).at(0);
        EXPECT_EQ(src.args, (std::vector<uint32_t>{0, FIX_VB, 36}));
        EXPECT_EQ(f.sdk.calls_to(gfn::sdk_d3d_set_indices).at(0).args, (std::vector<uint32_t>{FIX_IB, 0}));
        // Transform constants: world (slot 0) x identity view and projection.
        EXPECT_EQ(f.consts[VSC_WVP][1], 4.0f); // transposed: row 0 is column 0
        EXPECT_EQ(f.consts[VSC_WV + 3][0], 3.0f);
    }

    // No strips: nothing drawn, result still 1.
    ModelFixture e;
    const guest_addr empty = e.model(MDL_FORMAT_TEXTURED, {}, 0);
    uint32_t result = 0;
    e.g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t saved = c->edi;
        c->edi = empty;
        result = guest_call_cdecl(model_mesh_draw, {});
        guest_cpu()->edi = saved;
    });
    EXPECT_EQ(result, 1u);
    EXPECT_TRUE(e.draws().empty());
}

TEST(title_model_materials, strip_materials_use_the_caches)
{
    struct Case {
        uint32_t reg5;
        size_t textures, palettes;
    } cases[] = {
        {0x00010004, 1, 1}, // materials 2 and 5 share a registration word
        {0x00010009, 2, 1}, // another texture, the same palette
        {0x00020004, 1, 2},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        ModelFixture::material(MATERIAL_SLOTS + 2 * MATERIAL_BYTES, 2.0f, 0x00010004);
        ModelFixture::material(MATERIAL_SLOTS + 5 * MATERIAL_BYTES, 5.0f, c.reg5);
        f.g.write32(MDL_MODE_COPY, 2); // unlit, material colour
        f.mesh_draw(f.model(MDL_FORMAT_TEXTURED_MAT, {4, 2, 4, 2, 4, 5}, 3));
        EXPECT_EQ(f.draws().size(), 3u);
        EXPECT_EQ(f.uploads_of(VSC_BASE_COLOUR), 2u) << c.reg5; // material 2 once, then 5
        EXPECT_FLOAT_EQ(f.consts[VSC_BASE_COLOUR][0], 5.1f);
        EXPECT_EQ(f.sdk.count(gfn::sdk_d3d_set_texture), c.textures) << c.reg5;
        EXPECT_EQ(f.sdk.count(gfn::sdk_d3d_set_palette), c.palettes) << c.reg5;
    }
}

TEST(title_model_materials, model_material_table)
{
    ModelFixture f;
    const guest_addr table = f.g.alloc(3 * MATERIAL_BYTES);
    ModelFixture::material(table + MATERIAL_BYTES, 40.0f, 0x00000002);
    const guest_addr m = f.model(MDL_FORMAT_TEXTURED_MAT, {3, 1}, 1, MODEL_FLAG_SNAPSHOT);
    f.g.write32(m + MODEL_MATERIAL_TABLE, table);
    f.g.write32(MDL_MODE_COPY, 2);
    f.mesh_draw(m);
    EXPECT_FLOAT_EQ(f.consts[VSC_BASE_COLOUR][0], 40.1f);
    EXPECT_EQ(first_args(f.sdk.calls_to(gfn::sdk_d3d_set_texture), 1), (std::vector<uint32_t>{0x7E02}));
    EXPECT_EQ(f.sdk.count(gfn::sdk_d3d_set_palette), 0u); // palette half 0: nothing bound yet
}

TEST(title_model_materials, skinned_strips_upload_bones)
{
    {
        ModelFixture f;
        // Skinned with materials: n, material, bones b0 b1 b2 b3 (bytes).
        const guest_addr m = f.model(MDL_FORMAT_SKINNED_MAT, {4, 0, 0x0302, 0x0504, 6, 0, 0x0807, 0x0A09}, 2);
        for (uint32_t e = 0; e < 16; e++)
            f.g.writef32(f.projection + 4 * e, (float)(1000 + e));
        f.mesh_draw(m);

        EXPECT_EQ(f.consts[VSC_WVP], (Vec4{1.0f, 0.5f, 0.2f, 0.05f}));
        EXPECT_EQ(f.consts[VSC_TEXCOORD][1], 1004.0f); // the projection transposed
        // Slots 0x88, 0x8C, 0x90, 0x94 take b1, b0, b3, b2; the view goes to 0x78.
        const uint32_t expect_slots[4] = {8, 7, 10, 9}; // the second strip's bones
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_EQ(f.consts[VSC_BONES + 4 * k][1], (float)(expect_slots[k] * 100 + 4)) << k;
        EXPECT_EQ(f.consts[VSC_WV][1], 3304.0f);
        EXPECT_EQ(f.uploads_of(VSC_BONES), 2u);
        EXPECT_EQ(f.draws().size(), 2u);
    }

    // Bones without materials: material 0 selected once before the strips.
    ModelFixture b;
    b.g.write32(MDL_MODE_COPY, 2);
    b.mesh_draw(b.model(MDL_FORMAT_SKINNED, {4, 0x0201, 0x0403}, 1));
    EXPECT_EQ(b.consts[VSC_BONES][1], 204.0f);
    EXPECT_EQ(b.consts[VSC_BONES + 4][1], 104.0f);
    EXPECT_EQ(b.uploads_of(VSC_BASE_COLOUR), 1u);
}

TEST(title_model_materials, colour_constants_by_mode)
{
    struct Case {
        uint32_t mode;
        bool base_colour; // slot 0x6C written
        float base_r;     // when written
        size_t light_slots;
    } cases[] = {
        {0x00000001, false, 0, 0},                                 // colour source 1: nothing
        {0x00000181, false, 0, 0},    {0x02000101, true, 3.1f, 0}, // family 2: material diffuse whatever the bits
        {0x05000102, true, 1.0f, 0},                               // family 5: white
        {0x00000000, false, 0, 0},    {0x00000002, true, 3.1f, 0}, // unlit material colour
        {0x00000082, true, 0.25f, 1},                              // one light
        {0x00000100, true, 0.25f, 3},                              // three lights, vertex colour
        {0x00000180, false, 0, 0},                                 // other light bits: nothing
    };
    for (const Case& c : cases) {
        ModelFixture f;
        ModelFixture::material(MATERIAL_SLOTS, 3.0f, 0x00010001);
        f.g.write32(MDL_MODE_COPY, c.mode);
        f.mesh_draw(f.model(MDL_FORMAT_TEXTURED, {4}, 1));
        EXPECT_EQ(f.uploads_of(VSC_BASE_COLOUR), c.base_colour ? 1u : 0u) << std::hex << c.mode;
        if (c.base_colour)
            EXPECT_FLOAT_EQ(f.consts[VSC_BASE_COLOUR][0], c.base_r) << std::hex << c.mode;
        size_t lights = 0;
        for (uint32_t i = 0; i < 3; i++)
            lights += f.uploads_of(VSC_LIGHT_DIFFUSE + i);
        EXPECT_EQ(lights, c.light_slots) << std::hex << c.mode;
        // The texture and palette are bound in every mode.
        EXPECT_EQ(f.sdk.count(gfn::sdk_d3d_set_texture), 1u) << std::hex << c.mode;
        EXPECT_EQ(f.sdk.count(gfn::sdk_d3d_set_palette), 1u) << std::hex << c.mode;
    }
}

TEST(title_model_materials, light_colour_values)
{
    for (bool material : {false, true}) {
        ModelFixture f;
        // Ambient word: r 0x33 (0.2), g 0x66 (0.4), b 0x99 (0.6), a 0xFF.
        f.g.write32(MDL_AMBIENT_COLOUR, 0xFF336699);
        for (uint32_t i = 0; i < 2; i++) {
            const guest_addr rec = MDL_LIGHT_RECORDS + MDL_LIGHT_RECORD_BYTES * i;
            f.g.write_tablef32(rec + MDL_LIGHT_DIFFUSE, {0.5f, 0.25f, 1.0f, 9.0f});
            f.g.write_tablef32(rec + MDL_LIGHT_SPECULAR, {2.0f, 2.0f, 2.0f, 9.0f});
            f.g.write_tablef32(rec + MDL_LIGHT_AMBIENT, {0.5f, 0.5f, 0.5f, 9.0f});
        }
        const guest_addr l = f.g.alloc(LMAT_BYTES);
        f.g.write_tablef32(l,
                           {0.5f, 0.5f, 0.5f, 0.75f, /*ambient*/ 1.0f, 1.0f, 1.0f, 1.0f,
                            /*specular*/ 0.5f, 0.5f, 0.5f, 0.5f, /*emissive*/ 0.125f, 0.125f, 0.125f, 0.125f, 16.0f});
        f.with_regs(material ? model_light_colours_material_set : model_light_colours_vertex_set, 0, 0, l, 0, {2, 1});
        const float m = material ? 0.5f : 1.0f;
        EXPECT_EQ(f.consts[VSC_LIGHT_DIFFUSE], (Vec4{0.5f * m, 0.25f * m, 1.0f * m, 0.0f})) << material;
        // emissive + ambient x G + ambient x each light's ambient (alpha 1).
        EXPECT_FLOAT_EQ(f.consts[VSC_BASE_COLOUR][0], 0.125f + 0.2f + 1.0f);
        EXPECT_FLOAT_EQ(f.consts[VSC_BASE_COLOUR][2], 0.125f + 0.6f + 1.0f);
        EXPECT_EQ(f.consts[VSC_BASE_COLOUR][3], 0.75f); // the material's diffuse alpha
        EXPECT_EQ(f.consts[VSC_LIGHT_SPECULAR + 1], (Vec4{1.0f, 1.0f, 1.0f, material ? 1.0f : 0.5f})) << material;
        EXPECT_EQ(f.consts[VSC_POWER], (Vec4{16.0f, 16.0f, 16.0f, 16.0f}));
        EXPECT_EQ(f.uploads_of(VSC_LIGHT_DIFFUSE + 2), 0u);
    }
}

TEST(title_model_materials, no_lights_with_specular)
{
    // No lights with the specular flag: the base colour and power only.
    ModelFixture f;
    const guest_addr l = f.g.alloc(LMAT_BYTES);
    f.with_regs(model_light_colours_vertex_set, 0, 0, l, 0, {0, 1});
    EXPECT_EQ(f.uploads_of(VSC_BASE_COLOUR), 1u);
    EXPECT_EQ(f.uploads_of(VSC_POWER), 1u);
    EXPECT_EQ(f.const_order.size(), 2u);
}

TEST(title_model_materials, numbers_past_the_records_bind_nothing)
{
    struct Case {
        uint32_t registration;
        std::vector<uint32_t> textures, palettes;
    } cases[] = {
        {0x01FF02FF, {0x7E00 + 0x2FF}, {0xBA00 + 0x1FF}}, // the last records
        {0x02000300, {}, {}},                             // texture 768, palette 512
        {0xFFFF0005, {0x7E05}, {}},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        ModelFixture::material(MATERIAL_SLOTS, 1.0f, c.registration);
        f.g.write32(MDL_TEXTURE_RECORDS + MDL_TEXTURE_RECORD_BYTES * 0x2FF + MDL_TEXTURE_RESOURCE, 0x7E00 + 0x2FF);
        f.g.write32(MDL_PALETTE_SLOTS + MDL_PALETTE_SLOT_BYTES * 0x1FF + MDL_PALETTE_RESOURCE, 0xBA00 + 0x1FF);
        f.mesh_draw(f.model(MDL_FORMAT_TEXTURED, {4}, 1));
        EXPECT_EQ(first_args(f.sdk.calls_to(gfn::sdk_d3d_set_texture), 1), c.textures) << std::hex << c.registration;
        EXPECT_EQ(first_args(f.sdk.calls_to(gfn::sdk_d3d_set_palette), 1), c.palettes) << std::hex << c.registration;
        EXPECT_EQ(f.draws().size(), 1u);
    }
}
