#include <gtest/gtest.h>

#include "tests/title/gfx/model_fixtures.h"
#include "title/gfx/model_chunks.h"

namespace {

TestChunk mesh_entry(uint32_t type, std::vector<uint32_t> materials, bool with_child = true)
{
    TestChunk e{type, 0, {}, {}};
    if (with_child) {
        e.tag |= MESH_CHILD_MATERIALS;
        e.children.push_back({MESH_CHILD_MATERIALS, (uint32_t)materials.size(), materials, {}});
        e.value = 1;
    }
    return e;
}

TestChunk material_entry(float power, uint32_t textured, uint32_t texref)
{
    TestChunk m{0, 0, std::vector<uint32_t>(0x104 / 4, 0), {}};
    for (uint32_t k = 0; k < 4; k++) {
        m.body[MAT_ENTRY_AMBIENT / 4 + k] = fbits(1.0f + k);
        m.body[MAT_ENTRY_DIFFUSE / 4 + k] = fbits(10.0f + k);
        m.body[MAT_ENTRY_SPECULAR / 4 + k] = fbits(20.0f + k);
    }
    m.body[MAT_ENTRY_POWER / 4] = fbits(power);
    m.body[MAT_ENTRY_TEXTURED / 4] = textured;
    m.body[MAT_ENTRY_TEXREF / 4] = texref;
    return m;
}

// Meshes (3: types 2, 2 without materials, 4), materials (3), texture references (2).
TestChunk mesh_container(uint32_t tag = 7)
{
    TestChunk meshes{1, 3, {}, {mesh_entry(2, {4, 9}), mesh_entry(2, {}, false), mesh_entry(4, {1})}};
    TestChunk materials{2, 3, {}, {material_entry(2.9f, 1, 1), material_entry(-2.9f, 0, 1), material_entry(0, 1, 5)}};
    TestChunk texrefs{4, 2, {}, {{0, 0, {0x111}, {}}, {0, 0, {0x222}, {}}}};
    return {tag, 3, {}, {meshes, materials, texrefs}};
}

} // namespace

TEST(gfx_model_chunks, mesh_and_list_accessors)
{
    TestGuest g;
    const guest_addr c = chunk_place(g, mesh_container());
    EXPECT_EQ(g.call_cdecl(gfx_model_mesh_count, {c}), 3u);
    EXPECT_EQ(g.call_cdecl(gfx_model_material_count, {c}), 3u);
    const guest_addr e1 = g.call_cdecl(gfx_model_mesh_entry, {c, 1});
    EXPECT_EQ(guest_ld32(e1), 2u);
    EXPECT_EQ(g.call_cdecl(gfx_model_mesh_entry, {c, 3}), 0u); // index equal to the count
    EXPECT_EQ(g.call_cdecl(gfx_model_texref_entry, {c, 2}), 0u);
    EXPECT_EQ(guest_ld32(g.call_cdecl(gfx_model_texref_entry, {c, 1})), 0x222u);

    static const struct {
        uint32_t index, count, copy;
    } cases[] = {{0, 2, 1}, {1, 0, 0} /* no child 0x200 */, {2, 0, 0} /* type 4 */, {3, 0, 0}};
    for (const auto& k : cases) {
        const guest_addr dst = g.alloc(16);
        g.write32(dst, 0x5A5A5A5A);
        EXPECT_EQ(g.call_cdecl(gfx_model_mesh_material_count, {c, k.index}), k.count) << k.index;
        EXPECT_EQ(g.call_cdecl(gfx_model_mesh_materials_copy, {c, k.index, dst}), k.copy) << k.index;
        EXPECT_EQ(guest_ld32(dst), k.copy ? 4u : 0x5A5A5A5Au);
        if (k.copy)
            EXPECT_EQ(guest_ld32(dst + 4), 9u);
    }

    // Without bit 0 in the tag the kind-1 list is not a mesh list.
    const guest_addr no_meshes = chunk_place(g, mesh_container(6));
    EXPECT_EQ(g.call_cdecl(gfx_model_mesh_count, {no_meshes}), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_model_mesh_entry, {no_meshes, 0}), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_model_material_count, {no_meshes}), 3u);
}

TEST(gfx_model_chunks, material_records)
{
    TestGuest g;
    const guest_addr c = chunk_place(g, mesh_container());
    static const struct {
        uint32_t index, image;
        int32_t power;
    } cases[] = {
        {0, 0x222, 2}, // textured, reference 1
        {1, 0, -2},    // not textured although the reference is set
        {2, 0, 0},     // reference 5 is past the list: no image
    };
    for (const auto& k : cases) {
        const guest_addr r = g.alloc(MATERIAL_BYTES);
        for (uint32_t off = 0; off < MATERIAL_BYTES; off += 4)
            g.write32(r + off, 0xEEEEEEEE);
        EXPECT_EQ(g.call_cdecl(gfx_model_material_build, {c, k.index, r}), 1u);
        EXPECT_EQ(guest_ld32(r + MATERIAL_WORD_0), 0u);
        EXPECT_EQ(guest_ld32(r + MATERIAL_IMAGE), k.image) << k.index;
        EXPECT_EQ((int32_t)guest_ld32(r + MATERIAL_POWER), k.power) << k.index;
        for (uint32_t j = 0; j < 4; j++) {
            EXPECT_EQ(guest_ldf32(r + MATERIAL_DIFFUSE + 4 * j), 10.0f + j);
            EXPECT_EQ(guest_ldf32(r + MATERIAL_SPECULAR + 4 * j), 20.0f + j);
            EXPECT_EQ(guest_ldf32(r + MATERIAL_AMBIENT + 4 * j), 1.0f + j);
            EXPECT_EQ(guest_ld32(r + MATERIAL_EMISSIVE + 4 * j), 0u);
        }
    }
}

namespace {

// Nodes 0..5: group A = 0 (children 1 and 2, 2 has child 3), group B = 4
// (alone), with a group-root chunk between the nodes; node 5 belongs to none.
TestChunk node_container(uint32_t tag)
{
    const uint32_t none = 0xFFFFFFFF;
    TestChunk c{tag, 7, {}, {}};
    c.children.push_back(node_chunk(1, none, 0xA0, 0xB0, 0xFFFE, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
    c.children.push_back(node_chunk(none, 2, 0xA1, 0xB1, 0));
    c.children.push_back({0, 2, {0, 4}, {}}); // group roots
    c.children.push_back(node_chunk(3, none, 0xA2, 0xB2, 1));
    c.children.push_back(node_chunk(none, none, 0xA3, 0xB3, 2));
    c.children.push_back(node_chunk(none, none, 0xA4, 0xB4, 3));
    c.children.push_back(node_chunk(none, none, 0xA5, 0xB5, 4));
    return c;
}

} // namespace

TEST(gfx_model_chunks, node_containers_and_group_builds)
{
    TestGuest g;
    const guest_addr c = chunk_place(g, node_container(1));
    const guest_addr c31 = chunk_place(g, node_container(0x80000001u));
    EXPECT_EQ(g.call_cdecl(gfx_model_node_count, {c}), 7u);
    EXPECT_EQ(g.call_cdecl(gfx_model_node_count, {c31}), 6u);
    EXPECT_EQ(g.call_cdecl(gfx_model_group_count, {c}), 2u);

    // Kind-0 chunks are skipped when counting nodes; n at the value gives 0.
    EXPECT_EQ(guest_ld16(g.call_cdecl(gfx_model_node_find, {c, 2})), 0xA2u);
    EXPECT_EQ(g.call_cdecl(gfx_model_node_find, {c, 6}), 0u); // only 6 nodes
    EXPECT_EQ(g.call_cdecl(gfx_model_node_find, {c, 7}), 0u);

    static const struct {
        uint32_t group, nodes, size;
    } groups[] = {{0, 4, 16 + 4 * 64}, {1, 1, 80}, {2, 0, 0}};
    for (const auto& k : groups) {
        EXPECT_EQ(g.call_cdecl(gfx_model_group_size, {c, k.group}), k.size) << k.group;
        if (k.nodes)
            EXPECT_EQ(g.call_cdecl(gfx_model_group_node_count, {c, k.group}), k.nodes);
    }

    const guest_addr desc = g.alloc(16);
    const guest_addr buf = g.alloc(16 + 4 * 64);
    g.write16(buf, 0x1234);
    EXPECT_EQ(g.call_cdecl(gfx_model_group_build, {desc, buf, c, 2}), 0u);
    EXPECT_EQ(g.call_cdecl(gfx_model_group_build, {desc, buf, c, 0}), 1u);
    EXPECT_EQ(guest_ld16(buf + GROUP_COUNT), 4u);
    EXPECT_EQ(guest_ld32(buf + GROUP_FIRST), 0x10u);
    EXPECT_EQ(guest_ld32(buf + GROUP_BYTES), 16u + 4 * 64);
    EXPECT_EQ(guest_ld32(desc + 0), guest_ld32(buf));
    EXPECT_EQ(guest_ld32(desc + 8), buf);
    EXPECT_EQ(guest_ld32(desc + 12), 16u + 4 * 64);
    static const struct {
        uint16_t a, b, child, sibling, c;
    } nodes[] = {{0xA0, 0xB0, 1, 0xFFFF, 0xFFFE},
                 {0xA1, 0xB1, 0xFFFF, 2, 0},
                 {0xA2, 0xB2, 3, 0xFFFF, 1},
                 {0xA3, 0xB3, 0xFFFF, 0xFFFF, 2}};
    for (uint32_t n = 0; n < 4; n++) {
        const guest_addr r = buf + 16 + 64 * n;
        EXPECT_EQ(guest_ld16(r + GNODE_WORD_A), nodes[n].a);
        EXPECT_EQ(guest_ld16(r + GNODE_WORD_B), nodes[n].b);
        EXPECT_EQ(guest_ld16(r + GNODE_FIRST_CHILD), nodes[n].child) << n;
        EXPECT_EQ(guest_ld16(r + GNODE_NEXT_SIBLING), nodes[n].sibling) << n;
        EXPECT_EQ(guest_ld16(r + GNODE_WORD_C), nodes[n].c);
    }
    EXPECT_EQ(guest_ldf32(buf + 16 + GNODE_POSE + 4 * 10), 9.0f);

    // Group B: one node whose links stay 0xFFFF.
    EXPECT_EQ(g.call_cdecl(gfx_model_group_build, {desc, buf, c, 1}), 1u);
    EXPECT_EQ(guest_ld32(buf + GROUP_BYTES), 80u);
    EXPECT_EQ(guest_ld16(buf + 16 + GNODE_WORD_A), 0xA4u);
    EXPECT_EQ(guest_ld16(buf + 16 + GNODE_FIRST_CHILD), 0xFFFFu);
}

TEST(gfx_model_chunks, node_walk_counts_and_survives_a_loop)
{
    TestGuest g;
    const guest_addr c = chunk_place(g, node_container(1));
    g.write32(NODE_WALK_COUNTER, 10);
    g.call_cdecl(gfx_model_node_walk, {c, 1}); // node 1 and its sibling 2 with child 3
    EXPECT_EQ(guest_ld32(NODE_WALK_COUNTER), 13u);

    // Node 0's child is itself: the walk stops instead of running forever.
    TestChunk looped{1, 2, {}, {node_chunk(0, 0xFFFFFFFF), {0, 1, {0}, {}}}};
    const guest_addr l = chunk_place(g, looped);
    g.write32(NODE_WALK_COUNTER, 0);
    g.call_cdecl(gfx_model_node_walk, {l, 0});
    EXPECT_EQ(guest_ld32(NODE_WALK_COUNTER), 2u);
}
