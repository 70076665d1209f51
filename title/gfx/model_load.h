// Model file load into the scene tables: a scene's model file appends its
// materials to the material list (image numbers resolved to registered
// textures), its meshes to the mesh table (one built model each, with the
// mesh's render states and materials in force while it is built) and its
// node groups to the node and group tables. The caller's ModelLoadRecord
// says where its part of each table begins. The tables live for one scene.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"
#include "title/gfx/tex_register.h"

enum : guest_addr {
    SCENE_OPTION_BYTE = 0x347D98, // bit 2: the scene's fog switch for meshes
    SCENE_OPTION_WORD = 0x347D94,
};

enum : uint32_t {
    MESH_DEFAULT_MATERIALS = 32, // render states 57 .. 88
    RS_LIGHTING_MODE = 1,
    RS_FOG_ENABLE = 12,
    RS_FOG_FLAGS = 18,
    RS_CULL = 21,
    RS_TRANSFORM_SLOT_1 = 26,
    RS_MATERIAL_0 = 57,
    RS_NORMALS = 97,
    RS_MESH_MODE = 101,
    MESH_FOG_ON = 0x8000,
    MESH_LOAD_FAILED = 0xFFFFFFFFu,
};

// The title's data gives no entry for these: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_MODEL_LOAD_FUNCTIONS(FN)                                                        \
    FN(tex_material_list_add, CDECL, 3)  /* (load record, file record, state base) -> 0 or -1 */  \
    FN(gfx_model_file_load, CDECL, 4)    /* (load record, file record, flags, runs) -> 0 or -1 */ \
    FN(gfx_mesh_states_set, REGISTER, 0) /* eax mesh flag word */                                 \
    FN(tex_material_list_clear, CDECL, 0)                                                         \
    FN(tex_layout_reset, CDECL, 0)                                                                \
    FN(tex_layout_release, CDECL, 0)
TITLE_GFX_MODEL_LOAD_FUNCTIONS(GUEST_DECLARE)
