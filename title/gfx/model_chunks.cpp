#include "title/gfx/model_chunks.h"

#include <vector>

#include "runtime/core/insn_helpers.h"

namespace {

uint32_t kind_of(guest_addr chunk) { return guest_ld32(chunk + CHUNK_TAG) & CHUNK_KIND_MASK; }

// The first of the container's children whose kind byte is 0: the group root.
guest_addr group_root(guest_addr container)
{
    const uint32_t n = guest_ld32(container + CHUNK_VALUE);
    guest_addr child = container + CHUNK_BODY;
    for (uint32_t i = 0; i < n; i++) {
        if (kind_of(child) == 0)
            return child;
        child += guest_ld32(child + CHUNK_SIZE);
    }
    return 0;
}

uint32_t group_count(guest_addr container)
{
    const guest_addr root = group_root(container);
    return root ? guest_ld32(root + CHUNK_VALUE) : 0;
}

// Counts the nodes of n's subtree and of its later siblings. The links come
// from the file: a loop among them would never end and a deep chain would
// exhaust the host stack, so the walk keeps its own list and stops after as
// many visits as the container has chunks (a tree visits each node once) or
// as a group's 16-bit node count can hold.
void node_walk(guest_addr container, uint32_t n)
{
    uint32_t limit = guest_ld32(container + CHUNK_VALUE);
    if (limit > 0xFFFF)
        limit = 0xFFFF;
    std::vector<uint32_t> pending{n};
    uint32_t visits = 0;
    while (!pending.empty() && visits < limit) {
        const uint32_t at = pending.back();
        pending.pop_back();
        guest_st32(NODE_WALK_COUNTER, guest_ld32(NODE_WALK_COUNTER) + 1);
        visits++;
        const guest_addr node = model_node_find(container, at);
        if (node == 0)
            continue;
        const uint32_t sibling = guest_ld32(node + NODE_BODY_NEXT_SIBLING);
        const uint32_t child = guest_ld32(node + NODE_BODY_FIRST_CHILD);
        if (sibling != 0xFFFFFFFFu)
            pending.push_back(sibling);
        if (child != 0xFFFFFFFFu)
            pending.push_back(child);
    }
}

uint32_t group_node_count(guest_addr container, uint32_t group)
{
    const guest_addr root = group_root(container);
    const uint32_t first = guest_ld32(root + CHUNK_BODY + 4 * group);
    guest_st32(NODE_WALK_COUNTER, 0);
    node_walk(container, first);
    return guest_ld32(NODE_WALK_COUNTER);
}

uint32_t group_size(guest_addr container, uint32_t group)
{
    if (group >= group_count(container))
        return 0;
    return GROUP_HEADER_BYTES + GROUP_NODE_BYTES * group_node_count(container, group);
}

uint16_t rebased_link(uint32_t index, uint32_t root)
{
    const uint16_t low = (uint16_t)index;
    return low == GROUP_LINK_NONE ? low : (uint16_t)(low - root);
}

} // namespace

guest_addr model_list_find(guest_addr container, uint32_t kind_bit)
{
    if ((guest_ld32(container + CHUNK_TAG) & kind_bit) == 0)
        return 0;
    const uint32_t n = guest_ld32(container + CHUNK_VALUE);
    guest_addr child = container + CHUNK_BODY;
    for (uint32_t i = 0; i < n; i++) {
        if (kind_of(child) & kind_bit)
            return child;
        child += guest_ld32(child + CHUNK_SIZE);
    }
    return 0;
}

guest_addr model_list_entry(guest_addr list, uint32_t index)
{
    if (list == 0 || index >= guest_ld32(list + CHUNK_VALUE))
        return 0;
    guest_addr entry = list + CHUNK_BODY;
    for (uint32_t i = 0; i < index; i++)
        entry += guest_ld32(entry + CHUNK_SIZE);
    return entry;
}

guest_addr model_mesh_entry(guest_addr container, uint32_t index)
{
    return model_list_entry(model_list_find(container, MESH_CONTAINER_MESHES), index);
}

guest_addr model_mesh_child(guest_addr entry, uint32_t bit)
{
    if (entry == 0 || (guest_ld32(entry + CHUNK_TAG) & bit) == 0)
        return 0;
    const uint32_t n = guest_ld32(entry + CHUNK_VALUE);
    guest_addr child = entry + CHUNK_BODY;
    for (uint32_t i = 0; i < n; i++) {
        if (guest_ld32(child + CHUNK_TAG) == bit)
            return child;
        child += guest_ld32(child + CHUNK_SIZE);
    }
    return 0;
}

guest_addr model_node_find(guest_addr container, uint32_t n)
{
    const uint32_t count = guest_ld32(container + CHUNK_VALUE);
    if (n >= count)
        return 0;
    guest_addr child = container + CHUNK_BODY;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; i++) {
        if (kind_of(child) != 0) {
            if (seen == n)
                return child + CHUNK_BODY;
            seen++;
        }
        child += guest_ld32(child + CHUNK_SIZE);
    }
    return 0;
}

namespace {

// The mesh entry's material-number child, when the entry is a mesh.
guest_addr mesh_materials(guest_addr container, uint32_t index)
{
    const guest_addr entry = model_mesh_entry(container, index);
    if (entry == 0 || kind_of(entry) != MESH_ENTRY_TYPE_MESH)
        return 0;
    return model_mesh_child(entry, MESH_CHILD_MATERIALS);
}

} // namespace

GUEST_FUNCTION(gfx_model_mesh_count)
{
    const guest_addr container = guest_arg32(0);
    const guest_addr list = model_list_find(container, MESH_CONTAINER_MESHES);
    guest_cpu()->eax = list ? guest_ld32(list + CHUNK_VALUE) : 0;
}

GUEST_FUNCTION(gfx_model_mesh_entry)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    guest_cpu()->eax = model_mesh_entry(container, index);
}

GUEST_FUNCTION(gfx_model_mesh_material_count)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    const guest_addr child = mesh_materials(container, index);
    guest_cpu()->eax = child ? guest_ld32(child + CHUNK_VALUE) : 0;
}

GUEST_FUNCTION(gfx_model_mesh_materials_copy)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    const guest_addr dst = guest_arg32(2);
    const guest_addr child = mesh_materials(container, index);
    if (child == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    const uint32_t n = guest_ld32(child + CHUNK_VALUE);
    for (uint32_t i = 0; i < n; i++)
        guest_st32(dst + 4 * i, guest_ld32(child + CHUNK_BODY + 4 * i));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_model_material_count)
{
    const guest_addr container = guest_arg32(0);
    const guest_addr list = model_list_find(container, MESH_CONTAINER_MATERIALS);
    guest_cpu()->eax = list ? guest_ld32(list + CHUNK_VALUE) : 0;
}

GUEST_FUNCTION(gfx_model_material_build)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    const guest_addr record = guest_arg32(2);
    const guest_addr entry = model_list_entry(model_list_find(container, MESH_CONTAINER_MATERIALS), index);
    for (uint32_t off = 0; off < MATERIAL_BYTES; off += 4)
        guest_st32(record + off, 0);
    // The index is the caller's promise; an entry past the list leaves the
    // record cleared rather than reading from address 0.
    if (entry != 0) {
        const guest_addr body = entry + CHUNK_BODY;
        uint32_t image = 0;
        if (guest_ld32(body + MAT_ENTRY_TEXTURED) != 0) {
            const guest_addr texref = model_list_entry(model_list_find(container, MESH_CONTAINER_TEXREFS),
                                                       guest_ld32(body + MAT_ENTRY_TEXREF));
            if (texref != 0)
                image = guest_ld32(texref + CHUNK_BODY);
        }
        guest_st32(record + MATERIAL_IMAGE, image);
        for (uint32_t k = 0; k < 4; k++) {
            guest_st32(record + MATERIAL_DIFFUSE + 4 * k, guest_ld32(body + MAT_ENTRY_DIFFUSE + 4 * k));
            guest_st32(record + MATERIAL_SPECULAR + 4 * k, guest_ld32(body + MAT_ENTRY_SPECULAR + 4 * k));
            guest_st32(record + MATERIAL_AMBIENT + 4 * k, guest_ld32(body + MAT_ENTRY_AMBIENT + 4 * k));
        }
        const float power = guest_ldf32(body + MAT_ENTRY_POWER);
        guest_st32(record + MATERIAL_POWER, (uint32_t)sse_convert_to_int32(power, 0, 1));
    }
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_model_texref_entry)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    const guest_addr entry = model_list_entry(model_list_find(container, MESH_CONTAINER_TEXREFS), index);
    guest_cpu()->eax = entry ? entry + CHUNK_BODY : 0;
}

GUEST_FUNCTION(gfx_model_node_count)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t value = guest_ld32(container + CHUNK_VALUE);
    const uint32_t less = (guest_ld32(container + CHUNK_TAG) & NODE_CONTAINER_LESS_ONE) ? 1 : 0;
    guest_cpu()->eax = value - less;
}

GUEST_FUNCTION(gfx_model_group_count)
{
    const guest_addr container = guest_arg32(0);
    guest_cpu()->eax = group_count(container);
}

GUEST_FUNCTION(gfx_model_group_node_count)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t group = guest_arg32(1);
    // The group is the caller's promise; one past the root table names no root.
    guest_cpu()->eax = group < group_count(container) ? group_node_count(container, group) : 0;
}

GUEST_FUNCTION(gfx_model_group_size)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t group = guest_arg32(1);
    guest_cpu()->eax = group_size(container, group);
}

GUEST_FUNCTION(gfx_model_group_build)
{
    const guest_addr descriptor = guest_arg32(0);
    const guest_addr buffer = guest_arg32(1);
    const guest_addr container = guest_arg32(2);
    const uint32_t group = guest_arg32(3);
    if ((int32_t)group >= (int32_t)group_count(container)) {
        guest_cpu()->eax = 0;
        return;
    }
    const uint32_t bytes = group_size(container, group);
    const uint32_t count = group_node_count(container, group);
    guest_st16(buffer + GROUP_COUNT, (uint16_t)count);
    guest_st32(buffer + GROUP_FIRST, GROUP_HEADER_BYTES);
    guest_st32(buffer + GROUP_WORD_2, 0);
    guest_st32(buffer + GROUP_BYTES, bytes);
    for (uint32_t n = 0; n < count; n++)
        for (uint32_t k = 0; k < NODE_MATRIX_FLOATS; k++)
            guest_st32(buffer + GROUP_HEADER_BYTES + GROUP_NODE_BYTES * n + GNODE_POSE + 4 * k, 0);
    const uint32_t root = guest_ld32(group_root(container) + CHUNK_BODY + 4 * group);
    for (uint32_t n = 0; n < count; n++) {
        const guest_addr rec = buffer + GROUP_HEADER_BYTES + GROUP_NODE_BYTES * n;
        const guest_addr node = model_node_find(container, root + n);
        if (node == 0)
            continue; // the file promised the node; leave its record cleared
        guest_st16(rec + GNODE_WORD_A, guest_ld16(node + NODE_BODY_WORD_A));
        guest_st16(rec + GNODE_WORD_B, guest_ld16(node + NODE_BODY_WORD_B));
        guest_st16(rec + GNODE_FIRST_CHILD, rebased_link(guest_ld32(node + NODE_BODY_FIRST_CHILD), root));
        guest_st16(rec + GNODE_NEXT_SIBLING, rebased_link(guest_ld32(node + NODE_BODY_NEXT_SIBLING), root));
        guest_st16(rec + GNODE_WORD_C, guest_ld16(node + NODE_BODY_WORD_C));
        for (uint32_t k = 0; k < NODE_MATRIX_FLOATS; k++)
            guest_st32(rec + GNODE_POSE + 4 * k, guest_ld32(node + NODE_BODY_MATRIX + 4 * k));
    }
    guest_st32(descriptor + 0, guest_ld32(buffer + 0));
    guest_st32(descriptor + 4, guest_ld32(buffer + 4));
    guest_st32(descriptor + 8, buffer);
    guest_st32(descriptor + 12, guest_ld32(buffer + 12));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_model_node_walk)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    node_walk(container, n);
}

GUEST_FUNCTION(gfx_model_node_find)
{
    const guest_addr container = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    guest_cpu()->eax = model_node_find(container, n);
}
GUEST_MODULE_LIST(title_gfx_model_chunks_planned_functions, "title/gfx/model_chunks", TITLE_GFX_MODEL_CHUNK_FUNCTIONS);
