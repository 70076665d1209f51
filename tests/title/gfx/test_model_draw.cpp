#include <gtest/gtest.h>

#include <cmath>

#include "tests/title/gfx/model_fixture.h"
#include "title/gfx/tex_memory.h"

namespace {

// The shader handles set, as table indices.
std::vector<uint32_t> shaders(ModelFixture& f)
{
    std::vector<uint32_t> v;
    for (const SdkCall& c : f.sdk.calls_to(gfn::sdk_d3d_set_vertex_shader))
        v.push_back(c.args.at(0) - FIX_SHADER_BASE);
    return v;
}

size_t direction_uploads(ModelFixture& f)
{
    size_t n = 0;
    for (uint32_t i = 0; i < 3; i++)
        n += f.uploads_of(VSC_LIGHT_DIRECTION + i);
    return n;
}

void lights_pointing(ModelFixture& f, float x, float y, float z)
{
    for (uint32_t i = 0; i < 3; i++)
        f.g.write_tablef32(MDL_LIGHT_RECORDS + MDL_LIGHT_RECORD_BYTES * i + MDL_LIGHT_DIRECTION, {x, y, z});
}

} // namespace

TEST(title_model_draw, family_class_and_variant_choose_the_shader)
{
    struct Case {
        uint32_t mode, format;
        uint32_t result;
        std::vector<uint32_t> shader;
        bool fog;
        size_t directions;
    } cases[] = {
        {0x00008104, MDL_FORMAT_TEXTURED, 1, {55}, true, 3}, // class 0x100, variant 0x8004
        {0x00000082, MDL_FORMAT_TEXTURED, 1, {0}, false, 1}, // class 0x82: 0x102's shaders, one light
        {0x00000102, MDL_FORMAT_TEXTURED, 1, {0}, false, 3},
        {0x0000C106, MDL_FORMAT_SKINNED_MAT, 1, {54}, true, 3},
        {0x00004086, MDL_FORMAT_UNTEXTURED, 1, {21}, false, 1}, // untextured lit: bit 14 not in its mask
        {0x00008002, MDL_FORMAT_UNTEXTURED, 1, {37}, true, 0},  // class 2, fog
        {0x00004000, MDL_FORMAT_SKINNED, 1, {19}, false, 0},
        {0x00000004, MDL_FORMAT_TEXTURED, 1, {9}, false, 0},  // unlit: bit 2 not in the mask
        {0x00000102, 0x12345, 1, {}, false, 3},               // unknown format: shader unchanged
        {0x00000080, MDL_FORMAT_TEXTURED, 0, {}, false, 0},   // class 0x80 draws nothing
        {0x01000180, MDL_FORMAT_TEXTURED, 1, {62}, false, 0}, // family 1, bits 0x180
        {0x01000100, MDL_FORMAT_TEXTURED, 1, {62}, false, 3},
        {0x02000000, MDL_FORMAT_UNTEXTURED, 1, {63}, false, 0},
        {0x05000000, MDL_FORMAT_TEXTURED, 1, {60}, false, 3},
        {0x08000000, MDL_FORMAT_TEXTURED, 1, {63}, false, 0},
        {0x08000000, MDL_FORMAT_SKINNED, 1, {64}, false, 3},
        {0x08000000, 0x12345, 1, {}, false, 0},
        {0x03000000, MDL_FORMAT_TEXTURED, 0, {}, false, 0},
        {0x04000000, MDL_FORMAT_TEXTURED, 0, {}, false, 0},
        {0x07000000, MDL_FORMAT_TEXTURED, 0, {}, false, 0},
        {0x09000000, MDL_FORMAT_TEXTURED, 0, {}, false, 0},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        lights_pointing(f, 0.0f, 0.0f, 1.0f);
        f.g.write32(MDL_RASTER_DESIRED, c.mode);
        const guest_addr m = f.model(c.format, {4}, 1);
        EXPECT_EQ(f.g.call_cdecl(model_draw, {m}), c.result) << std::hex << c.mode;
        EXPECT_EQ(shaders(f), c.shader) << std::hex << c.mode;
        EXPECT_EQ(f.uploads_of(VSC_FOG), c.fog ? 1u : 0u) << std::hex << c.mode;
        EXPECT_EQ(direction_uploads(f), c.directions) << std::hex << c.mode;
        EXPECT_EQ(f.draws().size(), c.result) << std::hex << c.mode;
        EXPECT_EQ(guest_ld32(MDL_MODE_COPY), c.mode) << std::hex << c.mode;
    }
}

TEST(title_model_draw, stage_states_by_family)
{
    {
        ModelFixture f; // family 0, untextured: stage 0 disabled
        f.g.write32(MDL_RASTER_DESIRED, 0x00008002);
        f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_UNTEXTURED, {4}, 1)});
        EXPECT_EQ(f.stage(0, D3D_TSS_COLOUR_OP), (uint32_t)MDL_OP_DISABLE);
        EXPECT_EQ(f.stage(0, D3D_TSS_ALPHA_OP), (uint32_t)MDL_OP_DISABLE);
        EXPECT_EQ(f.stage(0, D3D_TSS_COLOUR_ARG1), (uint32_t)MDL_ARG_TEXTURE);
        EXPECT_EQ(guest_ld32(D3D_DIRTY), (uint32_t)D3D_DIRTY_COMBINERS);
    }
    {
        ModelFixture f; // family 8, skinned: stage 1 adds and clamps, slot 31 to 0x80
        f.g.write32(MDL_RASTER_DESIRED, 0x08000000);
        f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_SKINNED, {4, 0, 0}, 1)});
        EXPECT_EQ(f.stage(0, D3D_TSS_COLOUR_OP), (uint32_t)MDL_OP_MODULATE);
        EXPECT_EQ(f.stage(1, D3D_TSS_COLOUR_OP), (uint32_t)MDL_OP_ADD);
        EXPECT_EQ(f.stage(1, D3D_TSS_ADDRESS_U), (uint32_t)MDL_ADDRESS_CLAMP);
        EXPECT_EQ(f.stage(1, D3D_TSS_ADDRESS_V), (uint32_t)MDL_ADDRESS_CLAMP);
        EXPECT_EQ(guest_ld32(D3D_DIRTY), 0x802u);
        EXPECT_EQ(f.consts[VSC_FAMILY8][1], 3104.0f);
    }
    {
        ModelFixture f; // family 6: three modulating stages, point filters
        f.g.write32(MDL_RASTER_DESIRED, 0x06000000);
        f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_TEXTURED, {4}, 1)});
        for (uint32_t s = 0; s < 3; s++)
            EXPECT_EQ(f.stage(s, D3D_TSS_COLOUR_OP), (uint32_t)MDL_OP_MODULATE) << s;
        EXPECT_EQ(f.stage(2, D3D_TSS_MIN_FILTER), (uint32_t)MDL_FILTER_POINT);
        EXPECT_EQ(f.stage(1, D3D_TSS_MIP_FILTER), (uint32_t)MDL_FILTER_LINEAR);
        EXPECT_EQ(guest_ld32(D3D_DIRTY), 0x806u);
    }
    {
        ModelFixture f; // family 2: stage 0 clamps, the texture matrix goes up
        f.g.write32(MDL_RASTER_DESIRED, 0x02000000);
        f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_TEXTURED, {4}, 1)});
        EXPECT_EQ(f.stage(0, D3D_TSS_ADDRESS_U), (uint32_t)MDL_ADDRESS_CLAMP);
        EXPECT_EQ(guest_ld32(D3D_DIRTY), 1u);
        EXPECT_EQ(f.consts[VSC_TEXCOORD][1], 104.0f);
    }
    {
        ModelFixture f; // family 1: its vector in 0x88
        f.g.write32(MDL_RASTER_DESIRED, 0x01000000);
        f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_TEXTURED, {4}, 1)});
        EXPECT_EQ(f.consts[VSC_BONES], (Vec4{1.0f, 0.5f, 0.2f, 0.05f}));
    }
}

TEST(title_model_draw, own_raster_word_and_tint)
{
    {
        ModelFixture f;
        f.g.write32(MDL_RASTER_DESIRED, 0x03000000); // would draw nothing
        const guest_addr m = f.model(MDL_FORMAT_TEXTURED, {4}, 1, MODEL_FLAG_RASTER);
        f.g.write32(m + MODEL_RASTER, 0x00000000);
        EXPECT_EQ(f.g.call_cdecl(model_draw, {m}), 1u);
        EXPECT_EQ(f.services["gfx_raster_word_commit"].call(0).args.at(0), 0u);
        EXPECT_EQ(guest_ld32(MDL_RASTER_DESIRED), 0x03000000u); // untouched
        EXPECT_EQ(guest_ld32(MDL_RASTER_APPLIED), 0u);
        EXPECT_EQ(f.consts[VSC_TINT], (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
    }
    {
        ModelFixture f;
        f.g.write_tablef32(MDL_TINT_COLOUR, {0.1f, 0.2f, 0.3f, 0.4f});
        f.g.write32(MDL_RASTER_DESIRED, MODE_TINT); // family 0, class 0, tinted
        EXPECT_EQ(f.g.call_cdecl(model_draw, {f.model(MDL_FORMAT_TEXTURED, {4}, 1)}), 1u);
        EXPECT_EQ(f.consts[VSC_TINT], (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(guest_ld32(MDL_MODE_COPY), 0u);
        EXPECT_EQ(shaders(f), (std::vector<uint32_t>{9}));
    }
}

TEST(title_model_draw, light_directions_by_space)
{
    struct Case {
        uint32_t flag;
        bool world_singular;
        Vec4 expect; // light 0; w 0: no upload
    } cases[] = {
        {1, false, {-0.6f, 0.0f, -0.8f, 1.0f}}, // view space: the view is identity here
        {0, false, {0.0f, 1.0f, 0.0f, 1.0f}},   // model space: world x is model -y
        {0, true, {-0.6f, 0.0f, -0.8f, 1.0f}},  // singular world: left in world space
        {2, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ModelFixture f;
        lights_pointing(f, 3.0f, 0.0f, 4.0f);
        ModelFixture::identity(model_transform_slot(MDL_SLOT_VIEW));
        // World: a quarter turn taking y to x (rows are images of the axes).
        f.g.write_tablef32(model_transform_slot(MDL_SLOT_WORLD), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        if (c.world_singular)
            f.g.write_tablef32(model_transform_slot(MDL_SLOT_WORLD), {0, 0, 0, 0, 0, 0, 0, 0});
        if (c.flag == 0 && !c.world_singular)
            lights_pointing(f, 2.0f, 0.0f, 0.0f);
        f.with_regs(model_light_directions_set, 3, 0, 0, 0, {c.flag});
        if (c.expect[3] == 0.0f) {
            EXPECT_TRUE(f.const_order.empty()) << c.flag;
            continue;
        }
        for (uint32_t k = 0; k < 4; k++)
            EXPECT_NEAR(f.consts[VSC_LIGHT_DIRECTION][k], c.expect[k], 1e-6) << c.flag << " " << k;
        EXPECT_EQ(direction_uploads(f), 3u);
    }
}

TEST(title_model_draw, model_without_buffers_is_left_alone)
{
    for (uint32_t field : {(uint32_t)MODEL_VB, (uint32_t)MODEL_IB}) {
        ModelFixture f;
        const guest_addr m = f.model(MDL_FORMAT_TEXTURED, {4}, 1);
        f.g.write32(m + field, 0);
        EXPECT_EQ(f.g.call_cdecl(model_draw, {m}), 0u) << field;
        EXPECT_EQ(f.services.count("gfx_raster_word_commit"), 0u) << field;
        EXPECT_TRUE(f.sdk.calls().empty()) << field;
    }
}

TEST(title_model_draw, fog_constant)
{
    ModelFixture f;
    f.g.writef32(MDL_FOG_START, 10.0f);
    f.g.writef32(MDL_FOG_END, 250.5f);
    f.g.call_cdecl(model_fog_constants_set);
    EXPECT_EQ(f.consts[VSC_FOG], (Vec4{10.0f, 240.5f, 0.0f, 1.0f}));
}

TEST(title_model_draw, by_number_through_the_handle_table)
{
    ModelFixture f;
    const guest_addr region = f.g.alloc(0x40000);
    f.g.call_cdecl(tex_table_setup, {region, 0x40000, TEX_REGION_ALIGNMENT});
    const uint32_t handle = f.g.call_cdecl(tex_alloc, {MODEL_HEADER_BYTES + 8});
    const guest_addr block = f.g.call_cdecl(gfn::tex_get, {handle});
    const guest_addr built = f.model(MDL_FORMAT_TEXTURED, {4}, 1);
    for (uint32_t k = 0; k < MODEL_HEADER_BYTES; k += 4)
        f.g.write32(block + k, guest_ld32(built + k));
    for (uint32_t n = 0; n < 4; n++)
        f.g.write32(MODEL_HANDLES + 4 * n, 0);
    f.g.write32(MODEL_HANDLES + 4 * 2, handle);
    f.g.write32(MODEL_HANDLES + 4 * 3, TEX_TABLE_COUNT + 5); // past the table

    struct Case {
        uint32_t n, result;
        size_t draws;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 1}, {3, 1, 0}};
    for (const Case& c : cases) {
        f.sdk.clear();
        EXPECT_EQ(f.g.call_cdecl(model_draw_by_number, {c.n}), c.result) << c.n;
        EXPECT_EQ(f.draws().size(), c.draws) << c.n;
    }
}
