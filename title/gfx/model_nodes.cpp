#include "title/gfx/model_nodes.h"

#include <utility>
#include <vector>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/tex_memory.h"
#include "title/gfx/vec_kernels.h"

namespace {

const uint32_t MATRIX_BYTES = 64;

void identity(guest_addr m)
{
    for (uint32_t i = 0; i < 16; i++)
        guest_stf32(m + 4 * i, (i % 5 == 0) ? 1.0f : 0.0f);
}

void copy_bytes(guest_addr dst, guest_addr src, uint32_t bytes)
{
    for (uint32_t off = 0; off < bytes; off += 4)
        guest_st32(dst + off, guest_ld32(src + off));
}

guest_addr block_of(uint32_t handle) { return guest_call_cdecl(gfn::tex_get, {handle}); }

int32_t stored_count(guest_addr g) { return g ? (int16_t)guest_ld16(g + GROUP_COUNT) : 0; }

void record_fill(uint32_t i, guest_addr g, guest_addr r)
{
    const guest_addr n = g + GROUP_HEADER_BYTES + GROUP_NODE_BYTES * i;
    const guest_addr local = r + NODE_LOCAL;
    identity(local);
    guest_call_cdecl(gfn::gfx_matrix_rotate_x, {local, guest_ld32(n + GNODE_ANGLES + 0)});
    guest_call_cdecl(gfn::gfx_matrix_rotate_y, {local, guest_ld32(n + GNODE_ANGLES + 4)});
    guest_call_cdecl(gfn::gfx_matrix_rotate_z, {local, guest_ld32(n + GNODE_ANGLES + 8)});
    for (uint32_t k = 0; k < 3; k++)
        guest_st32(local + 4 * (12 + k), guest_ld32(n + GNODE_TRANSLATION + 4 * k));
    guest_st32(r + NODE_MESH, (uint32_t)(int32_t)(int16_t)guest_ld16(n + GNODE_WORD_C));
    guest_st16(r + NODE_WORD_A, guest_ld16(n + GNODE_WORD_A));
    guest_st16(r + NODE_WORD_B, guest_ld16(n + GNODE_WORD_B));
    guest_st16(r + NODE_FIRST_CHILD_INDEX, guest_ld16(n + GNODE_FIRST_CHILD));
    guest_st16(r + NODE_NEXT_SIBLING_INDEX, guest_ld16(n + GNODE_NEXT_SIBLING));
    for (uint32_t k = 0; k < 3; k++) {
        guest_st32(r + NODE_POSE + 4 * k, guest_ld32(n + GNODE_POSE + 4 * k));
        guest_st32(r + NODE_ANGLES + 4 * k, guest_ld32(n + GNODE_ANGLES + 4 * k));
        guest_st32(r + NODE_TRANSLATION + 4 * k, guest_ld32(n + GNODE_TRANSLATION + 4 * k));
    }
    guest_st32(r + NODE_ZERO_A, 0);
    guest_st32(r + NODE_ZERO_B, 0);
}

// Depth first: a node, its whole subtree, then its next sibling under the
// same parent matrix. The links come from the file, so the walk keeps its
// own list (no host recursion) and stops at NODE_WALK_LIMIT visits.
void world_update(guest_addr record, guest_addr parent_world)
{
    std::vector<std::pair<guest_addr, guest_addr>> pending{{record, parent_world}};
    uint32_t visits = 0;
    while (!pending.empty() && visits++ < NODE_WALK_LIMIT) {
        const auto [r, w] = pending.back();
        pending.pop_back();
        guest_call_cdecl(gfx_matrix_mul4, {r + NODE_WORLD, r + NODE_LOCAL, w});
        guest_call_cdecl(gfx_matrix_inverse_affine, {r + NODE_INVERSE_WORLD, r + NODE_WORLD});
        const guest_addr sibling = guest_ld32(r + NODE_NEXT_SIBLING);
        const guest_addr child = guest_ld32(r + NODE_FIRST_CHILD);
        if (sibling != 0)
            pending.push_back({sibling, w});
        if (child != 0)
            pending.push_back({child, r + NODE_WORLD});
    }
}

// Guest stack space below the current frame for the duration of a scope.
struct StackSpace {
    uint32_t saved;
    guest_addr at;
    explicit StackSpace(uint32_t bytes) : saved(guest_cpu()->esp), at(saved - bytes) { guest_cpu()->esp = at; }
    ~StackSpace() { guest_cpu()->esp = saved; }
};

void records_build(guest_addr p, uint32_t h, uint32_t h2)
{
    const guest_addr g = block_of(h);
    const int32_t n = stored_count(g);
    if (n <= 0)
        return;
    for (int32_t i = 0; i < n; i++) {
        const guest_addr r = p + NODE_RECORD_BYTES * i;
        guest_st16(r + NODE_GROUP_COUNT, (uint16_t)n);
        guest_st16(r + NODE_NEXT_SIBLING_INDEX, GROUP_LINK_NONE);
        guest_st16(r + NODE_FIRST_CHILD_INDEX, GROUP_LINK_NONE);
        for (uint32_t off : {NODE_NEXT_SIBLING, NODE_FIRST_CHILD, NODE_ZERO_A, NODE_ZERO_B, NODE_ZERO_C, NODE_ZERO_D})
            guest_st32(r + off, 0);
        identity(r + NODE_LOCAL);
    }
    for (int32_t i = 0; i < n; i++)
        record_fill(i, g, p + NODE_RECORD_BYTES * i);
    for (int32_t i = 0; i < n; i++) {
        const guest_addr r = p + NODE_RECORD_BYTES * i;
        const uint16_t child = guest_ld16(r + NODE_FIRST_CHILD_INDEX);
        const uint16_t sibling = guest_ld16(r + NODE_NEXT_SIBLING_INDEX);
        if (child != GROUP_LINK_NONE)
            guest_st32(r + NODE_FIRST_CHILD, p + NODE_RECORD_BYTES * (int16_t)child);
        if (sibling != GROUP_LINK_NONE)
            guest_st32(r + NODE_NEXT_SIBLING, p + NODE_RECORD_BYTES * (int16_t)sibling);
    }
    {
        StackSpace root(MATRIX_BYTES);
        identity(root.at);
        world_update(p, root.at);
    }
    if (h2 == 0)
        return;
    const guest_addr g2 = block_of(h2);
    StackSpace temp(NODE_RECORD_BYTES);
    for (int32_t i = 0; i < n; i++) {
        const guest_addr r = p + NODE_RECORD_BYTES * i;
        record_fill(i, g2, temp.at);
        copy_bytes(r + NODE_POSE, temp.at + NODE_POSE, 4 * NODE_POSE_WORDS);
        copy_bytes(r + NODE_LOCAL, temp.at + NODE_LOCAL, MATRIX_BYTES);
    }
}

} // namespace

GUEST_FUNCTION(gfx_node_group_store)
{
    const guest_addr desc = guest_arg32(0);
    const guest_addr buffer = guest_ld32(desc + 8);
    const uint32_t size = guest_ld32(buffer + GROUP_BYTES);
    const uint32_t h = guest_call_cdecl(tex_alloc, {size});
    // The title copies even into a missing block (address 0); nothing is
    // copied without one.
    const guest_addr dst = h ? block_of(h) : 0;
    if (dst != 0)
        for (uint32_t i = 0; i < size; i++)
            guest_st8(dst + i, guest_ld8(buffer + i));
    guest_cpu()->eax = h;
}

GUEST_FUNCTION(gfx_node_group_free)
{
    const uint32_t h = guest_arg32(0);
    guest_call_cdecl(tex_free, {h});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_node_group_count)
{
    const uint32_t h = guest_arg32(0);
    const int32_t n = stored_count(block_of(h));
    guest_cpu()->eax = (uint32_t)n;
}

GUEST_FUNCTION(gfx_node_records_build)
{
    const guest_addr p = guest_arg32(0);
    const uint32_t h = guest_arg32(1);
    const uint32_t h2 = guest_arg32(2);
    records_build(p, h, h2);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_node_records_build_single)
{
    const guest_addr p = guest_arg32(0);
    const uint32_t h = guest_arg32(1);
    records_build(p, h, 0);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_node_record_fill)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t i = c->eax;
    const guest_addr g = c->ecx;
    const guest_addr r = c->edi;
    record_fill(i, g, r);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_node_world_update)
{
    const guest_addr r = guest_arg32(0);
    const guest_addr w = guest_arg32(1);
    world_update(r, w);
    guest_cpu()->eax = 1;
}
GUEST_MODULE_LIST(title_gfx_model_nodes_planned_functions, "title/gfx/model_nodes", TITLE_GFX_MODEL_NODE_FUNCTIONS);
