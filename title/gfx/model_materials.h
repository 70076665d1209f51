// Model meshes, materials and lighting constants: the second half of a model
// draw. model_mesh_draw binds the model's buffers, uploads the transform
// constants its vertex layout needs and draws each strip record as one
// indexed draw, selecting the strip's material (colour constants of the
// current lighting mode, texture and palette) and, for skinned layouts, its
// four bone matrices. Three small caches spare repeated work between strips.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"
#include "title/sdk/d3d.h"

enum : guest_addr {
    MDL_MODE_COPY = 0x5915A4,       // u32: applied raster word, bit 17 clear, of the model in draw
    MDL_MATERIAL_CACHE = 0x59111C,  // u16: material last selected, 0xFFFF none
    MDL_TEXTURE_CACHE = 0x591118,   // u32: texture number last bound to stage 0
    MDL_PALETTE_CACHE = 0x5915A0,   // u32: registration word's palette half last bound
    MDL_AMBIENT_COLOUR = 0x34A324,  // u32 A8R8G8B8, a value state
    MDL_TEXTURE_RECORDS = 0x34BD18, // TextureRecord x 768
    MDL_PALETTE_SLOTS = 0x373918,   // PaletteSlot x 512
    MDL_TRANSFORM_SLOTS = 0x37D3C0, // 35 matrices of 64 bytes
    MDL_LIGHT_RECORDS = 0x37D120,   // 3 light records of 0x68 bytes
    MDL_PRIMITIVE_TABLE = 0x2D5AD0, // per primitive type: multiplier, adder
};

enum : uint32_t {
    MDL_TEXTURE_COUNT = 768, // numbers 0 .. 767
    MDL_PALETTE_COUNT = 512, // numbers 0 .. 511
    MDL_TEXTURE_RECORD_BYTES = 212,
    MDL_TEXTURE_RESOURCE = 0x90,
    MDL_PALETTE_SLOT_BYTES = 76,
    MDL_PALETTE_RESOURCE = 0x48,
    MDL_MATRIX_BYTES = 64,
    MDL_LIGHT_RECORD_BYTES = 0x68,
    MDL_LIGHT_DIFFUSE = 0x04,
    MDL_LIGHT_SPECULAR = 0x14,
    MDL_LIGHT_AMBIENT = 0x24,
    MDL_LIGHT_DIRECTION = 0x40,
    MDL_SLOT_WORLD = 0,
    MDL_SLOT_TEXCOORD = 1,
    MDL_SLOT_FAMILY8 = 31,
    MDL_SLOT_VIEW = 33,
    MDL_MATERIAL_NONE = 0xFFFF,
    MDL_TRANSFORM_VIEW = 0, // sdk_d3d_get_transform
    MDL_TRANSFORM_PROJECTION = 1,

    // Strip-record layouts, by format & MDL_LAYOUT_MASK.
    MDL_LAYOUT_MASK = 0x500000,
    MDL_LAYOUT_COUNT = 0,
    MDL_LAYOUT_MATERIAL = 0x400000,
    MDL_LAYOUT_BONES = 0x100000,
    MDL_LAYOUT_BOTH = 0x500000,

    // LightingMaterial, built on the stack from a MaterialRecord.
    LMAT_DIFFUSE = 0x00,
    LMAT_AMBIENT = 0x10,
    LMAT_SPECULAR = 0x20,
    LMAT_EMISSIVE = 0x30,
    LMAT_POWER = 0x40, // float
    LMAT_BYTES = 0x44,

    // Vertex-shader constant slots shared by every model shader.
    VSC_LIGHT_DIRECTION = 0x60, // + light
    VSC_LIGHT_DIFFUSE = 0x63,   // + light
    VSC_LIGHT_SPECULAR = 0x69,  // + light
    VSC_BASE_COLOUR = 0x6C,
    VSC_POWER = 0x6E,
    VSC_FOG = 0x6F,
    VSC_TINT = 0x70,
    VSC_WVP = 0x74,      // or the skinning vector
    VSC_WV = 0x78,       // or the view
    VSC_TEXCOORD = 0x7C, // or the projection for skinned layouts
    VSC_FAMILY8 = 0x80,
    VSC_BONES = 0x88, // four matrices; also family 1's vector
};

// The raster word's fields that model drawing reads.
enum : uint32_t {
    MODE_FAMILY_SHIFT = 24,
    MODE_LIGHT_CLASS = 0x383,
    MODE_COLOUR_SOURCE = 0x3,
    MODE_LIGHTS = 0x380,
    MODE_ONE_LIGHT = 0x80,
    MODE_THREE_LIGHTS = 0x100,
    MODE_SPECULAR = 0x4,
    MODE_TEXCOORD_MATRIX = 0x4000,
    MODE_FOG = 0x8000,
    MODE_TINT = 0x20000,
    // Lighting classes (MODE_LIGHT_CLASS).
    LIGHT_CLASS_VERTEX = 0,          // unlit, vertex colour
    LIGHT_CLASS_MATERIAL = 2,        // unlit, material colour
    LIGHT_CLASS_ONE_MATERIAL = 0x82, // one light, material colour
    LIGHT_CLASS_THREE_VERTEX = 0x100,
    LIGHT_CLASS_THREE_MATERIAL = 0x102,
    COLOUR_SOURCE_MATERIAL = 2, // MODE_COLOUR_SOURCE
    // Shader families (the word's top byte).
    FAMILY_LIT = 0,
    FAMILY_PROJECTED = 1,
    FAMILY_FLAT = 2,
    FAMILY_WHITE = 5,
    FAMILY_MULTI = 6,
    FAMILY_DETAIL = 8,
};

// Entries the title's data does not place: their guest addresses come from
// the graphics address plan (gfx_plan.tsv). All cdecl; register arguments as noted.
#define TITLE_GFX_MODEL_MATERIALS_PLANNED_FUNCTIONS(FN)                                           \
    FN(model_mesh_draw, CDECL, 0)                  /* 1 (0: no buffers): model in edi */          \
    FN(model_material_select, CDECL, 0)            /* void: model in ecx, material in ax */       \
    FN(model_transform_constants_set, CDECL, 0)    /* void: slots 0x74-0x7B */                    \
    FN(model_bone_constants_set, CDECL, 0)         /* void: four bone bytes' address in eax */    \
    FN(model_unlit_colour_set, CDECL, 0)           /* void: LightingMaterial in eax */            \
    FN(model_white_colour_set, CDECL, 0)           /* void */                                     \
    FN(model_light_colours_vertex_set, CDECL, 2)   /* void: (count, specular); material in esi */ \
    FN(model_light_colours_material_set, CDECL, 2) /* the same, light diffuse x material's */
TITLE_GFX_MODEL_MATERIALS_PLANNED_FUNCTIONS(GUEST_DECLARE)

// Constant uploads through the library's constant-load routines: one slot of
// four floats, or a matrix transposed into four slots.
void model_constant_upload(uint32_t slot, guest_addr vec4);
void model_constant_set(uint32_t slot, float x, float y, float z, float w);
void model_matrix_upload_transposed(uint32_t slot, guest_addr matrix);
guest_addr model_transform_slot(uint32_t s);
