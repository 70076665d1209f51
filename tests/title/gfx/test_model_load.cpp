#include <gtest/gtest.h>

#include <map>

#include "tests/title/gfx/model_fixtures.h"
#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/model_buffers.h"
#include "title/gfx/model_load.h"
#include "title/gfx/vec_kernels.h"
#include "title/sdk/sdk_plan.h"

namespace {

const guest_addr FAKES_AT = 0x2C7800;
const uint32_t NONE = 0xFFFFFFFF;

// A basic-layout mesh of one 3-index strip over 3 vertices, naming materials.
TestChunk basic_mesh(std::vector<uint32_t> materials)
{
    const uint32_t tag = MESH_ENTRY_TYPE_MESH | 0x9F00;
    TestChunk e{tag, 5, {}, {}};
    e.children.push_back({MESH_CHILD_STRIPS, 1, {3, 0, 1, 2}, {}});
    e.children.push_back({MESH_CHILD_MATERIALS, (uint32_t)materials.size(), materials, {}});
    e.children.push_back({MESH_CHILD_POSITIONS, 3, std::vector<uint32_t>(9, 0), {}});
    e.children.push_back({MESH_CHILD_NORMALS, 0, std::vector<uint32_t>(9, 0), {}});
    e.children.push_back({MESH_CHILD_COLOURS, 0, std::vector<uint32_t>(12, 0), {}});
    return e;
}

TestChunk materials_list(uint32_t n)
{
    TestChunk list{2, n, {}, {}};
    for (uint32_t i = 0; i < n; i++) {
        TestChunk m{0, 0, std::vector<uint32_t>(0x104 / 4, 0), {}};
        m.body[MAT_ENTRY_TEXTURED / 4] = 1;
        m.body[MAT_ENTRY_TEXREF / 4] = i;
        list.children.push_back(m);
    }
    TestChunk refs{4, n, {}, {}};
    for (uint32_t i = 0; i < n; i++)
        refs.children.push_back({0, 0, {i}, {}}); // image number i
    return TestChunk{7, 2, {}, {list, refs}};
}

// The services the loader calls, as recording host fakes.
struct Loader {
    TestGuest g;
    std::vector<std::pair<uint32_t, uint32_t>> states; // render state sets, in order
    std::map<uint32_t, uint32_t> state_values;
    FakeFunction* release;
    Loader()
    {
        auto callee = [this](const char* name, guest_addr at, int nargs) -> FakeFunction& {
            title_callee_bind(name, at);
            return g.fake(at, GUEST_CONV_CDECL, nargs);
        };
        texture_table_setup(g);
        const uint32_t arena_bytes = 0x10000;
        g.call_cdecl(gfx_arena_init, {GFX_SCRATCH_ARENA, g.alloc(arena_bytes), arena_bytes, 4});
        callee("gfx_render_state_get", FAKES_AT + 0x30, 1).body = [this] {
            guest_cpu()->eax = state_values[guest_arg32(0)];
        };
        g.fake(gfn::gfx_render_state_set, GUEST_CONV_CDECL, 2).body = [this] {
            states.push_back({guest_arg32(0), guest_arg32(1)});
        };
        for (GuestEntry rotation : {gfn::gfx_matrix_rotate_x, gfn::gfx_matrix_rotate_y, gfn::gfx_matrix_rotate_z})
            g.fake(rotation, GUEST_CONV_CDECL, 2); // the node poses are all zero
        g.writef32(GFX_KERNEL_K2, 1.0f);
        g.fake(FAKES_AT + 0x80, GUEST_CONV_CDECL, 1).body = [] {
            guest_cpu()->eax = guest_call_cdecl(gfx_arena_alloc, {GFX_SCRATCH_ARENA, guest_arg32(0), 0});
        };
        g.write32(ALLOC_CALLBACK, FAKES_AT + 0x80);
        g.fake(gfn::sdk_d3dx_fvf_vertex_size, GUEST_CONV_STDCALL, 1, 28);
        g.fake(gfn::sdk_d3d_create_vertex_buffer, GUEST_CONV_STDCALL, 1).body = [this] {
            guest_cpu()->eax = g.alloc(guest_arg32(0) + 4);
        };
        g.fake(gfn::sdk_d3d_vertex_buffer_lock, GUEST_CONV_STDCALL, 2).body = [] { guest_cpu()->eax = guest_arg32(0); };
        g.fake(gfn::sdk_d3d_create_index_buffer, GUEST_CONV_STDCALL, 1).body = [this] {
            const guest_addr res = g.alloc(16);
            g.write32(res + IB_DATA, g.alloc(guest_arg32(0) + 4));
            guest_cpu()->eax = res;
        };
        release = &g.fake(gfn::sdk_d3d_resource_release, GUEST_CONV_STDCALL, 1);
        g.call_cdecl(gfx_model_table_clear);
        g.call_cdecl(tex_layout_reset);
        g.call_cdecl(tex_material_list_clear);
    }
    ~Loader() { title_callees_unbind_all(); }

    guest_addr file(const TestChunk& meshes, const TestChunk& nodes, std::vector<uint32_t> flags)
    {
        const guest_addr f = g.alloc(12);
        g.write32(f + FILE_MESHES, chunk_place(g, meshes));
        g.write32(f + FILE_NODES, chunk_place(g, nodes));
        const guest_addr w = g.alloc(4 * (uint32_t)flags.size() + 4);
        for (size_t i = 0; i < flags.size(); i++)
            g.write32(w + 4 * (uint32_t)i, flags[i]);
        g.write32(f + FILE_MESH_FLAGS, w);
        return f;
    }
};

} // namespace

TEST(gfx_model_load, material_list_fills_and_refuses_overflow)
{
    Loader t;
    t.g.write8(TEX_STATE_BYTES + 0x810 + 0, 5);
    t.g.write8(TEX_STATE_BYTES + 0x810 + 1, 0xFF);
    t.g.write8(TEX_STATE_BYTES + 0x810 + 2, 0x90); // no registration index 0x90 in a state byte
    t.g.write32(TEX_REG_TABLE + 4 * 5, 0x00020007);
    const guest_addr l = t.g.alloc(32);
    const guest_addr f = t.file(materials_list(3), TestChunk{1, 0, {}, {}}, {});
    t.g.write32(MATERIAL_LIST_COUNT, 4);
    EXPECT_EQ(t.g.call_cdecl(tex_material_list_add, {l, f, 0x810}), 0u);
    EXPECT_EQ(guest_ld16(l + LOAD_MAT_COUNT), 3u);
    EXPECT_EQ(guest_ld16(l + LOAD_MAT_FIRST), 4u);
    EXPECT_EQ(guest_ld32(l + LOAD_MAT_ADDR), MATERIAL_LIST + 4 * MATERIAL_BYTES);
    EXPECT_EQ(guest_ld32(MATERIAL_LIST_COUNT), 7u);
    static const uint32_t words[] = {0x00020007, 0, 0};
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(guest_ld32(MATERIAL_LIST + (4 + i) * MATERIAL_BYTES + MATERIAL_IMAGE), words[i]) << i;

    static const struct {
        uint32_t count, materials, result;
    } cases[] = {{830, 2, 0xFFFFFFFF}, {830, 1, 0}, {5, 0, 0}};
    for (const auto& k : cases) {
        t.g.write32(MATERIAL_LIST_COUNT, k.count);
        const guest_addr fk = t.file(materials_list(k.materials), TestChunk{1, 0, {}, {}}, {});
        t.g.write16(l + LOAD_MAT_FIRST, 0x5555);
        EXPECT_EQ(t.g.call_cdecl(tex_material_list_add, {l, fk, 0x810}), k.result) << k.count;
        EXPECT_EQ(guest_ld32(MATERIAL_LIST_COUNT), k.count + (k.result ? 0 : k.materials));
        EXPECT_EQ(guest_ld16(l + LOAD_MAT_FIRST), k.result ? 0x5555u : k.count);
    }
}

TEST(gfx_model_load, mesh_states)
{
    static const struct {
        uint32_t w;
        uint8_t option_byte;
        uint32_t option_word;
        uint32_t cull, normals, fog, fog_enable;
    } cases[] = {
        {7, 4, 0, 1, 1, 0x8000, 0}, {7, 4, 1, 1, 1, 0x8000, 1}, {0, 4, 1, 2, 0, 0, 0},
        {3, 0, 1, 1, 1, 0x8000, 1}, {6, 4, 1, 2, 1, 0x8000, 0}, {6, 0, 0, 2, 1, 0, 0},
    };
    for (const auto& k : cases) {
        Loader t;
        t.g.write8(SCENE_OPTION_BYTE, k.option_byte);
        t.g.write32(SCENE_OPTION_WORD, k.option_word);
        guest_cpu()->eax = k.w;
        t.g.call(gfx_mesh_states_set, GUEST_CONV_REGISTER);
        std::map<uint32_t, uint32_t> last;
        std::vector<uint32_t> order;
        for (auto [s, v] : t.states) {
            last[s] = v;
            order.push_back(s);
        }
        EXPECT_EQ(order.front(), (uint32_t)RS_MESH_MODE);
        EXPECT_EQ(order.back(), (uint32_t)RS_FOG_ENABLE);
        EXPECT_EQ(last[RS_CULL], k.cull) << k.w;
        EXPECT_EQ(last[RS_NORMALS], k.normals) << k.w;
        EXPECT_EQ(last[RS_FOG_FLAGS], k.fog) << k.w << " " << (int)k.option_byte << " " << k.option_word;
        EXPECT_EQ(last[RS_FOG_ENABLE], k.fog_enable) << k.w;
        EXPECT_EQ(guest_ldf32(last[RS_TRANSFORM_SLOT_1] + 20), 1.0f);
    }
}

TEST(gfx_model_load, file_load_fills_the_scene_tables_and_release_empties_them)
{
    Loader t;
    const guest_addr l = t.g.alloc(32);
    // Four meshes; the nodes form two groups: 0 -> 1, and 2 alone.
    TestChunk meshes{1, 1, {}, {{1, 4, {}, {basic_mesh({1, 0}), basic_mesh({}), basic_mesh({2}), basic_mesh({0})}}}};
    TestChunk nodes{
        1, 4, {}, {node_chunk(1, NONE), node_chunk(NONE, NONE), {0, 2, {0, 2}, {}}, node_chunk(NONE, NONE)}};
    const guest_addr f = t.file(meshes, nodes, {1, 2, 3, 4});
    t.g.write32(l + LOAD_MAT_ADDR, MATERIAL_LIST + 10 * MATERIAL_BYTES);
    t.g.write32(MESH_TABLE_COUNT, 2);
    t.g.write32(NODE_TABLE_COUNT, 3);
    t.g.write32(GROUP_TABLE_COUNT, 1);
    t.state_values[RS_LIGHTING_MODE] = 128;
    const guest_addr runs = t.g.alloc(24);
    t.g.write_table32(runs, {0x10, 2, 0x20, 1, 0x30, 0xFFFFFFFF});
    const uint32_t low_cursor = guest_ld32(GFX_SCRATCH_ARENA + (uint32_t)GFX_ARENA_LOW_CURSOR);
    EXPECT_EQ(t.g.call_cdecl(gfx_model_file_load, {l, f, 6, runs}), 0u);

    EXPECT_EQ(guest_ld16(l + LOAD_MESH_COUNT), 4u);
    EXPECT_EQ(guest_ld16(l + LOAD_MESH_FIRST), 2u);
    const guest_addr e0 = MESH_TABLE + 2 * MESH_ENTRY_BYTES;
    EXPECT_EQ(guest_ld32(l + LOAD_MESH_ADDR), e0);
    static const uint32_t model_flags[] = {0x10, 0x10, 0x20, 6};
    for (uint32_t i = 0; i < 4; i++) {
        const guest_addr e = e0 + MESH_ENTRY_BYTES * i;
        const uint32_t model = guest_ld32(e + MESH_ENTRY_MODEL);
        EXPECT_EQ(model, i + 1);
        EXPECT_EQ(guest_ld32(e + MESH_ENTRY_FLAGS), i + 1);
        EXPECT_EQ(guest_ld32(e + MESH_ENTRY_ZERO), 0u);
        const guest_addr block = texture_block(guest_ld32(MODEL_HANDLES + 4 * model));
        EXPECT_EQ(guest_ld32(block + MODEL_FLAGS), model_flags[i]) << i;
    }
    EXPECT_EQ(guest_ld32(e0 + MESH_ENTRY_MAT_COUNT), 2u);
    EXPECT_EQ(guest_ld32(e0 + MESH_ENTRY_MATS + 4), 0u);
    // Mesh 0's materials became default materials 0 and 1; lighting mode 128 comes back as 2.
    std::vector<std::pair<uint32_t, uint32_t>> mats, lighting;
    for (auto sv : t.states) {
        if (sv.first == RS_MATERIAL_0 || sv.first == RS_MATERIAL_0 + 1)
            mats.push_back(sv);
        if (sv.first == RS_LIGHTING_MODE)
            lighting.push_back(sv);
    }
    ASSERT_GE(mats.size(), 2u);
    EXPECT_EQ(mats[0].second, MATERIAL_LIST + 11 * MATERIAL_BYTES);
    EXPECT_EQ(mats[1].second, MATERIAL_LIST + 10 * MATERIAL_BYTES);
    ASSERT_EQ(lighting.size(), 8u); // off while built (cull state 0), then back, per mesh
    EXPECT_EQ(lighting[0].second, 0u);
    EXPECT_EQ(lighting[1].second, 2u);
    EXPECT_EQ(guest_ld32(GFX_SCRATCH_ARENA + (uint32_t)GFX_ARENA_LOW_CURSOR), low_cursor); // scratch given back

    EXPECT_EQ(guest_ld16(l + LOAD_NODE_COUNT), 4u); // tag bit 31 clear: every chunk counts
    EXPECT_EQ(guest_ld16(l + LOAD_NODE_FIRST), 3u);
    const guest_addr p = NODE_TABLE + 3 * NODE_RECORD_BYTES;
    EXPECT_EQ(guest_ld32(l + LOAD_NODE_ADDR), p);
    EXPECT_EQ(guest_ld32(l + LOAD_GROUP_COUNT), 2u);
    EXPECT_EQ(guest_ld32(l + LOAD_GROUP_ADDR), GROUP_TABLE + 4);
    EXPECT_EQ(guest_ld32(GROUP_TABLE + 4), p);
    EXPECT_EQ(guest_ld32(GROUP_TABLE + 8), p + 2 * NODE_RECORD_BYTES);
    EXPECT_EQ(guest_ld32(p + NODE_FIRST_CHILD), p + NODE_RECORD_BYTES);
    EXPECT_EQ(guest_ld16(p + 2 * NODE_RECORD_BYTES + NODE_GROUP_COUNT), 1u);
    EXPECT_EQ(guest_ld32(GROUP_TABLE_COUNT), 3u);

    // A full mesh table refuses the file before anything is written.
    t.g.write32(MESH_TABLE_COUNT, 830);
    EXPECT_EQ(t.g.call_cdecl(gfx_model_file_load, {l, f, 6, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(guest_ld32(MESH_TABLE_COUNT), 830u);

    // Release: the four models (entries 0-1 and the rest read -1), then all clear.
    t.g.write32(MESH_TABLE_COUNT, 6);
    t.g.call_cdecl(tex_layout_release);
    EXPECT_EQ(t.release->calls.size(), 8u); // vertex and index buffer of each
    for (uint32_t n = 1; n <= 4; n++)
        EXPECT_EQ(guest_ld32(MODEL_HANDLES + 4 * n), 0u);
    for (uint32_t off = 0; off < SCENE_TABLE_CAPACITY * MESH_ENTRY_BYTES; off += 4 * 97)
        EXPECT_EQ(guest_ld32(MESH_TABLE + off), 0xFFFFFFFFu);
    for (guest_addr c : {MESH_TABLE_COUNT, NODE_TABLE_COUNT, GROUP_TABLE_COUNT})
        EXPECT_EQ(guest_ld32(c), 0u);
    EXPECT_EQ(guest_ld32(p + NODE_FIRST_CHILD), 0u);
    // Compacted: with every block free the cursor is back at the start.
    EXPECT_EQ(guest_ld32(TEX_MEMORY_TABLE + (uint32_t)TEX_TABLE_CURSOR),
              guest_ld32(TEX_MEMORY_TABLE + (uint32_t)TEX_TABLE_START));
}
