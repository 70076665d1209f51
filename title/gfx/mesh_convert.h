// Mesh conversion: one mesh entry of a model file (its strips, strip
// materials and bones, and per-vertex positions, normals, colours, texture
// coordinates and weights as separate child chunks) becomes a MeshDescriptor
// with one array of 16-bit strip words and one array of interleaved vertices,
// both from the graphics layer's allocation callback (the scratch arena; the
// loader releases it to its mark afterwards).
//
// Three layouts, told apart by the entry's child bits (tag & 0xFFC3FF00):
//   0x9F00  basic     28-byte vertices  format 0x25
//   0xDF00  textured  36-byte vertices  format 0x35
//   0x3DF00 weighted  40-byte vertices  format 0x235
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"

enum : guest_addr {
    MESH_WEIGHT_SCALE = 0x2D6E34,    // f32, the title's weight scale
    MESH_NO_LIST_MESSAGE = 0x2D6E38, // the title's diagnostic text
};

enum : uint32_t {
    MESH_LAYOUT_MASK = 0xFFC3FF00u,
    MESH_LAYOUT_BASIC = 0x9F00,
    MESH_LAYOUT_TEXTURED = 0xDF00,
    MESH_LAYOUT_WEIGHTED = 0x3DF00,
    MESH_MAX_STRIP_BONES = 4,
};

// The title's data gives no entry for these: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_MESH_CONVERT_FUNCTIONS(FN)                                                   \
    FN(gfx_model_mesh_convert, CDECL, 3)             /* (descriptor, meshes, i) -> 1 or 0 */   \
    FN(gfx_mesh_convert_by_layout, REGISTER, 0)      /* eax entry, edx descriptor -> 1 or 0 */ \
    FN(gfx_mesh_convert_basic, CDECL, 2)             /* (descriptor, entry) -> 1 or 0 */       \
    FN(gfx_mesh_convert_textured, CDECL, 1)          /* (descriptor), eax entry -> 1 or 0 */   \
    FN(gfx_mesh_convert_weighted, CDECL, 2)          /* (descriptor, entry) -> 1 or 0 */       \
    FN(gfx_mesh_strip_flag, REGISTER, 0)             /* eax strip, edx entry -> 1, 0, -1 */    \
    FN(gfx_mesh_strip_materials_differ, REGISTER, 0) /* esi entry -> 1 or 0 */
TITLE_GFX_MESH_CONVERT_FUNCTIONS(GUEST_DECLARE)
