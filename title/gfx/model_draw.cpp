#include "title/gfx/model_draw.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/gfx/model_materials.h"
#include "title/sdk/sdk_plan.h"

TITLE_CALLEE(gfx_raster_word_commit);

namespace {

guest_addr stage_state(uint32_t stage, uint32_t state)
{
    return D3D_STAGE_WORDS + D3D_STAGE_STRIDE * stage + 4 * state;
}

void dirty_or(uint32_t bits) { guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) | bits); }

void stage_ops(uint32_t stage, uint32_t op)
{
    guest_st32(stage_state(stage, D3D_TSS_COLOUR_OP), op);
    guest_st32(stage_state(stage, D3D_TSS_COLOUR_ARG1), MDL_ARG_TEXTURE);
    guest_st32(stage_state(stage, D3D_TSS_COLOUR_ARG2), MDL_ARG_CURRENT);
    guest_st32(stage_state(stage, D3D_TSS_ALPHA_OP), op);
    guest_st32(stage_state(stage, D3D_TSS_ALPHA_ARG1), MDL_ARG_TEXTURE);
    guest_st32(stage_state(stage, D3D_TSS_ALPHA_ARG2), MDL_ARG_CURRENT);
}

void shader_set(uint32_t index)
{
    guest_call_stdcall(gfn::sdk_d3d_set_vertex_shader, {guest_ld32(MDL_SHADER_TABLE + 4 * index)});
}

void light_directions(uint32_t count, uint32_t flag)
{
    guest_cpu()->eax = count;
    guest_call_cdecl(model_light_directions_set, {flag});
}

// Rows: class 0x102/0x82, 0x100, 2, 0; each by group (textured, untextured,
// skinned). Columns: variants 0, 0x4000, 0x4, 0x4004, 0x8000, 0xC000,
// 0x8004, 0xC004. -1: a variant the group's mask cannot produce.
const int8_t SHADER_INDEX[4][3][8] = {
    {{0, 12, 20, 23, 30, 42, 50, 53}, {1, -1, 21, -1, 31, -1, 51, -1}, {2, 13, 22, 24, 32, 43, 52, 54}},
    {{3, 14, 25, 28, 33, 44, 55, 58}, {4, -1, 26, -1, 34, -1, 56, -1}, {5, 15, 27, 29, 35, 45, 57, 59}},
    {{6, 16, -1, -1, 36, 46, -1, -1}, {7, -1, -1, -1, 37, -1, -1, -1}, {8, 17, -1, -1, 38, 47, -1, -1}},
    {{9, 18, -1, -1, 39, 48, -1, -1}, {10, -1, -1, -1, 40, -1, -1, -1}, {11, 19, -1, -1, 41, 49, -1, -1}},
};

int variant_column(uint32_t variant)
{
    static const uint32_t COLUMNS[8] = {0, 0x4000, 0x4, 0x4004, 0x8000, 0xC000, 0x8004, 0xC004};
    for (int c = 0; c < 8; c++)
        if (COLUMNS[c] == variant)
            return c;
    return -1;
}

bool lit_class(uint32_t light_class)
{
    return light_class == LIGHT_CLASS_ONE_MATERIAL || light_class == LIGHT_CLASS_THREE_VERTEX ||
           light_class == LIGHT_CLASS_THREE_MATERIAL;
}

// Family 0: the lighting class picks the shader row and how many lights.
uint32_t family0_prepare(guest_addr model, uint32_t mode)
{
    const uint32_t light_class = mode & MODE_LIGHT_CLASS;
    if (light_class != LIGHT_CLASS_VERTEX && light_class != LIGHT_CLASS_MATERIAL && !lit_class(light_class))
        return 0;
    const ModelGroup group = model_format_group(guest_ld32(model + MODEL_FORMAT_CODE));
    if (group == MODEL_GROUP_TEXTURED || group == MODEL_GROUP_SKINNED) {
        stage_ops(0, MDL_OP_MODULATE);
        // The title's lit textured path sets the bit with a locked or.
        if (group == MODEL_GROUP_TEXTURED && lit_class(light_class))
            guest_lock_or32(D3D_DIRTY, D3D_DIRTY_COMBINERS);
        else
            dirty_or(D3D_DIRTY_COMBINERS);
    } else if (group == MODEL_GROUP_UNTEXTURED) {
        stage_ops(0, MDL_OP_DISABLE);
        dirty_or(D3D_DIRTY_COMBINERS);
    }
    if (group != MODEL_GROUP_NONE) {
        const int index = model_shader_index(light_class, group, mode);
        if (mode & MODE_FOG)
            guest_call_cdecl(model_fog_constants_set, {});
        if (index >= 0)
            shader_set((uint32_t)index);
    }
    if (lit_class(light_class)) {
        const uint32_t count = light_class == LIGHT_CLASS_ONE_MATERIAL ? 1 : 3;
        const uint32_t flag = group == MODEL_GROUP_SKINNED ? 1 : (mode >> 2) & 1;
        light_directions(count, flag);
    }
    return 1;
}

} // namespace

ModelGroup model_format_group(uint32_t format)
{
    switch (format) {
    case MDL_FORMAT_TEXTURED:
    case MDL_FORMAT_TEXTURED_MAT:
        return MODEL_GROUP_TEXTURED;
    case MDL_FORMAT_UNTEXTURED:
    case MDL_FORMAT_UNTEXTURED_MAT:
        return MODEL_GROUP_UNTEXTURED;
    case MDL_FORMAT_SKINNED:
    case MDL_FORMAT_SKINNED_MAT:
        return MODEL_GROUP_SKINNED;
    default:
        return MODEL_GROUP_NONE;
    }
}

int model_shader_index(uint32_t light_class, ModelGroup group, uint32_t mode)
{
    int row;
    switch (light_class) {
    case LIGHT_CLASS_THREE_MATERIAL:
    case LIGHT_CLASS_ONE_MATERIAL:
        row = 0;
        break;
    case LIGHT_CLASS_THREE_VERTEX:
        row = 1;
        break;
    case LIGHT_CLASS_MATERIAL:
        row = 2;
        break;
    case LIGHT_CLASS_VERTEX:
        row = 3;
        break;
    default:
        return -1;
    }
    if (group == MODEL_GROUP_NONE)
        return -1;
    uint32_t mask = group == MODEL_GROUP_UNTEXTURED ? 0x8000 : 0xC000;
    if (row < 2)
        mask |= MODE_SPECULAR;
    const int column = variant_column(mode & mask);
    return column < 0 ? -1 : SHADER_INDEX[row][group][column];
}

GUEST_FUNCTION(model_draw_by_number)
{
    const uint32_t n = guest_arg32(0);
    uint32_t result = 0;
    const uint32_t handle = n == 0 ? 0 : guest_ld32(MODEL_HANDLES + 4 * n);
    if (handle != 0) {
        const guest_addr model = guest_call_cdecl(gfn::tex_get, {handle});
        // A handle past the texture table resolves to 0: nothing to draw.
        if (model != 0)
            guest_call_cdecl(model_draw, {model});
        result = 1;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(model_draw)
{
    const guest_addr model = guest_arg32(0);
    // A model whose buffers failed to build is left alone: no state changes
    // and no draw through a null buffer.
    if (guest_ld32(model + MODEL_VB) == 0 || guest_ld32(model + MODEL_IB) == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    const uint32_t word = (guest_ld8(model + MODEL_FLAGS) & MODEL_FLAG_RASTER) ? guest_ld32(model + MODEL_RASTER)
                                                                               : guest_ld32(MDL_RASTER_DESIRED);
    title_callee_call(callee_gfx_raster_word_commit, GUEST_CONV_CDECL, {word});
    uint32_t mode = guest_ld32(MDL_RASTER_APPLIED);
    guest_cpu()->eax = mode;
    guest_call_cdecl(model_tint_constant_set, {});
    mode &= ~(uint32_t)MODE_TINT;
    guest_st32(MDL_MODE_COPY, mode);

    uint32_t result = 0;
    bool draw = true;
    switch (mode >> MODE_FAMILY_SHIFT) {
    case FAMILY_DETAIL: {
        stage_ops(0, MDL_OP_MODULATE);
        dirty_or(D3D_DIRTY_COMBINERS);
        const ModelGroup group = model_format_group(guest_ld32(model + MODEL_FORMAT_CODE));
        if (group == MODEL_GROUP_TEXTURED) {
            shader_set(MDL_SHADER_TEXTURED_FLAT);
            model_matrix_upload_transposed(VSC_TEXCOORD, model_transform_slot(MDL_SLOT_TEXCOORD));
        } else if (group == MODEL_GROUP_SKINNED) {
            light_directions(3, 1);
            shader_set(MDL_SHADER_SKINNED_FLAT);
            model_matrix_upload_transposed(VSC_FAMILY8, model_transform_slot(MDL_SLOT_FAMILY8));
            stage_ops(1, MDL_OP_ADD);
            guest_st32(stage_state(1, D3D_TSS_ADDRESS_U), MDL_ADDRESS_CLAMP);
            guest_st32(stage_state(1, D3D_TSS_ADDRESS_V), MDL_ADDRESS_CLAMP);
            dirty_or(D3D_DIRTY_COMBINERS | 0x2);
        }
        break;
    }
    case FAMILY_WHITE:
    case FAMILY_MULTI:
        for (uint32_t s = 0; s < 3; s++)
            stage_ops(s, MDL_OP_MODULATE);
        for (uint32_t s = 1; s < 3; s++) {
            guest_st32(stage_state(s, D3D_TSS_ADDRESS_U), MDL_ADDRESS_CLAMP);
            guest_st32(stage_state(s, D3D_TSS_MAG_FILTER), MDL_FILTER_POINT);
            guest_st32(stage_state(s, D3D_TSS_MIN_FILTER), MDL_FILTER_POINT);
        }
        guest_st32(stage_state(1, D3D_TSS_MIP_FILTER), MDL_FILTER_LINEAR);
        dirty_or(D3D_DIRTY_COMBINERS | 0x6);
        shader_set(MDL_SHADER_FAMILY56);
        light_directions(3, 1);
        break;
    case FAMILY_FLAT:
        shader_set(MDL_SHADER_TEXTURED_FLAT);
        guest_st32(stage_state(0, D3D_TSS_ADDRESS_U), MDL_ADDRESS_CLAMP);
        guest_st32(stage_state(0, D3D_TSS_ADDRESS_V), MDL_ADDRESS_CLAMP);
        dirty_or(0x1);
        model_matrix_upload_transposed(VSC_TEXCOORD, model_transform_slot(MDL_SLOT_TEXCOORD));
        break;
    case FAMILY_PROJECTED: {
        shader_set(MDL_SHADER_FAMILY1);
        const uint32_t lights = mode & MODE_LIGHTS;
        if (lights == MODE_ONE_LIGHT)
            light_directions(1, 1);
        else if (lights == MODE_THREE_LIGHTS)
            light_directions(3, 1);
        model_constant_set(VSC_BONES, 1.0f, 0.5f, 0.2f, 0.05f);
        break;
    }
    case FAMILY_LIT:
        draw = family0_prepare(model, mode) != 0;
        break;
    default:
        draw = false;
        break;
    }
    if (draw) {
        GuestCpuState* c = guest_cpu();
        const uint32_t saved = c->edi;
        c->edi = model;
        result = guest_call_cdecl(model_mesh_draw, {});
        guest_cpu()->edi = saved;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(model_light_directions_set)
{
    const int32_t count = (int32_t)guest_cpu()->eax;
    const uint32_t flag = guest_arg32(0);
    GuestLocals tmp(3 * MDL_MATRIX_BYTES);
    const guest_addr inverse = tmp.at(0), v = tmp.at(MDL_MATRIX_BYTES), n = tmp.at(MDL_MATRIX_BYTES + 16);
    for (int32_t i = 0; i < count; i++) {
        const guest_addr d = MDL_LIGHT_RECORDS + MDL_LIGHT_RECORD_BYTES * (uint32_t)i + MDL_LIGHT_DIRECTION;
        if (flag == 0) {
            // The inverse writes nothing for a singular world matrix: the
            // identity then leaves the direction in world space.
            for (uint32_t k = 0; k < 16; k++)
                guest_stf32(inverse + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
            guest_call_stdcall(gfn::sdk_xgmath_matrix_inverse, {inverse, 0, model_transform_slot(MDL_SLOT_WORLD)});
            guest_call_stdcall(gfn::sdk_xgmath_vec3_transform_normal, {v, d, inverse});
        } else if (flag == 1) {
            guest_call_stdcall(gfn::sdk_xgmath_vec3_transform_normal, {v, d, model_transform_slot(MDL_SLOT_VIEW)});
        } else {
            continue;
        }
        guest_call_stdcall(gfn::sdk_xgmath_normalize, {n, v});
        model_constant_set(VSC_LIGHT_DIRECTION + (uint32_t)i, -guest_ldf32(n), -guest_ldf32(n + 4), -guest_ldf32(n + 8),
                           1.0f);
    }
}

GUEST_FUNCTION(model_fog_constants_set)
{
    const float a = guest_ldf32(MDL_FOG_START);
    const float b = guest_ldf32(MDL_FOG_END);
    model_constant_set(VSC_FOG, a, b - a, 0.0f, 1.0f);
}

GUEST_FUNCTION(model_tint_constant_set)
{
    const uint32_t mode = guest_cpu()->eax;
    if (mode & MODE_TINT)
        model_constant_upload(VSC_TINT, MDL_TINT_COLOUR);
    else
        model_constant_set(VSC_TINT, 1.0f, 1.0f, 1.0f, 1.0f);
}
GUEST_MODULE_LIST(title_gfx_model_draw_planned_functions, "title/gfx/model_draw",
                  TITLE_GFX_MODEL_DRAW_PLANNED_FUNCTIONS);
