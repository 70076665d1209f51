#include "title/gfx/model_load.h"

#include <algorithm>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/mesh_convert.h"
#include "title/gfx/model_buffers.h"
#include "title/gfx/model_chunks.h"
#include "title/gfx/model_nodes.h"
#include "title/gfx/tex_memory.h"

TITLE_CALLEE(gfx_render_state_get);

namespace {

const uint32_t CAPACITY = SCENE_TABLE_CAPACITY;

// Guest stack space below the current frame for the duration of a scope.
struct StackSpace {
    uint32_t saved;
    guest_addr at;
    explicit StackSpace(uint32_t bytes) : saved(guest_cpu()->esp), at(saved - bytes) { guest_cpu()->esp = at; }
    ~StackSpace() { guest_cpu()->esp = saved; }
};

void state_set(uint32_t state, uint32_t value) { guest_call_cdecl(gfn::gfx_render_state_set, {state, value}); }
uint32_t state_get(uint32_t state) { return title_callee_call(callee_gfx_render_state_get, GUEST_CONV_CDECL, {state}); }

// The scratch arena's low end, marked and given back as its forwarders do.
void arena_mark(guest_addr marker) { guest_call_cdecl(gfx_arena_mark, {GFX_SCRATCH_ARENA, 0, marker}); }
void arena_release(guest_addr marker) { guest_call_cdecl(gfx_arena_release, {GFX_SCRATCH_ARENA, marker}); }

// Room for count + n more elements (n as the title reads it, 16 bits signed).
// A negative n would shrink the table under entries already handed out.
bool fits(guest_addr count_word, int32_t n)
{
    return n >= 0 && (uint64_t)guest_ld32(count_word) + (uint64_t)n < SCENE_TABLE_CAPACITY;
}

void fill(guest_addr a, uint32_t bytes, uint32_t word)
{
    for (uint32_t off = 0; off < bytes; off += 4)
        guest_st32(a + off, word);
}

void layout_reset()
{
    fill(NODE_TABLE, CAPACITY * NODE_RECORD_BYTES, 0);
    fill(MESH_TABLE, CAPACITY * MESH_ENTRY_BYTES, 0xFFFFFFFFu);
    fill(GROUP_TABLE, CAPACITY * 4, 0);
    guest_st32(MESH_TABLE_COUNT, 0);
    guest_st32(NODE_TABLE_COUNT, 0);
    guest_st32(GROUP_TABLE_COUNT, 0);
}

void mesh_states_set(uint32_t w)
{
    state_set(RS_MESH_MODE, 1);
    state_set(RS_CULL, (w & 1) ? 1 : 2);
    state_set(RS_NORMALS, (w >> 1) & 1);
    {
        StackSpace m(64);
        for (uint32_t i = 0; i < 16; i++)
            guest_stf32(m.at + 4 * i, (i % 5 == 0) ? 1.0f : 0.0f);
        state_set(RS_TRANSFORM_SLOT_1, m.at);
    }
    const bool fog = (guest_ld8(SCENE_OPTION_BYTE) & 4) && (w & 6) == 6;
    state_set(RS_FOG_FLAGS, fog ? MESH_FOG_ON : 0);
    uint32_t e = 0;
    if (guest_ld32(SCENE_OPTION_WORD) != 0 && (w & 3) == 3) {
        state_set(RS_FOG_FLAGS, MESH_FOG_ON);
        e = 1;
    }
    state_set(RS_FOG_ENABLE, e);
}

// The registration word of a material's image number, 0 when the state
// index is not registered. State bytes name registration indices 0-127;
// other values and state indices outside the table resolve to nothing.
uint32_t registration_of(uint32_t base, int16_t image)
{
    const int64_t index = (int64_t)base + image;
    if (index < 0 || index >= TEX_STATE_COUNT)
        return 0;
    const uint8_t v = guest_ld8(TEX_STATE_BYTES + (uint32_t)index);
    if (v & 0x80)
        return 0;
    return guest_ld32(TEX_REG_TABLE + 4 * v);
}

// The model flags of the meshes, item by item from the run list.
struct RunFlags {
    guest_addr item;
    uint32_t defaults;
    uint32_t counter = 0;
    bool past;
    RunFlags(guest_addr runs, uint32_t flags) : item(runs), defaults(flags), past(runs == 0) {}
    uint32_t next()
    {
        if (past)
            return defaults;
        const uint32_t f = guest_ld32(item);
        if ((int32_t)++counter >= (int32_t)guest_ld32(item + 4)) {
            item += 8;
            counter = 0;
            past = (int32_t)guest_ld32(item + 4) < 0;
        }
        return f;
    }
};

uint32_t file_load(guest_addr l, guest_addr f, uint32_t flags, guest_addr runs)
{
    const guest_addr meshes = guest_ld32(f + FILE_MESHES);
    const guest_addr nodes = guest_ld32(f + FILE_NODES);
    const guest_addr mesh_flags = guest_ld32(f + FILE_MESH_FLAGS);

    const int32_t n = (int16_t)guest_call_cdecl(gfx_model_mesh_count, {meshes});
    if (!fits(MESH_TABLE_COUNT, n))
        return MESH_LOAD_FAILED;
    const uint32_t first = guest_ld32(MESH_TABLE_COUNT);
    const guest_addr entries = MESH_TABLE + MESH_ENTRY_BYTES * first;
    guest_st16(l + LOAD_MESH_COUNT, (uint16_t)n);
    guest_st16(l + LOAD_MESH_FIRST, (uint16_t)first);
    guest_st32(l + LOAD_MESH_ADDR, entries);
    guest_st32(MESH_TABLE_COUNT, first + n);

    // The entry has room for 33 material numbers and the default-material
    // states number 32: a mesh naming more keeps its first 32.
    for (int32_t i = 0; i < n; i++) {
        const guest_addr e = entries + MESH_ENTRY_BYTES * i;
        const uint32_t k = guest_call_cdecl(gfx_model_mesh_material_count, {meshes, (uint32_t)i});
        const uint32_t kept = std::min<uint32_t>(k, MESH_DEFAULT_MATERIALS);
        guest_st32(e + MESH_ENTRY_MAT_COUNT, kept);
        const guest_addr child = model_mesh_child(model_mesh_entry(meshes, i), MESH_CHILD_MATERIALS);
        for (uint32_t s = 0; s < kept; s++)
            guest_st32(e + MESH_ENTRY_MATS + 4 * s, guest_ld32(child + CHUNK_BODY + 4 * s));
    }

    RunFlags run_flags(runs, flags);
    for (int32_t i = 0; i < n; i++) {
        const guest_addr e = entries + MESH_ENTRY_BYTES * i;
        const uint32_t w = guest_ld32(mesh_flags + 4 * i);
        guest_st32(e + MESH_ENTRY_FLAGS, w);
        guest_st32(e + MESH_ENTRY_ZERO, 0);
        mesh_states_set(w);
        const guest_addr materials = guest_ld32(l + LOAD_MAT_ADDR);
        const uint32_t k = guest_ld32(e + MESH_ENTRY_MAT_COUNT);
        for (uint32_t s = 0; s < k; s++)
            state_set(RS_MATERIAL_0 + s, materials + MATERIAL_BYTES * guest_ld32(e + MESH_ENTRY_MATS + 4 * s));
        const uint32_t v = state_get(RS_LIGHTING_MODE);
        if (v != 0 && state_get(RS_CULL) == 0)
            state_set(RS_LIGHTING_MODE, 0);
        const uint32_t model_flags = run_flags.next();
        {
            StackSpace space(16 + MESH_DESC_BYTES);
            const guest_addr marker = space.at, desc = space.at + 16;
            arena_mark(marker);
            if (guest_call_cdecl(gfx_model_mesh_convert, {desc, meshes, (uint32_t)i}) == 0)
                guest_st32(e + MESH_ENTRY_MODEL, 0xFFFFFFFFu);
            else
                guest_st32(e + MESH_ENTRY_MODEL, guest_call_cdecl(gfx_model_build, {desc, model_flags}));
            arena_release(marker);
        }
        if (v != 0)
            state_set(RS_LIGHTING_MODE, v == 128 ? 2 : v == 256 ? 1 : 0);
    }

    const int32_t m = (int16_t)guest_call_cdecl(gfx_model_node_count, {nodes});
    if (!fits(NODE_TABLE_COUNT, m))
        return MESH_LOAD_FAILED;
    const uint32_t first_node = guest_ld32(NODE_TABLE_COUNT);
    guest_st16(l + LOAD_NODE_FIRST, (uint16_t)first_node);
    guest_st16(l + LOAD_NODE_COUNT, (uint16_t)m);
    guest_st32(l + LOAD_NODE_ADDR, NODE_TABLE + NODE_RECORD_BYTES * first_node);
    guest_st32(NODE_TABLE_COUNT, first_node + m);

    const int32_t groups = (int16_t)guest_call_cdecl(gfx_model_group_count, {nodes});
    if (!fits(GROUP_TABLE_COUNT, groups))
        return MESH_LOAD_FAILED;
    const uint32_t first_group = guest_ld32(GROUP_TABLE_COUNT);
    const guest_addr words = GROUP_TABLE + 4 * first_group;
    guest_st32(l + LOAD_GROUP_COUNT, (uint32_t)groups);
    guest_st32(l + LOAD_GROUP_ADDR, words);
    guest_st32(GROUP_TABLE_COUNT, first_group + groups);

    // The records of a group must stay inside the node table.
    const guest_addr table_end = NODE_TABLE + NODE_RECORD_BYTES * CAPACITY;
    guest_addr p = guest_ld32(l + LOAD_NODE_ADDR);
    for (int32_t j = 0; j < groups; j++) {
        uint32_t h = 0;
        {
            StackSpace space(16 + GROUP_DESCRIPTOR_BYTES);
            const guest_addr marker = space.at, gdesc = space.at + 16;
            arena_mark(marker);
            const uint32_t size = guest_call_cdecl(gfx_model_group_size, {nodes, (uint32_t)j});
            const guest_addr buffer = guest_call_indirect(guest_ld32(ALLOC_CALLBACK), GUEST_CONV_CDECL, {size});
            // Without scratch space the group gets no records.
            if (buffer != 0) {
                guest_call_cdecl(gfx_model_group_build, {gdesc, buffer, nodes, (uint32_t)j});
                h = guest_call_cdecl(gfx_node_group_store, {gdesc});
            }
            arena_release(marker);
        }
        const int32_t count = h ? (int32_t)guest_call_cdecl(gfx_node_group_count, {h}) : 0;
        if (count > 0 && (uint64_t)p + (uint64_t)NODE_RECORD_BYTES * count <= table_end)
            guest_call_cdecl(gfx_node_records_build, {p, h, 0});
        guest_st32(words + 4 * j, p);
        if (count > 0)
            p += NODE_RECORD_BYTES * count;
        if (h)
            guest_call_cdecl(gfx_node_group_free, {h});
    }
    return 0;
}

} // namespace

GUEST_FUNCTION(tex_material_list_add)
{
    const guest_addr l = guest_arg32(0);
    const guest_addr f = guest_arg32(1);
    const uint32_t base = guest_arg32(2);
    const guest_addr meshes = guest_ld32(f + FILE_MESHES);
    const int32_t n = (int16_t)guest_call_cdecl(gfx_model_material_count, {meshes});
    if (!fits(MATERIAL_LIST_COUNT, n)) {
        guest_cpu()->eax = MESH_LOAD_FAILED;
        return;
    }
    const uint32_t first = guest_ld32(MATERIAL_LIST_COUNT);
    const guest_addr records = MATERIAL_LIST + MATERIAL_BYTES * first;
    guest_st16(l + LOAD_MAT_COUNT, (uint16_t)n);
    guest_st16(l + LOAD_MAT_FIRST, (uint16_t)first);
    guest_st32(l + LOAD_MAT_ADDR, records);
    guest_st32(MATERIAL_LIST_COUNT, first + n);
    for (int32_t i = 0; i < n; i++) {
        const guest_addr r = records + MATERIAL_BYTES * i;
        guest_call_cdecl(gfx_model_material_build, {meshes, (uint32_t)i, r});
        guest_st32(r + MATERIAL_IMAGE, registration_of(base, (int16_t)guest_ld16(r + MATERIAL_IMAGE)));
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(gfx_model_file_load)
{
    const guest_addr l = guest_arg32(0);
    const guest_addr f = guest_arg32(1);
    const uint32_t flags = guest_arg32(2);
    const guest_addr runs = guest_arg32(3);
    const uint32_t r = file_load(l, f, flags, runs);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_states_set)
{
    const uint32_t w = guest_cpu()->eax;
    mesh_states_set(w);
}

GUEST_FUNCTION(tex_material_list_clear)
{
    fill(MATERIAL_LIST, CAPACITY * MATERIAL_BYTES, 0);
    guest_st32(MATERIAL_LIST_COUNT, 0);
}

GUEST_FUNCTION(tex_layout_reset) { layout_reset(); }

GUEST_FUNCTION(tex_layout_release)
{
    const uint32_t count = std::min<uint32_t>(guest_ld32(MESH_TABLE_COUNT), SCENE_TABLE_CAPACITY);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t model = guest_ld32(MESH_TABLE + MESH_ENTRY_BYTES * i + MESH_ENTRY_MODEL);
        if (model < MODEL_NUMBERS)
            guest_call_cdecl(gfx_model_release, {model});
    }
    layout_reset();
    guest_call_cdecl(gfx_tex_compact);
}
GUEST_MODULE_LIST(title_gfx_model_load_planned_functions, "title/gfx/model_load", TITLE_GFX_MODEL_LOAD_FUNCTIONS);
