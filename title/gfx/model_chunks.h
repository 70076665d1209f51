// The title's model files: chunk containers walked in place. The mesh
// container holds the mesh, material and texture-reference lists; the node
// container the node hierarchy, split into node groups. These accessors find
// entries and children, build a node group into a compact buffer of 64-byte
// node records, and build a 76-byte material record from a material entry.
// They read the file and never change it; missing lists, children or
// indices at or past a count give 0.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"

enum : guest_addr {
    NODE_WALK_COUNTER = 0x5915B8, // u32, nodes visited by gfx_model_node_walk
};

// The title's data gives no entry for these: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
// All cdecl; the caller removes the arguments.
#define TITLE_GFX_MODEL_CHUNK_FUNCTIONS(FN)                                                     \
    FN(gfx_model_mesh_count, CDECL, 1)          /* (meshes) */                                  \
    FN(gfx_model_mesh_entry, CDECL, 2)          /* (meshes, i) -> entry chunk or 0 */           \
    FN(gfx_model_mesh_material_count, CDECL, 2) /* (meshes, i) */                               \
    FN(gfx_model_mesh_materials_copy, CDECL, 3) /* (meshes, i, dst) -> 1 or 0 */                \
    FN(gfx_model_material_count, CDECL, 1)      /* (meshes) */                                  \
    FN(gfx_model_material_build, CDECL, 3)      /* (meshes, i, record) -> 1 */                  \
    FN(gfx_model_texref_entry, CDECL, 2)        /* (meshes, i) -> entry body or 0 */            \
    FN(gfx_model_node_count, CDECL, 1)          /* (nodes) */                                   \
    FN(gfx_model_group_count, CDECL, 1)         /* (nodes) */                                   \
    FN(gfx_model_group_node_count, CDECL, 2)    /* (nodes, group) */                            \
    FN(gfx_model_group_size, CDECL, 2)          /* (nodes, group) -> bytes or 0 */              \
    FN(gfx_model_group_build, CDECL, 4)         /* (descriptor, buffer, nodes, group) -> 1/0 */ \
    FN(gfx_model_node_walk, CDECL, 2)           /* (nodes, n): counts into NODE_WALK_COUNTER */ \
    FN(gfx_model_node_find, CDECL, 2)           /* (nodes, n) -> node body or 0 */
TITLE_GFX_MODEL_CHUNK_FUNCTIONS(GUEST_DECLARE)

// Host forms for the neighbouring model code.
guest_addr model_list_find(guest_addr container, uint32_t kind_bit);
guest_addr model_list_entry(guest_addr list, uint32_t index);
guest_addr model_mesh_entry(guest_addr container, uint32_t index);
guest_addr model_mesh_child(guest_addr entry, uint32_t bit);
guest_addr model_node_find(guest_addr container, uint32_t n);
