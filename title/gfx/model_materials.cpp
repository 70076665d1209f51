#include "title/gfx/model_materials.h"

#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/sdk/sdk_plan.h"

TITLE_CALLEE(gfx_colour_unpack);

namespace {

const float SKINNING_VECTOR[4] = {1.0f, 0.5f, 0.2f, 0.05f};

guest_addr light_record(uint32_t i) { return MDL_LIGHT_RECORDS + MDL_LIGHT_RECORD_BYTES * i; }

void vec4_copy(guest_addr dst, guest_addr src)
{
    for (uint32_t k = 0; k < 16; k += 4)
        guest_st32(dst + k, guest_ld32(src + k));
}

// Every strip of a model uses the model's one primitive type; the library's
// table turns a primitive count into an index count.
void strip_draw(guest_addr model, uint32_t n, uint32_t first)
{
    const uint32_t prim = guest_ld32(model + MODEL_PRIMITIVE);
    const uint32_t mult = guest_ld32(MDL_PRIMITIVE_TABLE + 8 * prim);
    const uint32_t add = guest_ld32(MDL_PRIMITIVE_TABLE + 8 * prim + 4);
    const guest_addr indices = guest_ld32(D3D_INDEX_DATA);
    guest_call_stdcall(gfn::sdk_d3d_draw_begin_end, {prim, (n - 2) * mult + add, indices + 2 * first});
}

void material_select(guest_addr model, uint32_t m)
{
    GuestCpuState* c = guest_cpu();
    c->ecx = model;
    c->eax = m;
    guest_call_cdecl(model_material_select, {});
}

void bone_constants(guest_addr bones)
{
    guest_cpu()->eax = bones;
    guest_call_cdecl(model_bone_constants_set, {});
}

void skinned_projection()
{
    const guest_addr p = guest_call_stdcall(gfn::sdk_d3d_get_transform, {MDL_TRANSFORM_PROJECTION});
    model_matrix_upload_transposed(VSC_TEXCOORD, p);
    model_constant_set(VSC_WVP, SKINNING_VECTOR[0], SKINNING_VECTOR[1], SKINNING_VECTOR[2], SKINNING_VECTOR[3]);
}

// The light colours for the lighting material in esi; `material` multiplies
// each light's diffuse by the material's and keeps the specular alpha at 1.
void light_colours(bool material)
{
    const int32_t count = (int32_t)guest_arg32(0);
    const uint32_t specular = guest_arg32(1);
    const guest_addr l = guest_cpu()->esi;
    auto lf = [l](uint32_t off, uint32_t k) { return guest_ldf32(l + off + 4 * k); };

    GuestLocals g(16);
    guest_cpu()->ecx = g.at(0);
    title_callee_call(callee_gfx_colour_unpack, GUEST_CONV_THISCALL, {guest_ld32(MDL_AMBIENT_COLOUR)});
    float base[4];
    for (uint32_t k = 0; k < 4; k++)
        base[k] = lf(LMAT_EMISSIVE, k) + lf(LMAT_AMBIENT, k) * guest_ldf32(g.at(4 * k));
    for (int32_t i = 0; i < count; i++) {
        const guest_addr rec = light_record((uint32_t)i);
        float d[3];
        for (uint32_t k = 0; k < 3; k++)
            d[k] = guest_ldf32(rec + MDL_LIGHT_DIFFUSE + 4 * k) * (material ? lf(LMAT_DIFFUSE, k) : 1.0f);
        model_constant_set(VSC_LIGHT_DIFFUSE + (uint32_t)i, d[0], d[1], d[2],
                           material ? lf(LMAT_DIFFUSE, 3) * 0.0f : 0.0f);
        for (uint32_t k = 0; k < 4; k++) {
            const float a = k < 3 ? guest_ldf32(rec + MDL_LIGHT_AMBIENT + 4 * k) : 1.0f;
            base[k] = base[k] + lf(LMAT_AMBIENT, k) * a;
        }
    }
    model_constant_set(VSC_BASE_COLOUR, base[0], base[1], base[2], lf(LMAT_DIFFUSE, 3));
    if ((specular & 1) == 0)
        return;
    for (int32_t i = 0; i < count; i++) {
        const guest_addr rec = light_record((uint32_t)i);
        float s[4];
        for (uint32_t k = 0; k < 3; k++)
            s[k] = lf(LMAT_SPECULAR, k) * guest_ldf32(rec + MDL_LIGHT_SPECULAR + 4 * k);
        s[3] = material ? 1.0f : lf(LMAT_SPECULAR, 3);
        model_constant_set(VSC_LIGHT_SPECULAR + (uint32_t)i, s[0], s[1], s[2], s[3]);
    }
    const float power = lf(LMAT_POWER, 0);
    model_constant_set(VSC_POWER, power, power, power, power);
}

void light_colours_call(guest_host_fn fn, uint32_t count, uint32_t specular, guest_addr lmat)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t saved = c->esi;
    c->esi = lmat;
    guest_call_cdecl(fn, {count, specular});
    guest_cpu()->esi = saved;
}

} // namespace

guest_addr model_transform_slot(uint32_t s) { return MDL_TRANSFORM_SLOTS + MDL_MATRIX_BYTES * s; }

void model_constant_upload(uint32_t slot, guest_addr vec4)
{
    GuestCpuState* c = guest_cpu();
    c->ecx = slot;
    c->edx = vec4;
    guest_call(gfn::sdk_d3d_set_vertex_constants_b, GUEST_CONV_FASTCALL, {});
}

void model_constant_set(uint32_t slot, float x, float y, float z, float w)
{
    GuestLocals v(16);
    guest_stf32(v.at(0), x);
    guest_stf32(v.at(4), y);
    guest_stf32(v.at(8), z);
    guest_stf32(v.at(12), w);
    model_constant_upload(slot, v.at(0));
}

void model_matrix_upload_transposed(uint32_t slot, guest_addr matrix)
{
    GuestLocals t(MDL_MATRIX_BYTES);
    guest_call_stdcall(gfn::sdk_xgmath_matrix_transpose, {t.at(0), matrix});
    GuestCpuState* c = guest_cpu();
    c->ecx = slot;
    c->edx = t.at(0);
    guest_call(gfn::sdk_d3d_set_vertex_constants_c, GUEST_CONV_FASTCALL, {});
}

GUEST_FUNCTION(model_mesh_draw)
{
    const guest_addr model = guest_cpu()->edi;
    // A model whose buffers failed to build has none: nothing to draw through.
    if (guest_ld32(model + MODEL_VB) == 0 || guest_ld32(model + MODEL_IB) == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    guest_call_stdcall(gfn::sdk_d3d_set_stream_source,
                       {0, guest_ld32(model + MODEL_VB), guest_ld32(model + MODEL_STRIDE)});
    guest_call_stdcall(gfn::sdk_d3d_set_indices, {guest_ld32(model + MODEL_IB), 0});
    if (guest_ld32(MDL_MODE_COPY) & MODE_TEXCOORD_MATRIX)
        model_matrix_upload_transposed(VSC_TEXCOORD, model_transform_slot(MDL_SLOT_TEXCOORD));
    guest_st32(MDL_TEXTURE_CACHE, 0);
    guest_st32(MDL_PALETTE_CACHE, 0);
    guest_st16(MDL_MATERIAL_CACHE, MDL_MATERIAL_NONE);

    const uint32_t layout = guest_ld32(model + MODEL_FORMAT_CODE) & MDL_LAYOUT_MASK;
    uint32_t record_bytes = 2;
    switch (layout) {
    case MDL_LAYOUT_BONES:
        material_select(model, 0);
        skinned_projection();
        record_bytes = 6;
        break;
    case MDL_LAYOUT_MATERIAL:
        guest_call_cdecl(model_transform_constants_set, {});
        record_bytes = 4;
        break;
    case MDL_LAYOUT_BOTH:
        skinned_projection();
        record_bytes = 8;
        break;
    default:
        guest_call_cdecl(model_transform_constants_set, {});
        material_select(model, 0);
        break;
    }
    uint32_t first = 0;
    for (uint32_t j = 0; j < guest_ld32(model + MODEL_STRIP_COUNT); j++) {
        const guest_addr rec = guest_ld32(model + MODEL_STRIPS) + record_bytes * j;
        if (layout == MDL_LAYOUT_MATERIAL || layout == MDL_LAYOUT_BOTH)
            material_select(model, guest_ld16(rec + 2));
        if (layout == MDL_LAYOUT_BONES)
            bone_constants(rec + 2);
        if (layout == MDL_LAYOUT_BOTH)
            bone_constants(rec + 4);
        const uint32_t n = guest_ld16(rec);
        strip_draw(model, n, first);
        first += n;
    }
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(model_material_select)
{
    const guest_addr model = guest_cpu()->ecx;
    const uint32_t m = guest_cpu()->eax & 0xFFFF;
    if (m == guest_ld16(MDL_MATERIAL_CACHE))
        return;
    guest_st16(MDL_MATERIAL_CACHE, (uint16_t)m);
    const guest_addr table = (guest_ld8(model + MODEL_FLAGS) & MODEL_FLAG_SNAPSHOT)
                                 ? guest_ld32(model + MODEL_MATERIAL_TABLE)
                                 : MATERIAL_SLOTS;
    const guest_addr rec = table + MATERIAL_BYTES * m;

    GuestLocals lmat(LMAT_BYTES);
    const guest_addr l = lmat.at(0);
    vec4_copy(l + LMAT_DIFFUSE, rec + MATERIAL_DIFFUSE);
    vec4_copy(l + LMAT_AMBIENT, rec + MATERIAL_AMBIENT);
    vec4_copy(l + LMAT_SPECULAR, rec + MATERIAL_SPECULAR);
    vec4_copy(l + LMAT_EMISSIVE, rec + MATERIAL_EMISSIVE);
    guest_stf32(l + LMAT_POWER, (float)(int32_t)guest_ld32(rec + MATERIAL_POWER));

    const uint32_t mode = guest_ld32(MDL_MODE_COPY);
    const uint32_t family = mode >> MODE_FAMILY_SHIFT;
    const uint32_t specular = (mode & MODE_SPECULAR) ? 1 : 0;
    const uint32_t lights = mode & MODE_LIGHTS;
    const uint32_t count = lights == MODE_ONE_LIGHT ? 1 : lights == MODE_THREE_LIGHTS ? 3 : 0;
    if (family == FAMILY_FLAT) {
        guest_cpu()->eax = l;
        guest_call_cdecl(model_unlit_colour_set, {});
    } else if (family == FAMILY_WHITE) {
        guest_call_cdecl(model_white_colour_set, {});
    } else if ((mode & MODE_COLOUR_SOURCE) == 0) {
        if (count != 0)
            light_colours_call(model_light_colours_vertex_set, count, specular, l);
    } else if ((mode & MODE_COLOUR_SOURCE) == COLOUR_SOURCE_MATERIAL) {
        if (lights == 0) {
            guest_cpu()->eax = l;
            guest_call_cdecl(model_unlit_colour_set, {});
        } else if (count != 0) {
            light_colours_call(model_light_colours_material_set, count, specular, l);
        }
    }

    // Re-read: the colour routines are guest calls.
    const uint32_t registration = guest_ld32(rec + MATERIAL_IMAGE);
    const uint32_t texture = registration & 0xFFFF;
    // Numbers past the records come from bad data: bind nothing for them.
    if (texture < MDL_TEXTURE_COUNT && texture != guest_ld32(MDL_TEXTURE_CACHE)) {
        guest_st32(MDL_TEXTURE_CACHE, texture);
        const guest_addr res = MDL_TEXTURE_RECORDS + MDL_TEXTURE_RECORD_BYTES * texture + MDL_TEXTURE_RESOURCE;
        guest_call_stdcall(gfn::sdk_d3d_set_texture, {0, guest_ld32(res)});
    }
    const uint32_t palette = registration & 0xFFFF0000u;
    if ((palette >> 16) < MDL_PALETTE_COUNT && palette != guest_ld32(MDL_PALETTE_CACHE)) {
        guest_st32(MDL_PALETTE_CACHE, palette);
        const guest_addr res = MDL_PALETTE_SLOTS + MDL_PALETTE_SLOT_BYTES * (palette >> 16) + MDL_PALETTE_RESOURCE;
        guest_call_stdcall(gfn::sdk_d3d_set_palette, {0, guest_ld32(res)});
    }
}

GUEST_FUNCTION(model_transform_constants_set)
{
    const guest_addr v = guest_call_stdcall(gfn::sdk_d3d_get_transform, {MDL_TRANSFORM_VIEW});
    const guest_addr p = guest_call_stdcall(gfn::sdk_d3d_get_transform, {MDL_TRANSFORM_PROJECTION});
    GuestLocals m(2 * MDL_MATRIX_BYTES);
    const guest_addr wv = m.at(0), wvp = m.at(MDL_MATRIX_BYTES);
    guest_call_stdcall(gfn::sdk_xgmath_matrix_multiply, {wv, model_transform_slot(MDL_SLOT_WORLD), v});
    guest_call_stdcall(gfn::sdk_xgmath_matrix_multiply, {wvp, wv, p});
    model_matrix_upload_transposed(VSC_WVP, wvp);
    model_matrix_upload_transposed(VSC_WV, wv);
}

GUEST_FUNCTION(model_bone_constants_set)
{
    const guest_addr b = guest_cpu()->eax;
    // The shaders take the bones in the order b1, b0, b3, b2.
    static const uint32_t ORDER[4] = {1, 0, 3, 2};
    for (uint32_t k = 0; k < 4; k++)
        model_matrix_upload_transposed(VSC_BONES + 4 * k, model_transform_slot(guest_ld8(b + ORDER[k])));
    model_matrix_upload_transposed(VSC_WV, model_transform_slot(MDL_SLOT_VIEW));
}

GUEST_FUNCTION(model_unlit_colour_set)
{
    const guest_addr l = guest_cpu()->eax;
    model_constant_upload(VSC_BASE_COLOUR, l + LMAT_DIFFUSE);
}

GUEST_FUNCTION(model_white_colour_set) { model_constant_set(VSC_BASE_COLOUR, 1.0f, 1.0f, 1.0f, 1.0f); }

GUEST_FUNCTION(model_light_colours_vertex_set) { light_colours(false); }

GUEST_FUNCTION(model_light_colours_material_set) { light_colours(true); }
GUEST_MODULE_LIST(title_gfx_model_materials_planned_functions, "title/gfx/model_materials",
                  TITLE_GFX_MODEL_MATERIALS_PLANNED_FUNCTIONS);
