// Node hierarchy records: a model file's node group, kept for a moment in
// the texture table, becomes the scene's 400-byte NodeRecords with their
// links resolved to addresses, each node's local matrix built from its pose
// (rotations about x, y and z, then the translation row; the pose vector S
// is kept but not applied) and every node's world and inverse world matrix
// from a depth-first walk of the tree from the group's first node.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/gfx/gfx_plan.h"
#include "title/gfx/model_records.h"

// The title's data gives no entry for these: their guest addresses come from
// the graphics address plan (gfx_plan.tsv).
#define TITLE_GFX_MODEL_NODE_FUNCTIONS(FN)                                                        \
    FN(gfx_node_group_store, CDECL, 1)          /* (group descriptor) -> handle or 0 */           \
    FN(gfx_node_group_free, CDECL, 1)           /* (handle) -> 1 */                               \
    FN(gfx_node_group_count, CDECL, 1)          /* (handle) -> node count, 0 without a block */   \
    FN(gfx_node_records_build, CDECL, 3)        /* (records, handle, pose handle or 0) -> 1 */    \
    FN(gfx_node_records_build_single, CDECL, 2) /* (records, handle) -> 1 */                      \
    FN(gfx_node_record_fill, REGISTER, 0)       /* eax node, ecx stored group, edi record -> 1 */ \
    FN(gfx_node_world_update, CDECL, 2)         /* (record, parent world) -> 1 */
TITLE_GFX_MODEL_NODE_FUNCTIONS(GUEST_DECLARE)

enum : uint32_t {
    // A tree of scene node records never holds more records than the node
    // table; a walk that visits more is following looped links.
    NODE_WALK_LIMIT = SCENE_TABLE_CAPACITY,
};
