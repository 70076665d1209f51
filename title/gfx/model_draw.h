// Model drawing: one model through the programmable vertex pipeline. The
// object pass reaches it by model number; model_draw commits the raster word
// that applies, uploads the tint, writes the texture-stage states the model's
// kind needs, picks one of 65 vertex shaders by the raster word's family,
// lighting class and variant, uploads the light directions and fog, and hands
// the model to model_mesh_draw (model_materials.h).
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"
#include "title/sdk/d3d.h"

enum : guest_addr {
    MDL_SHADER_TABLE = 0x591120, // u32 x 65 vertex-shader handles
    MDL_RASTER_DESIRED = 0x37DD14,
    MDL_RASTER_APPLIED = 0x34BD10,
    MDL_TINT_COLOUR = 0x37D39C, // 4 floats
    MDL_FOG_START = 0x37DD20,   // f32
    MDL_FOG_END = 0x37DC88,     // f32
};

enum : uint32_t {
    // Format codes and their groups.
    MDL_FORMAT_UNTEXTURED = 0x21025,
    MDL_FORMAT_UNTEXTURED_MAT = 0x421025,
    MDL_FORMAT_TEXTURED = 0x21035,
    MDL_FORMAT_TEXTURED_MAT = 0x421035,
    MDL_FORMAT_SKINNED = 0x121235,
    MDL_FORMAT_SKINNED_MAT = 0x521235,

    // Shader table entries outside the family-0 table.
    MDL_SHADER_FAMILY56 = 60, // never filled: handle 0
    MDL_SHADER_FAMILY1 = 62,
    MDL_SHADER_TEXTURED_FLAT = 63, // family 2 and family 8's textured group
    MDL_SHADER_SKINNED_FLAT = 64,  // family 8's skinned group

    // Console texture-stage values.
    MDL_OP_DISABLE = 1,
    MDL_OP_MODULATE = 4,
    MDL_OP_ADD = 7,
    MDL_ARG_CURRENT = 1,
    MDL_ARG_TEXTURE = 2,
    MDL_ADDRESS_CLAMP = 3,
    MDL_FILTER_POINT = 1,
    MDL_FILTER_LINEAR = 2,
};

enum ModelGroup {
    MODEL_GROUP_NONE = -1,
    MODEL_GROUP_TEXTURED,
    MODEL_GROUP_UNTEXTURED,
    MODEL_GROUP_SKINNED
};
ModelGroup model_format_group(uint32_t format);

// The family-0 shader index for a lighting class, group and raster word, or
// -1 where the class draws nothing (the variant masks keep the rest inside
// the table).
int model_shader_index(uint32_t light_class, ModelGroup group, uint32_t mode);

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl; register arguments as noted.
#define TITLE_GFX_MODEL_DRAW_PLANNED_FUNCTIONS(FN)                                             \
    FN(model_draw_by_number, CDECL, 1)       /* 0 or 1: (model number) */                      \
    FN(model_draw, CDECL, 1)                 /* 0 when nothing drawn, else 1: (ModelRecord) */ \
    FN(model_light_directions_set, CDECL, 1) /* void: count in eax; (space flag) */            \
    FN(model_fog_constants_set, CDECL, 0)    /* void: constant 0x6F */                         \
    FN(model_tint_constant_set, CDECL, 0)    /* void: raster word in eax; constant 0x70 */
TITLE_GFX_MODEL_DRAW_PLANNED_FUNCTIONS(GUEST_DECLARE)
